import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The split window: the application list beside the detail pane.
SplitView {
    id: splitWindow
    objectName: "zendryAppView"
    orientation: Qt.Horizontal

    Pane {
        id: sidebar
        objectName: "sidebar"
        SplitView.preferredWidth: 280
        SplitView.minimumWidth: 220
        padding: 12

        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Label {
                objectName: "sidebarTitle"
                text: "Applications"
                font.bold: true
                font.pixelSize: 15
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }

    Pane {
        id: detail
        objectName: "detailPlaceholder"
        SplitView.fillWidth: true

        Label {
            anchors.centerIn: parent
            text: "Select an application"
            opacity: 0.6
            font.pixelSize: 15
        }
    }
}
