import QtQuick
import QtQuick.Controls
import Zendry

// The pane of the selected category, at the top leading corner, with the default padding on the
// left, right and bottom and none on top. A pane is made anew each time it is shown (a category
// chosen, the window opened again), and a pane does its work on being shown.
Item {
    id: detail
    objectName: "settingsDetail"

    Loader {
        id: pane
        objectName: "settingsPane"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        anchors.topMargin: 12
        active: detail.Window.window ? detail.Window.window.visible : true
        sourceComponent: {
            switch (settingsViewModel.selectedCategoryName) {
            case "Permissions": return permissions
            case "Mac App Store": return macAppStore
            case "About": return about
            default: return preferences
            }
        }
    }

    Component { id: preferences; PreferencesView {} }
    Component { id: permissions; PermissionsView {} }
    Component { id: macAppStore; MASSettingsView {} }
    Component { id: about; AboutView {} }
}
