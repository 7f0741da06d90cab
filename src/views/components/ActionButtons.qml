import QtQuick
import QtQuick.Layouts
import Zendry.State

// The buttons of a long-running action, replaced by the progress row while its operation runs or
// its cancel is under way; they come back 200 ms after the operation ended. In a row it takes the
// width it needs, or less when the row is short of room (its progress text then wraps). The
// keyboard focus goes with the place: a button pressed hands it to the progress row's Cancel, and
// the Cancel back to that button when the buttons come back (see FocusKeeper).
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

    // The button that last handed the focus to the Cancel; it takes it back when the buttons come
    // back (else the first of them does).
    property Item focusedButton: null
    function within(item, area) {
        for (let i = item; i; i = i.parent) {
            if (i === area)
                return true
        }
        return false
    }
    function firstControlIn(area) {
        for (let k = 0; k < area.children.length; ++k) {
            const child = area.children[k]
            const control = child.activeFocusOnTab ? child : firstControlIn(child)
            if (control)
                return control
        }
        return null
    }
    function controlInPlaceOf(control) {
        if (within(control, buttonSlot)) {
            focusedButton = control
            return progress.cancelButton
        }
        if (control === progress.cancelButton)
            return focusedButton ? focusedButton : firstControlIn(buttonSlot)
        return null
    }

    ActionProgress {
        id: progress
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
