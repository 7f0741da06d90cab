import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// "Cask Update Available": a pending cask update of an adopted application whose installed
// version already reached the update's target (it updated itself outside Homebrew).
TintedCard {
    id: note
    objectName: "caskUpdateVersionMismatchView"
    property string text

    Layout.topMargin: 4

    TextColumn {
        spacing: 4
        Label {
            text: "Cask Update Available"
            font.pixelSize: 11
        }
        Label {
            objectName: "caskUpdateNoteText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: note.text
            font.pixelSize: 11
            color: themeController.roles.secondary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "This happens when apps auto-update outside of Homebrew. The update keeps your Homebrew records accurate."
            font.pixelSize: 11
            color: themeController.roles.secondary
        }
    }
}
