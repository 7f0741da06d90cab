import QtQuick
import QtQuick.Controls

// A dialog inside a window: while it is open the window behind it is dimmed, and its title,
// message and buttons keep a margin from its edges, in either appearance.
Dialog {
    id: dialog

    modal: true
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
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        bottomPadding: 0
    }

    footer: DialogButtons {
        visible: count > 0
    }

    background: Rectangle {
        color: dialog.palette.window
        border.color: dialog.palette.mid
        radius: 6
    }
}
