import QtQuick
import QtQuick.Controls
import Zendry

// The settings window; the application makes one and raises it when asked for again. Its
// colours follow the theme the user chose ("selectedTheme"), at once when it changes; it has the
// main window's menu bar (AppWindow).
AppWindow {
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

    SettingsView {
        anchors.fill: parent
    }
}
