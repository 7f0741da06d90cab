import QtQuick
import QtQuick.Controls

// The one style of the program's action buttons, in dialogs and on cards alike: a rounded button
// 24 points high with 12 points on either side of its text. Bordered, it is the window's button
// colour with a hairline edge; prominent, white text on a solid fill of its tint (the accent
// colour unless the caller gives another, the destructive red for cancels and removals). Hover and
// press darken the fill, keyboard focus draws a ring. The prominent fills keep their text at 4.5:1
// or better in both appearances (the style's own highlighted button lightens its fill instead and
// washes the text out). The colours come from themeController itself, so a button in an open
// dialog follows a change of appearance too (see ThemedDialog).
Button {
    id: control
    property bool prominent: false
    property color tint: themeController.roles.accentFill
    readonly property color fill: prominent ? tint : themeController.button

    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    opacity: enabled || !prominent ? 1.0 : 0.5
    Accessible.name: text
    // Qt's buttons answer Space alone; with the keyboard focus, Return and Enter press it as well
    // (in a dialog the row's own keys take them first: see DialogButtons). Only while the focus
    // shows: a click gives the focus too, unseen, and a later Return must not press a button the
    // user cannot tell has it.
    Keys.onReturnPressed: event => { event.accepted = control.visualFocus && control.visible; if (event.accepted) control.clicked() }
    Keys.onEnterPressed: event => { event.accepted = control.visualFocus && control.visible; if (event.accepted) control.clicked() }
    // Hidden, it keeps the focus until Tab moves on (see FocusKeeper), and presses nothing.
    Keys.onSpacePressed: event => { event.accepted = !control.visible }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? "white" : control.enabled ? themeController.buttonText : themeController.disabledButtonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 24
        radius: 5
        color: control.down ? Qt.darker(control.fill, 1.25) : (control.hovered ? Qt.darker(control.fill, 1.1) : control.fill)
        border.width: control.visualFocus ? 2 : (control.prominent ? 0 : 1)
        border.color: control.visualFocus ? (control.prominent ? Qt.lighter(control.tint, 1.6) : themeController.highlight)
                                          : themeController.mid
    }
}
