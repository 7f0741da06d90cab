import QtQuick

// The icon of an application bundle, read off the GUI thread at the size it is shown and kept per
// bundle path; a grey tile with the "app" symbol when the bundle has no icon that decodes (the
// image then loads empty).
Item {
    id: appIcon
    property string bundlePath
    property real size: 44
    readonly property bool hasIcon: image.status === Image.Ready && image.implicitWidth > 0

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Loader {
        anchors.fill: parent
        active: image.status !== Image.Loading && !appIcon.hasIcon
        sourceComponent: Rectangle {
            objectName: "iconFallback"
            radius: appIcon.size * 0.125
            color: Qt.rgba(0.56, 0.56, 0.58, 0.3)
            Symbol {
                anchors.centerIn: parent
                name: "app"
                size: appIcon.size / 2.5
                color: themeController.roles.secondary
            }
        }
    }

    Image {
        id: image
        objectName: "iconImage"
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        // Decoded at the size shown: Qt asks for the source size times the screen's pixel ratio,
        // which is held to 2 here (a 1024-pixel icon in a 44-point row keeps at most 88 pixels).
        readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        readonly property real side: appIcon.size * Math.min(pixelRatio, 2) / pixelRatio
        sourceSize: Qt.size(side, side)
        source: appIcon.bundlePath.length > 0 ? "image://appicon/" + encodeURIComponent(appIcon.bundlePath) : ""
    }
}
