import QtQuick
import QtQuick.Controls

// Fills the window while Homebrew is being looked for: the brand colour, edge to edge, with the
// program's icon gently pulsing between 0.95 and 1.0 of its size.
Rectangle {
    id: splash
    objectName: "splashView"
    color: themeController.roles.brand

    Rectangle {
        id: icon
        objectName: "splashIcon"
        anchors.centerIn: parent
        width: 96
        height: 96
        radius: 22
        color: "#ffffff"
        scale: 0.95
        Accessible.role: Accessible.Graphic
        Accessible.name: "Zendry"

        Label {
            anchors.centerIn: parent
            text: "Z"
            color: splash.color
            font.pixelSize: 56
            font.bold: true
        }

        SequentialAnimation on scale {
            loops: Animation.Infinite
            NumberAnimation { from: 0.95; to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.0; to: 0.95; duration: 1000; easing.type: Easing.InOutQuad }
        }
    }
}
