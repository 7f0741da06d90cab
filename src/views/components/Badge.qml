import QtQuick
import QtQuick.Controls

// A short label in capitals on a tinted rounded box ("ADMIN", "SUGGESTED"): white on the tint, or
// on a darker shade of it where white would not read at 4.5:1.
Label {
    property color badgeColor: "gray"

    font.pixelSize: 10
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    color: "white"
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    background: Rectangle {
        color: themeController.fillFor(badgeColor)
        radius: 6
    }
}
