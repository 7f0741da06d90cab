import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The Permissions pane: the user's statements that the program is on the App Management list
// and that brew may ask for the administrator password. Both switches only record the statement
// in the app-wide state, which keeps it; the pane follows a change made anywhere at once.
SettingsPane {
    id: permissionsView
    objectName: "permissionsView"
    title: "Security & Privacy"

    SettingsCard {
        objectName: "appManagementCard"

        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                SettingRow {
                    label: "App Management"
                    headline: true
                    ProminentButton {
                        objectName: "openSettingsButton"
                        visible: !appState.hasAppManagementPermission
                        text: "Open Settings"
                        onClicked: appState.openAppManagementSettings()
                    }
                    SettingSwitch {
                        objectName: "appManagementSwitch"
                        label: "App Management"
                        value: appState.hasAppManagementPermission
                        onSwitched: on => appState.hasAppManagementPermission = on
                    }
                }
                SettingsNote {
                    objectName: "appManagementExplanation"
                    topPadding: 8
                    text: "Zendry triggers brew commands to manage applications. Without this permission enabled, you may see "
                          + "\"Zendry was blocked from modifying apps\""
                          + " popups from macOS Privacy & Security. While the app works without this permission, to prevent confusion "
                          + "and ensure Apple doesn't change these notifications to ones that actually block operations in future "
                          + "updates, you should enable this permission."
                }
                SettingsNote {
                    objectName: "appManagementHint"
                    visible: !appState.hasAppManagementPermission
                    topPadding: 8
                    font.pixelSize: 10
                    color: themeController.roles.orangeText
                    text: "Turn this toggle on after granting permission in System Settings"
                }
            }

            SettingsCard {
                objectName: "instructionsCard"
                visible: !appState.hasAppManagementPermission
                title: "Instructions"
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SettingsNote { text: "1. Click 'Open Settings' above" }
                    SettingsNote { text: "2. Add Zendry to the App Management list by clicking the + button, or if it's already listed, enable it" }
                    SettingsNote { text: "3. Return here and turn on the toggle above" }
                }
            }
        }
    }

    SettingsCard {
        objectName: "adminPasswordCard"
        title: "Brew"

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            SettingRow {
                label: "Admin Password"
                headline: true
                SettingSwitch {
                    objectName: "adminPasswordSwitch"
                    label: "Admin Password"
                    value: appState.hasAdminPasswordPermission
                    onSwitched: on => appState.hasAdminPasswordPermission = on
                }
            }
            SettingsNote {
                topPadding: 8
                text: "Some Brew commands require administrator privileges. When enabled, Zendry uses an askpass helper to securely "
                      + "prompt for your admin password through a system dialog. This allows Brew to complete operations that need "
                      + "to modify system locations or install packages."
            }
            SettingsNote {
                topPadding: 8
                color: themeController.windowText
                text: "You'll be prompted for your password only when necessary, and Zendry never stores or accesses your credentials."
            }
        }
    }
}
