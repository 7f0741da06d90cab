import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// Stands where update actions would be while a permission they need is missing; it opens the
// settings window on its Permissions pane.
ProminentButton {
    id: root
    objectName: "permissionRequiredView"
    text: "Permission Required"
    tint: themeController.roles.destructiveFill
    onClicked: {
        settingsViewModel.showPermissions()
        zendryApp.openWindow("settings")
    }
}
