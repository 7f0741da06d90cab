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
                color: selfUpdateDialog.textColor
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
                color: selfUpdateDialog.textColor
            }
        }
    }

    // With an update to download, "OK" dismisses and "Download" is the prominent button; alone,
    // "OK" is. While the check runs there is only "Cancel".
    footer: DialogButtons {
        id: buttons
        readonly property bool offersDownload: selfUpdater.state === SelfUpdater.UpdateAvailable && selfUpdater.downloadUrl.length > 0
        readonly property bool checking: selfUpdater.state === SelfUpdater.Checking
        defaultButton: offersDownload ? downloadButton : (checking ? null : closeButton)
        ActionButton {
            id: closeButton
            objectName: "selfUpdateCloseButton"
            prominent: !buttons.offersDownload && !buttons.checking
            text: selfUpdater.state === SelfUpdater.Checking ? "Cancel" : "OK"
            onClicked: selfUpdater.dismiss()
        }
        ProminentButton {
            id: downloadButton
            objectName: "selfUpdateDownloadButton"
            text: "Download"
            visible: buttons.offersDownload
            onClicked: {
                selfUpdater.openDownload()
                selfUpdater.dismiss()
            }
        }
    }
}
