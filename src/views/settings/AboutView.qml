import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// The About pane: the program's own icon, name and version (from the build), what it does and
// what it needs.
ColumnLayout {
    id: aboutView
    objectName: "aboutView"
    spacing: 20

    RowLayout {
        objectName: "aboutHeader"
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 12
        Image {
            objectName: "aboutIcon"
            source: "image://programicon/about"
            sourceSize: Qt.size(128, 128)
            fillMode: Image.PreserveAspectFit
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            smooth: true
            mipmap: true
        }
        ColumnLayout {
            spacing: 4
            Label {
                objectName: "aboutName"
                text: "Zendry"
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "aboutVersion"
                text: settingsPresenter.aboutVersionLine
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: themeController.roles.secondary
            }
        }
        Item { Layout.fillWidth: true }
    }

    SettingsCard {
        objectName: "aboutCard"
        title: "About"
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            SettingsNote {
                text: "Zendry helps you seamlessly migrate your manually installed applications to Brew cask management."
            }
        }
    }

    SettingsCard {
        objectName: "requirementsCard"
        title: "System Requirements"
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SettingsNote { text: "• macOS 15.0 or later" }
            SettingsNote { text: "• Brew installed" }
        }
    }

    Item { Layout.fillHeight: true }
}
