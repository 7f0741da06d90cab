import QtQuick

// A symbol on a rounded square of its own colour: the symbol at full strength, the square at 0.2.
Rectangle {
    property string symbol
    property color tint: "gray"

    implicitWidth: 32
    implicitHeight: 32
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)

    Symbol {
        anchors.centerIn: parent
        name: parent.symbol
        size: 16
        color: parent.tint
    }
}
