import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The Preferences pane: theme, what the list and the dock badge count, the log file, the hiding
// of excluded applications and the skipped versions with their confirming alert. Every value
// comes from the settings store through settingsPresenter and shows a change made elsewhere.
SettingsPane {
    id: preferencesView
    objectName: "preferencesView"
    title: "Preferences"

    // Each showing recounts the skipped versions.
    Component.onCompleted: settingsViewModel.startRefreshSkippedVersionsCounts()

    SettingsCard {
        objectName: "preferencesSectionOne"

        SettingRow {
            label: "Theme"
            ComboBox {
                id: themePicker
                objectName: "themePicker"
                Accessible.name: "Theme"
                implicitWidth: 170
                model: settingsViewModel.themeNames
                currentIndex: settingsPresenter.themeIndex
                onActivated: index => {
                    settingsPresenter.chooseTheme(textAt(index))
                    currentIndex = Qt.binding(() => settingsPresenter.themeIndex)
                }
            }
        }

        SettingsDivider {}

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            SettingRow {
                label: "Display Mode"
                ComboBox {
                    id: badgePicker
                    objectName: "badgeDisplayModePicker"
                    Accessible.name: "Display Mode"
                    implicitWidth: 170
                    model: settingsViewModel.badgeDisplayModeNames
                    currentIndex: settingsPresenter.badgeDisplayModeIndex
                    onActivated: index => {
                        settingsPresenter.chooseBadgeDisplayMode(textAt(index))
                        currentIndex = Qt.binding(() => settingsPresenter.badgeDisplayModeIndex)
                    }
                }
            }
            SettingsNote {
                text: "Change the display mode for the app list and dock badge"
            }
        }

        SettingsDivider {}

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            SettingRow {
                label: "Logging"
                SettingSwitch {
                    objectName: "loggingSwitch"
                    label: "Logging"
                    value: settingsPresenter.enableFileLogging
                    onSwitched: on => settingsPresenter.setFileLogging(on)
                }
            }
            SettingsNote {
                text: "Log files will be created on your desktop for troubleshooting purposes"
            }
        }
    }

    SettingsCard {
        objectName: "preferencesSectionTwo"

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            SettingRow {
                label: "Hide Excluded Apps"
                SettingSwitch {
                    objectName: "hideExcludedAppsSwitch"
                    label: "Hide Excluded Apps"
                    value: settingsPresenter.hideExcludedApps
                    onSwitched: on => settingsPresenter.setHideExcludedApps(on)
                }
            }
            SettingsNote {
                text: "Hide excluded apps from the main sidebar and only show them when filtering"
            }
        }

        SettingsDivider {}

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            SettingRow {
                label: "Skipped Updates"
                ActionButton {
                    objectName: "clearAllSkippedButton"
                    text: "Clear All"
                    enabled: settingsPresenter.clearAllSkippedEnabled
                    opacity: enabled ? 1 : 0.5
                    onClicked: settingsViewModel.showingClearAllSkippedDialog = true
                }
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SettingsNote {
                    text: "Clear all skipped update versions to see them again"
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(countsLine.implicitHeight, 14)
                    BusyIndicator {
                        objectName: "skippedCountsProgress"
                        visible: settingsViewModel.isLoadingSkippedVersions
                        running: visible
                        width: 16
                        height: 16
                        scale: 0.8
                    }
                    Row {
                        id: countsLine
                        objectName: "skippedCountsLine"
                        visible: !settingsViewModel.isLoadingSkippedVersions
                        spacing: 0
                        Label {
                            objectName: "skippedVersionsNumber"
                            text: settingsViewModel.skippedVersionsCount
                            font.pixelSize: 11
                        }
                        Label {
                            text: " versions skipped for "
                            font.pixelSize: 11
                            color: themeController.roles.secondary
                        }
                        Label {
                            objectName: "skippedAppsNumber"
                            text: settingsViewModel.skippedAppsCount
                            font.pixelSize: 11
                        }
                        Label {
                            text: " apps"
                            font.pixelSize: 11
                            color: themeController.roles.secondary
                        }
                    }
                }
            }
        }
    }

    ThemedDialog {
        id: clearAllAlert
        objectName: "clearAllSkippedAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, parent ? parent.width - 40 : 380)
        title: "Clear All Skipped Updates"
        closePolicy: Popup.CloseOnEscape
        onClosed: settingsViewModel.showingClearAllSkippedDialog = false
        // The alert also goes with its pane when another pane is shown (the window's own close
        // resets the flag at once): that closes it too, so it does not come back with the pane.
        Component.onDestruction: settingsViewModel.showingClearAllSkippedDialog = false

        Label {
            color: clearAllAlert.textColor
            objectName: "clearAllSkippedMessage"
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: settingsPresenter.clearAllSkippedMessage
        }

        footer: DialogButtons {
            defaultButton: clearAllConfirm
            ActionButton {
                objectName: "clearAllSkippedCancel"
                text: "Cancel"
                onClicked: clearAllAlert.close()
            }
            ProminentButton {
                id: clearAllConfirm
                objectName: "clearAllSkippedConfirm"
                text: "Clear All"
                tint: themeController.roles.destructiveFill
                onClicked: {
                    settingsViewModel.startClearAllSkippedVersions()
                    settingsViewModel.showingClearAllSkippedDialog = false
                }
            }
        }

        function follow() {
            if (settingsViewModel.showingClearAllSkippedDialog) open()
            else close()
        }
        Component.onCompleted: follow()
        Connections {
            target: settingsViewModel
            function onShowingClearAllSkippedDialogChanged() { clearAllAlert.follow() }
        }
    }
}
