// The feed ("Sparkle") side of the update service: its own cache of found feed updates (kept for
// 1800 s, skipping applications Homebrew already manages) and the map of running feed updates, one
// job per application. UpdateService owns one and forwards its feed operations to it; skipping,
// clearing one application's cache and refreshing use the cache operations below.
#pragma once

#include "core/Async.h"
#include "model/Records.h"
#include "services/SparkleService.h"

#include <QDateTime>
#include <QHash>

#include <optional>

namespace zendry {

class Logger;

class SparkleChannel {
public:
    SparkleChannel(Logger &logger, SparkleService &sparkleService);

    // The feed updates of these applications; never fails.
    QCoro::Task<QList<SparkleUpdate>> checkSparkleUpdates(QList<Application> applications);
    // Runs the application's feed update in a job of its own and answers true. While one runs for
    // the same application a second call only logs a warning and answers false. A `cancel`
    // cancelled before the hand-off ends the call there with async::CancelledError; a later one
    // stops the running update as SparkleService::updateViaSparkle says. Fails with the run's error.
    QCoro::Task<bool> updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                       async::CancellationToken cancel = {});

    // Cache upkeep for the update service: one entry goes (the time stays), or everything goes.
    void removeCachedUpdate(const QString &applicationId) { m_sparkleUpdatesCache.remove(applicationId); }
    void clearCache();

    const QHash<QString, SparkleUpdate> &sparkleUpdatesCache() const { return m_sparkleUpdatesCache; }
    const std::optional<QDateTime> &lastSparkleUpdateCheck() const { return m_lastSparkleUpdateCheck; }
    bool isUpdating(const QString &applicationId) const { return m_activeSparkleUpdates.contains(applicationId); }

private:
    Logger &m_logger;
    SparkleService &m_sparkleService;
    QHash<QString, SparkleUpdate> m_sparkleUpdatesCache;
    std::optional<QDateTime> m_lastSparkleUpdateCheck;
    QHash<QString, async::Job<void>> m_activeSparkleUpdates;
    // A check or feed update still going when the channel goes (with its update service) never
    // resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
