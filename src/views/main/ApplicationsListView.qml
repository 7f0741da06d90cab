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
        model: sidebarViewModel.applicationsModel
        Accessible.role: Accessible.List
        Accessible.name: "Applications"
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        // The list follows the selection, wherever the selection moved to; when the rows change
        // it keeps the selected application's row current where it now is, without scrolling.
        readonly property string selectedId: sidebarViewModel.selectedApplicationId
        onSelectedIdChanged: followSelection(true)
        Component.onCompleted: followSelection(true)
        function followSelection(reveal) {
            const row = selectedId.length > 0 ? model.rowOf(selectedId) : -1;
            // Set only when it differs: setting it makes the view lay out its rows there and then,
            // in this pass, rather than before the next frame.
            if (currentIndex !== row)
                currentIndex = row;
            if (reveal && row >= 0)
                positionViewAtIndex(row, ListView.Contain);
        }
        Connections {
            target: sidebarViewModel.applicationsModel
            // Once the whole change is in: the view has taken in every row announcement by then.
            function onChangesApplied() { list.followSelection(false) }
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
        Keys.onUpPressed: selectNext(-1)
        Keys.onDownPressed: selectNext(1)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home) {
                select(0);
                event.accepted = true;
            } else if (event.key === Qt.Key_End) {
                select(count - 1);
                event.accepted = true;
            } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                if (currentItem)
                    currentItem.contextMenuRequested(currentItem.width / 2, currentItem.height / 2);
                event.accepted = true;
            }
        }

        header: ApplicationsListHeaderView {
            width: ListView.view ? ListView.view.width : 0
        }

        delegate: ApplicationsListRowView {
            width: ListView.view.width
            selected: model.id === sidebarViewModel.selectedApplicationId
            onClicked: {
                list.forceActiveFocus();
                sidebarViewModel.selectedApplicationId = model.id;
            }
            onContextMenuRequested: (x, y) => {
                list.forceActiveFocus();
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
