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

    // The platform's Quit, with its key from the start (the menu's entries are made only when it
    // first opens); the settings window answers the key too.
    Action {
        id: quitAction
        objectName: "quitAction"
        text: "Quit Zendry"
        shortcut: StandardKey.Quit
        onTriggered: zendryApp.quit()
    }

    menuBar: MenuBar {
        id: menuBar
        objectName: "menuBar"
        // Until its menu is in, the bar keeps the height the menu's title will give it.
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding,
                                 Math.ceil(menuTitleMetrics.height) + 12)
    }
    FontMetrics {
        id: menuTitleMetrics
        font: menuBar.font
    }

    // The application menu joins the bar once the first frame is out: made with the window, the
    // menu's types cost that frame about as much as the rest of the window's shell.
    // (Frames may be announced from the render thread, several queued at once: a flag makes sure
    // the menu is added once.)
    Connections {
        id: addMenuAfterFirstFrame
        target: mainWindow
        property bool done: false
        function onFrameSwapped() {
            if (addMenuAfterFirstFrame.done) return
            addMenuAfterFirstFrame.done = true
            addMenuAfterFirstFrame.target = null
            const menu = Qt.createComponent("AppMenu.qml").createObject(menuBar, {
                settingsAction: settingsAction,
                checkForUpdatesAction: checkForUpdatesAction,
                quitAction: quitAction
            })
            menu.aboutRequested.connect(aboutDialog.open)
            menuBar.addMenu(menu)
        }
    }

    AppView {
        anchors.fill: parent
    }

    // The dialogs are made when first needed, and their files read only then.
    Loader {
        anchors.centerIn: parent
        active: selfUpdater.state !== SelfUpdater.Idle
        source: active ? "SelfUpdateDialog.qml" : ""
    }

    Loader {
        id: aboutDialog
        anchors.centerIn: parent
        active: false
        function open() {
            active = true
            item.open()
        }
        source: active ? "AboutDialog.qml" : ""
    }
}
