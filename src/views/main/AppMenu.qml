import QtQuick
import QtQuick.Controls

// The application menu: About, Settings and Check for Updates, and last, as in every program's own
// application menu, Quit. Alt+Z opens it (the "&" of its title; see AppWindow).
Menu {
    id: appMenu
    objectName: "appMenu"
    title: "&Zendry"

    required property Action settingsAction
    required property Action checkForUpdatesAction
    required property Action quitAction
    signal aboutRequested()

    // Its entries are made when it first opens: until then nobody needs them. They are made in
    // the menu's list (an item, where the menu itself is not), which then holds them.
    onAboutToShow: {
        if (count > 0) return
        for (const entry of [aboutEntry, separatorEntry, settingsEntry, checkForUpdatesEntry, separatorEntry, quitEntry])
            addItem(entry.createObject(appMenu.contentItem))
    }

    // Opened from the keyboard (its title not under the pointer), it starts on its first entry, as
    // this desktop's menus do: Return triggers it, the arrows go on from it.
    onOpened: {
        if (!(parent && parent.hovered))
            currentIndex = 0
    }

    Component {
        id: aboutEntry
        MenuItem {
            objectName: "aboutMenuItem"
            text: "About Zendry"
            onTriggered: appMenu.aboutRequested()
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
            action: appMenu.settingsAction
        }
    }
    Component {
        id: checkForUpdatesEntry
        MenuItem {
            objectName: "checkForUpdatesMenuItem"
            action: appMenu.checkForUpdatesAction
        }
    }
    Component {
        id: quitEntry
        MenuItem {
            objectName: "quitMenuItem"
            action: appMenu.quitAction
        }
    }
}
