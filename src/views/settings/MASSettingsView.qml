import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The Mac App Store pane: the detection switch (usable once the `mas` tool is found), how to
// install the tool, the two hiding options and the notice on paid applications. What shows
// follows from the last check of the tool and the stored settings (settingsPresenter decides).
SettingsPane {
    id: masView
    objectName: "masSettingsView"
    title: "Mac App Store"

    // Each showing looks for the tool again.
    Component.onCompleted: settingsViewModel.startCheckMASInstallation()

    SettingsCard {
        objectName: "masDetectionCard"

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true

            SettingRow {
                label: "Enable Detection"
                headline: true
                SettingSwitch {
                    objectName: "masDetectionSwitch"
                    label: "Enable Detection"
                    value: settingsPresenter.masDetectionOn
                    enabled: settingsPresenter.masSwitchEnabled
                    onSwitched: on => settingsPresenter.setMASDetection(on)
                }
            }
            SettingsNote {
                topPadding: 8
                text: "Show Mac App Store apps and updates in Zendry. This allows you to see which apps are managed by the App Store "
                      + "and optionally adopt them to Homebrew casks for unified management. Made for iOS/Catalyst apps are not supported."
            }
            SettingsNote {
                objectName: "masStatusText"
                visible: settingsPresenter.masStatus !== "installBlock"
                topPadding: 8
                font.pixelSize: 10
                color: themeController.roles.greenText
                text: settingsPresenter.masStatusText
            }

            ColumnLayout {
                objectName: "masInstallBlock"
                visible: settingsPresenter.masStatus === "installBlock"
                spacing: 0
                Layout.fillWidth: true

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    SettingsNote {
                        font.pixelSize: 10
                        color: themeController.roles.orangeText
                        text: "MAS CLI tool is required. Install it to enable Mac App Store app detection."
                    }
                    ActionButton {
                        id: refreshButton
                        objectName: "masRefreshButton"
                        enabled: !settingsViewModel.isCheckingMAS
                        implicitWidth: 30
                        implicitHeight: 24
                        leftPadding: 4
                        rightPadding: 4
                        ToolTip.text: "Refresh MAS CLI detection"
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        Accessible.name: "Refresh MAS CLI detection"
                        onClicked: settingsViewModel.startCheckMASInstallation()
                        contentItem: Item {
                            BusyIndicator {
                                objectName: "masCheckProgress"
                                anchors.centerIn: parent
                                visible: settingsViewModel.isCheckingMAS
                                running: visible
                                width: 18
                                height: 18
                                scale: 0.8
                            }
                            Symbol {
                                anchors.centerIn: parent
                                visible: !settingsViewModel.isCheckingMAS
                                name: "arrow.clockwise"
                                size: 14
                            }
                        }
                    }
                }
                SettingsNote {
                    topPadding: 12
                    text: "Run this command in Terminal:"
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Rectangle {
                        objectName: "masCommandBox"
                        Layout.fillWidth: true
                        implicitHeight: command.implicitHeight + 16
                        radius: 6
                        color: themeController.roles.controlBackground
                        Label {
                            id: command
                            objectName: "masInstallCommand"
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: 8
                            text: settingsPresenter.masInstallCommand
                            font.family: "DejaVu Sans Mono"
                            font.pixelSize: 13
                        }
                    }
                    ActionButton {
                        objectName: "masCopyButton"
                        implicitWidth: 34
                        leftPadding: 4
                        rightPadding: 4
                        ToolTip.text: "Copy command"
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        Accessible.name: "Copy command"
                        onClicked: settingsPresenter.copyMASInstallCommand()
                        contentItem: Symbol { name: "doc.on.doc"; size: 14 }
                    }
                }
                SettingsNote {
                    topPadding: 8
                    text: "Then return here to enable Mac App Store app detection."
                }
            }
        }
    }

    SettingsCard {
        objectName: "masOptionsCard"

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true

            SettingRow {
                label: "Hide Cask Suggestions"
                headline: true
                SettingSwitch {
                    objectName: "hideMASCaskSuggestionsSwitch"
                    label: "Hide Cask Suggestions"
                    value: settingsPresenter.hideMASAppCaskSuggestions
                    enabled: settingsPresenter.masHideOptionsEnabled
                    onSwitched: on => settingsPresenter.setHideMASAppCaskSuggestions(on)
                }
            }
            SettingsNote {
                topPadding: 8
                text: "When enabled, Mac App Store apps will not show Homebrew cask suggestions. This prevents accidental adoption "
                      + "of apps that should remain managed by the App Store."
            }
            SettingsDivider { spacingAround: 16 }
            SettingRow {
                label: "Hide Apps"
                headline: true
                SettingSwitch {
                    objectName: "hideMASAppsSwitch"
                    label: "Hide Apps"
                    value: settingsPresenter.hideMASApps
                    enabled: settingsPresenter.masHideOptionsEnabled
                    onSwitched: on => settingsPresenter.setHideMASApps(on)
                }
            }
            SettingsNote {
                topPadding: 8
                text: "Hide Mac App Store apps from the main sidebar list. Apps will still appear when searching, when filtering by "
                      + "Mac App Store apps, or when they have available updates."
            }
            SettingsNote {
                objectName: "masOptionsHint"
                visible: settingsPresenter.masHintShown
                topPadding: 8
                font.pixelSize: 10
                color: themeController.roles.orangeText
                text: "Enable Mac App Store detection above to use these features."
            }
        }
    }

    SettingsCard {
        objectName: "masNoticeCard"
        title: "Adoption Notice"

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            SettingRow {
                label: "Paid Mac App Store Apps"
                headline: true
                Symbol {
                    name: "exclamationmark.triangle.fill"
                    size: 16
                    color: themeController.roles.orange
                }
            }
            SettingsNote {
                topPadding: 8
                text: "Paid Mac App Store apps should not be adopted to Homebrew casks to avoid license conflicts. Free apps can "
                      + "safely be adopted if a Homebrew cask is available and preferred for management."
            }
            SettingsNote {
                topPadding: 8
                color: themeController.windowText
                text: "Zendry will show warnings when viewing Mac App Store apps to help you make informed decisions."
            }
        }
    }
}
