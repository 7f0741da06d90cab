import QtQuick
import QtQuick.Layouts
import Zendry

// Placeholder with the final inputs; its own screen replaces it.
ColumnLayout {
    id: root
    objectName: "customCaskView"
    property string customCaskName
    property var adoptionState: ({ state: "none" })
    property bool isValidCask: false
    property string validationMessage
    property var customCaskInfo: ({})
    property string adoptionStatusText
    signal customCaskNameChange(string text)
    signal adopt()
    signal cancelAdoption()
}
