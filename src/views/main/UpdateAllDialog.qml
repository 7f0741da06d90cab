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
            color: dialog.textColor
            objectName: "updateAllMessage"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: listPresenter.updateAllMessage
            font.pixelSize: 12
        }
        Label {
            color: dialog.textColor
            text: "Apps to update:"
            font.pixelSize: 12
        }
        Repeater {
            model: listPresenter.updateAllNameLines
            Label {
                color: dialog.textColor
                objectName: "updateAllName"
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
        }
    }

    footer: DialogButtons {
        defaultButton: confirmButton
        ActionButton {
            objectName: "updateAllCancelButton"
            text: "Cancel"
            onClicked: dialog.reject()
        }
        ProminentButton {
            id: confirmButton
            objectName: "updateAllConfirmButton"
            text: listPresenter.updateAllButtonText
            onClicked: dialog.accept()
        }
    }

    onAccepted: listPresenter.startUpdateAll()
}
