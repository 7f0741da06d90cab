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
            objectName: "appMenu"
            title: "Zendry"

            MenuItem {
                objectName: "aboutMenuItem"
                text: "About Zendry"
                onTriggered: aboutDialog.open()
            }
            MenuSeparator {
                objectName: "appMenuSeparator"
            }
            MenuItem {
                objectName: "settingsMenuItem"
                action: settingsAction
            }
            MenuItem {
                objectName: "checkForUpdatesMenuItem"
                action: checkForUpdatesAction
            }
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
