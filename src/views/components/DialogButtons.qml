import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The button row at the foot of every in-window dialog, laid out alike in each, as a desktop's
// own dialogs are: the buttons at the trailing edge in the order given, which is the dismissing
// one ("Cancel") first and the prominent one last, at the edge. Return and Enter (the keypad's
// too) press the button of the row that shows the keyboard focus, as on this desktop, and with the
// focus shown on none of them `defaultButton` (the prominent one), while it shows and can be
// pressed; Escape closes the dialog (its closePolicy), as its dismissing button does.
Pane {
    id: bar
    property Item defaultButton: null
    default property alias buttons: row.data

    // Qt's buttons answer Space alone: without this, Return on a focused "Cancel" pressed the
    // prominent button and did what the user had tabbed away from. The focus shown, not the focus
    // itself: a press of the pointer that leaves a button without clicking it gives it the focus,
    // unseen, and Return must not press a "Cancel" that looks unfocused.
    readonly property Item returnButton: {
        const buttons = row.children
        for (let i = 0; i < buttons.length; ++i)
            if (buttons[i].visualFocus) return buttons[i]
        return defaultButton
    }

    background: null
    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 16

    RowLayout {
        id: row
        anchors.right: parent.right
        spacing: 8
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: bar.visible && bar.returnButton !== null && bar.returnButton.visible && bar.returnButton.enabled
        onActivated: bar.returnButton.clicked()
    }
}
