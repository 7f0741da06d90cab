import QtQuick
import QtQuick.Controls

// A short label in capitals on a tinted rounded box ("ADMIN", "SUGGESTED").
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
        color: Qt.rgba(badgeColor.r, badgeColor.g, badgeColor.b, 0.7)
        radius: 6
    }
}
