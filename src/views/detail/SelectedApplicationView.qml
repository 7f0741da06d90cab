import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The header of the detail pane: icon, name, version line and bundle path of the application, and
// its exclusion button. For an application updated through its own feed (not adopted, not from
// the App Store) it also carries that update: Skip Update and Update, the progress with its
// cancel, and a red banner when the update failed.
TintedCard {
    id: header
    objectName: "selectedApplicationView"
    property var application: ({})
    property var brewUpdate: ({})
    property var sparkleUpdate: ({})
    property var masUpdate: ({})
    property var updateState: ({ state: "none" })
    signal excludeToggle()
    signal updateApp()
    signal cancelUpdate()

    readonly property bool feedUpdateCase: DetailScreens.isFeedUpdateCase(application, sparkleUpdate)
    readonly property bool excluded: application.excluded === true
    readonly property string updateStateName: updateState.state || "none"


    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ApplicationIcon {
            objectName: "headerIcon"
            bundlePath: header.application.bundlePath || ""
            size: 64
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label {
                objectName: "headerName"
                text: header.application.displayName || ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            VersionUpdateView {
                objectName: "headerVersionLine"
                application: header.application
                brewUpdate: header.brewUpdate
                sparkleUpdate: header.sparkleUpdate
                masUpdate: header.masUpdate
                showCaskVersion: false
            }
            // Reveals the bundle in the file manager; never launches it.
            Label {
                objectName: "bundlePathButton"
                text: header.application.bundlePath || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: themeController.roles.secondary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: DetailScreens.revealBundle(header.application.bundlePath || "")
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 8

            Loader {
                Layout.alignment: Qt.AlignRight
                sourceComponent: header.feedUpdateCase ? feedActions : exclusionOnly
            }
        }
    }

    // The failure banner of a feed update.
    AdoptionFailureBox {
        objectName: "updateFailedBanner"
        Layout.fillWidth: true
        failureText: header.feedUpdateCase && header.updateStateName === "error" ? "Update failed: " + (header.updateState.message || "") : ""
    }

    Component {
        id: exclusionButton
        ActionButton {
            objectName: "exclusionButton"
            text: header.excluded ? "Include" : "Exclude"
            onClicked: header.excludeToggle()
        }
    }
    Component {
        id: exclusionOnly
        RowLayout {
            spacing: 8
            Loader {
                sourceComponent: exclusionButton
            }
        }
    }
    Component {
        id: feedActions
        ActionButtons {
            actionState: header.updateStateName
            actionFraction: header.updateState.fraction === undefined ? -1 : header.updateState.fraction
            actionMessage: header.updateState.message || ""
            statusText: detailViewModel.sparkleProgressText
            onCancelRequested: header.cancelUpdate()

            RowLayout {
                spacing: 8
                Loader {
                    sourceComponent: exclusionButton
                }
                RowLayout {
                    visible: appState.hasAppManagementPermission
                    spacing: 4
                    ActionButton {
                        objectName: "headerSkipButton"
                        text: "Skip Update"
                        onClicked: skipDialog.open()
                    }
                    ProminentButton {
                        objectName: "headerUpdateButton"
                        text: "Update"
                        onClicked: header.updateApp()
                    }
                }
                PermissionRequiredView {
                    visible: !appState.hasAppManagementPermission
                }
            }
        }
    }

    SkipVersionDialog {
        id: skipDialog
        objectName: "headerSkipDialog"
        message: header.sparkleUpdate.availableVersion !== undefined
                 ? DetailScreens.skipConfirmationMessage(header.sparkleUpdate.availableVersion, header.application.displayName || "")
                 : ""
        onSkipConfirmed: detailViewModel.startSkipUpdate()
    }
}
