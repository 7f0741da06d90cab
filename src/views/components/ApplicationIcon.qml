import QtQuick

// The icon of an application bundle, read off the GUI thread and kept per bundle path; a grey
// tile with the "app" symbol when the bundle has no icon that decodes.
Item {
    id: appIcon
    property string bundlePath
    property real size: 44
    readonly property bool hasIcon: image.status === Image.Ready

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Loader {
        anchors.fill: parent
        active: image.status === Image.Error || image.status === Image.Null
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
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        sourceSize: Qt.size(appIcon.size * 2, appIcon.size * 2)
        source: appIcon.bundlePath.length > 0 ? "image://appicon/" + encodeURIComponent(appIcon.bundlePath) : ""
    }
}
