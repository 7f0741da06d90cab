import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry

// Fills the window when no brew executable was found: why Homebrew is needed, a way to its
// website, a new detection and the three installation steps.
Rectangle {
    id: notInstalled
    objectName: "brewNotInstalledView"
    color: themeController.window

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 520)
        spacing: 24

        Symbol {
            objectName: "warningIcon"
            Layout.alignment: Qt.AlignHCenter
            name: "exclamationmark.triangle"
            size: 64
            color: themeController.roles.orange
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
                color: themeController.roles.secondary
                font.pixelSize: 13
                text: "Zendry requires Homebrew to manage your applications. Please install Homebrew to continue."
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            ProminentButton {
                objectName: "installHomebrewButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 180
                text: "Install Homebrew"
                font.pixelSize: 14
                onClicked: appState.openHomebrewWebsite()
            }
            ActionButton {
                objectName: "refreshButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 180
                text: "Refresh"
                font.pixelSize: 14
                Accessible.name: text
                onClicked: appState.startRefreshHomebrewDetection()
            }
            // The website could not be opened: where to go instead, selectable to copy.
            RowLayout {
                objectName: "openFailure"
                visible: appState.showingError
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: notInstalled.width - 64
                spacing: 6
                Symbol {
                    name: "exclamationmark.triangle"
                    size: 13
                    color: themeController.roles.orange
                    help: "Problem"
                }
                TextEdit {
                    objectName: "openFailureMessage"
                    Layout.fillWidth: true
                    text: appState.errorMessage
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: themeController.windowText
                    selectionColor: themeController.highlight
                    selectedTextColor: themeController.highlightedText
                    font.pixelSize: 12
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }

        Rectangle {
            objectName: "installationInstructions"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: instructions.implicitWidth + 32
            implicitHeight: instructions.implicitHeight + 32
            color: themeController.roles.controlBackground
            radius: 8

            ColumnLayout {
                id: instructions
                anchors.centerIn: parent
                spacing: 8
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Installation Instructions"
                    font.pixelSize: 13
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
                            color: themeController.roles.secondary
                            font.pixelSize: 10
                        }
                    }
                }
            }
        }
    }
}
