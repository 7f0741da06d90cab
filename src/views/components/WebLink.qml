import QtQuick
import QtQuick.Controls

// A web address shown as a link, which opens it when pressed (`clicked`): by a click, or by
// Space, Return or Enter with the keyboard focus on it. It takes the focus with Tab like the
// other controls and shows it as they do, with a ring of the highlight colour, here drawn around
// the text so that the text keeps its place.
AbstractButton {
    id: link

    padding: 0
    leftInset: -4
    rightInset: -4
    topInset: -2
    bottomInset: -2
    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: Label {
        text: link.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: themeController.roles.blueText
        elide: Text.ElideRight
    }
    background: Rectangle {
        objectName: "linkFocusRing"
        visible: link.visualFocus
        color: "transparent"
        radius: 3
        border.width: 2
        border.color: themeController.highlight
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    // Qt's buttons answer Space alone; a link opens on Return as well.
    // Only while the focus shows: a click gives the focus too, unseen, and a later Return must not
    // press a button the user cannot tell has it (as in a dialog: see DialogButtons).
    Keys.onReturnPressed: event => { event.accepted = link.visualFocus; if (event.accepted) link.clicked() }
    Keys.onEnterPressed: event => { event.accepted = link.visualFocus; if (event.accepted) link.clicked() }
}
