import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A toolbar button: a symbol, optionally with a title beside it; its help text is its tooltip,
// and its title (else the help text) names it for accessibility.
ToolButton {
    id: button
    property string symbol
    property string title: ""
    property string help: ""
    property real symbolSize: 16

    flat: true
    focusPolicy: Qt.TabFocus
    implicitHeight: 28
    leftPadding: 6
    rightPadding: title.length > 0 ? 8 : 6

    Accessible.name: title.length > 0 ? title : help
    // Qt's buttons answer Space alone; with the keyboard focus, Return and Enter press it as well.
    // Only while the focus shows: a click gives the focus too, unseen, and a later Return must not
    // press a button the user cannot tell has it (as in a dialog: see DialogButtons).
    Keys.onReturnPressed: event => { event.accepted = button.visualFocus && button.visible; if (event.accepted) button.clicked() }
    Keys.onEnterPressed: event => { event.accepted = button.visualFocus && button.visible; if (event.accepted) button.clicked() }
    // Hidden, it keeps the focus until Tab moves on (see FocusKeeper), and presses nothing.
    Keys.onSpacePressed: event => { event.accepted = !button.visible }
    Accessible.description: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    ToolTip.text: help

    contentItem: RowLayout {
        spacing: 4
        opacity: button.enabled ? 1.0 : 0.4
        Symbol {
            name: button.symbol
            size: button.symbolSize
            color: themeController.windowText
        }
        Label {
            visible: button.title.length > 0
            text: button.title
            font.pixelSize: 12
        }
    }
}
