import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// Names a cask by hand: the typed text is checked against the cask catalogue as it changes; a
// usable cask shows as its row with an "Adopt" button that starts the custom adoption.
Card {
    id: entry
    objectName: "customCaskView"
    property string customCaskName
    property var adoptionState: ({ state: "none" })
    property bool isValidCask: false
    property string validationMessage
    property var customCaskInfo: ({})
    property string adoptionStatusText
    signal customCaskNameChange(string text)
    signal adopt()
    signal cancelAdoption()

    readonly property var roles: themeController.roles
    readonly property color primary: themeController.windowText

    backgroundColor: Qt.rgba(primary.r, primary.g, primary.b, 0.037)

    RowLayout {
        spacing: 12
        Layout.fillWidth: true

        SymbolTile {
            Layout.alignment: Qt.AlignTop
            symbol: "paintbrush.fill"
            tint: entry.roles.secondary
        }
        TextColumn {
            spacing: 8
            TextColumn {
                spacing: 4
                Label {
                    text: "Custom Cask"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: themeController.windowText
                }
                Label {
                    text: "Enter the full name of the cask you'd like to use to manage this app"
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: entry.roles.secondary
                    Layout.fillWidth: true
                }
            }
            TextField {
                objectName: "customCaskField"
                Layout.fillWidth: true
                placeholderText: "e.g. visual-studio-code"
                text: entry.customCaskName
                selectByMouse: true
                Accessible.name: "Custom Cask"
                // Every edit, and only an edit, asks for a check of the whole untrimmed text.
                onTextEdited: entry.customCaskNameChange(text)
            }
            Label {
                objectName: "customCaskValidationMessage"
                visible: entry.validationMessage.length > 0
                text: entry.validationMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: entry.roles.redText
                Layout.fillWidth: true
            }
        }
    }

    Loader {
        objectName: "customCaskRowLoader"
        active: CardRules.customCaskRowShown(entry.customCaskName, entry.isValidCask, entry.customCaskInfo)
        visible: active
        Layout.fillWidth: true
        sourceComponent: CaskOptionsListRowView {
            objectName: "customCaskRow"
            cask: entry.customCaskInfo
            isSuggestion: false
            showConfidence: false
            adoptionState: entry.adoptionState
            adoptionStatusText: entry.adoptionStatusText
            onAdopt: entry.adopt()
            onCancelAdoption: entry.cancelAdoption()
        }
    }

    AdoptionFailureBox {
        objectName: "customAdoptionFailure"
        failureText: CardRules.adoptionFailureTextOf(entry.adoptionState)
        Layout.fillWidth: true
    }
}
