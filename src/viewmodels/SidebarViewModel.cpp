#include "viewmodels/SidebarViewModel.h"

#include "app/AppCoordinator.h"
#include "core/SettingsStore.h"
#include "model/Error.h"
#include "platform/Desktop.h"
#include "services/Logger.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/UpdateViewModel.h"
#include "viewmodels/ViewModelConnections.h"

#include <QPointer>

namespace zendry {
namespace {
const QString kHideMASAppsKey = QStringLiteral("hideMASApps");

// Detached runs of the bulk update: the action is held by the coroutine itself, so a capturing
// callback stays alive until its work has ended.
QCoro::Task<> runBrewAction(SidebarViewModel::BrewAction action, BrewUpdate update, Application app) {
    co_await action(std::move(update), std::move(app));
}
QCoro::Task<> runSparkleAction(SidebarViewModel::SparkleAction action, SparkleUpdate update, Application app) {
    co_await action(std::move(update), std::move(app));
}

QString describe(std::exception_ptr error) { return errorDescription(error); }
QCoro::Task<> ready() { co_return; }

} // namespace

QString SidebarViewModel::catalogueFailureMessage(const CatalogueFailure &failure) {
    QString reason = errorDescription(failure.error).trimmed();
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    if (failure.keptPrevious)
        return QStringLiteral("The cask index could not be loaded (%1). Casks shown are from its last download.").arg(reason);
    return QStringLiteral("The cask index could not be loaded (%1). No application is matched to a cask until it loads: "
                          "use Refresh to try again.")
        .arg(reason);
}

SidebarViewModel::SidebarViewModel(AppCoordinator &appCoordinator, Logger &logger, QObject *parent)
    : QObject(parent), m_appCoordinator(appCoordinator), m_logger(logger), m_index(std::make_shared<const ListIndex>()),
      m_model(new ApplicationListModel(this)) {
    installModelLookups();
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == kHideMASAppsKey) recomputeRows();
        if (key == kBadgeDisplayModeKey && m_keepsDockBadgeCurrent) updateDockBadgeFromSettings();
    });
}

SidebarViewModel::~SidebarViewModel() = default;

void SidebarViewModel::installModelLookups() {
    ApplicationListModel::Lookups lookups;
    // The row shows what the filters and counts go by.
    lookups.hasUpdate = [this](const Application &a) { return m_hasUpdates && m_hasUpdates(a); };
    lookups.availableVersion = [this](const Application &a) -> QString {
        if (m_getSparkleUpdate)
            if (auto s = m_getSparkleUpdate(a.id)) return s->availableVersion;
        if (m_getBrewUpdate)
            if (auto b = m_getBrewUpdate(a.id)) return b->availableVersion;
        if (a.masApp && m_getMASUpdate)
            if (auto m = m_getMASUpdate(a.masApp->id)) return m->availableVersion;
        return {};
    };
    lookups.updateState = [this](const QString &id) { return m_getUpdateState ? m_getUpdateState(id) : UpdateState::none(); };
    lookups.isUpdating = [this](const QString &id) { return m_isUpdating && m_isUpdating(id); };
    lookups.isRecentlyUpdated = [this](const QString &id) { return m_isRecentlyUpdated && m_isRecentlyUpdated(id); };
    lookups.brewUpdate = [this](const QString &id) { return m_getBrewUpdate ? m_getBrewUpdate(id) : std::nullopt; };
    lookups.sparkleUpdate = [this](const QString &id) { return m_getSparkleUpdate ? m_getSparkleUpdate(id) : std::nullopt; };
    lookups.masUpdate = [this](const QString &storeId) { return m_getMASUpdate ? m_getMASUpdate(storeId) : std::nullopt; };
    lookups.hasAppManagementPermission = [this] { return m_hasAppManagementPermission && m_hasAppManagementPermission(); };
    lookups.hasAdminPasswordPermission = [this] { return m_hasAdminPermission && m_hasAdminPermission(); };
    m_model->setLookups(std::move(lookups));
}

// --- observable state ---------------------------------------------------------------------------

void SidebarViewModel::setApplications(const QList<Application> &applications) {
    if (m_applications == applications) return;
    setApplications(applications, std::make_shared<const ListIndex>(indexApplications(applications, m_index.get())));
}

void SidebarViewModel::setApplications(const QList<Application> &applications, std::shared_ptr<const ListIndex> index) {
    if (m_applications == applications) return;
    const bool countChanged = m_applications.size() != applications.size();
    m_applications = applications;
    m_index = std::move(index);
    emit applicationsChanged();
    if (countChanged) emit applicationCountChanged();
    recompute();
}

std::optional<Application> SidebarViewModel::application(const QString &id) const {
    for (const Application &a : m_applications)
        if (a.id == id) return a;
    return std::nullopt;
}

void SidebarViewModel::setIsDiscovering(bool value) {
    if (m_isDiscovering == value) return;
    m_isDiscovering = value;
    emit isDiscoveringChanged();
}

void SidebarViewModel::setDiscoveryProgress(double value) {
    if (m_discoveryProgress == value) return;
    m_discoveryProgress = value;
    emit discoveryProgressChanged();
}

void SidebarViewModel::setSelectedApplicationId(const QString &id) {
    if (m_selectedApplicationId == id) return;
    m_selectedApplicationId = id;
    emit selectedApplicationIdChanged();
}

void SidebarViewModel::setSearchText(const QString &text) {
    if (m_searchText == text) return;
    m_searchText = text;
    emit searchTextChanged();
    recomputeRows();
}

void SidebarViewModel::setCurrentFilter(AppFilter filter) {
    if (m_currentFilter == filter) return;
    m_currentFilter = filter;
    emit currentFilterChanged();
    recomputeRows();
}

void SidebarViewModel::setCurrentFilterName(const QString &raw) {
    if (auto f = appFilterFromRaw(raw)) setCurrentFilter(*f);
}

void SidebarViewModel::setHideExcludedApps(bool hide) {
    if (m_hideExcludedApps == hide) return;
    m_hideExcludedApps = hide;
    emit hideExcludedAppsChanged();
    recomputeRows();
}

void SidebarViewModel::setErrorMessage(const QString &message, const QString &caskIndexUnavailableMessage) {
    if (m_errorMessage == message && m_caskIndexUnavailableMessage == caskIndexUnavailableMessage) return;
    m_errorMessage = message;
    m_caskIndexUnavailableMessage = caskIndexUnavailableMessage;
    emit errorMessageChanged();
}

// --- callbacks ----------------------------------------------------------------------------------

#define ZENDRY_CALLBACK_SETTER(Setter, member, Type)                                                                 \
    void SidebarViewModel::Setter(Type fn) {                                                                         \
        member = std::move(fn);                                                                                      \
        emit callbacksChanged();                                                                                     \
        recompute();                                                                                                 \
    }
ZENDRY_CALLBACK_SETTER(setHasUpdates, m_hasUpdates, HasUpdates)
ZENDRY_CALLBACK_SETTER(setOnUpdatesFound, m_onUpdatesFound, OnUpdatesFound)
ZENDRY_CALLBACK_SETTER(setHasAdminPermission, m_hasAdminPermission, HasAdminPermission)
ZENDRY_CALLBACK_SETTER(setGetBrewUpdate, m_getBrewUpdate, GetBrewUpdate)
ZENDRY_CALLBACK_SETTER(setGetSparkleUpdate, m_getSparkleUpdate, GetSparkleUpdate)
ZENDRY_CALLBACK_SETTER(setGetMASUpdate, m_getMASUpdate, GetMASUpdate)
ZENDRY_CALLBACK_SETTER(setGetUpdateState, m_getUpdateState, GetUpdateState)
ZENDRY_CALLBACK_SETTER(setIsUpdating, m_isUpdating, IsUpdating)
ZENDRY_CALLBACK_SETTER(setIsRecentlyUpdated, m_isRecentlyUpdated, IsUpdating)
ZENDRY_CALLBACK_SETTER(setHasAppManagementPermission, m_hasAppManagementPermission, HasAdminPermission)
#undef ZENDRY_CALLBACK_SETTER

// --- discovery ----------------------------------------------------------------------------------

QCoro::Task<> SidebarViewModel::discoverApplications() {
    if (m_isDiscovering) co_return;
    // No suspension from the test above to the job's creation: two requests never both start one.
    setIsDiscovering(true);
    setDiscoveryProgress(0.0);
    m_discoveryTask = async::Job<void>::start([this](async::CancellationToken) { return performDiscovery(); });
    const async::Job<void> job = m_discoveryTask;
    co_await job.result();
}

// The tasks are made in statements of their own: g++ 12 destroys a temporary made inside a
// co_await expression twice.
QCoro::Task<> SidebarViewModel::refreshApplications() {
    auto refreshing = startRefresh(Place{});
    co_await std::move(refreshing);
}

QCoro::Task<> SidebarViewModel::refreshApplicationsKeepingSelection(QString fallbackBundlePath) {
    auto refreshing = startRefresh(Place{true, std::move(fallbackBundlePath)});
    co_await std::move(refreshing);
}

QCoro::Task<> SidebarViewModel::startRefresh(Place place) {
    if (m_isDiscovering) co_return;
    setIsDiscovering(true);
    setDiscoveryProgress(0.0);
    if (!place.keep) setSelectedApplicationId({});
    m_discoveryTask = async::Job<void>::start([this, place](async::CancellationToken) { return performRefresh(place); });
    const async::Job<void> job = m_discoveryTask;
    co_await job.result();
}

void SidebarViewModel::startDiscoverApplications() { discoverApplications(); }
void SidebarViewModel::startRefreshApplications() { refreshApplications(); }

QCoro::Task<> SidebarViewModel::updateDiscoveryProgress(double value) {
    setDiscoveryProgress(value);
    co_return;
}

QCoro::Task<> SidebarViewModel::performDiscovery() {
    const QPointer<SidebarViewModel> self(this);
    setErrorMessage({});
    std::exception_ptr failure;
    try {
        // Built in a statement of its own: g++ 12 mishandles a capturing lambda made inside co_await.
        DiscoveryProgressHandler progress = [self](double p) -> QCoro::Task<> {
            if (self) return self->updateDiscoveryProgress(p);
            return ready();
        };
        RefreshResult r = co_await m_appCoordinator.discoverApplications(std::move(progress));
        if (!self) co_return;
        auto publishing = publish(std::move(r), false, Place{});
        co_await std::move(publishing);
    } catch (...) {
        // The coordinator logged it; the previous list stays.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) setErrorMessage(describe(failure));
    setIsDiscovering(false);
}

QCoro::Task<> SidebarViewModel::performRefresh(Place place) {
    const QPointer<SidebarViewModel> self(this);
    setErrorMessage({});
    std::exception_ptr failure;
    try {
        RefreshResult r = co_await m_appCoordinator.performFullRefresh(*this);
        if (!self) co_return;
        auto publishing = publish(std::move(r), true, std::move(place));
        co_await std::move(publishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) setErrorMessage(describe(failure));
    setIsDiscovering(false);
}

QCoro::Task<> SidebarViewModel::publish(RefreshResult result, bool logRefresh, Place place) {
    // The selection is found again by bundle path: the place stays where the application stays.
    QString placePath;
    if (place.keep) {
        const std::optional<Application> selected = application(m_selectedApplicationId);
        placePath = selected ? selected->bundlePath : place.fallbackBundlePath;
    }
    // The new list is made ready for the list's searches and order on the pool: at thousands of
    // applications that is more than a frame's work.
    const QList<Application> found = result.applications;
    auto indexing = async::runInPool([found, previous = m_index] { return std::make_shared<const ListIndex>(indexApplications(found, previous.get())); });
    const QPointer<SidebarViewModel> self(this);
    std::shared_ptr<const ListIndex> index = co_await std::move(indexing);
    if (!self) co_return;
    setApplications(found, std::move(index));
    if (place.keep && !placePath.isEmpty()) {
        QString id;
        for (const Application &a : std::as_const(m_applications)) { // shared with the result: must not copy
            if (a.bundlePath == placePath) {
                id = a.id;
                break;
            }
        }
        setSelectedApplicationId(id);
    }
    if (logRefresh) m_logger.info(QStringLiteral("Refreshed %1 applications").arg(m_applications.size()));

    QStringList problems;
    QString noIndex;
    if (result.catalogueFailure) {
        problems << catalogueFailureMessage(*result.catalogueFailure);
        if (!result.catalogueFailure->keptPrevious) noIndex = problems.last();
    }
    if (result.updateCheckFailed()) problems << errorDescription(result.updateCheckError);
    setErrorMessage(problems.join(QLatin1Char('\n')), noIndex);
    // With a failed update check the list is current but its updates are unknown: the update
    // state keeps what it showed.
    if (result.updateCheckFailed()) co_return;
    if (m_onUpdatesFound) {
        const OnUpdatesFound callback = m_onUpdatesFound;
        co_await callback(std::move(result.brewUpdates), std::move(result.sparkleUpdates), std::move(result.masUpdates));
    }
}

// --- filters and counts -------------------------------------------------------------------------

ListCriteria SidebarViewModel::criteria() const {
    ListCriteria c;
    c.searchText = m_searchText;
    c.filter = m_currentFilter;
    c.hideExcludedApps = m_hideExcludedApps;
    c.hideMASApps = SettingsStore::standard().boolValue(kHideMASAppsKey, false);
    c.hasUpdates = m_hasUpdates;
    return c;
}

QList<Application> SidebarViewModel::filteredApplications() const {
    QList<Application> out;
    for (const qsizetype i : filterIndex(*m_index, criteria())) out << m_applications.at(i);
    return out;
}
int SidebarViewModel::filteredCount() const { return m_model->rowCount(); }
int SidebarViewModel::adoptableCount() const { return zendry::adoptableCount(m_applications); }
int SidebarViewModel::updatesCount() const { return zendry::updatesCount(m_applications, m_hasUpdates); }
QList<Application> SidebarViewModel::updatableApplications() const {
    // Exactly what "Update All" starts, so its count, its list and the toolbar slot never promise
    // more: a cask or feed update (an App Store update is not started there) of an application
    // whose update is neither running nor still being cancelled (a start would be refused).
    QList<Application> out;
    for (const Application &app : zendry::updatableApplications(m_applications, m_hasUpdates)) {
        const bool startable = (m_getSparkleUpdate && m_getSparkleUpdate(app.id)) || (m_getBrewUpdate && m_getBrewUpdate(app.id));
        if (startable && !isUpdateBusy(app.id)) out << app;
    }
    return out;
}

bool SidebarViewModel::isUpdateBusy(const QString &applicationId) const {
    return (m_isUpdating && m_isUpdating(applicationId)) ||
           (m_getUpdateState && m_getUpdateState(applicationId).kind() == UpdateState::Kind::Cancelling);
}
QStringList SidebarViewModel::updatableApplicationNames() const {
    QStringList names;
    for (const Application &a : updatableApplications()) names << a.displayName;
    return names;
}
int SidebarViewModel::activeUpdatesCount() const { return zendry::activeUpdatesCount(m_applications, m_getUpdateState); }

void SidebarViewModel::recomputeRows() {
    m_model->setRows(m_index->applications, filterIndex(*m_index, criteria()));
    const int filtered = m_model->rowCount();
    if (filtered != m_filteredCount) {
        m_filteredCount = filtered;
        emit filteredCountChanged();
    }
}

void SidebarViewModel::recompute() {
    recomputeRows();
    // What the lookups say may have changed with the lists or the lookups themselves.
    m_model->refreshAll();
    const int adoptable = adoptableCount();
    const int updates = updatesCount();
    const bool badgeCountsChanged = adoptable != m_adoptableCount || updates != m_updatesCount;
    if (adoptable != m_adoptableCount) {
        m_adoptableCount = adoptable;
        emit adoptableCountChanged();
    }
    if (updates != m_updatesCount) {
        m_updatesCount = updates;
        emit updatesCountChanged();
    }
    recountUpdatable();
    recountActive();
    if (badgeCountsChanged && m_keepsDockBadgeCurrent) updateDockBadgeFromSettings();
}

void SidebarViewModel::recountUpdatable() {
    const QStringList updatable = updatableApplicationNames();
    if (updatable == m_updatableNames) return;
    const bool countChanged = updatable.size() != m_updatableNames.size();
    m_updatableNames = updatable;
    emit updatableApplicationsChanged();
    if (countChanged) emit updatableCountChanged();
}

void SidebarViewModel::recountActive() {
    const int active = activeUpdatesCount();
    if (active == m_activeUpdatesCount) return;
    m_activeUpdatesCount = active;
    emit activeUpdatesCountChanged();
}

void SidebarViewModel::updateDockBadge(BadgeDisplayMode mode) {
    const int count = mode == BadgeDisplayMode::Updates ? updatesCount() : adoptableCount();
    platform::Desktop::current().setBadgeLabel(badgeLabel(count));
}

void SidebarViewModel::updateDockBadgeFromSettings() { updateDockBadge(currentBadgeDisplayMode()); }

void SidebarViewModel::keepDockBadgeCurrent() {
    m_keepsDockBadgeCurrent = true;
    updateDockBadgeFromSettings();
}

void SidebarViewModel::applicationUpdateStateChanged(const QString &applicationId) {
    m_model->refreshApplication(applicationId);
    recountActive();
    // Only a start or end of an update or of its cancel changes what "Update All" would start.
    const bool busy = isUpdateBusy(applicationId);
    if (busy != m_busyApplicationIds.contains(applicationId)) {
        if (busy) m_busyApplicationIds.insert(applicationId);
        else m_busyApplicationIds.remove(applicationId);
        recountUpdatable();
    }
}

void SidebarViewModel::updatesChanged() {
    recompute();
    // The badge follows the update lists even when the counts happen to stay equal.
    if (m_keepsDockBadgeCurrent) updateDockBadgeFromSettings();
}

void SidebarViewModel::permissionsChanged() { m_model->refreshAll(); }

// --- bulk updates and list hooks ----------------------------------------------------------------

QCoro::Task<> SidebarViewModel::updateAllApplications(BrewAction brewAction, SparkleAction sparkleAction) {
    const QList<Application> apps = updatableApplications();
    if (apps.isEmpty()) co_return;
    for (const Application &app : apps) {
        const std::optional<BrewUpdate> brew = m_getBrewUpdate ? m_getBrewUpdate(app.id) : std::nullopt;
        const std::optional<SparkleUpdate> sparkle = m_getSparkleUpdate ? m_getSparkleUpdate(app.id) : std::nullopt;
        // Started and left to run side by side; the update state refuses a second update of one
        // application, so nothing runs twice.
        if (sparkle) {
            if (sparkleAction) runSparkleAction(sparkleAction, *sparkle, app);
        } else if (brew) {
            if (brewAction) runBrewAction(brewAction, *brew, app);
        }
        // An update only the App Store offers is not started here.
    }
}

void SidebarViewModel::startUpdateAllApplications(UpdateViewModel *updateViewModel) {
    if (!updateViewModel) return;
    QPointer<UpdateViewModel> target(updateViewModel);
    updateAllApplications(
        [target](BrewUpdate u, Application a) -> QCoro::Task<> {
            if (target) return target->updateBrew(std::move(u), std::move(a));
            return ready();
        },
        [target](SparkleUpdate u, Application a) -> QCoro::Task<> {
            if (target) return target->updateSparkle(std::move(u), std::move(a));
            return ready();
        });
}

bool SidebarViewModel::hasUpdate(const Application &app) const {
    if (app.excluded) return false;
    bool found = false;
    if (m_getBrewUpdate && m_getBrewUpdate(app.id)) found = true;
    if (m_getSparkleUpdate && m_getSparkleUpdate(app.id)) found = true;
    if (app.masApp && m_getMASUpdate && m_getMASUpdate(app.masApp->id)) found = true;
    return found;
}

bool SidebarViewModel::hasUpdateFor(const QString &applicationId) const {
    const auto app = application(applicationId);
    return app && hasUpdate(*app);
}

QCoro::Task<> SidebarViewModel::refreshApplication(Application refreshed) {
    int index = -1;
    for (int i = 0; i < m_applications.size() && index < 0; ++i)
        if (m_applications[i].id == refreshed.id) index = i;
    for (int i = 0; i < m_applications.size() && index < 0; ++i)
        if (m_applications[i].bundlePath == refreshed.bundlePath) index = i;
    if (index < 0) {
        m_logger.error(QStringLiteral("Application not found for refresh: %1 at %2").arg(refreshed.displayName, refreshed.bundlePath));
        co_return;
    }
    const Application &old = m_applications[index];
    Application merged = refreshed;
    merged.id = old.id;
    merged.excluded = old.excluded;
    merged.adoptedCask = old.adoptedCask;
    merged.alreadyAdopted = old.alreadyAdopted;
    merged.caskOptions = old.caskOptions;
    merged.masApp = old.masApp;
    QList<Application> next = m_applications;
    next[index] = std::move(merged);
    setApplications(next);
    m_logger.info(QStringLiteral("Refreshed application data for %1").arg(refreshed.displayName));
}

QCoro::Task<> SidebarViewModel::updateExclusionStatus(QString applicationId, bool excluded) {
    int index = -1;
    for (int i = 0; i < m_applications.size() && index < 0; ++i)
        if (m_applications[i].id == applicationId) index = i;
    if (index < 0) {
        m_logger.error(QStringLiteral("Application with ID %1 not found").arg(applicationId));
        co_return;
    }
    Application copy = m_applications[index];
    copy.excluded = excluded;
    if (excluded && !copy.alreadyAdopted) copy.caskOptions.clear();
    const QString displayName = copy.displayName;
    QList<Application> next = m_applications;
    next[index] = std::move(copy);
    setApplications(next);
    m_logger.info(QStringLiteral("Updated exclusion status for %1: excluded=%2")
                      .arg(displayName, excluded ? QStringLiteral("true") : QStringLiteral("false")));
}

void SidebarViewModel::startUpdateExclusionStatus(const QString &applicationId, bool excluded) {
    updateExclusionStatus(applicationId, excluded);
}

void SidebarViewModel::connectToUpdates(UpdateViewModel *updates, AppState *appState) {
    if (updates) connectListToUpdates(*this, *updates, appState);
}

QVariantMap SidebarViewModel::applicationInfo(const QString &id) const {
    QVariantMap out;
    const auto app = application(id);
    if (!app) return out;
    out.insert(QStringLiteral("id"), app->id);
    out.insert(QStringLiteral("name"), app->name);
    out.insert(QStringLiteral("displayName"), app->displayName);
    out.insert(QStringLiteral("bundlePath"), app->bundlePath);
    out.insert(QStringLiteral("bundleIdentifier"), app->bundleIdentifier);
    out.insert(QStringLiteral("bundleVersion"), app->bundleVersion);
    out.insert(QStringLiteral("shortVersion"), app->shortVersion);
    out.insert(QStringLiteral("feedURL"), app->sparkleInfo ? app->sparkleInfo->feedURL : QString());
    out.insert(QStringLiteral("excluded"), app->excluded);
    out.insert(QStringLiteral("adoptedCaskName"), app->adoptedCask ? app->adoptedCask->name : QString());
    out.insert(QStringLiteral("alreadyAdopted"), app->alreadyAdopted);
    QStringList options;
    for (const Cask &c : app->caskOptions) options << c.name;
    out.insert(QStringLiteral("caskOptions"), options);
    out.insert(QStringLiteral("masAppId"), app->masApp ? app->masApp->id : QString());
    out.insert(QStringLiteral("statusCategory"), ApplicationListModel::statusCategoryName(app->displayCategory()));
    out.insert(QStringLiteral("hasUpdate"), hasUpdate(*app));
    return out;
}

} // namespace zendry
