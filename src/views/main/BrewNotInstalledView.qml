import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown when no brew executable was found.
Pane {
    id: notInstalled
    objectName: "brewNotInstalledView"
    padding: 32

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 520)
        spacing: 24

        Label {
            objectName: "warningIcon"
            Layout.alignment: Qt.AlignHCenter
            text: "\u26A0"
            color: "#f0a000"
            font.pixelSize: 64
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Label {
                objectName: "notFoundTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Homebrew Not Found"
                font.pixelSize: 26
                font.bold: true
            }
            Label {
                objectName: "notFoundMessage"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: "Zendry requires Homebrew to manage your applications. Please install Homebrew to continue."
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "installHomebrewButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Install Homebrew"
                highlighted: true
                onClicked: appState.openHomebrewWebsite()
            }
            Button {
                objectName: "refreshButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Refresh"
                onClicked: appState.startCheckHomebrew()
            }
        }

        Frame {
            objectName: "installationInstructions"
            Layout.alignment: Qt.AlignHCenter
            padding: 12
            background: Rectangle {
                color: notInstalled.palette.base
                radius: 8
            }

            ColumnLayout {
                spacing: 8
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Installation Instructions"
                    font.bold: true
                }
                ColumnLayout {
                    spacing: 4
                    Repeater {
                        model: ["1. Click 'Install Homebrew' to open the official website",
                                "2. Follow the installation instructions",
                                "3. Return to Zendry and click 'Refresh'"]
                        Label {
                            text: modelData
                            opacity: 0.7
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
    }
}
