import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// One application in the sidebar list: icon, name, version line and status icons. What it shows
// comes decided from the list model (see ListPresentation.h); the row only draws it.
ItemDelegate {
    id: row
    required property var model
    required property int index
    property bool selected: false
    signal contextMenuRequested(real x, real y)

    objectName: "applicationRow_" + model.id
    padding: 0
    topPadding: 2
    bottomPadding: 2
    leftPadding: 8
    rightPadding: 10
    focusPolicy: Qt.NoFocus
    readonly property var roles: themeController.roles
    readonly property real contentOpacity: model.excluded ? 0.5 : 1.0
    // Texts keep 4.5:1 on the selection and on the sidebar: an excluded name is drawn in the
    // secondary colour rather than faded.
    readonly property color nameColor: selected ? themeController.highlightedText : model.excluded ? roles.secondary : themeController.text
    readonly property color secondaryColor: selected ? themeController.highlightedText : roles.secondary

    Accessible.role: Accessible.ListItem
    Accessible.name: model.displayName
    Accessible.selected: selected

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 6
        color: row.selected ? themeController.highlight
             : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 8

        ApplicationIcon {
            objectName: "rowIcon"
            bundlePath: row.model.bundlePath
            size: 44
            opacity: row.contentOpacity
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Text {
                objectName: "rowName"
                Layout.fillWidth: true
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
                Layout.fillWidth: true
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

        RowLayout {
            objectName: "rowStatusIcons"
            spacing: 6

            Loader {
                active: row.model.indicator === "spinner"
                visible: active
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
                name: "arrow.up"
                size: 15
                color: row.selected ? themeController.highlightedText : (row.roles[row.model.indicatorColor] || row.roles.green)
                help: row.model.indicatorHelp
            }
            Item {
                // The category icon, or the empty place it leaves beside the update indicator.
                visible: row.model.categorySymbol.length > 0
                implicitWidth: 15
                implicitHeight: 15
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
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => row.contextMenuRequested(eventPoint.position.x, eventPoint.position.y)
    }
}
