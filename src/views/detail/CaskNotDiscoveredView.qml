import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The card for an application for which discovery found no cask; when the list could not load the
// cask index at all, it says that instead.
TintedCard {
    id: root
    objectName: "caskNotDiscoveredView"
    title: "No Cask Suggestions"

    TextColumn {
        spacing: 8
        Label {
            objectName: "caskNotDiscoveredText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: themeController.roles.secondary
            text: sidebarViewModel.caskIndexUnavailableMessage.length > 0 ? sidebarViewModel.caskIndexUnavailableMessage
                  : "Zendry couldn't find a cask for this app. This might be because a cask does not exist for this app or the cask uses a different name than the app. If you know the cask name, use Custom Cask below"
        }
    }
}
