import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

ThemedDialog {
    objectName: "aboutDialog"
    title: "About Zendry"
    anchors.centerIn: Overlay.overlay
    standardButtons: Dialog.Ok

    ColumnLayout {
        spacing: 6

        Label {
            objectName: "aboutNameLabel"
            text: "Zendry"
            font.bold: true
            font.pixelSize: 18
        }
        Label {
            objectName: "aboutVersionLabel"
            text: zendryApp.version.length > 0 ? "Version " + zendryApp.version : ""
            visible: text.length > 0
        }
        Label {
            text: "Adopts hand-installed applications into Homebrew and keeps them up to date."
            wrapMode: Text.WordWrap
            Layout.maximumWidth: 360
        }
    }
}
