import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The button row at the foot of every in-window dialog, laid out alike in each, as a desktop's
// own dialogs are: the buttons at the trailing edge in the order given, which is the dismissing
// one ("Cancel") first and the prominent one last, at the edge. Return and Enter press
// `defaultButton` (the prominent one) wherever the focus is in the dialog, while it shows and can
// be pressed; Escape closes the dialog (its closePolicy), as its dismissing button does.
Pane {
    id: bar
    property Item defaultButton: null
    default property alias buttons: row.data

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
        enabled: bar.visible && bar.defaultButton !== null && bar.defaultButton.visible && bar.defaultButton.enabled
        onActivated: bar.defaultButton.clicked()
    }
}
