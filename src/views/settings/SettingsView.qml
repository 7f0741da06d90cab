import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The settings window's content: the program's title in the toolbar strip, the category list on
// the left and the pane of the selected category on the right.
Rectangle {
    id: settingsView
    objectName: "settingsView"
    color: themeController.window

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar: the title in its centre, on the window's own background.
        Item {
            objectName: "settingsToolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            ZendryNavigationTitleView {
                anchors.centerIn: parent
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: themeController.roles.separator
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SettingsSidebarView {
                Layout.preferredWidth: 180
                Layout.minimumWidth: 180
                Layout.maximumWidth: 180
                Layout.fillHeight: true
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: themeController.roles.separator
            }
            SettingsDetailView {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
