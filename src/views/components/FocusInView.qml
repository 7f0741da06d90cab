import QtQuick

// Brings the control Tab moves the keyboard focus to into view: Tab goes on to controls below the
// visible part of a scrolling pane (a settings pane, the detail pane's cards, a list of casks), and
// a person must see where it went. Each scrolling area around `item`, innermost first, scrolls
// just far enough to show it whole with the room its focus ring takes around it, within what the
// area can scroll to. An area that already shows it stays where it is, and so does one that shows
// part of an item taller than itself.
QtObject {
    property Item item
    readonly property real ringRoom: 4

    onItemChanged: {
        // Only a stop of the Tab key reached by the keyboard (a control tells how it got the
        // focus): a control the pointer gave the focus to stays where the user pointed at it, and
        // a view's current row, which the view itself gives the focus within the list, is the
        // view's to place.
        if (!item || !item.activeFocusOnTab)
            return
        if (item.focusReason !== undefined && item.focusReason !== Qt.TabFocusReason && item.focusReason !== Qt.BacktabFocusReason)
            return
        for (let area = item.parent; area; area = area.parent) {
            // (An area not laid out yet has nothing in view to bring the item into.)
            if (area.contentY === undefined || area.flickableDirection === undefined || area.height <= 0)
                continue
            const top = item.mapToItem(area, 0, 0).y
            const bottom = top + item.height
            const room = Math.min(ringRoom, Math.max(0, (area.height - item.height) / 2))
            let shift = 0
            if (item.height > area.height)
                shift = bottom <= 0 || top >= area.height ? top : 0
            else if (top - room < 0)
                shift = top - room
            else if (bottom + room > area.height)
                shift = bottom + room - area.height
            if (shift === 0)
                continue
            const last = area.originY + Math.max(0, area.contentHeight - area.height)
            area.contentY = Math.max(area.originY, Math.min(area.contentY + shift, last))
        }
    }
}
