import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The split window: the application list beside the detail pane.
SplitView {
    id: splitWindow
    objectName: "zendryAppView"
    orientation: Qt.Horizontal

    // Connect the list to the update state when the split window shows, and run the first
    // discovery while the list is still empty.
    Component.onCompleted: {
        sidebarViewModel.connectToUpdates(updateViewModel, appState)
        sidebarViewModel.keepDockBadgeCurrent()
        if (sidebarViewModel.applicationCount === 0)
            sidebarViewModel.startDiscoverApplications()
    }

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
            ProgressBar {
                objectName: "discoveryProgress"
                Layout.fillWidth: true
                visible: sidebarViewModel.isDiscovering
                value: sidebarViewModel.discoveryProgress
            }
            Label {
                objectName: "listError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: sidebarViewModel.errorMessage
                wrapMode: Text.WordWrap
                color: "#b3261e"
            }
            // A plain list until the full sidebar arrives: name and version of each application.
            ListView {
                id: applicationList
                objectName: "applicationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: sidebarViewModel.applicationsModel
                delegate: ItemDelegate {
                    objectName: "applicationRow_" + model.id
                    width: ListView.view.width
                    highlighted: sidebarViewModel.selectedApplicationId === model.id
                    onClicked: sidebarViewModel.selectedApplicationId = model.id
                    contentItem: RowLayout {
                        Label {
                            text: model.displayName
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: model.shortVersion
                            opacity: 0.6
                        }
                    }
                }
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
