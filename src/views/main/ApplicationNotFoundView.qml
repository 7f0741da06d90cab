import QtQuick
import QtQuick.Controls

// The detail pane's message for a selected application that is not in the list.
Item {
    objectName: "applicationNotFoundView"
    Label {
        anchors.centerIn: parent
        text: "Application not found"
        color: themeController.roles.secondary
        font.pixelSize: 13
    }
}
