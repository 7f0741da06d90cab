import QtQuick
import QtQuick.Controls

// The content of the settings window.
Pane {
    id: settingsView
    objectName: "settingsView"

    Label {
        anchors.centerIn: parent
        text: "Settings"
        opacity: 0.6
    }
}
