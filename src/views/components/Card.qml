import QtQuick
import QtQuick.Layouts

// A block of content on a tinted rounded box, with an optional title row above it whose trailing
// end may hold action buttons. The box spans the width offered to it; its content stays leading.
ColumnLayout {
    id: card
    property color backgroundColor: Qt.rgba(0.5, 0.5, 0.5, 0.1)
    property string title: ""
    property Component actionButtons: null
    default property alias content: box.data
    // The height the card adds around its content: the title row and the box's padding.
    readonly property real chromeHeight: (titleRow.visible ? titleRow.implicitHeight + spacing : 0) + 24

    spacing: 8

    RowLayout {
        id: titleRow
        objectName: "cardTitleRow"
        visible: card.title.length > 0
        Layout.fillWidth: true
        Text {
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: themeController.windowText
            Layout.leftMargin: 12
        }
        Item { Layout.fillWidth: true }
        Loader {
            sourceComponent: card.actionButtons
            active: card.actionButtons !== null
        }
    }

    Rectangle {
        objectName: "cardBox"
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 24
        color: card.backgroundColor
        radius: 12

        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
        }
    }
}
