import QtQuick
import QtQuick.Shapes

// A small circular progress indicator: determinate for a fraction from 0 to 1, spinning for a
// fraction below 0.
Item {
    id: circle
    property real fraction: -1
    property color color: themeController.roles.blue
    readonly property bool determinate: fraction >= 0

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.ProgressBar

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Qt.rgba(circle.color.r, circle.color.g, circle.color.b, 0.2)
            strokeWidth: 2
            fillColor: "transparent"
            PathAngleArc {
                centerX: circle.width / 2; centerY: circle.height / 2
                radiusX: circle.width / 2 - 1.5; radiusY: circle.height / 2 - 1.5
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: circle.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: circle.width / 2; centerY: circle.height / 2
                radiusX: circle.width / 2 - 1.5; radiusY: circle.height / 2 - 1.5
                startAngle: circle.determinate ? -90 : spin.angle
                sweepAngle: circle.determinate ? 360 * Math.min(1, circle.fraction) : 100
            }
        }
    }

    QtObject {
        id: spin
        property real angle: 0
    }
    NumberAnimation {
        target: spin
        property: "angle"
        from: 0; to: 360
        duration: 900
        loops: Animation.Infinite
        running: !circle.determinate && circle.visible
    }
}
