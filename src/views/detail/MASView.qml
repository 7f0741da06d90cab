import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The screen of a Mac App Store application not managed by Homebrew: its store card and, unless
// the user hides cask suggestions for store applications, the casks it may be adopted with, the
// not-discovered notice and the custom cask entry.
ScrollView {
    id: screen
    objectName: "masView"
    property var application: ({})
    property string applicationId

    // The adoption state lives on the cask state the detail state links to; without that link
    // the cards get no state and no status text.
    readonly property var linkedCasks: detailViewModel.caskViewModel
    readonly property var selectedAdoption: linkedCasks ? linkedCasks.adoptionStatus(detailViewModel.selectedApplicationId) : null
    readonly property var screenAdoption: linkedCasks ? linkedCasks.adoptionStatus(applicationId) : null
    readonly property var items: CardRules.masViewItemsOf(detailViewModel.displayState, detailViewModel.showsCaskSuggestions)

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
            active: screen.items.indexOf("caskOptionsList") >= 0
            visible: active
            sourceComponent: CaskOptionsListView {
                application: screen.application
                getAdoptionState: function(applicationId) {
                    return screen.selectedAdoption ? screen.selectedAdoption.mainProgress : ({ state: "none" })
                }
                getAdoptionStatusText: function(applicationId) {
                    return screen.screenAdoption ? screen.screenAdoption.mainStatusText : ""
                }
                onAdopt: (cask) => caskViewModel.startAdoptCask(sidebarViewModel, screen.applicationId, cask.name)
                onCancelAdoption: caskViewModel.cancelMainCaskAdoption(screen.applicationId)
            }
        }
        Loader {
            Layout.fillWidth: true
            active: screen.items.indexOf("caskNotDiscovered") >= 0
            visible: active
            sourceComponent: CaskNotDiscoveredView {}
        }
        Loader {
            Layout.fillWidth: true
            active: screen.items.indexOf("customCask") >= 0
            visible: active
            sourceComponent: CustomCaskView {
                customCaskName: caskViewModel.customCaskName
                isValidCask: caskViewModel.isValidCustomCask
                validationMessage: caskViewModel.customCaskValidationMessage
                customCaskInfo: caskViewModel.customCaskInfo
                adoptionState: screen.selectedAdoption ? screen.selectedAdoption.customProgress : ({ state: "none" })
                adoptionStatusText: screen.screenAdoption ? screen.screenAdoption.customStatusText : ""
                onCustomCaskNameChange: (text) => caskViewModel.validateCustomCaskText(text, sidebarViewModel)
                onAdopt: caskViewModel.startAdoptCustomCask(sidebarViewModel, screen.applicationId)
                onCancelAdoption: caskViewModel.cancelCustomCaskAdoption(screen.applicationId)
            }
        }
    }
}
