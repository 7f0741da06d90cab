import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The "Adopted Cask" card: the cask's name, versions, description, homepage, warnings and caveats;
// with a pending brew update of an adopted, included application also Skip Update and Update
// behind the permission gate, the running update's progress and, after a failure, the error panel.
ScrollView {
    id: root
    objectName: "brewManagedApplicationView"
    property var application: ({})
    property var cask: ({})
    property var brewUpdate: ({})
    property var updateState: ({ state: "none" })
    property string updateStatusText
    signal updateCask()
    signal cancelUpdate()

    readonly property bool hasBrewUpdate: Object.keys(brewUpdate).length > 0
    readonly property var rules: DetailScreens.adoptedCaskCard(application, cask, brewUpdate, updateState, updateStatusText,
                                                               appState.hasAppManagementPermission, appState.hasAdminPasswordPermission)

    Layout.fillWidth: true
    Layout.maximumHeight: contentHeight
    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    TintedCard {
        objectName: "adoptedCaskCard"
        width: root.availableWidth
        title: "Adopted Cask"
        primary: false
        tint: themeController.roles.green

        // The header row: icon, name with the ADMIN badge, version line; the actions at the end.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            SymbolTile {
                symbol: "shippingbox.fill"
                tint: themeController.roles.green
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                RowLayout {
                    spacing: 8
                    Label {
                        objectName: "caskName"
                        text: root.cask.name || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    Badge {
                        objectName: "adminBadge"
                        visible: root.cask.manualInstaller === true
                        text: "Admin"
                        badgeColor: themeController.roles.red
                        ToolTip.visible: adminHover.hovered
                        ToolTip.delay: 600
                        ToolTip.text: "This cask requires brew to run sudo commands"
                        HoverHandler {
                            id: adminHover
                        }
                    }
                }
                VersionUpdateView {
                    objectName: "caskVersionLine"
                    application: root.application
                    brewUpdate: root.brewUpdate
                    cask: root.cask
                    showCaskVersion: true
                }
            }
            // The flexible space that puts the actions at the trailing edge: the column before it
            // grows no wider than its name and version line.
            Item {
                Layout.fillWidth: true
            }
            ColumnLayout {
                objectName: "caskActionArea"
                visible: root.rules.showsActionArea
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: 8
                ActionButtons {
                    Layout.alignment: Qt.AlignRight
                    actionState: root.updateState.state || "none"
                    actionFraction: root.updateState.fraction === undefined ? -1 : root.updateState.fraction
                    actionMessage: root.updateState.message || ""
                    statusText: root.rules.statusText
                    onCancelRequested: root.cancelUpdate()

                    RowLayout {
                        visible: root.rules.updatePermitted
                        spacing: 4
                        ActionButton {
                            objectName: "caskSkipButton"
                            text: "Skip Update"
                            onClicked: skipDialog.open()
                        }
                        ProminentButton {
                            objectName: "caskUpdateButton"
                            text: "Update"
                            onClicked: root.updateCask()
                        }
                    }
                    PermissionRequiredView {
                        visible: !root.rules.updatePermitted
                    }
                }
            }
        }

        // Description and homepage; present (empty) also when the cask has neither.
        TextColumn {
            objectName: "caskDescription"
            spacing: 4
            Label {
                objectName: "caskDescriptionText"
                visible: root.cask.description !== undefined
                Layout.fillWidth: true
                text: root.cask.description || ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: themeController.roles.secondary
            }
            WebLink {
                objectName: "caskHomepage"
                visible: root.cask.homepage !== undefined
                text: root.cask.homepage || ""
                onClicked: DetailScreens.openHomepage(root.cask.homepage || "")
            }
        }

        CaskUpdateVersionMismatchView {
            Layout.fillWidth: true
            visible: root.rules.showsCaskUpdateNote
            text: root.rules.caskUpdateNoteText
        }
        CaskVersionMismatchView {
            Layout.fillWidth: true
            visible: root.rules.showsVersionDifferenceNote
        }

        TextColumn {
            objectName: "caskWarnings"
            visible: (root.cask.warnings || []).length > 0
            spacing: 4
            Repeater {
                model: root.cask.warnings || []
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: "⚠️ " + modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 10
                    color: themeController.roles.orangeText
                }
            }
        }
        TextColumn {
            objectName: "caskCaveats"
            visible: (root.cask.caveats || []).length > 0
            spacing: 4
            Repeater {
                model: root.cask.caveats || []
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: "ℹ️ " + modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 10
                    color: themeController.roles.secondary
                }
            }
        }

        Loader {
            objectName: "brewErrorSlot"
            Layout.fillWidth: true
            active: root.rules.isError
            visible: active
            sourceComponent: BrewErrorView {
                errorMessage: root.rules.errorMessage
                caskName: root.cask.name || ""
            }
        }
    }

    SkipVersionDialog {
        id: skipDialog
        objectName: "caskSkipDialog"
        message: root.rules.skipMessage
        onSkipConfirmed: {
            if (detailViewModel.updateViewModel && Object.keys(detailViewModel.brewUpdate).length > 0)
                detailViewModel.updateViewModel.startSkipBrewUpdate(detailViewModel.selectedApplicationId)
        }
    }
}
