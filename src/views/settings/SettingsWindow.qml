import QtQuick
import QtQuick.Controls
import Zendry

// The settings window; the application makes one and raises it when asked for again. Its
// colours follow the theme the user chose ("selectedTheme"), at once when it changes.
ThemedWindow {
    id: settingsWindow
    objectName: "settingsWindow"
    title: "Settings"
    width: 700
    height: 350
    minimumWidth: 700
    minimumHeight: 350
    visible: false

    // Closing the window closes the alert it may show: the alert is not there the next time the
    // window opens.
    onClosing: settingsViewModel.showingClearAllSkippedDialog = false

    // The platform's Quit works from any window of the program, as the main window's Quit does.
    Shortcut {
        objectName: "settingsQuitShortcut"
        sequences: [StandardKey.Quit]
        onActivated: zendryApp.quit()
    }

    SettingsView {
        anchors.fill: parent
    }
}
