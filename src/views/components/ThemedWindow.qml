import QtQuick
import QtQuick.Controls

// A top-level window coloured by the theme the user chose ("selectedTheme"). The three text roles
// that look different on a disabled control are set per state: a colour set for all states at
// once would also replace the disabled one, whichever binding ran last, and a disabled menu entry
// or button would read like an enabled one.
ApplicationWindow {
    id: themedWindow
    palette.window: themeController.window
    palette.active.windowText: themeController.windowText
    palette.inactive.windowText: themeController.windowText
    palette.base: themeController.base
    palette.alternateBase: themeController.alternateBase
    palette.active.text: themeController.text
    palette.inactive.text: themeController.text
    palette.placeholderText: themeController.placeholderText
    palette.button: themeController.button
    palette.active.buttonText: themeController.buttonText
    palette.inactive.buttonText: themeController.buttonText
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

    // Tab may move the keyboard out of sight in a scrolling area; the area follows it.
    FocusInView {
        item: themedWindow.activeFocusItem
    }
    // Popups and controls that hide take the focus out of sight; it comes back where it shows.
    FocusKeeper {
        window: themedWindow
    }
}
