import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The search field above the application list; what is typed narrows the list.
Item {
    id: search
    objectName: "applicationsSearchView"
    implicitHeight: field.implicitHeight + 10

    readonly property bool hasFocus: input.activeFocus
    function takeFocus() { input.forceActiveFocus() }

    Rectangle {
        id: field
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        implicitHeight: row.implicitHeight + 20
        color: themeController.roles.controlBackground
        radius: 16
        border.width: input.activeFocus ? 2 : 0
        border.color: Qt.rgba(themeController.highlight.r, themeController.highlight.g, themeController.highlight.b, 0.5)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6

            Symbol {
                name: "magnifyingglass"
                size: 15
                color: themeController.roles.secondary
            }
            TextField {
                id: input
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Search"
                text: sidebarViewModel.searchText
                onTextEdited: sidebarViewModel.searchText = text
                font.pixelSize: 13
                font.weight: Font.Medium
                color: themeController.text
                padding: 0
                background: null
                selectByMouse: true
                Accessible.name: "Search"
                Keys.onEscapePressed: sidebarViewModel.searchText = ""
            }
            ToolButton {
                id: clearButton
                objectName: "clearSearchButton"
                flat: true
                padding: 0
                implicitWidth: 16
                implicitHeight: 16
                focusPolicy: Qt.NoFocus
                visible: opacity > 0
                opacity: sidebarViewModel.searchText.length > 0 ? 1 : 0
                scale: sidebarViewModel.searchText.length > 0 ? 1 : 0.5
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Accessible.name: "Clear search"
                background: null
                contentItem: Symbol {
                    name: "xmark.circle.fill"
                    size: 14
                    color: themeController.roles.tertiary
                }
                onClicked: sidebarViewModel.searchText = ""
            }
        }
    }
}
