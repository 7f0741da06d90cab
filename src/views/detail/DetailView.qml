import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zendry
import Zendry.State

// The detail pane for the application selected in the list: its header above one sub-screen
// chosen by the application's state, and the three dialogs an adoption can raise. The pane keeps
// the detail state's selection in step with the list and holds nothing of its own.
Item {
    id: detail
    objectName: "detailView"
    property string applicationId

    readonly property var application: detailViewModel.application
    readonly property bool hasApplication: detailViewModel.hasSelection
    property bool shown: false

    // Each showing links the detail state to the update and adoption state (with the
    // post-adoption hooks and the administrator check), selects the application and empties the
    // custom cask entry.
    Component.onCompleted: {
        detailViewModel.connectToAdoption(updateViewModel, caskViewModel, sidebarViewModel, appState)
        detailViewModel.selectApplication(applicationId, sidebarViewModel)
        caskViewModel.resetCustomCaskEntry(applicationId)
        shown = true
    }
    onApplicationIdChanged: {
        if (!shown)
            return
        detailViewModel.selectApplication(applicationId, sidebarViewModel)
        caskViewModel.resetCustomCaskEntry(applicationId)
    }
    Connections {
        target: sidebarViewModel
        enabled: detail.shown
        // A changed list keeps a typed custom cask name.
        function onApplicationsChanged() { detailViewModel.selectApplication(detail.applicationId, sidebarViewModel) }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: detail.hasApplication ? content : (sidebarViewModel.isDiscovering ? placeholder : notFound)
    }
    Component {
        id: placeholder
        SelectionPlaceholderView {
        }
    }
    Component {
        id: notFound
        ApplicationNotFoundView {
        }
    }
    Component {
        id: content
        ColumnLayout {
            spacing: 16

            SelectedApplicationView {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                application: detail.application
                brewUpdate: detailViewModel.brewUpdate
                sparkleUpdate: detailViewModel.sparkleUpdate
                masUpdate: detailViewModel.masUpdate
                updateState: detailViewModel.updateProgress
                onExcludeToggle: detailViewModel.startToggleExclusion(sidebarViewModel, detailViewModel.selectedApplicationId)
                onUpdateApp: detailViewModel.startPerformUpdate()
                onCancelUpdate: updateViewModel.cancelUpdate(detail.applicationId)
            }
            Loader {
                id: subScreen
                objectName: "detailSubScreen"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                // The Mac App Store setting is read afresh whenever the application changes.
                readonly property string screen: DetailScreens.subScreen(detail.application)
                sourceComponent: screen === "masView" ? masScreen : (screen === "caskAndMASView" ? caskAndMasScreen : brewScreen)
            }
        }
    }
    Component {
        id: brewScreen
        BrewCaskAdoptedView {
            application: detail.application
            applicationId: detail.applicationId
        }
    }
    Component {
        id: masScreen
        MASView {
            application: detail.application
            applicationId: detail.applicationId
        }
    }
    Component {
        id: caskAndMasScreen
        CaskAndMASView {
            application: detail.application
            applicationId: detail.applicationId
        }
    }

    // The adoption dialogs: each shows while its flag is up and its record is present; closing it
    // in any way dismisses it.
    Loader {
        active: caskViewModel.showingVersionMismatchDialog && Object.keys(caskViewModel.versionMismatchDialog).length > 0
        sourceComponent: AdoptionAlert {
            objectName: "versionMismatchDialog"
            record: caskViewModel.versionMismatchDialog
            onConfirmed: caskViewModel.startProceedWithForceAdoption()
            onCancelled: caskViewModel.dismissVersionMismatch()
            onDismissed: caskViewModel.dismissVersionMismatch()
        }
    }
    Loader {
        active: caskViewModel.showingManualInstallerDialog && Object.keys(caskViewModel.manualInstallerDialog).length > 0
        sourceComponent: AdoptionAlert {
            objectName: "manualInstallerDialog"
            record: caskViewModel.manualInstallerDialog
            onConfirmed: caskViewModel.startProceedWithManualInstallerAdoption()
            onCancelled: caskViewModel.dismissManualInstallerDialog()
            onDismissed: caskViewModel.dismissManualInstallerDialog()
        }
    }
    Loader {
        active: caskViewModel.showingAdminPermissionDialog && Object.keys(caskViewModel.adminPermissionDialog).length > 0
        sourceComponent: AdoptionAlert {
            objectName: "adminPermissionDialog"
            record: caskViewModel.adminPermissionDialog
            // The settings window opens on whatever category it shows.
            onConfirmed: {
                zendryApp.openWindow("settings")
                caskViewModel.dismissAdminPermissionDialog()
            }
            onCancelled: caskViewModel.dismissAdminPermissionDialog()
            onDismissed: caskViewModel.dismissAdminPermissionDialog()
        }
    }
}
