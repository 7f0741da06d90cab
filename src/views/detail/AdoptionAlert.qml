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
        objectName: "alertMessage"
        width: parent.width
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: alert.record.message || ""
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
                objectName: "alertCancelButton"
                text: alert.record.cancelButton || "Cancel"
                onClicked: {
                    alert.close()
                    alert.cancelled()
                }
            }
            ProminentButton {
                objectName: "alertConfirmButton"
                text: alert.record.confirmButton || ""
                onClicked: {
                    alert.confirmed()
                    alert.close()
                }
            }
        }
    }
}
