import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The progress row of a running action: indicator, status text and a red Cancel. While a cancel is
// under way it says so (or why a new start was refused meanwhile) and offers no Cancel. The text
// takes the width the row is given and wraps within it.
RowLayout {
    id: row
    objectName: "actionProgress"
    property string updateState: "none"
    property real fraction: -1
    property string statusText: ""
    // The state's own message: while cancelling, the notice of a refused start.
    property string message: ""
    signal cancelRequested()
    readonly property Item cancelButton: cancel

    readonly property string shownText: updateState === "cancelling" ? (message.length > 0 ? message : "Cancelling...") : statusText

    readonly property bool active: ["pending", "initializing", "downloading", "extracting", "installing"].indexOf(updateState) >= 0

    spacing: 8

    ProgressCircle {
        objectName: "actionProgressIndicator"
        fraction: (row.updateState === "downloading" || row.updateState === "extracting") ? row.fraction : -1
    }
    Label {
        objectName: "actionStatusText"
        visible: row.shownText.length > 0
        text: row.shownText
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: themeController.roles.secondary
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 3
        // Whole pixels: a width rounded down would push the last letter of a line that fits onto
        // a line of its own.
        Layout.fillWidth: true
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), 320)
    }
    ProminentButton {
        id: cancel
        objectName: "actionCancelButton"
        visible: row.active
        text: "Cancel"
        tint: themeController.roles.destructiveFill
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: "Cancel the operation"
        Accessible.description: "Cancel the operation"
        onClicked: row.cancelRequested()
    }
}
