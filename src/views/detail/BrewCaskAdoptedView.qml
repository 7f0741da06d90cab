import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The sub-screen for an application shown through Homebrew: the adopted-cask card, the cask
// suggestions, or one of the two notices, and under it the custom cask entry while suggestions
// are offered. Cancels and status lookups use the pane's id.
//
// The screen fits the pane: the adopted-cask card scrolls within the room it gets, and the
// suggestions' scroll area gives way to the custom cask entry below it. Only where the smallest
// suggestions area (its suggestion row) leaves too little room does the screen scroll as a whole,
// so every control stays within reach at any window size.
Flickable {
    id: screen
    objectName: "brewCaskAdoptedView"
    property var application: ({})
    property string applicationId

    readonly property string mainPiece: DetailScreens.brewMainPiece(application)
    readonly property bool showsAdoptedCard: mainPiece === "brewManaged" || mainPiece === "excludedAndAdopted"
    // The status lines come through the detail state's link to the adoption state.
    readonly property var linkedAdoption: detailViewModel.caskViewModel ? detailViewModel.caskViewModel.adoptionStatus(applicationId) : null
    // The height left to the main piece beside the custom cask entry.
    readonly property real mainPieceRoom: height - (customCaskSlot.active ? customCaskSlot.implicitHeight + column.spacing : 0)

    contentWidth: width
    contentHeight: column.height
    clip: true
    interactive: contentHeight > height + 0.5
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        objectName: "brewScreenScrollBar"
        policy: screen.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    ColumnLayout {
        id: column
        width: screen.width - (screen.interactive ? screen.ScrollBar.vertical.width + 4 : 0)
        // The adopted card takes the room there is and scrolls inside it; every other piece keeps
        // its whole height, from the top.
        height: screen.showsAdoptedCard ? Math.max(screen.height, implicitHeight) : implicitHeight
        spacing: 16

        Loader {
            objectName: "brewMainPiece"
            Layout.fillWidth: true
            Layout.fillHeight: screen.showsAdoptedCard
            Layout.preferredHeight: screen.showsAdoptedCard ? 0 : -1
            Layout.minimumHeight: screen.showsAdoptedCard ? 0 : implicitHeight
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
            id: customCaskSlot
            objectName: "customCaskSlot"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            active: detailViewModel.showsCaskSuggestions
            visible: active
            sourceComponent: customCask
        }
    }

    Component {
        id: excludedAndAdopted
        ColumnLayout {
            spacing: 16
            ExcludedApplicationView {
                Layout.fillWidth: true
                Layout.minimumHeight: implicitHeight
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
            scrollAreaHeight: screen.mainPieceRoom - chromeHeight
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
