import QtQuick
import QtQuick.Controls

// Fills the window while Homebrew is being looked for: the brand colour with the icon pulsing.
Rectangle {
    id: splash
    objectName: "splashView"
    color: "#2f6fdf"

    Rectangle {
        id: icon
        objectName: "splashIcon"
        anchors.centerIn: parent
        width: 96
        height: 96
        radius: 22
        color: "#ffffff"
        scale: 0.95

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
