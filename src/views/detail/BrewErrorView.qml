import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The failed brew update: the failure in one line, and the command that does the same upgrade
// by hand with a button that copies it (the confirmation stays for 2 seconds).
ColumnLayout {
    id: panel
    objectName: "brewErrorView"
    property string errorMessage
    property string caskName
    property bool copiedToClipboard: false
    readonly property string command: DetailScreens.manualUpgradeCommand(caskName)

    spacing: 12

    TintedCard {
        Layout.fillWidth: true
        primary: false
        tint: themeController.roles.red
        Label {
            objectName: "brewFailureLine"
            Layout.fillWidth: true
            text: DetailScreens.brewFailureLine(panel.errorMessage)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: themeController.roles.redText
        }
    }
    TintedCard {
        Layout.fillWidth: true
        primary: false
        tint: themeController.roles.gray
        TextColumn {
            spacing: 8
            Label {
                text: "Run this command manually in Terminal to update:"
                font.pixelSize: 10
                font.weight: Font.Medium
                color: themeController.roles.secondary
            }
            RowLayout {
                Layout.fillWidth: true
                TextEdit {
                    objectName: "manualCommand"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    textFormat: TextEdit.PlainText
                    text: panel.command
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: themeController.windowText
                    selectionColor: themeController.highlight
                    selectedTextColor: themeController.highlightedText
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 8
                    bottomPadding: 8
                    Rectangle {
                        anchors.fill: parent
                        z: -1
                        radius: 6
                        color: Qt.rgba(0.56, 0.56, 0.58, 0.1)
                    }
                }
                ActionButton {
                    objectName: "copyCommandButton"
                    implicitWidth: implicitHeight + 4
                    leftPadding: 4
                    rightPadding: 4
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Copy command to clipboard"
                    Accessible.name: "Copy command to clipboard"
                    contentItem: Symbol {
                        objectName: "copyCommandSymbol"
                        name: panel.copiedToClipboard ? "checkmark" : "doc.on.doc"
                        size: 14
                        color: panel.copiedToClipboard ? themeController.roles.green : themeController.windowText
                    }
                    onClicked: {
                        DetailScreens.copyToClipboard(panel.command)
                        panel.copiedToClipboard = true
                        if (!resetTimer.running)
                            resetTimer.start()
                    }
                }
            }
            Label {
                objectName: "commandCopiedText"
                visible: panel.copiedToClipboard
                text: "Command copied to clipboard!"
                font.pixelSize: 10
                color: themeController.roles.greenText
            }
        }
    }
    // The confirmation ends 2 seconds after the copy that raised it; a copy while it shows changes
    // nothing, as its own reset would find the flag already down.
    Timer {
        id: resetTimer
        interval: 2000
        onTriggered: panel.copiedToClipboard = false
    }
}
