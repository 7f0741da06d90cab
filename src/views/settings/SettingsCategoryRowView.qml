import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// One row of the category list: the category's symbol and title; a click selects it.
Rectangle {
    id: row
    property string category
    signal clicked()
    readonly property bool selected: settingsViewModel.selectedCategoryName === category
    readonly property var symbolFor: ({
        "Preferences": "slider.horizontal.3",
        "Permissions": "hand.raised.fill",
        "Mac App Store": "bag.fill",
        "About": "info.circle.fill"
    })

    objectName: "categoryRow_" + category
    implicitHeight: 30
    radius: 6
    color: selected ? themeController.highlight : hover.hovered ? themeController.roles.separator : "transparent"

    Accessible.role: Accessible.ListItem
    Accessible.name: category
    Accessible.selected: selected

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8
        Symbol {
            objectName: "categorySymbol"
            name: row.symbolFor[row.category] || ""
            size: 16
            color: row.selected ? themeController.highlightedText : themeController.windowText
            Layout.preferredWidth: 18
        }
        Label {
            objectName: "categoryTitle"
            text: row.category
            textFormat: Text.PlainText
            color: row.selected ? themeController.highlightedText : themeController.windowText
            font.pixelSize: 13
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        onTapped: {
            settingsViewModel.selectedCategoryName = row.category
            row.clicked()
        }
    }
}
