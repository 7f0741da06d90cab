import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The sidebar column: its title and toolbar (update all or cancel all, refresh, filter), then the
// discovery progress while a discovery runs, else the application list. Showing it with an empty
// list starts the first discovery.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    color: themeController.roles.sidebar

    Component.onCompleted: {
        if (sidebarViewModel.applicationCount === 0)
            sidebarViewModel.startDiscoverApplications()
        showsList = !sidebarViewModel.isDiscovering
    }

    readonly property var filterSymbols: ({
            "All": "list.bullet",
            "Adoptable": "shippingbox",
            "Updates": "arrow.up.circle",
            "Mac App Store": "bag",
            "Managed": "checkmark.circle",
            "Unmanaged": "circle",
            "Excluded": "nosign"
        })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar of the column with its toolbar item.
        RowLayout {
            objectName: "sidebarToolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 14
            Layout.rightMargin: 6
            spacing: 4

            Label {
                objectName: "sidebarTitle"
                text: "Applications"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }

            RowLayout {
                id: toolbarItems
                objectName: "sidebarToolbarItems"
                visible: !sidebarViewModel.isDiscovering
                spacing: 2

                // Update All and Cancel All take turns in one place, and the keyboard focus goes
                // with it (see FocusKeeper).
                function controlInPlaceOf(control) {
                    return control === updateAllButton ? cancelAllButton : control === cancelAllButton ? updateAllButton : null
                }

                // A disabled button gets no hover of its own: the row watches the pointer for it.
                HoverHandler {
                    id: toolbarHover
                }

                ToolbarButton {
                    id: updateAllButton
                    objectName: "updateAllButton"
                    visible: listPresenter.updateAllSlot === "updateAll" || listPresenter.updateAllSlot === "updateAllDisabled"
                    enabled: listPresenter.updateAllSlot === "updateAll"
                    symbol: "arrow.up.circle"
                    title: "Update All"
                    // Greyed out for want of the permission, it says so where its help would be.
                    help: enabled ? "Update all applications that don't require admin permission"
                                  : "Turn on App Management in Settings → Permissions to update applications"
                    // Only while it shows: hidden, it keeps its place in the row, where "Cancel All"
                    // then stands, and its help showed on the pointer over that.
                    readonly property bool pointedAt: visible && toolbarHover.hovered
                                                      && contains(mapFromItem(toolbarItems, toolbarHover.point.position))
                    ToolTip.visible: (hovered || (!enabled && pointedAt)) && help.length > 0
                    onClicked: {
                        updateAllDialog.active = true;
                        updateAllDialog.item.open();
                    }
                }
                ToolbarButton {
                    id: cancelAllButton
                    objectName: "cancelAllButton"
                    visible: listPresenter.updateAllSlot === "cancelAll"
                    symbol: "stop.circle"
                    title: "Cancel All"
                    help: "Cancel all running updates"
                    onClicked: updateViewModel.cancelAllUpdates()
                }
                ToolbarButton {
                    objectName: "refreshListButton"
                    symbol: "arrow.clockwise"
                    help: "Refresh applications"
                    enabled: listPresenter.refreshEnabled
                    onClicked: sidebarViewModel.startRefreshApplications()
                }
                ToolbarButton {
                    id: filterButton
                    objectName: "filterMenuButton"
                    symbol: "line.3.horizontal.decrease"
                    help: "Filter applications"
                    onClicked: {
                        filterMenu.active = true;
                        filterMenu.item.popup(filterButton, 0, filterButton.height);
                    }

                    // Made when first opened.
                    Loader {
                        id: filterMenu
                        active: false
                        sourceComponent: Menu {
                            id: menu
                            objectName: "filterMenu"
                            Instantiator {
                                model: sidebarViewModel.filterNames
                                onObjectAdded: (index, object) => menu.insertItem(index, object)
                                onObjectRemoved: (index, object) => menu.removeItem(object)
                                MenuItem {
                                    objectName: "filter_" + modelData
                                    text: modelData
                                    Accessible.name: modelData
                                    contentItem: RowLayout {
                                        spacing: 8
                                        Symbol {
                                            name: sidebar.filterSymbols[modelData]
                                            size: 15
                                            Layout.preferredWidth: 18
                                        }
                                        Label {
                                            text: modelData
                                            font.pixelSize: 13
                                            Layout.fillWidth: true
                                        }
                                    }
                                    onTriggered: sidebarViewModel.currentFilterName = modelData
                                }
                            }
                        }
                    }
                }
            }
        }

        // The list is made in the background, a part each frame, while the discovery progress
        // keeps its place: made in one go with its rows, it held the window for several frames.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: content
                objectName: "sidebarContent"
                anchors.fill: parent
                // The keyboard starts in the sidebar: up and down move through the list at once.
                focus: true
                asynchronous: true
                active: sidebar.showsList
                visible: status === Loader.Ready
                sourceComponent: listView
                // The list comes back with the keyboard where it was: in the search field when the
                // user was typing there, unless they have since moved on to another part of the window.
                onLoaded: {
                    if (sidebar.searchHadFocus && content.activeFocus)
                        item.focusSearch()
                    sidebar.searchHadFocus = false
                }
            }
            Loader {
                anchors.fill: parent
                active: !sidebar.showsList || content.status !== Loader.Ready
                sourceComponent: loadingView
            }
        }
    }

    // The list gives way to the discovery progress while a discovery or refresh runs. The switch
    // is made by hand rather than bound, so that where the user typed, and where the selected row
    // showed, are noted before the list goes.
    property bool showsList: false
    property bool searchHadFocus: false
    property var selectedRowPlace: null
    Connections {
        target: sidebarViewModel
        function onIsDiscoveringChanged() {
            const discovering = sidebarViewModel.isDiscovering
            if (discovering && sidebar.showsList && content.item) {
                sidebar.searchHadFocus = content.item.searchHasFocus
                sidebar.selectedRowPlace = content.item.selectedRowPlace()
            }
            sidebar.showsList = !discovering
        }
    }

    Component {
        id: loadingView
        ApplicationsLoadingView {
        }
    }
    Component {
        id: listView
        ApplicationsListView {
            keptRowPlace: sidebar.selectedRowPlace
        }
    }

    Loader {
        id: updateAllDialog
        active: false
        sourceComponent: UpdateAllDialog {
            parent: Overlay.overlay
            anchors.centerIn: parent
        }
    }
}
