import QtQuick
import QtQuick.Controls
import Zendry
import Zendry.State

// The whole content of the main window: the splash screen while Homebrew is being looked for,
// the Homebrew-not-found screen, or the split window.
Item {
    id: appView
    objectName: "appView"

    // Every time the window shows this content, Homebrew is looked for again; the splash covers
    // the look.
    readonly property bool shownOnScreen: Window.window !== null && Window.window.visible
    property bool lookedBeforeShowing: false
    onShownOnScreenChanged: {
        if (!shownOnScreen) return
        if (lookedBeforeShowing) lookedBeforeShowing = false
        else appState.startCheckHomebrew()
    }
    Component.onCompleted: {
        lookedBeforeShowing = !shownOnScreen
        firstFrame.target = Window.window
    }
    // The first look starts once the window's first frame is out: what a found Homebrew sets
    // going (loading the list screen's types, the first discovery) would hold that frame back,
    // and the list screen comes in over later frames anyway.
    // (The window may announce frames from its render thread: several announcements can be
    // queued before the first one is handled, so the look is started once, by a flag.)
    Connections {
        id: firstFrame
        target: null
        property bool done: false
        function onFrameSwapped() {
            if (firstFrame.done) return
            firstFrame.done = true
            firstFrame.target = null
            appState.startCheckHomebrew()
        }
    }

    // The split window is made in the background, over a few frames, while the splash stays in
    // front: the window's first frame does not wait for the whole list.
    // The screens are named by file rather than as types here: a type named in this file, even
    // inside a Component, is read and linked with everything it uses before the window's first
    // frame.
    Loader {
        id: installedLoader
        objectName: "installedScreenLoader"
        anchors.fill: parent
        asynchronous: true
        // Keys go to the split window (its list) once it is there.
        focus: true
        active: appState.environmentState === AppState.HomebrewInstalled
        visible: status === Loader.Ready
        source: active ? "ZendryAppView.qml" : ""
    }

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (appState.environmentState) {
            case AppState.HomebrewNotInstalled: return null
            case AppState.HomebrewInstalled: return installedLoader.status === Loader.Ready ? null : splashScreen
            default: return splashScreen
            }
        }
    }
    Loader {
        objectName: "notInstalledScreenLoader"
        anchors.fill: parent
        active: appState.environmentState === AppState.HomebrewNotInstalled
        source: active ? "BrewNotInstalledView.qml" : ""
    }

    Component {
        id: splashScreen
        SplashView {}
    }
}
