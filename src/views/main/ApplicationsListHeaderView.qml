import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry.State

// The header of the application list: what it shows, how many, and a filter reset or a badge
// button that switches to what the dock badge counts. The buttons are the pointer's: the keyboard
// finds the same filters in the filter menu, and Tab stops at the list itself, which they are part
// of, rather than at them.
Item {
    id: header
    objectName: "applicationsListHeader"
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 12
        spacing: 4

        Label {
            objectName: "headerTitle"
            text: listPresenter.headerTitle
            font.pixelSize: 13
            color: themeController.roles.secondary
        }
        Label {
            objectName: "headerCount"
            text: listPresenter.headerCountText
            font.pixelSize: 11
            color: themeController.roles.secondary
        }
        Item { Layout.fillWidth: true }

        Button {
            objectName: "clearFilterButton"
            visible: listPresenter.headerTrailing === "clearFilter"
            flat: true
            padding: 0
            background: null
            focusPolicy: Qt.NoFocus
            text: "Clear Filter"
            font.pixelSize: 11
            palette.buttonText: themeController.roles.blueText
            Accessible.name: text
            Accessible.description: "Clear filter and show all applications"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Clear filter and show all applications"
            onClicked: sidebarViewModel.currentFilter = ListFilter.All
        }

        AbstractButton {
            id: badgeButton
            objectName: "headerBadgeButton"
            visible: listPresenter.headerTrailing === "badge"
            focusPolicy: Qt.NoFocus
            // The text variant of the badge's colour reads on the sidebar in either appearance.
            readonly property color tint: themeController.roles[listPresenter.badgeColor + "Text"] || themeController.roles.gray
            Accessible.name: listPresenter.badgeTitle + " " + listPresenter.badgeCountText
            contentItem: RowLayout {
                spacing: 4
                Label {
                    objectName: "headerBadgeTitle"
                    text: listPresenter.badgeTitle
                    font.pixelSize: 13
                    color: badgeButton.tint
                }
                Label {
                    objectName: "headerBadgeCount"
                    text: listPresenter.badgeCountText
                    font.pixelSize: 11
                    color: badgeButton.tint
                }
            }
            onClicked: listPresenter.applyBadgeFilter()
        }
    }
}
