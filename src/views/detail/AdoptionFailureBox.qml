import QtQuick
import QtQuick.Controls

// A failure ("Adoption failed: <message>", "Update failed: <message>") in red on a faint red box;
// empty text shows nothing.
Label {
    property string failureText: ""

    visible: failureText.length > 0
    text: failureText
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 10
    color: themeController.roles.redText
    padding: 8
    background: Rectangle {
        radius: 6
        color: Qt.rgba(themeController.roles.red.r, themeController.roles.red.g, themeController.roles.red.b, 0.1)
    }
}
