import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The detail column while no application is selected.
Item {
    objectName: "selectionPlaceholderView"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 4

        Label {
            objectName: "welcomeTitle"
            Layout.alignment: Qt.AlignHCenter
            text: "Welcome to Zendry"
            font.pixelSize: 17
            font.weight: Font.Medium
        }
        Label {
            objectName: "welcomeHint"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: themeController.roles.secondary
            font.pixelSize: 13
            text: sidebarViewModel.isDiscovering ? "Please wait a moment..." : "Choose an app from the sidebar to get started"
        }
    }
}
