import QtQuick
import QtQuick.Layouts
import Zendry

// The card of the settings panes: the shared card on the primary colour's faint tint.
Card {
    Layout.fillWidth: true
    backgroundColor: Qt.rgba(themeController.windowText.r, themeController.windowText.g, themeController.windowText.b,
                             themeController.isDark ? 0.06 : 0.037)
}
