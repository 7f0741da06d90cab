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

    // Laid out by anchors, not as a row layout: Qt 6.4 lets a layout inside a layout call into
    // the outer one while the outer one is being destroyed, and a card can be destroyed while it
    // is still shown (a loader that changes its mind while it is still making the card), which
    // crashed the program.
    Item {
        id: titleRow
        objectName: "cardTitleRow"
        visible: card.title.length > 0
        Layout.fillWidth: true
        implicitWidth: titleText.anchors.leftMargin + titleText.implicitWidth + 10 + titleActions.implicitWidth
        implicitHeight: Math.max(titleText.implicitHeight, titleActions.implicitHeight)
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: themeController.windowText
        }
        Loader {
            id: titleActions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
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
