import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A line of explanation in a pane: small, wrapped, in the secondary colour unless told otherwise.
Label {
    property real topPadding: 0
    Layout.fillWidth: true
    Layout.topMargin: topPadding
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    font.pixelSize: 11
    color: themeController.roles.secondary
}
