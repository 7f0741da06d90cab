import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The confirmation before one version of an application is skipped. Without a message (no
// update any more) it still offers its two buttons.
ThemedDialog {
    id: dialog
    property string message
    signal skipConfirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    title: "Skip Version Update"
    closePolicy: Popup.CloseOnEscape

    Label {
        objectName: "skipMessage"
        visible: dialog.message.length > 0
        width: parent.width
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: dialog.message
    }
    footer: Pane {
        background: null
        leftPadding: 20
        rightPadding: 20
        topPadding: 0
        bottomPadding: 16
        RowLayout {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "skipCancelButton"
                text: "Cancel"
                onClicked: dialog.close()
            }
            ProminentButton {
                objectName: "skipVersionButton"
                text: "Skip Version"
                onClicked: {
                    dialog.skipConfirmed()
                    dialog.close()
                }
            }
        }
    }
}
