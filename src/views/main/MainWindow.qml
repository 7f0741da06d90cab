import QtQuick
import QtQuick.Controls
import Zendry
import Zendry.State

ThemedWindow {
    id: mainWindow
    objectName: "mainWindow"
    title: "Zendry"
    width: 850
    height: 500
    minimumWidth: 850
    minimumHeight: 500
    visible: true

    Action {
        id: settingsAction
        objectName: "settingsAction"
        text: "Settings..."
        shortcut: "Ctrl+,"
        onTriggered: zendryApp.openWindow("settings")
    }

    Action {
        id: checkForUpdatesAction
        objectName: "checkForUpdatesAction"
        text: "Check for Updates…"
        enabled: checkForUpdatesViewModel.canCheckForUpdates
        onTriggered: checkForUpdatesViewModel.checkForUpdates()
    }

    menuBar: MenuBar {
        objectName: "menuBar"

        Menu {
            id: appMenu
            objectName: "appMenu"
            title: "Zendry"
            // The entries are made when the menu first opens: made with the window, their
            // indicators and images cost its first frame more than the rest of the window.
            onAboutToShow: {
                if (count > 0) return
                for (const entry of [aboutEntry, separatorEntry, settingsEntry, checkForUpdatesEntry])
                    addItem(entry.createObject(appMenu))
            }
        }
    }

    Component {
        id: aboutEntry
        MenuItem {
            objectName: "aboutMenuItem"
            text: "About Zendry"
            onTriggered: aboutDialog.open()
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {
            objectName: "appMenuSeparator"
        }
    }
    Component {
        id: settingsEntry
        MenuItem {
            objectName: "settingsMenuItem"
            action: settingsAction
        }
    }
    Component {
        id: checkForUpdatesEntry
        MenuItem {
            objectName: "checkForUpdatesMenuItem"
            action: checkForUpdatesAction
        }
    }

    AppView {
        anchors.fill: parent
    }

    // The dialogs are made when first needed.
    Loader {
        anchors.centerIn: parent
        active: selfUpdater.state !== SelfUpdater.Idle
        sourceComponent: SelfUpdateDialog { anchors.centerIn: Overlay.overlay }
    }

    Loader {
        id: aboutDialog
        anchors.centerIn: parent
        active: false
        function open() {
            active = true
            item.open()
        }
        sourceComponent: AboutDialog { anchors.centerIn: Overlay.overlay }
    }
}
