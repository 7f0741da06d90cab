import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Update All Applications": how many applications an update-all starts and which.
Dialog {
    id: dialog
    objectName: "updateAllDialog"
    title: "Update All Applications"
    modal: true
    width: 380
    padding: 20
    closePolicy: Popup.CloseOnEscape

    header: Label {
        text: dialog.title
        font.pixelSize: 13
        font.bold: true
        padding: 20
        bottomPadding: 0
    }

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

    footer: DialogButtonBox {
        Button {
            objectName: "updateAllCancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "updateAllConfirmButton"
            text: listPresenter.updateAllButtonText
            highlighted: true
            palette.button: themeController.highlight
            palette.buttonText: themeController.highlightedText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: listPresenter.startUpdateAll()
}
