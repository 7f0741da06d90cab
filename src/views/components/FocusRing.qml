import QtQuick
import QtQuick.Controls

// The keyboard focus ring of an area that is not a control (a list): drawn over `target`, inside
// its edge, in the highlight colour and 2 px wide as the buttons draw theirs, with a hairline of the
// area's own background inside it that keeps the ring apart from a selected row's highlight it
// crosses. It shows only while the focus came by the keyboard, as a control's does: Qt 6.4 tells
// an item nothing of how it got the focus, so what gives the area the focus otherwise (a click, the
// window at opening) calls focusQuietly(), the area's own keys set `quiet` false when used, and
// the ring is shown again for the next time once the focus has gone on to another part of the
// window: not when it only went to a menu the area opened, nor with the window itself.
Rectangle {
    id: ring
    objectName: "focusRing"
    required property Item target
    // The colour the area is drawn on.
    property color background: themeController.roles.sidebar
    // True while the focus the area has came other than by the keyboard.
    property bool quiet: true

    function focusQuietly() {
        quiet = true
        target.forceActiveFocus()
    }

    parent: target
    anchors.fill: parent
    z: 1
    visible: target.activeFocus && !quiet
    color: "transparent"
    border.width: 2
    border.color: themeController.highlight

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        color: "transparent"
        border.width: 1
        border.color: ring.background
    }

    // Told once the focus has moved: the window's focus item is the one that has it now.
    Connections {
        target: ring.target
        function onActiveFocusChanged() {
            const window = ring.target.Window.window
            if (ring.target.activeFocus || !window || !window.active)
                return
            const overlay = ring.target.Overlay.overlay
            for (let item = window.activeFocusItem; item; item = item.parent) {
                if (item === overlay)
                    return
            }
            ring.quiet = false
        }
    }
}
