import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The detail pane for one application. Until its screens arrive it shows the application's
// header: icon, name, version, identifier and where the bundle lives.
Item {
    id: detail
    objectName: "detailView"
    property string applicationId
    readonly property var info: {
        // Re-read whenever the list changes.
        sidebarViewModel.applicationCount
        sidebarViewModel.filteredCount
        return sidebarViewModel.applicationInfo(applicationId)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            spacing: 16
            ApplicationIcon {
                bundlePath: detail.info.bundlePath || ""
                size: 64
            }
            ColumnLayout {
                spacing: 4
                Label {
                    objectName: "detailName"
                    text: detail.info.displayName || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Label {
                    text: (detail.info.shortVersion || "") + (detail.info.bundleIdentifier ? "  ·  " + detail.info.bundleIdentifier : "")
                    textFormat: Text.PlainText
                    color: themeController.roles.secondary
                    font.pixelSize: 12
                }
            }
        }
        Card {
            Layout.fillWidth: true
            title: "Location"
            Label {
                text: detail.info.bundlePath || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: themeController.roles.secondary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }
        Item { Layout.fillHeight: true }
    }
}
