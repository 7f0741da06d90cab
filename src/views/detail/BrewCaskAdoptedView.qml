import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The sub-screen for an application shown through Homebrew: the adopted-cask card, the cask
// suggestions, or one of the two notices, and under it the custom cask entry while suggestions
// are offered. Cancels and status lookups use the pane's id.
ColumnLayout {
    id: screen
    objectName: "brewCaskAdoptedView"
    property var application: ({})
    property string applicationId

    readonly property string mainPiece: DetailScreens.brewMainPiece(application)
    // The status lines come through the detail state's link to the adoption state.
    readonly property var linkedAdoption: detailViewModel.caskViewModel ? detailViewModel.caskViewModel.adoptionStatus(applicationId) : null

    spacing: 16

    Loader {
        objectName: "brewMainPiece"
        Layout.fillWidth: true
        Layout.fillHeight: screen.mainPiece === "brewManaged" || screen.mainPiece === "excludedAndAdopted"
        sourceComponent: {
            switch (screen.mainPiece) {
            case "excludedAndAdopted": return excludedAndAdopted
            case "brewManaged": return adoptedCard
            case "caskOptionsAvailable": return caskOptions
            case "excluded": return excludedNotice
            default: return notDiscovered
            }
        }
    }
    Loader {
        objectName: "customCaskSlot"
        Layout.fillWidth: true
        active: detailViewModel.showsCaskSuggestions
        visible: active
        sourceComponent: customCask
    }
    Item {
        Layout.fillHeight: true
        visible: screen.mainPiece !== "brewManaged" && screen.mainPiece !== "excludedAndAdopted"
    }

    Component {
        id: excludedAndAdopted
        ColumnLayout {
            spacing: 16
            ExcludedApplicationView {
                Layout.fillWidth: true
                isBrewManaged: true
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: adoptedCard
            }
        }
    }
    Component {
        id: adoptedCard
        BrewManagedApplicationView {
            application: screen.application
            // The cask the display state carries is the adopted cask.
            cask: screen.application.adoptedCask || ({})
            brewUpdate: detailViewModel.brewUpdate
            updateState: detailViewModel.updateProgress
            updateStatusText: DetailScreens.brewScreenStatusText(detailViewModel.updateProgress)
            onUpdateCask: detailViewModel.startPerformBrewUpdate()
            onCancelUpdate: updateViewModel.cancelUpdate(screen.applicationId)
        }
    }
    Component {
        id: caskOptions
        CaskOptionsListView {
            application: screen.application
            getAdoptionState: function(id) { return detailViewModel.mainCaskAdoptionProgress }
            getAdoptionStatusText: function(id) { return screen.linkedAdoption ? screen.linkedAdoption.mainStatusText : "" }
            onAdopt: function(cask) { caskViewModel.startAdoptCask(sidebarViewModel, screen.application.id, cask.name) }
            onCancelAdoption: function(id) { caskViewModel.cancelMainCaskAdoption(screen.applicationId) }
        }
    }
    Component {
        id: excludedNotice
        ExcludedApplicationView {
            isBrewManaged: false
        }
    }
    Component {
        id: notDiscovered
        CaskNotDiscoveredView {
        }
    }
    Component {
        id: customCask
        CustomCaskView {
            customCaskName: caskViewModel.customCaskName
            adoptionState: detailViewModel.customCaskAdoptionProgress
            isValidCask: caskViewModel.isValidCustomCask
            validationMessage: caskViewModel.customCaskValidationMessage
            customCaskInfo: caskViewModel.customCaskInfo
            adoptionStatusText: screen.linkedAdoption ? screen.linkedAdoption.customStatusText : ""
            onCustomCaskNameChange: function(text) { caskViewModel.validateCustomCaskText(text, sidebarViewModel) }
            onAdopt: caskViewModel.startAdoptCustomCask(sidebarViewModel, screen.application.id)
            onCancelAdoption: caskViewModel.cancelCustomCaskAdoption(screen.applicationId)
        }
    }
}
