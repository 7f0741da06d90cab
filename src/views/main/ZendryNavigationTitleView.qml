import QtQuick
import QtQuick.Controls

// The program's title in the window's toolbar.
Item {
    objectName: "navigationTitle"
    implicitWidth: title.implicitWidth + 8
    implicitHeight: title.implicitHeight

    Label {
        id: title
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "Zendry"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
