import QtQuick
import QtQuick.Controls
import Zendry
import Zendry.State

// The whole content of the main window: the splash screen while Homebrew is being looked for,
// the Homebrew-not-found screen, or the split window.
Item {
    id: appView
    objectName: "appView"

    // Every time the window shows this content, Homebrew is looked for again.
    readonly property bool shownOnScreen: Window.window !== null && Window.window.visible
    onShownOnScreenChanged: if (shownOnScreen) appState.startCheckHomebrew()
    Component.onCompleted: if (shownOnScreen) appState.startCheckHomebrew()

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (appState.environmentState) {
            case AppState.HomebrewInstalled: return installedScreen
            case AppState.HomebrewNotInstalled: return notInstalledScreen
            default: return splashScreen
            }
        }
    }

    Component {
        id: splashScreen
        SplashView {}
    }
    Component {
        id: notInstalledScreen
        BrewNotInstalledView {}
    }
    Component {
        id: installedScreen
        ZendryAppView {}
    }
}
