// The observable state of the updates: the cask, feed and App Store updates the last discovery
// found, the progress of each application's update, the applications updated a moment ago and
// one job per application that runs its update. Entry points start one update per application
// and channel; skips and cancels act on single updates or on all of them. Lives on the GUI thread.
//
// Every progress entry has an owner: the run an entry point accepted, or the cancel that marked
// it. The delayed clean-ups (1 s after a cancel, 2 s after a success) remove only what their own
// owner left, so a new run started within that window keeps its progress.
//
// A cancel cannot stop `brew` or `mas` half-way (nor a feed update whose new version is being
// swapped into place), so a cancelled run stays "cancelling" until that work has ended. Then the
// application is read again from disk, an update the work did install leaves its list, and only
// then may the application be updated again: a start meanwhile is refused, and the refusal shows
// in the cancelling entry.
#pragma once

#include "core/Async.h"
#include "model/Records.h"
#include "model/UpdateState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zendry {

class DiscoveryService;
class Logger;
class SidebarViewModel;
class UpdateService;

class UpdateViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int brewUpdateCount READ brewUpdateCount NOTIFY brewUpdateCountChanged)
    Q_PROPERTY(int sparkleUpdateCount READ sparkleUpdateCount NOTIFY sparkleUpdateCountChanged)
    Q_PROPERTY(int masUpdateCount READ masUpdateCount NOTIFY masUpdateCountChanged)
    Q_PROPERTY(QVariantList brewUpdateList READ brewUpdateList NOTIFY brewUpdatesChanged)
    Q_PROPERTY(QVariantList sparkleUpdateList READ sparkleUpdateList NOTIFY sparkleUpdatesChanged)
    Q_PROPERTY(QVariantList masUpdateList READ masUpdateList NOTIFY masUpdatesChanged)
    Q_PROPERTY(int activeUpdateCount READ activeUpdateCount NOTIFY activeUpdateTasksChanged)
    Q_PROPERTY(QStringList updatingApplicationIds READ updatingApplicationIds NOTIFY activeUpdateTasksChanged)
    Q_PROPERTY(QStringList recentlyUpdatedIds READ recentlyUpdatedIds NOTIFY recentlyUpdatedAppsChanged)

public:
    using OnApplicationRefreshed = std::function<QCoro::Task<>(Application)>;
    using HasAdminPermission = std::function<bool()>;

    UpdateViewModel(UpdateService &updateService, Logger &logger, DiscoveryService &discoveryService, QObject *parent = nullptr);
    ~UpdateViewModel() override;

    UpdateService &updateService() const { return m_updateService; }

    // --- the update lists -------------------------------------------------------------------
    const QList<BrewUpdate> &brewUpdates() const { return m_brewUpdates; }
    const QList<SparkleUpdate> &sparkleUpdates() const { return m_sparkleUpdates; }
    const QList<MASUpdate> &masUpdates() const { return m_masUpdates; }
    void setBrewUpdates(const QList<BrewUpdate> &updates);
    void setSparkleUpdates(const QList<SparkleUpdate> &updates);
    void setMASUpdates(const QList<MASUpdate> &updates);
    // Replaces all three lists: what the main window hands a finished discovery to.
    QCoro::Task<> setUpdates(QList<BrewUpdate> brew, QList<SparkleUpdate> sparkle, QList<MASUpdate> mas);
    int brewUpdateCount() const { return int(m_brewUpdates.size()); }
    int sparkleUpdateCount() const { return int(m_sparkleUpdates.size()); }
    int masUpdateCount() const { return int(m_masUpdates.size()); }
    QVariantList brewUpdateList() const;
    QVariantList sparkleUpdateList() const;
    QVariantList masUpdateList() const;

    // --- per-application lookups (answer at once from the state at hand) --------------------
    std::optional<BrewUpdate> brewUpdate(const QString &applicationId) const;
    std::optional<SparkleUpdate> sparkleUpdate(const QString &applicationId) const;
    std::optional<MASUpdate> masUpdate(const QString &storeId) const;
    UpdateState updateState(const QString &applicationId) const; // none when there is no entry
    Q_INVOKABLE bool isUpdating(const QString &applicationId) const { return m_activeUpdateTasks.contains(applicationId); }
    Q_INVOKABLE bool isRecentlyUpdated(const QString &applicationId) const { return m_recentlyUpdatedApps.contains(applicationId); }
    // A cancelled run of the application still waits for the work it started to end.
    Q_INVOKABLE bool isCancelling(const QString &applicationId) const { return m_cancelledRuns.contains(applicationId); }
    // Everything the list row and the detail pane show about one application's update:
    // state, fraction, message, isUpdating, recentlyUpdated and the pending versions by channel.
    Q_INVOKABLE QVariantMap updateInfo(const QString &applicationId, const QString &storeId = {}) const;

    const QHash<QString, UpdateState> &updateProgress() const { return m_updateProgress; }
    const QSet<QString> &recentlyUpdatedApps() const { return m_recentlyUpdatedApps; }
    const QHash<QString, async::Job<void>> &activeUpdateTasks() const { return m_activeUpdateTasks; }
    int activeUpdateCount() const { return int(m_activeUpdateTasks.size()); }
    QStringList updatingApplicationIds() const { return m_activeUpdateTasks.keys(); }
    QStringList recentlyUpdatedIds() const { return m_recentlyUpdatedApps.values(); }

    // --- callbacks ----------------------------------------------------------------------------
    void setOnApplicationRefreshed(OnApplicationRefreshed fn);
    void setHasAdminPermission(HasAdminPermission fn);
    const OnApplicationRefreshed &onApplicationRefreshed() const { return m_onApplicationRefreshed; }
    const HasAdminPermission &hasAdminPermission() const { return m_hasAdminPermission; }

    // --- entry points: each returns once its update's job has ended -------------------------
    QCoro::Task<> updateBrew(BrewUpdate update, Application application);
    QCoro::Task<> updateSparkle(SparkleUpdate update, Application application);
    QCoro::Task<> updateMAS(MASUpdate update, Application application);
    // The update the detail pane and the row menu start: the feed update if there is one, else the
    // cask update, else the App Store update; nothing when none is pending.
    QCoro::Task<> updateApplication(Application application);
    Q_INVOKABLE void startUpdateApplication(zendry::SidebarViewModel *list, const QString &applicationId);

    QCoro::Task<> skipBrewUpdate(BrewUpdate update);
    QCoro::Task<> skipSparkleUpdate(SparkleUpdate update);
    // The detail pane's skip: the feed update if there is one, else the cask update.
    Q_INVOKABLE void startSkipUpdate(const QString &applicationId);
    Q_INVOKABLE void startSkipBrewUpdate(const QString &applicationId);

    Q_INVOKABLE void cancelUpdate(const QString &applicationId);
    Q_INVOKABLE void cancelAllUpdates();

    // How long a cancelled entry and a finished update stay visible.
    static constexpr std::chrono::milliseconds kCancelClearDelay{1000};
    static constexpr std::chrono::milliseconds kFinishedClearDelay{2000};

signals:
    void brewUpdatesChanged();
    void sparkleUpdatesChanged();
    void masUpdatesChanged();
    void brewUpdateCountChanged();
    void sparkleUpdateCountChanged();
    void masUpdateCountChanged();
    // Any of the three lists changed.
    void updatesChanged();
    void updateProgressChanged();
    void activeUpdateTasksChanged();
    void recentlyUpdatedAppsChanged();
    void callbacksChanged();
    // An application was read again from disk after its update (or its cancel) and handed to the
    // list in place of its record.
    void applicationReread(const QString &bundlePath);
    // The progress, running state or recently-updated mark of one application changed.
    void applicationUpdateStateChanged(const QString &applicationId);

private:
    // Cuts short the clean-up pauses still waiting when this object goes.
    async::Lifetime m_lifetime;
    enum class Channel { Brew, Sparkle, MAS };
    using Body = std::function<QCoro::Task<>(quint64 owner, async::CancellationToken)>;

    // Refuses the run while one of the application is registered here or `engineBusy`.
    QCoro::Task<> startRun(QString key, bool engineBusy, Body body);
    QCoro::Task<> performBrewUpdate(QString key, BrewUpdate update, Application application, quint64 owner,
                                    async::CancellationToken token);
    QCoro::Task<> performSparkleUpdate(QString key, SparkleUpdate update, Application application, quint64 owner,
                                       async::CancellationToken token);
    QCoro::Task<> performMASUpdate(QString key, MASUpdate update, Application application, quint64 owner,
                                   async::CancellationToken token);
    // What every run does once the service call ended: successfully, refused by the engine
    // (`ran` false) or with `failure`.
    QCoro::Task<> finishRun(Channel channel, QString key, QString updateId, Application application, quint64 owner,
                            async::CancellationToken token, bool ran, std::exception_ptr failure);
    // The end of a run that was cancelled: what the engine did is published (an installed update
    // leaves its list), the application is read again, then the cancel's entry goes.
    QCoro::Task<> finishCancelledRun(Channel channel, QString key, QString updateId, Application application,
                                     async::CancellationToken token, bool installed);
    void endCancel(const QString &key, const async::CancellationToken &token);
    // Removes every update with this id from the channel's list.
    void removeUpdate(Channel channel, const QString &updateId);
    // An installed update leaves its list (and a cask one the adoption caches). Both answer false
    // when this object went meanwhile.
    QCoro::Task<bool> dropInstalledUpdate(Channel channel, QString updateId);
    // Reads the application again from disk and hands it to onApplicationRefreshed.
    QCoro::Task<bool> rereadApplication(Application application);
    QCoro::Task<> clearFinishedUpdate(QString key, quint64 owner);
    QCoro::Task<> clearAfterCancel(QString key, quint64 owner);
    QCoro::Task<> clearAfterCancelAll(QHash<QString, quint64> owners);
    // A progress report of a running update: queued for the GUI thread, dropped once cancelled.
    void postProgress(const QString &key, const UpdateState &state, const async::CancellationToken &token);
    // Resumes after everything already queued on the GUI thread has run.
    QCoro::Task<> afterQueuedWork();

    void announceListChange(Channel channel, qsizetype sizeBefore);
    quint64 claimProgress(const QString &key);
    void setProgress(const QString &key, const UpdateState &state);
    void removeProgress(const QString &key);
    void removeActiveTask(const QString &key);
    void setRecentlyUpdated(const QString &key, bool on);

    UpdateService &m_updateService;
    Logger &m_logger;
    DiscoveryService &m_discoveryService;

    QList<BrewUpdate> m_brewUpdates;
    QList<SparkleUpdate> m_sparkleUpdates;
    QList<MASUpdate> m_masUpdates;
    QHash<QString, UpdateState> m_updateProgress;
    OnApplicationRefreshed m_onApplicationRefreshed;
    QSet<QString> m_recentlyUpdatedApps;
    QHash<QString, async::Job<void>> m_activeUpdateTasks;
    HasAdminPermission m_hasAdminPermission;

    // Cancelled runs whose engine work goes on, with the cancel that owns their progress entry.
    struct CancelledRun {
        async::Job<void> job;
        quint64 cancelOwner = 0;
    };
    QHash<QString, CancelledRun> m_cancelledRuns;

    quint64 m_lastOwner = 0;
    QHash<QString, quint64> m_progressOwner; // who last claimed each progress entry
    QHash<QString, quint64> m_recentOwner;   // which run set each recently-updated mark
};

} // namespace zendry
