import QtQuick
import QtQuick.Controls
import Zendry
import Zendry.State

// A window of the program, the main one or the settings: themed, with the menu bar that holds the
// application menu (AppMenu), and the dialogs its entries open ("About Zendry", the outcome of
// "Check for Updates…"), shown in the window whose menu asked for them.
//
// The bar opens from the keyboard as this desktop's menu bars do. Alt with the underlined letter
// of a menu's title opens that menu (Qt's own mnemonic: "&" in the title marks the letter, which
// the bar's titles here underline; Qt 6.4's do not), and F10 opens the first menu, which Qt 6.4's
// bar does not. A menu opened from the keyboard starts on its first entry (see AppMenu); the
// arrows walk it, Return triggers the entry and Escape closes it, as Qt's menus do, and the focus
// then goes back where it was, shown as it was (FocusKeeper).
ThemedWindow {
    id: appWindow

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
        onTriggered: {
            selfUpdateDialog.askedHere = true
            checkForUpdatesViewModel.checkForUpdates()
        }
    }

    // The platform's Quit, with its key from the start (the menu's entries are made only when it
    // first opens), in every window of the program.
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

        delegate: MenuBarItem {
            id: title
            objectName: "menuBarTitle"
            // The title's "&" marks its mnemonic letter, shown underlined.
            readonly property int mnemonicAt: text.indexOf("&")
            readonly property string shownText: text.replace("&", "")
            Accessible.name: shownText
            contentItem: Text {
                id: label
                text: title.shownText
                font: title.font
                color: title.highlighted ? themeController.highlightedText : themeController.windowText
                verticalAlignment: Text.AlignVCenter
                // Drawn apart from the letter, which a text's own underline touches ("Z").
                Rectangle {
                    objectName: "mnemonicUnderline"
                    visible: title.mnemonicAt >= 0
                    x: before.advanceWidth
                    y: label.baselineOffset + 2
                    width: letter.advanceWidth
                    height: 1
                    color: label.color
                }
                TextMetrics {
                    id: before
                    font: label.font
                    text: label.text.slice(0, Math.max(0, title.mnemonicAt))
                }
                TextMetrics {
                    id: letter
                    font: label.font
                    text: label.text.charAt(title.mnemonicAt)
                }
            }
        }

        // F10 opens the first menu, as its title would.
        Shortcut {
            objectName: "menuBarKey"
            sequence: "F10"
            onActivated: {
                const first = menuBar.itemAt(0)
                if (first)
                    first.triggered()
            }
        }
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
        target: appWindow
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

    // The dialogs are made when first needed, and their files read only then. The outcome of an
    // update check shows in the window that asked for it.
    Loader {
        id: selfUpdateDialog
        property bool askedHere: false
        readonly property bool idle: selfUpdater.state === SelfUpdater.Idle
        onIdleChanged: if (idle) askedHere = false
        anchors.centerIn: parent
        active: askedHere && !idle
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
