import QtQuick
import QtQuick.Controls

// A top-level window coloured by the theme the user chose ("selectedTheme").
ApplicationWindow {
    palette.window: themeController.window
    palette.windowText: themeController.windowText
    palette.base: themeController.base
    palette.alternateBase: themeController.alternateBase
    palette.text: themeController.text
    palette.placeholderText: themeController.placeholderText
    palette.button: themeController.button
    palette.buttonText: themeController.buttonText
    palette.brightText: themeController.brightText
    palette.light: themeController.light
    palette.midlight: themeController.midlight
    palette.mid: themeController.mid
    palette.dark: themeController.dark
    palette.shadow: themeController.shadow
    palette.highlight: themeController.highlight
    palette.highlightedText: themeController.highlightedText
    palette.link: themeController.link
    palette.linkVisited: themeController.linkVisited
    palette.toolTipBase: themeController.toolTipBase
    palette.toolTipText: themeController.toolTipText
    palette.disabled.windowText: themeController.disabledWindowText
    palette.disabled.text: themeController.disabledText
    palette.disabled.buttonText: themeController.disabledButtonText
}
