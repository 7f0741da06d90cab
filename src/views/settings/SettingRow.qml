import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of a settings list: the label at the left, a flexible space and the control.
RowLayout {
    id: settingRow
    property string label
    property bool headline: false
    default property alias control: slot.data

    Layout.fillWidth: true
    spacing: 8

    Label {
        objectName: "rowLabel"
        text: settingRow.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: settingRow.headline ? Font.DemiBold : Font.Normal
    }
    Item { Layout.fillWidth: true }
    Row {
        id: slot
        spacing: 12
        Layout.alignment: Qt.AlignVCenter
    }
}
