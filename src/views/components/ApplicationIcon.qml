import QtQuick

// The icon of an application bundle, read off the GUI thread at the size it is shown; a grey tile
// with the "app" symbol when the bundle has no icon that decodes (the image then loads empty).
// The icon is asked for whenever this item is made or shows another bundle, and again whenever
// the applications were read from disk anew (applicationIconChecks). The provider answers from
// the icons it keeps while the bundle's files are unchanged and decodes a changed icon anew;
// Qt's own image cache would answer with the picture of the first request, so it is not used.
// Until its icon is in (also while its request waits for its turn) it shows the grey tile. Asked
// again, the picture on screen stays until the answer is in: the answer loads into the second
// image, which then takes the first one's place, so an icon never blinks while it is checked.
// Hidden (a list row waiting to be reused) before its icon came, it gives its request up, so that
// the icons of the rows in view are read first; it asks again when shown.
Item {
    id: appIcon
    property string bundlePath
    property real size: 44
    readonly property bool hasIcon: shown.status === Image.Ready && shown.implicitWidth > 0

    readonly property string source: bundlePath.length > 0 ? "image://appicon/" + encodeURIComponent(bundlePath) : ""
    // The image on screen, and the one an answer to asking again loads into (made the first time
    // the icon is asked again: most icons never are).
    property Image shown: first
    property Image spare: null

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    // Another bundle: its icon in place of the last one's as soon as it is read.
    onSourceChanged: {
        if (spare)
            spare.source = ""
        shown.source = source
    }
    Component.onCompleted: shown.source = source
    onVisibleChanged: {
        if (!visible && shown.status === Image.Loading)
            shown.source = ""
        else if (visible && String(shown.source).length === 0)
            shown.source = source
    }

    function askAgain() {
        if (source.length === 0)
            return
        if (!spare)
            spare = spareImage.createObject(appIcon)
        spare.source = ""
        spare.source = source
    }
    // The spare only ever loads the current bundle (a change of bundle empties it).
    function answered(image) {
        if (image !== spare || image.status === Image.Loading || image.status === Image.Null)
            return
        spare = shown
        shown = image
        spare.source = ""
    }

    // Followed with a binding rather than a Connections object, which would weigh on every row.
    readonly property int checks: applicationIconChecks.checks
    onChecksChanged: {
        const path = applicationIconChecks.checkedPath
        if (path.length === 0 || path === bundlePath)
            askAgain()
    }

    // Every icon starts without its picture, and a reused row shows the tile again for each bundle
    // it is given: the tile is part of the item, shown while there is no picture. Its symbol is made
    // only for a bundle found to have no icon: a symbol (a text with its hover handler) in every
    // row made the longest pass of the list's first fill and of a keystroke about twice as long.
    Rectangle {
        objectName: "iconFallback"
        anchors.fill: parent
        visible: !appIcon.hasIcon
        radius: appIcon.size * 0.125
        color: Qt.rgba(0.56, 0.56, 0.58, 0.3)
        Loader {
            anchors.centerIn: parent
            // Once the bundle is found to have no icon, not while its request is given up (a row
            // scrolled away before its icon came), which the wheel does to row after row.
            active: !appIcon.hasIcon && (appIcon.source.length === 0 || appIcon.shown.status === Image.Ready
                                         || appIcon.shown.status === Image.Error)
            sourceComponent: Symbol {
                name: "app"
                size: appIcon.size / 2.5
                color: themeController.roles.secondary
            }
        }
    }

    component IconImage: Image {
        id: image
        objectName: visible ? "iconImage" : "spareIconImage"
        visible: appIcon.shown === image
        onStatusChanged: appIcon.answered(image)
        anchors.fill: parent
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectFit
        smooth: true
        // Decoded at the size shown: Qt asks for the source size times the screen's pixel ratio,
        // which is held to 2 here (a 1024-pixel icon in a 44-point row keeps at most 88 pixels).
        readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        readonly property real side: appIcon.size * Math.min(pixelRatio, 2) / pixelRatio
        sourceSize: Qt.size(side, side)
    }
    IconImage {
        id: first
    }
    Component {
        id: spareImage
        IconImage {
        }
    }
}
