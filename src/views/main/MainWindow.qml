import QtQuick
import Zendry

AppWindow {
    id: mainWindow
    objectName: "mainWindow"
    title: "Zendry"
    width: 850
    height: 500
    minimumWidth: 850
    minimumHeight: 500
    visible: true

    AppView {
        anchors.fill: parent
    }
}
