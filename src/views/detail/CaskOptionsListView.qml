import QtQuick
import QtQuick.Layouts
import Zendry

// Placeholder with the final inputs; its own screen replaces it.
ColumnLayout {
    id: root
    objectName: "caskOptionsListView"
    property var application: ({})
    // getAdoptionState(id) -> UpdateState map, getAdoptionStatusText(id) -> string
    property var getAdoptionState: function(applicationId) { return { state: "none" } }
    property var getAdoptionStatusText: function(applicationId) { return "" }
    signal adopt(var cask)
    signal cancelAdoption(string applicationId)
}
