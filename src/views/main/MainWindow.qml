import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 850
    height: 500
    minimumWidth: 850
    minimumHeight: 500
    visible: true
    title: "Zendry"
}
