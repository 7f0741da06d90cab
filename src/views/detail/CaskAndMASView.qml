import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The screen of a Mac App Store application that Homebrew manages: its store card and the card
// of its adopted cask, under the excluded notice when the user excluded it.
ScrollView {
    id: screen
    objectName: "caskAndMASView"
    property var application: ({})
    property string applicationId

    readonly property var items: CardRules.caskAndMASViewItemsOf(application)

    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    ColumnLayout {
        width: screen.availableWidth - (screen.ScrollBar.vertical.visible ? screen.ScrollBar.vertical.width + 4 : 0)
        spacing: 16

        MASScreenCard {
            Layout.fillWidth: true
            application: screen.application
            applicationId: screen.applicationId
        }
        Loader {
            Layout.fillWidth: true
            active: screen.items.indexOf("excludedNotice") >= 0
            visible: active
            sourceComponent: ExcludedApplicationView { isBrewManaged: true }
        }
        Loader {
            Layout.fillWidth: true
            active: screen.items.indexOf("caskCard") >= 0
            visible: active
            sourceComponent: BrewManagedApplicationView {
                application: screen.application
                cask: screen.application.adoptedCask || ({})
                brewUpdate: detailViewModel.brewUpdate
                updateState: detailViewModel.updateProgress
                updateStatusText: CardRules.masScreenStatusTextOf(detailViewModel.updateProgress)
                onUpdateCask: detailViewModel.startPerformBrewUpdate()
                onCancelUpdate: updateViewModel.cancelUpdate(screen.applicationId)
            }
        }
    }
}
