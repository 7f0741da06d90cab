import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

ThemedDialog {
    id: dialog
    objectName: "aboutDialog"
    title: "About Zendry"
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape

    footer: DialogButtons {
        defaultButton: okButton
        ProminentButton {
            id: okButton
            objectName: "aboutOkButton"
            text: "OK"
            onClicked: dialog.close()
        }
    }

    ColumnLayout {
        spacing: 6

        Label {
            color: dialog.textColor
            objectName: "aboutNameLabel"
            text: "Zendry"
            font.bold: true
            font.pixelSize: 18
        }
        Label {
            color: dialog.textColor
            objectName: "aboutVersionLabel"
            text: zendryApp.version.length > 0 ? "Version " + zendryApp.version : ""
            visible: text.length > 0
        }
        Label {
            color: dialog.textColor
            text: "Adopts hand-installed applications into Homebrew and keeps them up to date."
            wrapMode: Text.WordWrap
            Layout.maximumWidth: 360
        }
    }
}
