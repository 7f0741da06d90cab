import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The casks an application may be adopted with: the suggested one first, the alternatives after
// it in a scroll area under the title "Alternatives". Every row shows the application's one
// adoption state, since an adoption belongs to the application, not to a cask.
Card {
    id: list
    objectName: "caskOptionsListView"
    property var application: ({})
    // getAdoptionState(id) -> UpdateState map, getAdoptionStatusText(id) -> string
    property var getAdoptionState: function(applicationId) { return { state: "none" } }
    property var getAdoptionStatusText: function(applicationId) { return "" }
    // The most height the scroll area of the rows may take; the screen that places the list
    // narrows it to the room it has.
    property real scrollAreaHeight: 440
    signal adopt(var cask)
    signal cancelAdoption(string applicationId)

    readonly property string applicationId: application.id || ""
    readonly property var listContent: CardRules.caskListOf(application)
    readonly property var adoptionState: getAdoptionState(applicationId) || ({ state: "none" })
    readonly property string adoptionStatusText: getAdoptionStatusText(applicationId) || ""
    readonly property color primary: themeController.windowText

    title: listContent.title
    backgroundColor: Qt.rgba(primary.r, primary.g, primary.b, 0.037)

    Flickable {
        id: scroller
        objectName: "caskOptionsScroller"
        readonly property bool scrolls: list.listContent.scrolls
        // However little room there is, the suggestion row stays whole.
        readonly property real smallestHeight: Math.min(contentHeight, rowRepeater.count > 0 && rowRepeater.itemAt(0) ? rowRepeater.itemAt(0).implicitHeight : 0)
        Layout.fillWidth: true
        Layout.preferredHeight: scrolls ? Math.max(smallestHeight, Math.min(contentHeight, list.scrollAreaHeight)) : contentHeight
        contentWidth: width
        contentHeight: rows.implicitHeight
        interactive: scrolls && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: scrolls
        ScrollBar.vertical: ScrollBar {
            objectName: "caskOptionsScrollBar"
            policy: scroller.scrolls && scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: rows
            width: scroller.width - (scroller.ScrollBar.vertical.policy === ScrollBar.AlwaysOn ? scroller.ScrollBar.vertical.width + 4 : 0)
            spacing: 12
            Repeater {
                id: rowRepeater
                // Counted rather than given the rows: another application's list of as many rows
                // keeps the cards there are and changes what they show, where a new list of rows
                // would make every card anew while the selection moves.
                model: list.listContent.rows.length
                CaskOptionsListRowView {
                    required property int index
                    // Undefined for a moment when the list shrinks, before the card goes.
                    readonly property var entry: list.listContent.rows[index] || ({})
                    objectName: "caskOptionRow_" + index
                    Layout.fillWidth: true
                    cask: entry.cask || ({})
                    isSuggestion: entry.isSuggestion === true
                    showConfidence: true
                    cardTitle: entry.cardTitle || ""
                    adoptionState: list.adoptionState
                    adoptionStatusText: list.adoptionStatusText
                    onAdopt: list.adopt(cask)
                    onCancelAdoption: list.cancelAdoption(list.applicationId)
                }
            }
        }
    }
}
