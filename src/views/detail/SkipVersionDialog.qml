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
        color: dialog.textColor
        objectName: "skipMessage"
        visible: dialog.message.length > 0
        width: parent.width
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: dialog.message
    }
    footer: DialogButtons {
        defaultButton: skipButton
        ActionButton {
            objectName: "skipCancelButton"
            text: "Cancel"
            onClicked: dialog.close()
        }
        ProminentButton {
            id: skipButton
            objectName: "skipVersionButton"
            text: "Skip Version"
            onClicked: {
                dialog.skipConfirmed()
                dialog.close()
            }
        }
    }
}
