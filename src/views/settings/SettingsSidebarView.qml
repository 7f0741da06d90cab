import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The category list: one row per category in list order, the selected one highlighted. The
// selection is the settings state's, so a category chosen elsewhere moves the highlight.
Rectangle {
    id: sidebar
    objectName: "settingsSidebar"
    color: themeController.roles.sidebar

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 2

        Label {
            objectName: "categoriesTitle"
            text: "Categories"
            color: themeController.roles.secondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
            Layout.leftMargin: 8
            Layout.bottomMargin: 4
        }

        Repeater {
            model: settingsViewModel.categoryNames
            SettingsCategoryRowView {
                required property string modelData
                category: modelData
                Layout.fillWidth: true
            }
        }

        Item { Layout.fillHeight: true }
    }
}
