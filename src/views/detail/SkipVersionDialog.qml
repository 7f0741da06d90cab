import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The confirmation before one version of an application is skipped. Without a message (no
// update any more) it still offers its two buttons.
Dialog {
    id: dialog
    property string message
    signal skipConfirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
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
        RowLayout {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "skipCancelButton"
                text: "Cancel"
                onClicked: dialog.close()
            }
            Button {
                objectName: "skipVersionButton"
                text: "Skip Version"
                highlighted: true
                palette.button: themeController.highlight
                palette.buttonText: themeController.highlightedText
                onClicked: {
                    dialog.skipConfirmed()
                    dialog.close()
                }
            }
        }
    }
}
