import QtQuick
import QtQuick.Layouts
import Zendry

// Placeholder with the final inputs; its own screen replaces it.
ColumnLayout {
    id: root
    objectName: "versionUpdateView"
    property var application: ({})
    property var brewUpdate: ({})
    property var sparkleUpdate: ({})
    property var masUpdate: ({})
    property var cask: ({})
    property bool showCaskVersion: false
}
