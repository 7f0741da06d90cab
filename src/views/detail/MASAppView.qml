import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The card heading both Mac App Store screens: the application with its store id and version
// line, its pending App Store update (or the permission notice), a link to its store page and
// guidance on adopting store applications into Homebrew.
Card {
    id: card
    objectName: "masAppView"
    property var application: ({})
    property var masUpdate: ({})
    property var updateState: ({ state: "none" })
    property string updateStatusText
    signal updateApp()
    signal cancelUpdate()

    readonly property var roles: themeController.roles
    readonly property color primary: themeController.windowText

    title: "Mac App Store"
    backgroundColor: Qt.rgba(roles.blue.r, roles.blue.g, roles.blue.b, 0.125)

    RowLayout {
        spacing: 12
        Layout.fillWidth: true

        ApplicationIcon {
            objectName: "masAppIcon"
            bundlePath: card.application.bundlePath || ""
            size: 36
        }
        ColumnLayout {
            spacing: 4
            RowLayout {
                spacing: 4
                Label {
                    objectName: "masAppName"
                    text: card.application.displayName || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "masStoreId"
                    readonly property string storeIdText: CardRules.storeIdTextOf(card.application)
                    visible: storeIdText.length > 0
                    text: storeIdText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: card.roles.secondary
                }
            }
            VersionUpdateView {
                application: card.application
                masUpdate: card.masUpdate
                showCaskVersion: false
            }
        }
        Item { Layout.fillWidth: true }
        ColumnLayout {
            objectName: "masUpdateAction"
            visible: CardRules.masUpdateActionShown(card.application, card.masUpdate)
            spacing: 8
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            ActionButtons {
                Layout.alignment: Qt.AlignRight
                actionState: card.updateState.state || "none"
                actionFraction: card.updateState.fraction !== undefined ? card.updateState.fraction : -1
                actionMessage: card.updateState.message || ""
                statusText: CardRules.masCardStatusTextOf(card.updateState, card.updateStatusText)
                onCancelRequested: card.cancelUpdate()

                ProminentButton {
                    objectName: "masUpdateButton"
                    visible: appState.hasAppManagementPermission
                    text: "Update"
                    onClicked: card.updateApp()
                }
                PermissionRequiredView {
                    visible: !appState.hasAppManagementPermission
                }
            }
        }
    }

    TextColumn {
        spacing: 4
        Label {
            text: "This app is installed and managed through the Mac App Store"
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: card.roles.secondary
            Layout.fillWidth: true
        }
        WebLink {
            objectName: "viewInAppStoreButton"
            visible: CardRules.storePageLinkShown(card.application)
            text: "View in App Store"
            onClicked: CardRules.openStorePage(card.application)
        }
    }

    Card {
        objectName: "masGuidance"
        Layout.fillWidth: true
        Layout.topMargin: 4
        backgroundColor: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, 0.037)
        TextColumn {
            spacing: 8
            Label {
                text: "Paid Mac App Store apps should not be adopted to Homebrew casks to avoid license conflicts"
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: themeController.windowText
                Layout.fillWidth: true
            }
            Label {
                text: "Free apps can safely be adopted if a Homebrew cask is available and preferred for management"
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: card.roles.secondary
                Layout.fillWidth: true
            }
        }
    }
}
