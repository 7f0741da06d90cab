import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The category list: one row per category in list order, the selected one highlighted. The
// selection is the settings state's, so a category chosen elsewhere moves the highlight. The
// keyboard starts here each time the window opens: up and down (home and end) choose a category.
Rectangle {
    id: sidebar
    objectName: "settingsSidebar"
    color: themeController.roles.sidebar

    focus: true
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Categories"

    function selectAt(row) {
        const names = settingsViewModel.categoryNames
        if (names.length === 0)
            return
        settingsViewModel.selectedCategoryName = names[Math.max(0, Math.min(names.length - 1, row))]
    }
    function move(step) {
        selectAt(settingsViewModel.categoryNames.indexOf(settingsViewModel.selectedCategoryName) + step)
    }
    // The list's keys; one used tells that the keyboard is here, and the focus ring shows. So does
    // Tab where the window has no other stop (the About pane has no control): the focus stays.
    function tabStaysHere(event) {
        return (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) && nextItemInFocusChain(event.key === Qt.Key_Tab) === sidebar
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Up)
            move(-1)
        else if (event.key === Qt.Key_Down)
            move(1)
        else if (event.key === Qt.Key_Home)
            selectAt(0)
        else if (event.key === Qt.Key_End)
            selectAt(settingsViewModel.categoryNames.length - 1)
        else if (!tabStaysHere(event))
            return
        event.accepted = true
        focusRing.quiet = false
    }

    Connections {
        target: sidebar.Window.window
        function onVisibleChanged() {
            if (sidebar.Window.window.visible)
                focusRing.focusQuietly()
        }
    }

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
                // A click into the list gives it the keyboard.
                onClicked: focusRing.focusQuietly()
            }
        }

        Item { Layout.fillHeight: true }
    }

    FocusRing {
        id: focusRing
        target: sidebar
    }
}
