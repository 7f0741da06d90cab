import QtQuick
import QtQuick.Controls
import Zendry

// One application in the sidebar list: icon, name, version line and status icons. What it shows
// comes decided from the list model (see ListPresentation.h); the row only draws it. A list shows
// thousands of these and makes a screenful at once when its rows change, so the row is made of
// plain items, placed by anchors and positioners rather than by a control and layouts.
Item {
    id: row
    required property var model
    required property int index
    property bool selected: false
    signal clicked()
    signal contextMenuRequested(real x, real y)

    objectName: "applicationRow_" + model.id
    // Whether the pointer is over the row: the list tells (see ApplicationsListView). A hover
    // handler in each row learnt it from the hover Qt delivers once a frame has moved the rows
    // under a still pointer: while the wheel scrolled, the hovered row changed with almost every
    // frame, and each change asked for one more frame (about 1.7 times as many frames).
    property bool hovered: false
    readonly property var roles: themeController.roles
    readonly property real contentOpacity: model.excluded ? 0.5 : 1.0
    // Texts keep 4.5:1 on the selection and on the sidebar: an excluded name is drawn in the
    // secondary colour rather than faded.
    readonly property color nameColor: selected ? themeController.highlightedText : model.excluded ? roles.secondary : themeController.text
    readonly property color secondaryColor: selected ? themeController.highlightedText : roles.secondary

    Accessible.role: Accessible.ListItem
    Accessible.name: model.displayName
    Accessible.selected: selected

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 6
        color: row.selected ? themeController.highlight
             : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
    }

    ApplicationIcon {
        id: icon
        objectName: "rowIcon"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        bundlePath: row.model.bundlePath
        size: 44
        opacity: row.contentOpacity
    }

    Column {
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: statusIcons.left
        anchors.rightMargin: 8
        // Centred on whole pixels, as a layout places them.
        y: Math.round((row.height - height) / 2)
        spacing: 2

        Text {
            objectName: "rowName"
            width: parent.width
            text: row.model.displayName
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: row.nameColor
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            // current, or current → available, or "Cask Update"; one text item keeps the row light
            objectName: "rowVersionLine"
            visible: !row.model.excluded
            width: parent.width
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.StyledText
            color: row.secondaryColor
            readonly property color availableColor: row.selected ? themeController.highlightedText
                                                                 : (row.roles[row.model.availableColor + "Text"] || row.roles.greenText)
            readonly property string currentVersion: row.model.currentVersion
            readonly property string availableVersion: row.model.rowAvailableVersion
            function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
            readonly property string activityText: row.model.activityText
            text: activityText.length > 0 ? escaped(activityText)
                  : row.model.caskUpdateLabel
                  ? "<font color=\"" + (row.selected ? themeController.highlightedText : row.roles.greenText) + "\"><b>Cask Update</b></font>"
                  : escaped(currentVersion) + (availableVersion.length > 0
                        ? " \u2192 <font color=\"" + availableColor + "\">" + escaped(availableVersion) + "</font>" : "")
            Accessible.name: activityText.length > 0 ? activityText
                           : row.model.caskUpdateLabel ? "Cask Update"
                           : currentVersion + (availableVersion.length > 0 ? " \u2192 " + availableVersion : "")
        }
    }

    Row {
        id: statusIcons
        objectName: "rowStatusIcons"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: Math.round((row.height - height) / 2)
        spacing: 6

        Loader {
            active: row.model.indicator === "spinner"
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: ProgressCircle {
                objectName: "rowUpdatingIndicator"
                color: row.selected ? "white" : row.roles.blue
                Accessible.name: row.model.indicatorHelp
                HoverHandler { id: spinnerHover }
                ToolTip.visible: spinnerHover.hovered
                ToolTip.delay: 600
                ToolTip.text: row.model.indicatorHelp
            }
        }
        Symbol {
            objectName: "rowUpdateArrow"
            visible: row.model.indicator === "arrow"
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up"
            size: 15
            color: row.selected ? themeController.highlightedText : (row.roles[row.model.indicatorColor] || row.roles.green)
            help: row.model.indicatorHelp
        }
        Item {
            // The category icon, or the empty place it leaves beside the update indicator.
            visible: row.model.categorySymbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            Symbol {
                objectName: "rowCategoryIcon"
                anchors.centerIn: parent
                visible: !row.model.categoryPlaceholder
                name: row.model.categorySymbol
                size: 15
                // On the selection's blue a coloured symbol would vanish: it takes the selected text's colour.
                color: row.selected ? themeController.highlightedText : (row.roles[row.model.categoryColor] || row.roles.secondary)
                opacity: row.model.categoryOpacity
                help: row.model.categoryHelp
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onTapped: (eventPoint, button) => {
            if (button === Qt.RightButton)
                row.contextMenuRequested(eventPoint.position.x, eventPoint.position.y)
            else
                row.clicked()
        }
    }
}
