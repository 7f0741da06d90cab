import QtQuick
import QtQuick.Layouts

// A hairline between two rows of a card.
Rectangle {
    property real spacingAround: 0
    Layout.fillWidth: true
    Layout.topMargin: spacingAround
    Layout.bottomMargin: spacingAround
    implicitHeight: 1
    color: themeController.roles.separator
}
