import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// "Update All Applications": how many applications an update-all starts and which.
ThemedDialog {
    id: dialog
    objectName: "updateAllDialog"
    title: "Update All Applications"
    width: 380
    closePolicy: Popup.CloseOnEscape

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            objectName: "updateAllMessage"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: listPresenter.updateAllMessage
            font.pixelSize: 12
        }
        Label {
            text: "Apps to update:"
            font.pixelSize: 12
        }
        Repeater {
            model: listPresenter.updateAllNameLines
            Label {
                objectName: "updateAllName"
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "updateAllCancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        ProminentButton {
            objectName: "updateAllConfirmButton"
            text: listPresenter.updateAllButtonText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: listPresenter.startUpdateAll()
}
