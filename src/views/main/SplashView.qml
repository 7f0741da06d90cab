import QtQuick
import QtQuick.Controls

// Fills the window while Homebrew is being looked for: the brand colour, edge to edge, with the
// program's own icon gently pulsing between 0.95 and 1.0 of its size.
Rectangle {
    id: splash
    objectName: "splashView"
    color: themeController.roles.brand

    Image {
        id: icon
        objectName: "splashIcon"
        anchors.centerIn: parent
        width: 96
        height: 96
        // Drawn at twice the size shown, for high-density screens.
        source: "image://programicon/splash"
        sourceSize: Qt.size(192, 192)
        fillMode: Image.Stretch
        smooth: true
        scale: 0.95
        Accessible.role: Accessible.Graphic
        Accessible.name: "Zendry"

        SequentialAnimation on scale {
            loops: Animation.Infinite
            NumberAnimation { from: 0.95; to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.0; to: 0.95; duration: 1000; easing.type: Easing.InOutQuad }
        }
    }
}
