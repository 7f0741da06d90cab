// The observable state behind the application list: the applications of the last discovery or
// refresh, whether one is running and how far it is, the selection, the search text, the filter,
// the switch that hides excluded applications, and the lookups through which the views connect it
// to the update state. Lives on the GUI thread.
#pragma once

#include "app/AppCoordinator.h"
#include "core/Async.h"
#include "model/Records.h"
#include "model/UpdateState.h"
#include "viewmodels/ApplicationListRules.h"
#include "viewmodels/BadgeDisplayMode.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zendry {

class AppState;
class ApplicationListModel;
class Logger;
class UpdateViewModel;

class SidebarViewModel : public QObject, public DiscoveryProgressTarget {
    Q_OBJECT
    Q_PROPERTY(int applicationCount READ applicationCount NOTIFY applicationCountChanged)
    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY isDiscoveringChanged)
    Q_PROPERTY(double discoveryProgress READ discoveryProgress NOTIFY discoveryProgressChanged)
    Q_PROPERTY(QString selectedApplicationId READ selectedApplicationId WRITE setSelectedApplicationId NOTIFY selectedApplicationIdChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(zendry::ListFilter::AppFilter currentFilter READ currentFilter WRITE setCurrentFilter NOTIFY currentFilterChanged)
    Q_PROPERTY(QString currentFilterName READ currentFilterName WRITE setCurrentFilterName NOTIFY currentFilterChanged)
    Q_PROPERTY(QStringList filterNames READ filterNames CONSTANT)
    Q_PROPERTY(bool hideExcludedApps READ hideExcludedApps WRITE setHideExcludedApps NOTIFY hideExcludedAppsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString caskIndexUnavailableMessage READ caskIndexUnavailableMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(zendry::ApplicationListModel *applicationsModel READ applicationsModel CONSTANT)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filteredCountChanged)
    Q_PROPERTY(int adoptableCount READ adoptableCount NOTIFY adoptableCountChanged)
    Q_PROPERTY(int updatesCount READ updatesCount NOTIFY updatesCountChanged)
    Q_PROPERTY(int updatableCount READ updatableCount NOTIFY updatableCountChanged)
    Q_PROPERTY(QStringList updatableApplicationNames READ updatableApplicationNames NOTIFY updatableApplicationsChanged)
    Q_PROPERTY(int activeUpdatesCount READ activeUpdatesCount NOTIFY activeUpdatesCountChanged)

public:
    using AppFilter = zendry::AppFilter;

    using HasUpdates = std::function<bool(const Application &)>;
    using OnUpdatesFound = std::function<QCoro::Task<>(QList<BrewUpdate>, QList<SparkleUpdate>, QList<MASUpdate>)>;
    using HasAdminPermission = std::function<bool()>;
    using GetBrewUpdate = std::function<std::optional<BrewUpdate>(const QString &applicationId)>;
    using GetSparkleUpdate = std::function<std::optional<SparkleUpdate>(const QString &applicationId)>;
    using GetMASUpdate = std::function<std::optional<MASUpdate>(const QString &storeId)>;
    using GetUpdateState = std::function<UpdateState(const QString &applicationId)>;
    using IsUpdating = std::function<bool(const QString &applicationId)>;
    using BrewAction = std::function<QCoro::Task<>(BrewUpdate, Application)>;
    using SparkleAction = std::function<QCoro::Task<>(SparkleUpdate, Application)>;

    SidebarViewModel(AppCoordinator &appCoordinator, Logger &logger, QObject *parent = nullptr);
    ~SidebarViewModel() override;

    // --- observable state -------------------------------------------------------------------
    const QList<Application> &applications() const { return m_applications; }
    void setApplications(const QList<Application> &applications);
    int applicationCount() const { return int(m_applications.size()); }
    std::optional<Application> application(const QString &id) const;

    bool isDiscovering() const { return m_isDiscovering; }
    double discoveryProgress() const { return m_discoveryProgress; }
    // The full refresh drives the progress through this (from the GUI thread).
    void setDiscoveryProgress(double value) override;

    QString selectedApplicationId() const { return m_selectedApplicationId; } // empty: none
    void setSelectedApplicationId(const QString &id);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    AppFilter currentFilter() const { return m_currentFilter; }
    void setCurrentFilter(AppFilter filter);
    QString currentFilterName() const { return appFilterRawValue(m_currentFilter); }
    void setCurrentFilterName(const QString &raw); // unknown names are ignored
    QStringList filterNames() const { return appFilterRawValues(); }

    bool hideExcludedApps() const { return m_hideExcludedApps; }
    void setHideExcludedApps(bool hide);

    // The last failure of a discovery, a refresh, its update check or its cask index (a pass that
    // could not load the index still lists the applications); cleared when a job starts.
    QString errorMessage() const { return m_errorMessage; }
    // The part of it that says the last pass had no cask index at all (none kept from an earlier
    // download), so that no application could be matched to a cask; empty otherwise.
    QString caskIndexUnavailableMessage() const { return m_caskIndexUnavailableMessage; }
    // What the list says when a pass went on without the cask index.
    static QString catalogueFailureMessage(const CatalogueFailure &failure);

    const async::Job<void> &discoveryTask() const { return m_discoveryTask; }
    ApplicationListModel *applicationsModel() const { return m_model; }

    // --- callbacks the views install (each assignment notifies callbacksChanged) ------------
    void setHasUpdates(HasUpdates fn);
    void setOnUpdatesFound(OnUpdatesFound fn);
    void setHasAdminPermission(HasAdminPermission fn);
    void setGetBrewUpdate(GetBrewUpdate fn);
    void setGetSparkleUpdate(GetSparkleUpdate fn);
    void setGetMASUpdate(GetMASUpdate fn);
    void setGetUpdateState(GetUpdateState fn);
    void setIsUpdating(IsUpdating fn);
    // Not needed by any rule here; lets the list rows show the recently-updated mark.
    void setIsRecentlyUpdated(IsUpdating fn);
    // Whether the user allowed App Management; the rows offer an update only then.
    void setHasAppManagementPermission(HasAdminPermission fn);
    const HasUpdates &hasUpdates() const { return m_hasUpdates; }
    const OnUpdatesFound &onUpdatesFound() const { return m_onUpdatesFound; }
    const HasAdminPermission &hasAdminPermission() const { return m_hasAdminPermission; }
    const GetBrewUpdate &getBrewUpdate() const { return m_getBrewUpdate; }
    const GetSparkleUpdate &getSparkleUpdate() const { return m_getSparkleUpdate; }
    const GetMASUpdate &getMASUpdate() const { return m_getMASUpdate; }
    const GetUpdateState &getUpdateState() const { return m_getUpdateState; }
    const IsUpdating &isUpdating() const { return m_isUpdating; }

    // --- discovery --------------------------------------------------------------------------
    // Each returns once the job it started has ended, or at once while a job runs.
    QCoro::Task<> discoverApplications();
    QCoro::Task<> refreshApplications();
    // A full refresh that keeps the user's place, as the refresh after an adoption does: the
    // selected application stays selected, found again in the new list by its bundle path (none
    // when it is gone); with nothing selected, the application at `fallbackBundlePath` is.
    QCoro::Task<> refreshApplicationsKeepingSelection(QString fallbackBundlePath = {});
    QCoro::Task<> updateDiscoveryProgress(double value);
    Q_INVOKABLE void startDiscoverApplications();
    Q_INVOKABLE void startRefreshApplications();

    // --- the list, its filters and counts (computed afresh on every read) --------------------
    QList<Application> filteredApplications() const;
    int filteredCount() const;
    int adoptableCount() const;
    int updatesCount() const;
    // What "Update All" starts (see the definition).
    QList<Application> updatableApplications() const;
    int updatableCount() const { return int(updatableApplications().size()); }
    QStringList updatableApplicationNames() const;
    int activeUpdatesCount() const;
    void updateDockBadge(BadgeDisplayMode mode);
    // The badge for the mode of the "badgeDisplayMode" setting.
    Q_INVOKABLE void updateDockBadgeFromSettings();
    // From now on the badge follows the list, the update lists and the setting by itself.
    Q_INVOKABLE void keepDockBadgeCurrent();

    // --- bulk updates and list hooks --------------------------------------------------------
    QCoro::Task<> updateAllApplications(BrewAction brewAction, SparkleAction sparkleAction);
    // The same through the update state's own entry points.
    Q_INVOKABLE void startUpdateAllApplications(zendry::UpdateViewModel *updateViewModel);
    bool hasUpdate(const Application &app) const;
    Q_INVOKABLE bool hasUpdateFor(const QString &applicationId) const;
    QCoro::Task<> refreshApplication(Application refreshed);
    QCoro::Task<> updateExclusionStatus(QString applicationId, bool excluded);
    Q_INVOKABLE void startUpdateExclusionStatus(const QString &applicationId, bool excluded);

    // Connects this list to the update state and the app-wide state (see ViewModelConnections.h).
    Q_INVOKABLE void connectToUpdates(zendry::UpdateViewModel *updates, zendry::AppState *appState);

    // Every field of one application by name (empty map when the id is unknown).
    Q_INVOKABLE QVariantMap applicationInfo(const QString &id) const;

public slots:
    // The update state tells the list that one application's progress or running state changed:
    // its row and the running count are refreshed, nothing else.
    void applicationUpdateStateChanged(const QString &applicationId);
    // The update lists changed: every row's pending-update answer and the counts are refreshed.
    void updatesChanged();
    // A permission the rows' update item depends on changed.
    void permissionsChanged();

signals:
    void applicationsChanged();
    void applicationCountChanged();
    void isDiscoveringChanged();
    void discoveryProgressChanged();
    void selectedApplicationIdChanged();
    void searchTextChanged();
    void currentFilterChanged();
    void hideExcludedAppsChanged();
    void errorMessageChanged();
    void callbacksChanged();
    void filteredCountChanged();
    void adoptableCountChanged();
    void updatesCountChanged();
    void updatableApplicationsChanged();
    void updatableCountChanged();
    void activeUpdatesCountChanged();

private:
    // The user's place through a refresh: the bundle path whose application is selected after it.
    struct Place {
        bool keep = false;
        QString fallbackBundlePath;
    };
    QCoro::Task<> startRefresh(Place place);
    QCoro::Task<> performDiscovery();
    QCoro::Task<> performRefresh(Place place);
    QCoro::Task<> publish(RefreshResult result, bool logRefresh, Place place);
    void setIsDiscovering(bool value);
    void setErrorMessage(const QString &message, const QString &caskIndexUnavailableMessage = {});
    ListCriteria criteria() const;
    // Takes in a new list with its index made ready for it.
    void setApplications(const QList<Application> &applications, std::shared_ptr<const ListIndex> index);
    // Recomputes the rows, what they show and the derived counts; each signal fires only when its
    // value changed.
    void recompute();
    // The rows alone, for a change of the search, the filter or a switch: the counts go over the
    // whole list and stay.
    void recomputeRows();
    void recountActive();
    void recountUpdatable();
    // An update of the application runs or is still being cancelled.
    bool isUpdateBusy(const QString &applicationId) const;
    void installModelLookups();

    AppCoordinator &m_appCoordinator;
    Logger &m_logger;
    QList<Application> m_applications;
    // `m_applications` made ready for searching and ordering.
    std::shared_ptr<const ListIndex> m_index;
    bool m_isDiscovering = false;
    double m_discoveryProgress = 0.0;
    QString m_selectedApplicationId;
    QString m_searchText;
    AppFilter m_currentFilter = AppFilter::All;
    bool m_hideExcludedApps = false;
    QString m_errorMessage;
    QString m_caskIndexUnavailableMessage;
    async::Job<void> m_discoveryTask;

    HasUpdates m_hasUpdates;
    OnUpdatesFound m_onUpdatesFound;
    HasAdminPermission m_hasAdminPermission;
    GetBrewUpdate m_getBrewUpdate;
    GetSparkleUpdate m_getSparkleUpdate;
    GetMASUpdate m_getMASUpdate;
    GetUpdateState m_getUpdateState;
    IsUpdating m_isUpdating;
    IsUpdating m_isRecentlyUpdated;
    HasAdminPermission m_hasAppManagementPermission;

    ApplicationListModel *m_model = nullptr;
    int m_filteredCount = 0;
    int m_adoptableCount = 0;
    int m_updatesCount = 0;
    QStringList m_updatableNames;
    QSet<QString> m_busyApplicationIds; // as last seen by applicationUpdateStateChanged
    int m_activeUpdatesCount = 0;
    bool m_keepsDockBadgeCurrent = false;
};

} // namespace zendry
