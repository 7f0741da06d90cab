import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The outcome of "Check for Updates…" for the program itself.
ThemedDialog {
    id: selfUpdateDialog
    objectName: "selfUpdateDialog"
    title: "Software Update"
    anchors.centerIn: Overlay.overlay
    width: 420
    visible: selfUpdater.state !== SelfUpdater.Idle
    closePolicy: Popup.CloseOnEscape
    onClosed: if (selfUpdater.state !== SelfUpdater.Idle) selfUpdater.dismiss()

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        RowLayout {
            spacing: 8
            BusyIndicator {
                objectName: "selfUpdateBusy"
                running: selfUpdater.state === SelfUpdater.Checking
                visible: running
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Label {
                objectName: "selfUpdateMessage"
                text: selfUpdater.message
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        ScrollView {
            visible: selfUpdater.releaseNotes.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            TextArea {
                objectName: "selfUpdateNotes"
                text: selfUpdater.releaseNotes
                textFormat: TextEdit.RichText
                readOnly: true
                wrapMode: Text.WordWrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "selfUpdateDownloadButton"
                text: "Download"
                visible: selfUpdater.state === SelfUpdater.UpdateAvailable && selfUpdater.downloadUrl.length > 0
                onClicked: {
                    selfUpdater.openDownload()
                    selfUpdater.dismiss()
                }
            }
            Button {
                objectName: "selfUpdateCloseButton"
                text: selfUpdater.state === SelfUpdater.Checking ? "Cancel" : "OK"
                onClicked: selfUpdater.dismiss()
            }
        }
    }
}
