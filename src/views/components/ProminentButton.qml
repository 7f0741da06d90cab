import QtQuick
import QtQuick.Controls

// A button in the bordered prominent style: white text on a solid fill of its tint, the accent
// colour unless the caller gives another (the destructive red for cancels and permission
// notices). The fills keep the text at a contrast of 4.5:1 or better in both appearances; hover
// and press only darken them, where the style's own highlighted button would lighten its fill
// and wash the text out.
Button {
    id: control
    property color tint: themeController.roles.accentFill

    palette.buttonText: "white"
    opacity: enabled ? 1.0 : 0.5
    Accessible.name: text

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 24
        radius: 5
        color: control.down ? Qt.darker(control.tint, 1.25) : (control.hovered ? Qt.darker(control.tint, 1.1) : control.tint)
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.lighter(control.tint, 1.6)
    }
}
