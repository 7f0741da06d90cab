import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The sidebar's content while no discovery runs: search field, banner of running updates and
// the selectable list of applications with its header and row menu. Up and down move the
// selection; the menu key (or Shift+F10) opens the selected row's menu.
ColumnLayout {
    id: listView
    objectName: "applicationsListView"
    spacing: 0

    Component.onCompleted: listPresenter.listShown()

    // Whether the user is typing in the search field, and a way to put them back there.
    readonly property bool searchHasFocus: searchView.hasFocus
    function focusSearch() { searchView.takeFocus() }

    // Where the list this one was made to replace (after a discovery or refresh) showed its
    // selected row, from selectedRowPlace(): this list shows that application's row there.
    property var keptRowPlace: null
    // The selected row's application and the row's top below the top of the list's area; null
    // when no row is selected.
    function selectedRowPlace() { return list.selectedRowPlace() }

    ApplicationsSearchView {
        id: searchView
        Layout.fillWidth: true
    }

    UpdateProgressBannerView {
        Layout.fillWidth: true
    }

    ListErrorNoticeView {
        Layout.fillWidth: true
    }

    ListView {
        id: list
        objectName: "applicationList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        focus: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        // Rows that leave the view (scrolled away, or their application gone from the list) wait
        // to show another application: a search or filter change then fills the view with the
        // rows it had rather than making a screenful anew in one go.
        reuseItems: true
        model: sidebarViewModel.applicationsModel
        Accessible.role: Accessible.List
        Accessible.name: "Applications"
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        // The selected row is brought into view when the selection moves and when the list is
        // made, scrolled only as far as shows it whole. A change of the rows (a search, a filter,
        // applications added, removed or sorted anew) leaves it where it showed on screen, or
        // brings it into view when it did not show; with no selected row among the new rows the
        // list shows its top, header included. A list made to replace another puts it where the
        // other one showed it. A change of rows in place scrolls nothing.
        // The view places the rows itself (positionViewAtIndex), those it has not made yet
        // included: where a row not made lies, or where the header is, is never worked out here.
        // After rows above those in view went or came, the view keeps the rows in view where they
        // were and moves its origin instead, and the header keeps its old place until the first
        // row is laid out again: a place worked out from either would be stale.
        readonly property string selectedId: sidebarViewModel.selectedApplicationId
        onSelectedIdChanged: showSelection(null, false)
        Component.onCompleted: showSelection(listView.keptRowPlace, true)
        // `place`: where the selected row is to show (from selectedRowPlace()), or null;
        // `rowsChanged`: the rows changed, so with no selected row among them the top shows.
        function showSelection(place, rowsChanged) {
            const row = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            // Set only when it differs: setting it makes the view lay out its rows there and then,
            // in this pass, rather than before the next frame.
            if (currentIndex !== row)
                currentIndex = row;
            if (!placeable) {
                pending = { place: place || (pending ? pending.place : null), rowsChanged: rowsChanged || (pending !== null && pending.rowsChanged) };
                return;
            }
            pending = null;
            // A flick still running (the wheel's) would carry the list on past the place.
            cancelFlick();
            if (row >= 0 && place && place.id === selectedId)
                placeRow(row, place.offset);
            else if (row >= 0)
                revealRow(row);
            else if (rowsChanged)
                positionViewAtBeginning();
        }
        // What is to show once the list is on screen with its height (the view makes no rows while
        // hidden, and a list still without a height takes any row for one below its end): the
        // place and whether rows changed, of every call of showSelection() meanwhile.
        readonly property bool placeable: visible && height > 0
        property var pending: null
        onPlaceableChanged: {
            if (pending && placeable)
                showSelection(pending.place, pending.rowsChanged);
        }
        // The place of the selected row is noted before a change of the rows and kept through it.
        property var placeBeforeChange: null
        Connections {
            target: sidebarViewModel.applicationsModel
            function onChangesAboutToBeApplied() {
                list.placeBeforeChange = list.selectedRowPlace();
            }
            // Once the whole change is in: the view has taken in every row announcement by then.
            function onChangesApplied(rowsChanged) {
                const place = list.placeBeforeChange;
                list.placeBeforeChange = null;
                if (rowsChanged)
                    list.showSelection(place, true);
            }
        }

        readonly property int rowHeight: 48
        // Scrolls only as far as shows the row whole (ListView.Contain). A row the view has not
        // made, Contain puts at the bottom of the area even when it lies above: such a row is
        // brought to the top when it lies above the rows in view, else to the bottom.
        function revealRow(row) {
            // The rows as the list now stands: a change may have left the view's layout pending.
            forceLayout();
            if (itemAtIndex(row))
                positionViewAtIndex(row, ListView.Contain);
            else
                positionViewAtIndex(row, row < indexAt(width / 2, contentY) ? ListView.Beginning : ListView.End);
        }
        // The row at `offset` below the top of the list's area, as far as the list can scroll: the
        // view lays the row out at its top first, so that its place and the list's bounds are
        // those of the list as it now stands.
        function placeRow(row, offset) {
            positionViewAtIndex(row, ListView.Beginning);
            const made = itemAtIndex(row);
            if (!made)
                return;
            const first = originY;
            const last = Math.max(first, originY + contentHeight - height);
            const place = Math.max(first, Math.min(made.y - offset, last));
            if (place !== contentY)
                contentY = place;
        }
        // The selected application and its row's top below the top of the list's area, kept
        // whole within the area; null when no row is selected or the selected one is not on
        // screen.
        function selectedRowPlace() {
            const row = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            if (row < 0 || !placeable)
                return null;
            forceLayout();
            const made = itemAtIndex(row);
            const offset = made ? made.y - contentY : -height;
            if (offset <= -rowHeight || offset >= height)
                return null;
            return { id: selectedId, offset: Math.max(0, Math.min(offset, height - rowHeight)) };
        }

        function select(row) {
            if (row < 0 || row >= count)
                return;
            sidebarViewModel.selectedApplicationId = model.idAt(row);
        }
        // Up and down move from the selected application's row as the list now stands (a search or
        // a filter may just have moved it), or start at the top when nothing shown is selected.
        function selectNext(step) {
            const at = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            select(at < 0 ? 0 : at + step);
        }
        // The list's keys; one used tells that the keyboard is here, and the focus ring shows.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Up) {
                selectNext(-1);
            } else if (event.key === Qt.Key_Down) {
                selectNext(1);
            } else if (event.key === Qt.Key_Home) {
                select(0);
            } else if (event.key === Qt.Key_End) {
                select(count - 1);
            } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                if (currentItem)
                    currentItem.contextMenuRequested(currentItem.width / 2, currentItem.height / 2);
            } else {
                return;
            }
            event.accepted = true;
            focusRing.quiet = false;
        }

        // A stop of the Tab key: the list itself, never a part of it (the header's buttons are
        // left to the pointer; the filter menu offers what they do). The view gives its current
        // row the focus within the list, and the row keeps it once no longer current: Tab then
        // stopped at that row (the first one, with nothing selected), not at the list.
        onCurrentItemChanged: {
            if (currentItem)
                currentItem.focus = false;
        }
        FocusRing {
            id: focusRing
            target: list
        }

        header: ApplicationsListHeaderView {
            width: ListView.view ? ListView.view.width : 0
        }

        // The row under the pointer, found by the list, which stays where it is while its rows
        // move: it follows the scroll position in the same pass that moves the rows, so a row's
        // hover colour changes with the frame that moves it under or away from the pointer.
        // (Taken from the scene position: a wheel event leaves the handler's own position in the
        // list's content coordinates.)
        HoverHandler {
            id: pointer
        }
        readonly property int pointedRow: {
            if (!pointer.hovered)
                return -1;
            // Through the column, so that the list's own place in it counts: the list moves down
            // when a banner shows above it.
            const at = parent.mapFromItem(null, pointer.point.scenePosition.x, pointer.point.scenePosition.y);
            return indexAt(at.x - x + contentX, at.y - y + contentY);
        }

        delegate: ApplicationsListRowView {
            width: ListView.view.width
            height: list.rowHeight
            selected: model.id === sidebarViewModel.selectedApplicationId
            hovered: index === list.pointedRow
            // A row waiting to be reused is out of the list: hidden from input, from the
            // accessibility tree and from whoever counts the rows shown.
            ListView.onPooled: visible = false
            ListView.onReused: visible = true
            onClicked: {
                focusRing.focusQuietly();
                sidebarViewModel.selectedApplicationId = model.id;
            }
            onContextMenuRequested: (x, y) => {
                focusRing.focusQuietly();
                sidebarViewModel.selectedApplicationId = model.id;
                rowMenu.active = true;
                rowMenu.item.openFor(this, x, y);
            }
        }
    }

    // One menu for every row, made when first opened; it acts on the row it was opened for.
    Loader {
        id: rowMenu
        active: false
        sourceComponent: Menu {
            id: menu
            objectName: "rowContextMenu"
            property string applicationId: ""
            property bool showsUpdate: false
            property bool canUpdate: false
            property string updateText: ""

            function openFor(rowItem, x, y) {
                applicationId = rowItem.model.id;
                showsUpdate = rowItem.model.showsUpdateItem;
                canUpdate = rowItem.model.canUpdate;
                updateText = rowItem.model.updateItemText;
                popup(rowItem, x, y);
            }

            MenuItem {
                objectName: "rowMenuUpdate"
                visible: menu.showsUpdate
                height: visible ? implicitHeight : 0
                text: menu.updateText
                enabled: menu.canUpdate
                onTriggered: listPresenter.startUpdateApplication(menu.applicationId)
            }
            MenuItem {
                objectName: "rowMenuExclude"
                text: "Exclude"
                onTriggered: listPresenter.startToggleExclusion(menu.applicationId)
            }
        }
    }
}
