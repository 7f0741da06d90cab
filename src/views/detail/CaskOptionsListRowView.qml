import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// One cask as a card: its name with badges, version, the "Adopt" button (or the adoption's
// progress), description, homepage, warnings, caveats and a failed adoption. Green for the
// suggested cask, orange for an alternative or a custom cask.
Card {
    id: row
    objectName: "caskOptionsListRow"
    property var cask: ({})
    property bool isSuggestion: false
    property var adoptionState: ({ state: "none" })
    property string adoptionStatusText
    property bool showConfidence: false
    property string cardTitle
    signal adopt()
    signal cancelAdoption()

    readonly property var roles: themeController.roles
    readonly property color tint: isSuggestion ? roles.green : roles.orange
    readonly property real confidence: cask.confidence || 0
    readonly property var warnings: cask.warnings || []
    readonly property var caveats: cask.caveats || []

    title: cardTitle
    backgroundColor: Qt.rgba(tint.r, tint.g, tint.b, 0.125)

    RowLayout {
        spacing: 12
        Layout.fillWidth: true

        SymbolTile {
            symbol: "shippingbox.fill"
            tint: row.tint
        }
        ColumnLayout {
            spacing: 4
            RowLayout {
                spacing: 8
                Label {
                    objectName: "caskName"
                    text: row.cask.name || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                CaskBadge {
                    objectName: "suggestedBadge"
                    visible: row.isSuggestion
                    symbol: "sparkles"
                    text: "SUGGESTED"
                    badgeColor: row.roles.green
                    help: "This is the suggested cask for your application"
                }
                CaskBadge {
                    objectName: "confidenceBadge"
                    visible: row.showConfidence
                    text: CardRules.confidenceTextOf(row.confidence)
                    badgeColor: row.roles[CardRules.confidenceColorOf(row.confidence)]
                    help: "How likely this cask matches your application"
                }
                CaskBadge {
                    objectName: "adminBadge"
                    visible: row.cask.manualInstaller === true
                    text: "ADMIN"
                    badgeColor: row.roles.red
                    help: "This cask requires brew to run sudo commands"
                }
            }
            Label {
                objectName: "caskVersion"
                text: row.cask.version || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: row.roles.secondary
            }
        }
        Item { Layout.fillWidth: true }
        ActionButtons {
            objectName: "adoptActionButtons"
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            actionState: row.adoptionState.state || "none"
            actionFraction: row.adoptionState.fraction !== undefined ? row.adoptionState.fraction : -1
            actionMessage: row.adoptionState.message || ""
            statusText: CardRules.rowStatusTextOf(row.adoptionState, row.adoptionStatusText)
            onCancelRequested: row.cancelAdoption()

            ProminentButton {
                objectName: "adoptButton"
                text: "Adopt"
                onClicked: row.adopt()
            }
        }
    }

    TextColumn {
        objectName: "caskDetails"
        visible: row.cask.description !== undefined || row.cask.homepage !== undefined
        spacing: 4
        Label {
            objectName: "caskDescription"
            visible: row.cask.description !== undefined
            text: row.cask.description || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: row.roles.secondary
            Layout.fillWidth: true
        }
        WebLink {
            objectName: "homepageButton"
            visible: row.cask.homepage !== undefined
            text: row.cask.homepage || ""
            onClicked: CardRules.openHomepage(row.cask.homepage || "")
        }
    }

    TextColumn {
        objectName: "caskWarnings"
        visible: row.warnings.length > 0
        spacing: 4
        Repeater {
            model: row.warnings
            Label {
                required property string modelData
                text: "\u26A0\uFE0F " + modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: row.roles.orangeText
                Layout.fillWidth: true
            }
        }
    }

    TextColumn {
        objectName: "caskCaveats"
        visible: row.caveats.length > 0
        spacing: 4
        Repeater {
            model: row.caveats
            Label {
                required property string modelData
                text: "\u2139\uFE0F " + modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: row.roles.secondary
                Layout.fillWidth: true
            }
        }
    }

    AdoptionFailureBox {
        objectName: "rowAdoptionFailure"
        failureText: CardRules.adoptionFailureTextOf(row.adoptionState)
        Layout.fillWidth: true
    }
}
