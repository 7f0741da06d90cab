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

        // The selected row is brought into view when the selection moves, when a list change
        // (a search, a filter, applications added, removed or sorted anew) keeps it, and when the
        // list is made: scrolled only as far as shows it whole. A list made to replace another
        // puts it where the other one showed it. A change of rows in place scrolls nothing.
        readonly property string selectedId: sidebarViewModel.selectedApplicationId
        onSelectedIdChanged: followSelection()
        Component.onCompleted: followSelection()
        function followSelection() {
            const row = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            // Set only when it differs: setting it makes the view lay out its rows there and then,
            // in this pass, rather than before the next frame.
            if (currentIndex !== row)
                currentIndex = row;
            // A list still without a height takes any row for one below its end: it shows the
            // row once it has one.
            revealPending = height <= 0;
            if (revealPending)
                return;
            const place = placeKept ? null : listView.keptRowPlace;
            placeKept = true;
            if (row < 0)
                return;
            if (place && place.id === selectedId)
                placeRow(row, place.offset);
            else
                revealRow(row);
        }
        property bool revealPending: false
        property bool placeKept: false
        onHeightChanged: {
            if (revealPending && height > 0)
                followSelection();
        }
        Connections {
            target: sidebarViewModel.applicationsModel
            // Once the whole change is in: the view has taken in every row announcement by then.
            function onChangesApplied(rowsChanged) {
                if (rowsChanged)
                    list.followSelection();
            }
        }

        // Where a row's top lies in the list's content. Rows are of one height, so for a row the
        // view has not made yet (it makes only those in sight) that is known from the header's
        // place: Qt's positionViewAtIndex() would scroll such a row to the top, the header and the
        // rows above it out of sight, though the row may already have been in view.
        readonly property int rowHeight: 48
        function rowTop(row) {
            const made = itemAtIndex(row);
            return made ? made.y : headerItem.y + headerItem.height + row * rowHeight;
        }
        // Scrolls only as far as shows the row whole (ListView.Contain). Here, in placeRow() and in
        // selectedRowPlace() the view first lays out what a change left pending: the places read
        // are those of the list as it now stands.
        function revealRow(row) {
            forceLayout();
            const top = rowTop(row);
            if (top < contentY)
                scrollTo(top);
            else if (top + rowHeight > contentY + height)
                scrollTo(top + rowHeight - height);
        }
        // The row at `offset` below the top of the list's area, kept in view and within what the
        // list can scroll to.
        function placeRow(row, offset) {
            forceLayout();
            const shown = Math.max(0, Math.min(offset, height - rowHeight));
            const first = headerItem.y;
            const last = Math.max(first, rowTop(0) + count * rowHeight - height);
            scrollTo(Math.max(first, Math.min(rowTop(row) - shown, last)));
        }
        function scrollTo(y) {
            if (y === contentY)
                return;
            cancelFlick();
            contentY = y;
        }
        function selectedRowPlace() {
            const row = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            if (row < 0 || height <= 0)
                return null;
            forceLayout();
            return { id: selectedId, offset: rowTop(row) - contentY };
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
