import QtQuick
import QtQuick.Layouts
import Zendry.State

// The buttons of a long-running action, replaced by the progress row while its operation runs or
// its cancel is under way; they come back 200 ms after the operation ended. In a row it takes the
// width it needs, or less when the row is short of room (its progress text then wraps).
ColumnLayout {
    id: actionButtons
    property string actionState: "none"
    property real actionFraction: -1
    property string statusText: ""
    property string actionMessage: "" // the state's message (a refused start's notice while cancelling)
    default property alias buttons: buttonSlot.data
    signal cancelRequested()

    Layout.fillWidth: true
    Layout.maximumWidth: implicitWidth

    ActionStateFollower {
        id: follower
        actionState: actionButtons.actionState
        actionFraction: actionButtons.actionFraction
    }

    ActionProgress {
        visible: follower.showsProgress
        updateState: follower.displayState
        fraction: follower.displayFraction
        statusText: actionButtons.statusText
        message: actionButtons.actionMessage
        onCancelRequested: actionButtons.cancelRequested()
    }
    RowLayout {
        id: buttonSlot
        objectName: "actionButtonSlot"
        visible: !follower.showsProgress
    }
}
