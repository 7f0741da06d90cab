import QtQuick
import Zendry

// The shared card named by its tint: the primary colour comes out faint (0.037), every other
// tint at 0.125.
Card {
    property color tint: themeController.windowText
    property bool primary: true

    backgroundColor: Qt.rgba(tint.r, tint.g, tint.b, primary ? 0.037 : 0.125)
}
