/*
 * Keeps the main window sidebar's display values as cached presentation records and recomputes
 * each one when the list, update, app-wide or settings state it depends on signals a change. The
 * constructor connects each source signal to exactly one recompute method, then runs all five so
 * every property has a value before a view reads it. Each recompute asks the pure functions for a
 * fresh value and emits its own change signal only when the result differs from the cached one.
 * The row and dialog actions hold no state and forward to the list, update or detail view model.
 */
#include "viewmodels/ListPresenter.h"

#include "app/AppState.h"
#include "core/SettingsStore.h"
#include "services/Logger.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QPointer>

namespace zendry {
namespace {
// The same key SettingsPresenter writes from its switch; it is read here only in
// copyHideExcludedApps.
const QString kHideExcludedAppsKey = QStringLiteral("hideExcludedApps");

// Stores `next` when it differs; true when it did.
template<typename T>
bool replaceIfChanged(T &stored, T next) {
    // Unchanged values leave `stored` untouched and report false, so no change signal fires and
    // bound views do not re-read; T needs operator==.
    if (stored == next) return false;
    stored = std::move(next);
    return true;
}

} // namespace

ListPresenter::ListPresenter(SidebarViewModel &list, UpdateViewModel &updates, AppState &appState, DetailViewModel &detail,
                             Logger &logger, QObject *parent)
    : QObject(parent), m_list(list), m_updates(updates), m_appState(appState), m_detail(detail), m_logger(logger) {
    // All four feed presentHeader; when several fire in a row, the equality check in
    // recomputeHeader keeps repeats from reaching the views.
    for (auto signal : {&SidebarViewModel::filteredCountChanged, &SidebarViewModel::adoptableCountChanged,
                        &SidebarViewModel::updatesCountChanged, &SidebarViewModel::currentFilterChanged})
        connect(&m_list, signal, this, &ListPresenter::recomputeHeader);
    connect(&m_updates, &UpdateViewModel::updateProgressChanged, this, &ListPresenter::recomputeBanner);
    for (auto signal : {&SidebarViewModel::updatableCountChanged, &SidebarViewModel::activeUpdatesCountChanged})
        connect(&m_list, signal, this, &ListPresenter::recomputeToolbar);
    // The update-all slot also depends on the permission, so losing it changes the toolbar without
    // any list change.
    connect(&m_appState, &AppState::hasAppManagementPermissionChanged, this, &ListPresenter::recomputeToolbar);
    connect(&m_list, &SidebarViewModel::updatableApplicationsChanged, this, &ListPresenter::recomputeDialog);
    connect(&m_list, &SidebarViewModel::discoveryProgressChanged, this, &ListPresenter::recomputeDiscoveryStatus);
    // With `this` as context, the connection ends when the presenter is destroyed.
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == kBadgeDisplayModeKey) recomputeHeader();
        // Before the list is first shown nothing is copied here; listShown copies the value itself
        // at that point.
        if (key == kHideExcludedAppsKey && m_listShown) copyHideExcludedApps();
    });
    // The cached members start default-constructed; these calls fill them from the current state.
    recomputeHeader();
    recomputeBanner();
    recomputeToolbar();
    recomputeDialog();
    recomputeDiscoveryStatus();
}

void ListPresenter::recomputeHeader() {
    if (replaceIfChanged(m_header, presentHeader(m_list.currentFilter(), m_list.filteredCount(), m_list.adoptableCount(),
                                                 m_list.updatesCount(), currentBadgeDisplayMode())))
        emit headerChanged();
}

void ListPresenter::recomputeBanner() {
    if (replaceIfChanged(m_banner, presentBanner(m_updates.updateProgress()))) emit bannerChanged();
}

void ListPresenter::recomputeToolbar() {
    const int active = m_list.activeUpdatesCount();
    const UpdateAllSlot slot = zendry::updateAllSlot(m_list.updatableCount(), active, m_appState.hasAppManagementPermission());
    const bool refresh = zendry::refreshEnabled(active);
    // Slot and refresh flag are compared together, so one toolbarChanged covers a change in either
    // or both.
    if (slot == m_slot && refresh == m_refreshEnabled) return;
    m_slot = slot;
    m_refreshEnabled = refresh;
    emit toolbarChanged();
}

void ListPresenter::recomputeDialog() {
    if (replaceIfChanged(m_dialog, updateAllDialogText(m_list.updatableApplicationNames()))) emit updateAllDialogChanged();
}

void ListPresenter::recomputeDiscoveryStatus() {
    if (replaceIfChanged(m_discoveryStatusText, zendry::discoveryStatusText(m_list.discoveryProgress())))
        emit discoveryStatusTextChanged();
}

void ListPresenter::copyHideExcludedApps() {
    m_list.setHideExcludedApps(SettingsStore::standard().boolValue(kHideExcludedAppsKey, false));
}

void ListPresenter::applyBadgeFilter() {
    // The filter acts only when the header's trailing element is the badge; otherwise the press
    // changes nothing.
    if (m_header.trailing == QLatin1String("badge")) m_list.setCurrentFilter(m_header.badgeFilter);
}

void ListPresenter::listShown() {
    // Set before copying, so from now on each later change of the setting is copied by the
    // settings connection as well.
    m_listShown = true;
    copyHideExcludedApps();
    m_list.updateDockBadgeFromSettings();
}

void ListPresenter::startUpdateAll() {
    // Checked again here, not only through the toolbar slot, so a call made without the permission
    // is logged and starts nothing.
    if (!m_appState.hasAppManagementPermission()) {
        m_logger.warning(QStringLiteral("Update all refused: App Management permission is off"));
        return;
    }
    m_list.startUpdateAllApplications(&m_updates);
}

void ListPresenter::startUpdateApplication(const QString &applicationId) { m_updates.startUpdateApplication(&m_list, applicationId); }

// The row menu toggles through the detail state, as the detail pane's header does, so the
// application becomes the selected one and both places share one routine.
void ListPresenter::startToggleExclusion(const QString &applicationId) { m_detail.startToggleExclusion(&m_list, applicationId); }

} // namespace zendry
