import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// One line of versions: the installed one (green with a check mark right after an update) and,
// when an update is pending on the channel that applies, an arrow and the version it brings.
RowLayout {
    id: root
    objectName: "versionUpdateView"
    property var application: ({})
    property var brewUpdate: ({})
    property var sparkleUpdate: ({})
    property var masUpdate: ({})
    property var cask: ({})
    property bool showCaskVersion: false

    readonly property var line: DetailScreens.versionLine(application, brewUpdate, sparkleUpdate, masUpdate, cask, showCaskVersion,
                                                          updateViewModel.recentlyUpdatedIds)
    readonly property string currentVersion: line.currentVersion
    readonly property string availableVersion: line.availableVersion
    readonly property bool hasUpdate: line.hasUpdate
    readonly property string channel: line.channel

    spacing: 4

    Label {
        objectName: "installedVersion"
        text: root.line.currentVersion
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: root.line.recentlyUpdated ? Font.Medium : Font.Normal
        color: root.line.recentlyUpdated ? themeController.roles.greenText : themeController.roles.secondary
    }
    Symbol {
        objectName: "recentlyUpdatedMark"
        visible: root.line.recentlyUpdated
        name: "checkmark.circle.fill"
        size: 11
        color: themeController.roles.green
    }
    Label {
        objectName: "versionArrow"
        visible: root.line.hasUpdate
        text: "→"
        font.pixelSize: 11
        color: themeController.roles.secondary
    }
    Label {
        objectName: "availableVersion"
        visible: root.line.hasUpdate
        text: root.line.availableVersion
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: root.line.channel === "mas" ? themeController.roles.blueText : themeController.roles.greenText
    }
}
