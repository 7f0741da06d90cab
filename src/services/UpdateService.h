// The one object through which the program finds and runs updates of installed applications. It
// combines three channels: Homebrew casks (`brew`), the applications' own appcast feeds (through
// SparkleService) and the Mac App Store (`mas`, through MASService).
//
// Like every service it lives on the Qt event loop: its state is touched only between two
// co_awaits, so at each await other operations of this object may run (a skip while a discovery
// waits for brew, two discoveries sharing the caches, update runs for other applications).
#pragma once

#include "core/Async.h"
#include "model/Records.h"
#include "model/UpdateState.h"
#include "services/BrewService.h"
#include "services/SparkleChannel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zendry {

class CaskService;
class Logger;
class MASService;
class SkipUpdateService;

// What one update discovery found, channel by channel.
struct UpdateDiscoveryResult {
    QList<BrewUpdate> brewUpdates;
    QList<SparkleUpdate> sparkleUpdates;
    QList<MASUpdate> masUpdates;
};

class UpdateService {
public:
    UpdateService(Logger &logger, BrewService &brewService, CaskService &caskService, SparkleService &sparkleService,
                  SkipUpdateService &skipUpdateService, MASService &masService);
    ~UpdateService();
    UpdateService(const UpdateService &) = delete;
    UpdateService &operator=(const UpdateService &) = delete;

    // Removes the updates whose available version the user skipped for the bundle identifier.
    QCoro::Task<QList<BrewUpdate>> filterSkippedBrewUpdates(QList<BrewUpdate> updates);
    QCoro::Task<QList<SparkleUpdate>> filterSkippedSparkleUpdates(QList<SparkleUpdate> updates);

    // Checks casks and feeds side by side, drops skipped versions, adds the Mac App Store updates
    // when "enableMASSupport" is on. Fails with the error of the cask check or of the store check.
    QCoro::Task<UpdateDiscoveryResult> discoverUpdates(QList<Application> applications, bool hasAdminPermission);

    // The outdated store entries that belong to the given applications; a missing `mas` gives none.
    QCoro::Task<QList<MASUpdate>> checkMASUpdates(QList<Application> applications);
    QCoro::Task<> updateMASApp(MASUpdate update, ProgressCallback progressHandler = {});

    // The cask updates of the adopted applications, from `brew outdated` (cached for 1800 s).
    // `hasAdminPermission` is accepted for the callers' sake but never used: see the definition.
    QCoro::Task<QList<BrewUpdate>> checkBrewUpdates(QList<Application> applications, bool hasAdminPermission);
    // Cleans up, upgrades and verifies one cask. True when this call ran the update; false when a
    // run for the same application was still going, in which case nothing ran. A `cancel` that
    // comes before the upgrade stops the run there with async::CancelledError; once brew has
    // begun to upgrade (a bundle is not left half-moved) the run goes on and reports its outcome.
    QCoro::Task<bool> updateViaBrew(BrewUpdate update, bool hasAdminPermission, async::CancellationToken cancel = {});
    // `brew cleanup <token>` and a short pause; never fails. A token brew may not be given is
    // skipped (nothing runs).
    QCoro::Task<> cleanupBeforeUpgrade(QString token, async::CancellationToken cancel = {});

    QCoro::Task<> skipBrewUpdate(QString applicationId, QString version, QString bundleIdentifier);
    QCoro::Task<> skipSparkleUpdate(QString applicationId, QString version, QString bundleIdentifier);

    // The feed updates of the applications Homebrew does not manage (cached for 1800 s).
    QCoro::Task<QList<SparkleUpdate>> checkSparkleUpdates(QList<Application> applications);
    // Hands one feed update to SparkleService. True when this call ran it; false when a run for the
    // same application was still going, in which case nothing ran. A `cancel` cancelled before the
    // hand-off stops it there with async::CancelledError.
    QCoro::Task<bool> updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                       async::CancellationToken cancel = {});

    QCoro::Task<> clearCache(QString applicationId);
    QCoro::Task<> clearAdoptionCaches();
    QCoro::Task<> clearAllCaches();
    void refreshSparkleCache();

    // Reads the JSON of `brew outdated --cask --greedy --json` and matches it to the adopted
    // applications, refilling the cask cache. On unreadable JSON it falls back to the cache when
    // that holds anything, else throws BrewError.
    QList<BrewUpdate> parseBrewOutdatedOutput(const QString &output, const QList<Application> &adoptedApplications);

    // The cask version rule: whether `candidate` is newer than `reference`.
    static QList<qint64> normalizedVersionComponents(const QString &version);
    static bool isVersion(const QString &candidate, const QString &reference);

    // Whether a text is written as a cask token: lower-case letters, digits and "-_.@+",
    // optionally tap-qualified with "/", each part starting with a letter or digit (so never an
    // option such as "--foo" and never a path such as "../x"). A tap's token reaches brew only
    // when the catalogue has it as well.
    static bool isValidCaskToken(const QString &token);

    // Read-only views of the caches and running work.
    QList<BrewUpdate> cachedBrewUpdates() const { return m_brewUpdatesCache.values(); }
    QList<SparkleUpdate> cachedSparkleUpdates() const { return m_sparkleChannel.sparkleUpdatesCache().values(); }
    std::optional<QDateTime> lastBrewUpdateCheck() const { return m_lastBrewUpdateCheck; }
    std::optional<QDateTime> lastSparkleUpdateCheck() const { return m_sparkleChannel.lastSparkleUpdateCheck(); }
    bool isBrewUpdateRunning(const QString &applicationId) const { return m_activeBrewUpdates.contains(applicationId); }
    bool isSparkleUpdateRunning(const QString &applicationId) const { return m_sparkleChannel.isUpdating(applicationId); }

    static constexpr double kCacheLifetimeSeconds = 1800;

private:
    QCoro::Task<> runBrewUpgrade(BrewUpdate update, bool hasAdminPermission, QString applicationId, async::CancellationToken cancel);
    void removeActiveBrewUpdate(const QString &applicationId);
    QCoro::Task<bool> verifyBrewUpdate(QString token);
    // Ends the run with async::CancelledError when its caller cancelled it.
    void stopIfCancelled(const async::CancellationToken &cancel, const QString &token, const QString &where);

    template<typename Update>
    QCoro::Task<QList<Update>> filterSkipped(QList<Update> updates, bool sparkle);

    Logger &m_logger;
    BrewService &m_brewService;
    CaskService &m_caskService;
    SparkleService &m_sparkleService;
    SkipUpdateService &m_skipUpdateService;
    MASService &m_masService;
    QMap<QString, BrewUpdate> m_brewUpdatesCache;
    std::optional<QDateTime> m_lastBrewUpdateCheck;
    QHash<QString, async::Job<void>> m_activeBrewUpdates;
    // The feed side: its cache of found updates, their time and the running feed updates.
    SparkleChannel m_sparkleChannel;
    // Jobs this object posts (the Sparkle cache clearing) check it before touching anything.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // A check or run still going when this service goes never resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
