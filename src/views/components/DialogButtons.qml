import QtQuick
import QtQuick.Controls

// The button row of an in-window dialog, kept off the dialog's edges like its texts.
DialogButtonBox {
    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 16
    background: null
}
