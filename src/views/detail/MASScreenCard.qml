import QtQuick
import Zendry
import Zendry.State

// The Mac App Store card as both store screens build it: the selected application's App Store
// update and update progress, its update through the detail state, its cancel by the screen's id.
MASAppView {
    id: screenCard
    property string applicationId

    masUpdate: detailViewModel.masUpdate
    updateState: detailViewModel.updateProgress
    updateStatusText: CardRules.masScreenStatusTextOf(detailViewModel.updateProgress)
    onUpdateApp: detailViewModel.startPerformUpdate()
    onCancelUpdate: updateViewModel.cancelUpdate(screenCard.applicationId)
}
