import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// A strip above the list while the last discovery or refresh has something to say that went
// wrong (an index that could not be loaded, an update check that failed), so a list that is
// short of what it should hold never passes for a complete one.
Item {
    objectName: "listErrorNotice"
    visible: sidebarViewModel.errorMessage.length > 0
    implicitHeight: visible ? box.implicitHeight + 8 : 0

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        implicitHeight: row.implicitHeight + 16
        radius: 8
        readonly property color tint: themeController.roles.orange
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.45)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8

            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle"
                size: 14
                color: box.tint
                help: "Problem"
            }
            Label {
                objectName: "listErrorText"
                Layout.fillWidth: true
                text: sidebarViewModel.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
