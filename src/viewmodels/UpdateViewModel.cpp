/*
 * Holds the pending updates of the Brew, Sparkle and MAS channels and runs, cancels and skips
 * updates of single applications, publishing each one's progress keyed by application id. A run
 * goes from startRun, which stores a cancellable job, through a perform method that calls
 * UpdateService, to finishRun, which publishes the outcome, drops the installed update, re-reads
 * the application through DiscoveryService and clears the marks after a delay. Every progress
 * entry belongs to an owner number taken from a rising counter, so a delayed clear removes only
 * what its own run or cancel left. Cancelled runs stay in m_cancelledRuns until their engine work
 * ends, and meanwhile block new runs of that application.
 */
#include "viewmodels/UpdateViewModel.h"

#include "model/Error.h"
#include "services/DiscoveryService.h"
#include "services/Logger.h"
#include "services/UpdateService.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/RecordMaps.h"
#include "viewmodels/SidebarViewModel.h"

#include <QMetaObject>
#include <QPointer>

namespace zendry {
namespace {

// An already finished task, for the MAS progress callback, whose type requires a task as its
// return value.
QCoro::Task<> done() { co_return; }

// Tells a cancellation apart from other failures by rethrowing the exception and matching its
// type. Called only with a non-null failure.
bool isCancellation(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const async::CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Matches on the update's own id, not on its application id; true when at least one entry was
// removed.
template<typename T>
bool removeById(QList<T> &list, const QString &id) {
    return list.removeIf([&](const T &u) { return u.id == id; }) > 0;
}

} // namespace

UpdateViewModel::UpdateViewModel(UpdateService &updateService, Logger &logger, DiscoveryService &discoveryService, QObject *parent)
    : QObject(parent), m_updateService(updateService), m_logger(logger), m_discoveryService(discoveryService) {}

UpdateViewModel::~UpdateViewModel() = default;

// --- lists ----------------------------------------------------------------------------------------

void UpdateViewModel::setBrewUpdates(const QList<BrewUpdate> &updates) {
    // An equal list returns early, so setting the same updates again emits nothing.
    if (m_brewUpdates == updates) return;
    // The old size lets announceListChange emit the count signal only on a change: replacing three
    // updates with three others emits brewUpdatesChanged and updatesChanged, but not
    // brewUpdateCountChanged.
    const qsizetype before = m_brewUpdates.size();
    m_brewUpdates = updates;
    announceListChange(Channel::Brew, before);
}

void UpdateViewModel::setSparkleUpdates(const QList<SparkleUpdate> &updates) {
    if (m_sparkleUpdates == updates) return;
    const qsizetype before = m_sparkleUpdates.size();
    m_sparkleUpdates = updates;
    announceListChange(Channel::Sparkle, before);
}

void UpdateViewModel::setMASUpdates(const QList<MASUpdate> &updates) {
    if (m_masUpdates == updates) return;
    const qsizetype before = m_masUpdates.size();
    m_masUpdates = updates;
    announceListChange(Channel::MAS, before);
}

void UpdateViewModel::announceListChange(Channel channel, qsizetype sizeBefore) {
    switch (channel) {
    case Channel::Brew:
        emit brewUpdatesChanged();
        if (m_brewUpdates.size() != sizeBefore) emit brewUpdateCountChanged();
        break;
    case Channel::Sparkle:
        emit sparkleUpdatesChanged();
        if (m_sparkleUpdates.size() != sizeBefore) emit sparkleUpdateCountChanged();
        break;
    case Channel::MAS:
        emit masUpdatesChanged();
        if (m_masUpdates.size() != sizeBefore) emit masUpdateCountChanged();
        break;
    }
    // Fires after the channel's own signals, for any channel.
    emit updatesChanged();
}

// Sets each list on its own, so each list that changed emits its own signals, and updatesChanged
// can fire up to three times. Never suspends.
QCoro::Task<> UpdateViewModel::setUpdates(QList<BrewUpdate> brew, QList<SparkleUpdate> sparkle, QList<MASUpdate> mas) {
    setBrewUpdates(brew);
    setSparkleUpdates(sparkle);
    setMASUpdates(mas);
    co_return;
}

QVariantList UpdateViewModel::brewUpdateList() const { return toVariantList(m_brewUpdates); }
QVariantList UpdateViewModel::sparkleUpdateList() const { return toVariantList(m_sparkleUpdates); }
QVariantList UpdateViewModel::masUpdateList() const { return toVariantList(m_masUpdates); }

// --- lookups --------------------------------------------------------------------------------------

std::optional<BrewUpdate> UpdateViewModel::brewUpdate(const QString &applicationId) const {
    // A linear scan; the first update with the application id wins.
    for (const BrewUpdate &u : m_brewUpdates)
        if (u.applicationId == applicationId) return u;
    return std::nullopt;
}

std::optional<SparkleUpdate> UpdateViewModel::sparkleUpdate(const QString &applicationId) const {
    for (const SparkleUpdate &u : m_sparkleUpdates)
        if (u.applicationId == applicationId) return u;
    return std::nullopt;
}

// MAS updates are looked up by store id, compared with the update's id.
std::optional<MASUpdate> UpdateViewModel::masUpdate(const QString &storeId) const {
    for (const MASUpdate &u : m_masUpdates)
        if (u.id == storeId) return u;
    return std::nullopt;
}

UpdateState UpdateViewModel::updateState(const QString &applicationId) const {
    // An application without an entry reads as UpdateState::none().
    return m_updateProgress.value(applicationId, UpdateState::none());
}

// One map for a row: the state's fields, the two flags, and whichever updates exist. The MAS
// lookup is skipped for an empty store id.
QVariantMap UpdateViewModel::updateInfo(const QString &applicationId, const QString &storeId) const {
    QVariantMap m = toVariant(updateState(applicationId));
    m.insert(QStringLiteral("isUpdating"), isUpdating(applicationId));
    m.insert(QStringLiteral("recentlyUpdated"), isRecentlyUpdated(applicationId));
    if (auto b = brewUpdate(applicationId)) m.insert(QStringLiteral("brewUpdate"), toVariant(*b));
    if (auto sp = sparkleUpdate(applicationId)) m.insert(QStringLiteral("sparkleUpdate"), toVariant(*sp));
    if (!storeId.isEmpty())
        if (auto mu = masUpdate(storeId)) m.insert(QStringLiteral("masUpdate"), toVariant(*mu));
    return m;
}

// --- callbacks ------------------------------------------------------------------------------------

void UpdateViewModel::setOnApplicationRefreshed(OnApplicationRefreshed fn) {
    m_onApplicationRefreshed = std::move(fn);
    emit callbacksChanged();
}

void UpdateViewModel::setHasAdminPermission(HasAdminPermission fn) {
    m_hasAdminPermission = std::move(fn);
    emit callbacksChanged();
}

// --- state helpers --------------------------------------------------------------------------------

quint64 UpdateViewModel::claimProgress(const QString &key) {
    // Each claim takes a fresh number and replaces the key's owner. Example: a run claims 5 and a
    // cancel then claims 6; the run's delayed clear sees 6, not 5, and leaves the cancel's entry
    // alone.
    const quint64 owner = ++m_lastOwner;
    m_progressOwner.insert(key, owner);
    return owner;
}

// An unchanged state returns without signals; any other state replaces the entry and notifies both
// the whole map and the one application.
void UpdateViewModel::setProgress(const QString &key, const UpdateState &state) {
    auto it = m_updateProgress.find(key);
    if (it != m_updateProgress.end() && *it == state) return;
    m_updateProgress.insert(key, state);
    emit updateProgressChanged();
    emit applicationUpdateStateChanged(key);
}

void UpdateViewModel::removeProgress(const QString &key) {
    // Removing a key that has no entry emits nothing; removeActiveTask below follows the same
    // rule.
    if (!m_updateProgress.remove(key)) return;
    emit updateProgressChanged();
    emit applicationUpdateStateChanged(key);
}

void UpdateViewModel::removeActiveTask(const QString &key) {
    if (!m_activeUpdateTasks.remove(key)) return;
    emit activeUpdateTasksChanged();
    emit applicationUpdateStateChanged(key);
}

// Only a real change of membership touches the set and emits.
void UpdateViewModel::setRecentlyUpdated(const QString &key, bool on) {
    const bool changed = on ? !m_recentlyUpdatedApps.contains(key) : m_recentlyUpdatedApps.contains(key);
    if (!changed) return;
    if (on)
        m_recentlyUpdatedApps.insert(key);
    else
        m_recentlyUpdatedApps.remove(key);
    emit recentlyUpdatedAppsChanged();
    emit applicationUpdateStateChanged(key);
}

QCoro::Task<> UpdateViewModel::afterQueuedWork() { co_await QueuedResume{this}; }

// Progress from the service goes through the event loop to this object. The token is checked on
// arrival, so progress reported after a cancel never overwrites the cancelling entry; Qt drops the
// queued call if this object is destroyed first.
void UpdateViewModel::postProgress(const QString &key, const UpdateState &state, const async::CancellationToken &token) {
    QMetaObject::invokeMethod(
        this,
        [this, key, state, token] {
            if (!token.isCancelled()) setProgress(key, state);
        },
        Qt::QueuedConnection);
}

// --- entry points ---------------------------------------------------------------------------------

QCoro::Task<> UpdateViewModel::startRun(QString key, bool engineBusy, Body body) {
    // A cancelled run of this application still waits for brew, mas or the updater: a second run
    // would work on the same bundle beside it. Refused, and the cancelling entry says so.
    if (m_cancelledRuns.contains(key)) {
        // This refused attempt replaces the entry with a cancelling state that carries the
        // still-cancelling notice.
        m_logger.warning(QStringLiteral("Update already in progress for application %1: its cancelled update has not ended yet").arg(key));
        setProgress(key, UpdateState::cancelling(UpdateState::stillCancellingNotice()));
        co_return;
    }
    // engineBusy is the service's own report that a run for this application is going, for a run
    // this object may not know.
    if (m_activeUpdateTasks.contains(key) || engineBusy) {
        m_logger.warning(QStringLiteral("Update already in progress for application %1").arg(key));
        co_return;
    }
    // From the test above to storing the job nothing suspends, and the job's body first yields to
    // the event loop: the job is always registered before it runs.
    const quint64 owner = claimProgress(key);
    // The initializing state is shown before the job exists, under the owner just claimed.
    setProgress(key, UpdateState::initializing());
    const async::Job<void> job =
        async::Job<void>::start([body = std::move(body), owner](async::CancellationToken token) { return body(owner, token); });
    // Stored under the application id, so that cancelUpdate and cancelAllUpdates can find and
    // cancel it.
    m_activeUpdateTasks.insert(key, job);
    emit activeUpdateTasksChanged();
    emit applicationUpdateStateChanged(key);
    // Awaits the whole run, so callers such as updateApplication end only when the update has
    // ended.
    co_await job.result();
}

QCoro::Task<> UpdateViewModel::updateBrew(BrewUpdate update, Application application) {
    const QString key = update.applicationId;
    // Built in a statement of its own: g++ 12 mishandles a capturing lambda made inside co_await.
    Body body = [this, key, update, application](quint64 owner, async::CancellationToken token) {
        return performBrewUpdate(key, update, application, owner, token);
    };
    // The service says whether a Brew run for this application is already going.
    co_await startRun(key, m_updateService.isBrewUpdateRunning(key), std::move(body));
}

QCoro::Task<> UpdateViewModel::updateSparkle(SparkleUpdate update, Application application) {
    const QString key = update.applicationId;
    // Built in a statement of its own: g++ 12 mishandles a capturing lambda made inside co_await.
    Body body = [this, key, update, application](quint64 owner, async::CancellationToken token) {
        return performSparkleUpdate(key, update, application, owner, token);
    };
    // The same check against the service's Sparkle runs.
    co_await startRun(key, m_updateService.isSparkleUpdateRunning(key), std::move(body));
}

QCoro::Task<> UpdateViewModel::updateMAS(MASUpdate update, Application application) {
    // Keyed by the application id, so the entry lines up with the application's row.
    const QString key = application.id;
    // Built in a statement of its own: g++ 12 mishandles a capturing lambda made inside co_await.
    Body body = [this, key, update, application](quint64 owner, async::CancellationToken token) {
        return performMASUpdate(key, update, application, owner, token);
    };
    // No engine-busy check for MAS: only this object's own active and cancelled runs can refuse
    // it.
    co_await startRun(key, false, std::move(body));
}

// Order of preference: a Sparkle update first, then Brew, then MAS for an application with masApp.
// With no update, nothing happens.
QCoro::Task<> UpdateViewModel::updateApplication(Application application) {
    if (auto s = sparkleUpdate(application.id)) {
        co_await updateSparkle(*s, application);
    } else if (auto b = brewUpdate(application.id)) {
        co_await updateBrew(*b, application);
    } else if (application.masApp) {
        if (auto m = masUpdate(application.masApp->id)) co_await updateMAS(*m, application);
    }
}

void UpdateViewModel::startUpdateApplication(SidebarViewModel *list, const QString &applicationId) {
    if (!list) return;
    // An unknown id does nothing; the update task is started and not awaited.
    if (auto app = list->application(applicationId)) updateApplication(*app);
}

// --- runs -----------------------------------------------------------------------------------------

QCoro::Task<> UpdateViewModel::performBrewUpdate(QString key, BrewUpdate update, Application application, quint64 owner,
                                                 async::CancellationToken token) {
    // This first suspension is what lets startRun store the job before the run does anything.
    co_await afterQueuedWork();
    const QPointer<UpdateViewModel> self(this);
    if (!token.isCancelled()) setProgress(key, UpdateState::installing()); // a cancel's entry stays
    // Without an installed callback the update runs without admin permission.
    const bool admin = m_hasAdminPermission ? m_hasAdminPermission() : false;
    std::exception_ptr failure;
    // Only a false result from the service means it refused the run; a thrown failure leaves ran
    // true and is judged by its exception.
    bool ran = true;
    try {
        ran = co_await m_updateService.updateViaBrew(update, admin, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return; // the state is gone; nobody is left to tell
    co_await finishRun(Channel::Brew, key, update.id, application, owner, token, ran, failure);
}

QCoro::Task<> UpdateViewModel::performSparkleUpdate(QString key, SparkleUpdate update, Application application, quint64 owner,
                                                    async::CancellationToken token) {
    co_await afterQueuedWork();
    const QPointer<UpdateViewModel> self(this);
    std::exception_ptr failure;
    bool ran = true;
    try {
        // The handler holds a QPointer, so progress reported after this object is gone goes
        // nowhere; otherwise it is queued through postProgress.
        SparkleProgressHandler handler = [self, key, token](const UpdateState &s) {
            if (self) self->postProgress(key, s, token);
        };
        ran = co_await m_updateService.updateViaSparkle(application, std::move(handler), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return; // the state is gone; nobody is left to tell
    co_await finishRun(Channel::Sparkle, key, update.id, application, owner, token, ran, failure);
}

QCoro::Task<> UpdateViewModel::performMASUpdate(QString key, MASUpdate update, Application application, quint64 owner,
                                                async::CancellationToken token) {
    co_await afterQueuedWork();
    const QPointer<UpdateViewModel> self(this);
    std::exception_ptr failure;
    try {
        // Progress is passed on like Sparkle's, with an already finished task as the required
        // return value.
        ProgressCallback handler = [self, key, token](UpdateState s) {
            if (self) self->postProgress(key, s, token);
            return done();
        };
        co_await m_updateService.updateMASApp(update, std::move(handler));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return; // the state is gone; nobody is left to tell
    // The MAS call has no refused result, so a MAS run without a failure always counts as
    // installed.
    co_await finishRun(Channel::MAS, key, update.id, application, owner, token, true, failure);
}

QCoro::Task<> UpdateViewModel::finishRun(Channel channel, QString key, QString updateId, Application application, quint64 owner,
                                         async::CancellationToken token, bool ran, std::exception_ptr failure) {
    // Progress the service reported before it returned is queued: let it land first, so it never
    // overwrites the outcome. (Resumes only while this object exists.)
    co_await afterQueuedWork();
    const QPointer<UpdateViewModel> self(this);

    // A cancelled run is settled elsewhere; ran && !failure tells it whether the update got
    // installed despite the cancel.
    if (token.isCancelled()) {
        co_await finishCancelledRun(channel, key, updateId, application, token, ran && !failure);
        co_return;
    }

    if (!failure && !ran) {
        // The engine refused the run because one of this application was still going: nothing
        // was installed, so nothing is reported and the update stays; only this run's marks go.
        if (m_progressOwner.value(key) == owner) removeProgress(key);
        // Active tasks carry no owner, so the task is removed in any case.
        removeActiveTask(key);
        co_return;
    }

    if (!failure) {
        // Completed is shown before the awaits, so it stays visible while the update is dropped
        // and the application is re-read.
        setProgress(key, UpdateState::completed());
        auto drop = dropInstalledUpdate(channel, updateId);
        // Each helper returns false once this object is gone, and the run stops there.
        if (!co_await std::move(drop)) co_return;
        auto reread = rereadApplication(application);
        if (!co_await std::move(reread)) co_return;
        // Records this run as the mark's owner, so that only this run's delayed clear removes it.
        m_recentOwner.insert(key, owner);
        setRecentlyUpdated(key, true);
        switch (channel) {
        case Channel::Brew: m_logger.info(QStringLiteral("Successfully updated application via Brew")); break;
        case Channel::Sparkle:
            m_logger.info(QStringLiteral("Successfully updated %1 via Sparkle").arg(application.displayName));
            break;
        case Channel::MAS: m_logger.info(QStringLiteral("Successfully updated %1 via MAS").arg(application.displayName)); break;
        }
        // Clears the completed state and the mark after kFinishedClearDelay, then the service's
        // cache.
        clearFinishedUpdate(key, owner); // not awaited
    } else if (isCancellation(failure)) {
        if (!token.isCancelled()) {
            setProgress(key, UpdateState::none());
            const char *name = channel == Channel::Brew ? "Brew" : channel == Channel::Sparkle ? "Sparkle" : "MAS";
            m_logger.info(QStringLiteral("%1 update cancelled for application %2").arg(QLatin1String(name), key));
        }
    } else if (!token.isCancelled()) {
        setProgress(key, UpdateState::error(errorDescription(failure)));
    }

    // A cancel that came while the success was being published found the work already done.
    if (!token.isCancelled()) removeActiveTask(key);
    else endCancel(key, token);
}

// Removes the installed update from its list; for Brew it also awaits clearing the service's
// adoption caches. Returns whether this object still exists.
QCoro::Task<bool> UpdateViewModel::dropInstalledUpdate(Channel channel, QString updateId) {
    const QPointer<UpdateViewModel> self(this);
    removeUpdate(channel, updateId);
    if (channel == Channel::Brew) co_await m_updateService.clearAdoptionCaches();
    co_return bool(self);
}

QCoro::Task<bool> UpdateViewModel::rereadApplication(Application application) {
    const QPointer<UpdateViewModel> self(this);
    // An application the discovery service cannot re-read yields nullopt: nothing is passed on,
    // and the result is still true.
    const std::optional<Application> refreshed = co_await m_discoveryService.refreshApplication(application);
    if (!self) co_return false;
    if (refreshed && m_onApplicationRefreshed) {
        // A copy is awaited, so replacing m_onApplicationRefreshed while it runs cannot destroy
        // the running function.
        const OnApplicationRefreshed callback = m_onApplicationRefreshed;
        co_await callback(*refreshed);
        if (!self) co_return false;
        // Sent only after the callback has taken in the new record, with its bundle path.
        emit applicationReread(refreshed->bundlePath);
    }
    co_return bool(self);
}

// Looks the update up by its own id; when none matches, no signal fires.
void UpdateViewModel::removeUpdate(Channel channel, const QString &updateId) {
    switch (channel) {
    case Channel::Brew:
        if (const qsizetype before = m_brewUpdates.size(); removeById(m_brewUpdates, updateId)) announceListChange(channel, before);
        break;
    case Channel::Sparkle:
        if (const qsizetype before = m_sparkleUpdates.size(); removeById(m_sparkleUpdates, updateId)) announceListChange(channel, before);
        break;
    case Channel::MAS:
        if (const qsizetype before = m_masUpdates.size(); removeById(m_masUpdates, updateId)) announceListChange(channel, before);
        break;
    }
}

QCoro::Task<> UpdateViewModel::finishCancelledRun(Channel channel, QString key, QString updateId, Application application,
                                                  async::CancellationToken token, bool installed) {
    const QPointer<UpdateViewModel> self(this);
    // installed is ran && !failure, passed from finishRun.
    if (installed) {
        // The work was past the point where a cancel stops it: the update is on disk.
        m_logger.info(QStringLiteral("The cancelled update of application %1 had already been installed").arg(key));
        auto drop = dropInstalledUpdate(channel, updateId);
        if (!co_await std::move(drop)) co_return;
        // The cache of this application is cleared after the installed update is dropped from its
        // list.
        co_await m_updateService.clearCache(key);
        if (!self) co_return;
    }
    // Whatever the work did before it stopped, the list shows the bundle as it is now.
    auto reread = rereadApplication(application);
    if (!co_await std::move(reread)) co_return;
    endCancel(key, token);
}

// Ends only the cancel whose recorded job shares this run's token notifier, so a stale run cannot
// end a newer cancel of the same application. The entry goes only while the cancel still owns it.
void UpdateViewModel::endCancel(const QString &key, const async::CancellationToken &token) {
    const auto it = m_cancelledRuns.constFind(key);
    if (it == m_cancelledRuns.constEnd() || it->job.token().notifier() != token.notifier()) return;
    const quint64 cancelOwner = it->cancelOwner;
    m_cancelledRuns.erase(it);
    if (m_progressOwner.value(key) == cancelOwner) removeProgress(key);
    // Emitted even when the entry stays, since the application is no longer in m_cancelledRuns.
    emit applicationUpdateStateChanged(key);
    m_logger.info(QStringLiteral("Update cancellation completed for application: %1").arg(key));
}

// Waits kFinishedClearDelay on the lifetime token of this object, then removes only what the run
// still owns.
QCoro::Task<> UpdateViewModel::clearFinishedUpdate(QString key, quint64 owner) {
    const QPointer<UpdateViewModel> self(this);
    co_await async::sleep(kFinishedClearDelay, m_lifetime.token());
    if (!self) co_return;
    // Only what this run left: a newer run or a cancel owns the entry now and clears it itself.
    if (m_recentOwner.value(key) == owner) {
        m_recentOwner.remove(key);
        setRecentlyUpdated(key, false);
    }
    if (m_progressOwner.value(key) == owner) removeProgress(key);
    // The service's cache is cleared even when the progress entry or the mark now belongs to
    // someone else.
    co_await m_updateService.clearCache(key);
}

// --- skips ----------------------------------------------------------------------------------------

QCoro::Task<> UpdateViewModel::skipSparkleUpdate(SparkleUpdate update) {
    // The service records the skip first; the update leaves the list only after that call returns.
    co_await m_updateService.skipSparkleUpdate(update.applicationId, update.availableVersion, update.bundleIdentifier);
    if (const qsizetype before = m_sparkleUpdates.size(); removeById(m_sparkleUpdates, update.id)) {
        announceListChange(Channel::Sparkle, before);
    }
    m_logger.info(QStringLiteral("Skipped Sparkle update for application %1 version %2").arg(update.applicationId, update.availableVersion));
}

QCoro::Task<> UpdateViewModel::skipBrewUpdate(BrewUpdate update) {
    co_await m_updateService.skipBrewUpdate(update.applicationId, update.availableVersion, update.bundleIdentifier);
    if (const qsizetype before = m_brewUpdates.size(); removeById(m_brewUpdates, update.id)) {
        announceListChange(Channel::Brew, before);
    }
    m_logger.info(QStringLiteral("Skipped Brew update for %1 version %2").arg(update.caskName, update.availableVersion));
}

// A Sparkle update is skipped in preference to a Brew one; MAS updates are never skipped here, and
// without an update nothing happens.
void UpdateViewModel::startSkipUpdate(const QString &applicationId) {
    if (auto s = sparkleUpdate(applicationId))
        skipSparkleUpdate(*s);
    else if (auto b = brewUpdate(applicationId))
        skipBrewUpdate(*b);
}

void UpdateViewModel::startSkipBrewUpdate(const QString &applicationId) {
    if (auto b = brewUpdate(applicationId)) skipBrewUpdate(*b);
}

// --- cancels --------------------------------------------------------------------------------------

void UpdateViewModel::cancelUpdate(const QString &applicationId) {
    m_logger.info(QStringLiteral("Cancelling update for application: %1").arg(applicationId));
    if (auto it = m_activeUpdateTasks.constFind(applicationId); it != m_activeUpdateTasks.constEnd()) {
        // The run ends the cancel once the engine's work has ended (finishCancelledRun).
        const async::Job<void> job = *it;
        job.cancel();
        removeActiveTask(applicationId);
        m_cancelledRuns.insert(applicationId, CancelledRun{job, claimProgress(applicationId)});
        setProgress(applicationId, UpdateState::cancelling());
        return;
    }
    // A second cancel of a run whose cancel is still going changes nothing.
    if (m_cancelledRuns.contains(applicationId)) return; // already under way
    // With no run at all, cancelling is still shown, and it is cleared after kCancelClearDelay
    // unless someone claims the entry meanwhile.
    const quint64 owner = claimProgress(applicationId);
    setProgress(applicationId, UpdateState::cancelling());
    clearAfterCancel(applicationId, owner); // not awaited
}

QCoro::Task<> UpdateViewModel::clearAfterCancel(QString key, quint64 owner) {
    const QPointer<UpdateViewModel> self(this);
    co_await async::sleep(kCancelClearDelay, m_lifetime.token());
    if (!self) co_return;
    // Only an entry this cancel still owns is removed; the log line is written either way.
    if (m_progressOwner.value(key) == owner) removeProgress(key);
    m_logger.info(QStringLiteral("Update cancellation completed for application: %1").arg(key));
}

// Works on a copy of the tasks, cleared first, so the loop does not go over a hash it changes.
void UpdateViewModel::cancelAllUpdates() {
    m_logger.info(QStringLiteral("Cancelling all active updates"));
    const auto tasks = m_activeUpdateTasks;
    m_activeUpdateTasks.clear();
    if (!tasks.isEmpty()) emit activeUpdateTasksChanged();
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
        it->cancel();
        m_cancelledRuns.insert(it.key(), CancelledRun{*it, claimProgress(it.key())});
        setProgress(it.key(), UpdateState::cancelling());
        emit applicationUpdateStateChanged(it.key());
    }
    // Every other entry present now is cleared in 1 s, unless a new run or a cancel claims it
    // meanwhile; a cancelled run's entry goes when its work has ended.
    QHash<QString, quint64> owners;
    for (auto it = m_updateProgress.constBegin(); it != m_updateProgress.constEnd(); ++it)
        if (!m_cancelledRuns.contains(it.key())) owners.insert(it.key(), 0);
    // Every entry that is not a cancelled run gets a fresh claim, so that a run or cancel that
    // claims it later keeps its entry.
    for (auto it = owners.begin(); it != owners.end(); ++it) it.value() = claimProgress(it.key());
    clearAfterCancelAll(owners); // not awaited
}

// Removes each entry only while the claim from cancelAllUpdates still owns it.
QCoro::Task<> UpdateViewModel::clearAfterCancelAll(QHash<QString, quint64> owners) {
    const QPointer<UpdateViewModel> self(this);
    co_await async::sleep(kCancelClearDelay, m_lifetime.token());
    if (!self) co_return;
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it)
        if (m_progressOwner.value(it.key()) == it.value()) removeProgress(it.key());
    m_logger.info(QStringLiteral("All updates cancelled"));
}

} // namespace zendry
