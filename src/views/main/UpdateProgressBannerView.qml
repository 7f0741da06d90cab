import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// A strip above the list while two or more updates run: how many, and how many failed.
Item {
    objectName: "updateProgressBanner"
    visible: listPresenter.bannerVisible
    implicitHeight: visible ? box.implicitHeight + 4 : 0

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        implicitHeight: row.implicitHeight + 16
        radius: 8
        color: themeController.roles.material
        border.width: 1
        border.color: themeController.roles.separator

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8

            ProgressCircle {}
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: "bannerTitle"
                    text: listPresenter.bannerTitle
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "bannerErrors"
                    visible: text.length > 0
                    text: listPresenter.bannerErrorText
                    font.pixelSize: 10
                    color: themeController.roles.redText
                }
            }
        }
    }
}
