import QtQuick
import QtQuick.Controls

// Keeps a window's keyboard focus in sight, shown as it was shown: a focus the keyboard gave
// shows its ring (and Return presses the control), one a click gave stays quiet. Qt 6.4 loses it
// in two ways, mended here for every control of the window:
// - A popup (a dialog, a menu) gives the focus back as it closes to the control that had it, but
//   as given by a popup, which a control does not show: the control gets back the way it had got
//   the focus.
// - A control that hides or is disabled keeps the focus, out of sight (hidden while a popup has
//   the focus, it leaves it to the area around it), and Tab goes on from there to where the user
//   did not look. An area whose controls take turns in one place (an action's buttons and the
//   Cancel of its progress row, Update All and Cancel All) tells which control stands in the place
//   of another: its function `controlInPlaceOf(control)`. The focus goes on to that control,
//   shown as it was, at once or as soon as it shows.
QtObject {
    id: keeper
    required property Window window
    // The control outside popups that had the focus last, and how it got it.
    property Item place: null
    property int placeReason: Qt.OtherFocusReason
    // The control to take the place when it shows only later: an action's buttons come back once
    // its cancel has ended, Update All once the updates are counted again.
    property Item awaited: null

    function usable(item) {
        return !!item && item.visible && item.enabled
    }
    readonly property bool placeUsable: usable(place)
    readonly property bool awaitedUsable: usable(awaited)

    function inPopup(item) {
        const overlay = window.Overlay.overlay
        for (let i = item; i; i = i.parent) {
            if (i === overlay)
                return true
        }
        return false
    }
    // Whether the focus is out of sight: on a control that went, or on the area around it.
    function lost(item) {
        return item !== null && !inPopup(item) && (item === place ? !usable(item) : !item.activeFocusOnTab)
    }

    function focusMoved() {
        const item = window.activeFocusItem
        if (!item || inPopup(item))
            return
        if (item === place) {
            if (item.focusReason === Qt.PopupFocusReason)
                item.focusReason = placeReason
        } else if (item.activeFocusOnTab) {
            place = item
            placeReason = item.focusReason !== undefined ? item.focusReason : Qt.OtherFocusReason
            awaited = null
        } else if (place && !placeUsable) {
            // (Once the bindings of the turn have all run: the control taking the place may show
            // only after the one leaving it hid.)
            Qt.callLater(handOver)
        }
    }

    function handOver() {
        awaited = null
        if (!place || placeUsable || !lost(window.activeFocusItem))
            return
        for (let area = place.parent; area; area = area.parent) {
            if (typeof area.controlInPlaceOf !== "function")
                continue
            const heir = area.controlInPlaceOf(place)
            if (usable(heir))
                heir.forceActiveFocus(placeReason)
            else
                awaited = heir
            return
        }
    }

    onPlaceUsableChanged: {
        if (place && !placeUsable)
            Qt.callLater(handOver)
    }
    onAwaitedUsableChanged: {
        if (awaitedUsable)
            Qt.callLater(handOver)
    }

    property Connections followFocus: Connections {
        target: keeper.window
        function onActiveFocusItemChanged() { keeper.focusMoved() }
    }
    // A click on the control that has the focus, or a key, changes how it has it.
    property Connections followReason: Connections {
        target: keeper.place
        ignoreUnknownSignals: true
        function onFocusReasonChanged() {
            if (keeper.place.activeFocus && keeper.place.focusReason !== Qt.PopupFocusReason)
                keeper.placeReason = keeper.place.focusReason
        }
    }
}
