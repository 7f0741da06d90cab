import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The frame of a settings pane: its title, and under it a vertically scrolling column that holds
// the pane's content, as wide as the pane.
ColumnLayout {
    id: settingsPane
    property string title
    property real contentSpacing: 16
    default property alias content: column.data

    spacing: 8

    Label {
        objectName: "paneTitle"
        text: settingsPane.title
        font.pixelSize: 13
        font.weight: Font.Medium
        Layout.leftMargin: 12
    }

    ScrollView {
        id: scroll
        objectName: "paneScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        clip: true

        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: settingsPane.contentSpacing
        }
    }
}
