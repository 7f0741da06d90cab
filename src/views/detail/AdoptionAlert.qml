import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// An alert of the adoption state: the record's title and message with its two buttons. The
// confirming button acts first; closing the alert in any way then reports the dismissal.
ThemedDialog {
    id: alert
    property var record: ({})
    signal confirmed()
    signal cancelled()
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    visible: true
    width: 420
    title: alert.record.title || ""
    closePolicy: Popup.CloseOnEscape
    onClosed: alert.dismissed()

    Label {
        color: alert.textColor
        objectName: "alertMessage"
        width: parent.width
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: alert.record.message || ""
    }
    footer: DialogButtons {
        defaultButton: confirmButton
        ActionButton {
            objectName: "alertCancelButton"
            text: alert.record.cancelButton || "Cancel"
            onClicked: {
                alert.close()
                alert.cancelled()
            }
        }
        ProminentButton {
            id: confirmButton
            objectName: "alertConfirmButton"
            text: alert.record.confirmButton || ""
            onClicked: {
                alert.confirmed()
                alert.close()
            }
        }
    }
}
