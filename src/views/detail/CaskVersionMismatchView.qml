import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// States, without numbers, that the cask versions its releases differently from the installed
// application, and that this is harmless.
TintedCard {
    objectName: "caskVersionMismatchView"
    primary: false
    tint: themeController.roles.gray

    Layout.topMargin: 4

    TextColumn {
        spacing: 4
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "This cask is using a different version than the app installed on your system"
            font.pixelSize: 11
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Version differences can occur when apps update independently or when the cask itself uses different versioning scheme than the installed app. \n\nThis is normal behavior and this message is purely informational"
            font.pixelSize: 11
            color: themeController.roles.secondary
        }
    }
}
