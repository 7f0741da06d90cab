import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The split window: the application list in a sidebar column of fixed width beside the detail
// column, whose toolbar carries the program's title and the settings button.
Item {
    id: splitWindow
    objectName: "zendryAppView"

    // The Homebrew check behind the "Homebrew Configuration Issue" alert.
    readonly property var homebrewCheck: appViewModel

    // Each showing connects the list to the update state and the app-wide state.
    Component.onCompleted: sidebarViewModel.connectToUpdates(updateViewModel, appState)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SidebarView {
            Layout.preferredWidth: 280
            Layout.minimumWidth: 280
            Layout.maximumWidth: 280
            Layout.fillHeight: true
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: themeController.roles.separator
        }

        Rectangle {
            objectName: "detailColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: themeController.window

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    objectName: "detailToolbar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8

                    ZendryNavigationTitleView {
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ToolbarButton {
                        objectName: "settingsButton"
                        symbol: "gearshape"
                        symbolSize: 20
                        help: "Settings"
                        onClicked: zendryApp.openWindow("settings")
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: themeController.roles.separator
                }

                // The detail pane is made in the background, a part each frame, when an application
                // is first selected; the welcome placeholder stays until it is ready.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Loader {
                        id: detailRoot
                        objectName: "detailRoot"
                        anchors.fill: parent
                        asynchronous: true
                        readonly property string selectedId: sidebarViewModel.selectedApplicationId
                        active: selectedId.length > 0
                        visible: status === Loader.Ready
                        sourceComponent: detail
                    }
                    Loader {
                        anchors.fill: parent
                        active: detailRoot.status !== Loader.Ready
                        sourceComponent: placeholder
                    }
                }
            }
        }
    }

    Component {
        id: placeholder
        SelectionPlaceholderView {
        }
    }
    Component {
        id: detail
        DetailView {
            applicationId: detailRoot.selectedId
        }
    }

    Loader {
        active: splitWindow.homebrewCheck.showingError === true
        sourceComponent: configurationIssue
    }
    Component {
        id: configurationIssue
        ThemedDialog {
            id: issue
            objectName: "homebrewConfigurationIssue"
            parent: Overlay.overlay
            anchors.centerIn: parent
            title: splitWindow.homebrewCheck.errorAlertTitle
            width: 380
            visible: true
            closePolicy: Popup.CloseOnEscape
            Label {
                color: issue.textColor
                anchors.fill: parent
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: splitWindow.homebrewCheck.errorAlertMessage
            }
            footer: DialogButtons {
                defaultButton: retryButton
                ProminentButton {
                    id: retryButton
                    objectName: "retryButton"
                    text: splitWindow.homebrewCheck.retryButtonText
                    onClicked: issue.accept()
                }
            }
            onAccepted: splitWindow.homebrewCheck.startRetryHomebrewCheck(sidebarViewModel)
            onRejected: splitWindow.homebrewCheck.dismissConfigurationError()
        }
    }
}
