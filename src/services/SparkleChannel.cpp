#include "services/SparkleChannel.h"

#include "core/Clock.h"
#include "services/Logger.h"

namespace zendry {

SparkleChannel::SparkleChannel(Logger &logger, SparkleService &sparkleService) : m_logger(logger), m_sparkleService(sparkleService) {}

void SparkleChannel::clearCache() {
    m_sparkleUpdatesCache.clear();
    m_lastSparkleUpdateCheck.reset();
}

QCoro::Task<QList<SparkleUpdate>> SparkleChannel::checkSparkleUpdates(QList<Application> applications) {
    if (m_lastSparkleUpdateCheck && Clock::secondsSince(*m_lastSparkleUpdateCheck) < 1800.0) {
        m_logger.info(QStringLiteral("Using cached Sparkle update results"));
        co_return m_sparkleUpdatesCache.values();
    }
    m_logger.info(QStringLiteral("Discovering Sparkle updates..."));
    // Thousands of records are megabytes of new memory: the list is made on the pool.
    auto keeping = async::runInPool([applications = std::move(applications)] {
        QList<Application> kept;
        kept.reserve(applications.size());
        for (const Application &app : applications)
            if (!app.alreadyAdopted) kept.append(app);
        return kept;
    });
    auto keptOnPool = m_scope.guard(std::move(keeping));
    QList<Application> kept = co_await std::move(keptOnPool);
    if (kept.isEmpty()) {
        m_lastSparkleUpdateCheck = Clock::current().now();
        m_sparkleUpdatesCache.clear();
        co_return QList<SparkleUpdate>{};
    }
    m_sparkleUpdatesCache.clear();
    auto check = m_scope.guard(m_sparkleService.checkSparkleUpdates(kept));
    const QList<SparkleUpdate> updates = co_await std::move(check);
    for (const SparkleUpdate &update : updates) m_sparkleUpdatesCache.insert(update.applicationId, update);
    m_lastSparkleUpdateCheck = Clock::current().now();
    co_return updates;
}

QCoro::Task<bool> SparkleChannel::updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                                   async::CancellationToken cancel) {
    if (m_activeSparkleUpdates.contains(application.id)) {
        m_logger.warning(QStringLiteral("Sparkle update already in progress for application %1").arg(application.id));
        co_return false;
    }
    // A cancel that came first keeps the feed update from starting at all; a later one reaches
    // SparkleService, which stops it unless its new version is already being swapped into place.
    if (cancel.isCancelled()) {
        m_logger.info(QStringLiteral("Sparkle update for application %1 was cancelled before it started").arg(application.id));
        throw async::CancelledError();
    }
    m_logger.info(QStringLiteral("Updating %1 via Sparkle").arg(application.displayName));
    // A job of its own, which only the caller's cancel stops: this entry stays until it has ended.
    auto job = async::Job<void>::start([this, application, progressHandler, cancel](async::CancellationToken) -> QCoro::Task<> {
        auto run = m_scope.guard(m_sparkleService.updateViaSparkle(application, progressHandler, cancel));
        co_await std::move(run);
        m_sparkleUpdatesCache.remove(application.id);
        m_logger.info(QStringLiteral("Successfully updated %1").arg(application.displayName));
    });
    m_activeSparkleUpdates.insert(application.id, job);
    std::exception_ptr failure;
    try {
        auto outcome = m_scope.guard(job.result());
        co_await std::move(outcome);
    } catch (...) {
        failure = std::current_exception();
    }
    m_activeSparkleUpdates.remove(application.id);
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

} // namespace zendry
