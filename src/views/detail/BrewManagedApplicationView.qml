import QtQuick
import QtQuick.Layouts
import Zendry

// Placeholder with the final inputs; its own screen replaces it.
ColumnLayout {
    id: root
    objectName: "brewManagedApplicationView"
    property var application: ({})
    property var cask: ({})
    property var brewUpdate: ({})
    property var updateState: ({ state: "none" })
    property string updateStatusText
    signal updateCask()
    signal cancelUpdate()
}
