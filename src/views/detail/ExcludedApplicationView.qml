import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The card for an application the user excluded: only its updates held back when Homebrew
// manages it, else its cask suggestions as well.
TintedCard {
    id: root
    objectName: "excludedApplicationView"
    property bool isBrewManaged: false

    title: "Excluded"

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SymbolTile {
            symbol: "nosign"
            tint: themeController.roles.secondary
        }
        TextColumn {
            spacing: 4
            Label {
                objectName: "excludedTitle"
                text: root.isBrewManaged ? "Updates Excluded" : "Cask Suggestions and Updates Excluded"
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Label {
                objectName: "excludedMessage"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: themeController.roles.secondary
                text: root.isBrewManaged ? "If you'd like to see available updates again, you'll need to include this app"
                                         : "If you'd like to see available casks and updates again, you'll need to include this app"
            }
        }
    }
}
