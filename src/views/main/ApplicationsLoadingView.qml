import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What the sidebar shows while a discovery or a refresh runs: a status line and a progress bar.
Item {
    objectName: "applicationsLoadingView"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 4
        width: Math.min(parent.width - 40, 200)

        Label {
            objectName: "discoveryStatusText"
            Layout.alignment: Qt.AlignHCenter
            text: listPresenter.discoveryStatusText
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        ProgressBar {
            objectName: "discoveryProgress"
            Layout.fillWidth: true
            Layout.maximumWidth: 200
            from: 0
            to: 1
            value: sidebarViewModel.discoveryProgress
            Accessible.name: listPresenter.discoveryStatusText
        }
    }
}
