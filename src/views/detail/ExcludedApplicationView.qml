import QtQuick
import QtQuick.Layouts
import Zendry

// Placeholder with the final inputs; its own screen replaces it.
ColumnLayout {
    id: root
    objectName: "excludedApplicationView"
    property bool isBrewManaged: false
}
