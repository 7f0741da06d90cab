import QtQuick
import QtQuick.Controls

// A dialog inside a window: while it is open the window behind it is dimmed, and its title,
// message and buttons keep a margin from its edges, in either appearance. Its buttons go in a
// DialogButtons footer.
//
// Qt 6.4 does not pass a palette change on to what a popup holds: its texts and buttons would
// keep the colours of the appearance they were made in while the appearance changes under an
// open dialog ("Auto" following the desktop). Texts in a dialog therefore take their colour from
// themeController itself (`textColor`), as the action buttons do.
//
// Every opening starts as the first did, with the keyboard focus on none of its controls, so the
// same keys do the same thing each time: Qt gives a popup opened again the focus its controls had
// when it closed, unseen, and "Tab, Return" that had cancelled then pressed the next button.
Dialog {
    id: dialog

    function clearFocusWithin(item) {
        if (!item)
            return
        item.focus = false
        for (let k = 0; k < item.children.length; ++k)
            clearFocusWithin(item.children[k])
    }
    onAboutToShow: {
        clearFocusWithin(contentItem)
        clearFocusWithin(header)
        clearFocusWithin(footer)
    }

    modal: true
    readonly property color textColor: themeController.windowText
    padding: 20
    topPadding: 12
    bottomPadding: 16

    Overlay.modal: Rectangle {
        objectName: "dialogDimmer"
        color: Qt.rgba(0, 0, 0, themeController.isDark ? 0.5 : 0.3)
    }

    header: Label {
        objectName: "dialogTitle"
        visible: dialog.title.length > 0
        text: dialog.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.bold: true
        elide: Label.ElideRight
        color: dialog.textColor
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        bottomPadding: 0
    }

    background: Rectangle {
        color: themeController.window
        border.color: themeController.mid
        radius: 6
    }
}
