#include "services/SparkleService.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "core/OneShot.h"
#include "model/SparkleErrors.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/PropertyList.h"
#include "platform/appcast/Transfer.h"
#include "services/Logger.h"
#include "services/SparkleUpdateCheckerOperation.h"
#include "services/SparkleUpdateOperation.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentMap>

#include <QCoro/QCoroFuture>

namespace zendry {
namespace {

constexpr double kCacheLifetimeSeconds = 1800.0;

void post(std::function<void()> job) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection); }

bool isInternalFeed(const QString &feed) {
    return feed.contains(SparkleService::kVendorInternalDevicesHost) || feed.contains(SparkleService::kVendorInternalDomainSuffix);
}

// The keys under which an Info.plist may name an update feed, in the order they are tried.
const char *const kFeedKeys[] = {"SUFeedURL", "SUUpdateServer", "SUAppcastURL", "SPUFeedURL"};

// What the feed test found in one bundle's Info.plist as it is on disk now. Runs on the pool.
struct InfoPlistFeed {
    bool usable = false;
    QString readError; // why an existing Info.plist could not be read or parsed; empty otherwise
};
InfoPlistFeed readInfoPlistFeed(const QString &bundlePath) {
    const appcast::PropertyListReadResult read = appcast::readPropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (read.missing) return {};
    if (!read.value) return {false, read.error};
    if (read.value->typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap info = read.value->toMap();
    for (const char *key : kFeedKeys) {
        const auto value = info.constFind(QString::fromLatin1(key));
        if (value == info.constEnd() || value->typeId() != QMetaType::QString) continue;
        const QString feed = value->toString();
        if ((feed.startsWith(QLatin1String("http://")) || feed.startsWith(QLatin1String("https://"))) && !isInternalFeed(feed)) return {true, {}};
    }
    return {};
}

// The feed test's answer for one application whose Info.plist was read; a failed read is logged.
bool answerFeedTest(Logger &logger, const Application &application, const InfoPlistFeed &found) {
    if (!found.readError.isEmpty())
        logger.warning(QStringLiteral("Failed to read Info.plist for %1: %2").arg(application.displayName, found.readError));
    return found.usable;
}

QString errorText(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return errorDebugText(ex);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The end of pool work, as a task.
QCoro::Task<> ended(QFuture<void> work) { co_await work; }

} // namespace

SparkleService::SparkleService(Logger &logger) : m_logger(logger) {}

SparkleService::~SparkleService() = default;

bool SparkleService::cacheIsFresh() const {
    return m_lastUpdateCheck && Clock::secondsSince(*m_lastUpdateCheck) < kCacheLifetimeSeconds;
}

QCoro::Task<QList<SparkleUpdate>> SparkleService::checkSparkleUpdates(QList<Application> applications) {
    if (cacheIsFresh()) {
        m_logger.info(QStringLiteral("Using cached Sparkle update results"));
        co_return m_sparkleUpdatesCache.values();
    }
    // Feed tests. An application with feed settings passes at once; the others' Info.plists are
    // read as they are now, all in one run on the pool (no file is touched on this thread). The
    // order of what follows is the order in which the tests end: the ones answered at once, then
    // those that read a file, each group in the order given.
    QList<Application> withFeeds;
    QList<qsizetype> toRead;
    QStringList bundlePaths;
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const Application &app = std::as_const(applications)[i]; // a shared list: reading must not copy it
        if (app.excluded) continue;
        if (app.sparkleInfo) {
            withFeeds.append(app);
        } else {
            toRead.append(i);
            bundlePaths.append(app.bundlePath);
        }
    }
    if (!bundlePaths.isEmpty()) {
        auto read = QtConcurrent::mapped(bundlePaths, readInfoPlistFeed);
        // Awaited as a void future: awaiting the typed one would copy out result 0 alone.
        auto reading = m_scope.guard(ended(QFuture<void>(read)));
        co_await std::move(reading);
        for (qsizetype k = 0; k < toRead.size(); ++k) {
            const Application &app = std::as_const(applications)[toRead[k]];
            if (answerFeedTest(m_logger, app, read.resultAt(int(k)))) withFeeds.append(app);
        }
    }

    if (withFeeds.isEmpty()) {
        m_logger.info(QStringLiteral("No applications with SparkleInfo found"));
        m_lastUpdateCheck = Clock::current().now();
        m_sparkleUpdatesCache.clear();
        co_return QList<SparkleUpdate>{};
    }
    m_logger.info(QStringLiteral("Checking Sparkle updates for %1 apps").arg(withFeeds.size()));
    m_sparkleUpdatesCache.clear();

    // One feed after another, each check ended before the next starts; a server that holds its
    // answer back costs at most its feed's deadline. Each update goes into the cache as it is found.
    QList<SparkleUpdate> result;
    for (const Application &app : std::as_const(withFeeds)) {
        std::exception_ptr failure;
        try {
            // GCC 12 may destroy temporaries of a co_await expression twice: build the task first.
            auto check = m_scope.guard(checkForUpdate(app));
            if (std::optional<SparkleUpdate> update = co_await std::move(check)) {
                m_sparkleUpdatesCache.insert(app.id, *update);
                result.append(std::move(*update));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) m_logger.warning(QStringLiteral("Failed to check for Sparkle update for %1: %2").arg(app.displayName, errorText(failure)));
    }
    m_lastUpdateCheck = Clock::current().now();
    co_return result;
}

QCoro::Task<bool> SparkleService::hasSparkleFeed(Application application) {
    if (application.sparkleInfo) co_return true;
    auto read = async::runInPool([path = application.bundlePath] { return readInfoPlistFeed(path); });
    auto reading = m_scope.guard(std::move(read));
    const InfoPlistFeed found = co_await std::move(reading);
    co_return answerFeedTest(m_logger, application, found);
}

QCoro::Task<std::optional<SparkleUpdate>> SparkleService::checkForUpdate(Application application) {
    if (!application.sparkleInfo) throw SparkleError::noSparkleConfiguration();
    const SparkleInfo info = *application.sparkleInfo;
    const QString &feed = info.feedURL;
    if (isInternalFeed(feed)) {
        m_logger.info(QStringLiteral("Skipping %1 - uses internal Apple feed URL").arg(application.displayName));
        co_return std::nullopt;
    }
    // Only HTTPS feeds are checked; the scheme is compared without regard to case.
    if (feed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        m_logger.warning(QStringLiteral("Skipping %1 - uses HTTP feed (not HTTPS), blocked by ATS policy").arg(application.displayName));
        co_return std::nullopt;
    }
    if (!appcast::isHttpsString(feed)) {
        m_logger.warning(QStringLiteral("Skipping %1 - update feed is not an HTTPS URL").arg(application.displayName));
        co_return std::nullopt;
    }
    // Loading reads the bundle's Info.plist: on the pool, not on this thread.
    auto load = m_scope.guard(async::runInPool([path = application.bundlePath] { return appcast::Bundle::load(path); }));
    const std::optional<appcast::Bundle> bundle = co_await std::move(load);
    if (!bundle) throw SparkleError::failedToLoadBundle();

    async::OneShot<std::optional<SparkleUpdate>> promise;
    post([application, info, bundle = *bundle, promise] {
        auto checker = std::make_shared<SparkleUpdateCheckerOperation>(
            application, info, bundle, [promise](const SparkleUpdateCheckerOperation::Result &result) {
                if (result.error) promise.fail(result.error);
                else promise.fulfil(result.update);
            });
        checker->start();
    });
    auto checked = m_scope.guard(promise.wait());
    co_return co_await std::move(checked);
}

QCoro::Task<> SparkleService::updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                               async::CancellationToken cancel) {
    if (!application.sparkleInfo) throw SparkleError::noSparkleConfiguration();
    if (m_activeUpdateOperations.contains(application.id)) throw SparkleError::updateAlreadyInProgress();
    m_logger.info(QStringLiteral("Starting Sparkle update for %1").arg(application.displayName));

    auto operation = std::make_shared<SparkleUpdateOperation>(application, *application.sparkleInfo, m_logger);
    operation->progressHandler = std::move(progressHandler);
    async::OneShot<void> result;
    operation->completionHandler = [result](std::exception_ptr error) {
        if (error) result.fail(error);
        else result.fulfil();
    };
    m_activeUpdateOperations.insert(application.id, operation);

    async::OneShot<void> started;
    post([operation, started] {
        operation->start();
        started.fulfil();
    });
    // The caller's cancel reaches the operation on the GUI thread, like every call it gets.
    QMetaObject::Connection onCancel;
    if (QObject *notifier = cancel.notifier())
        onCancel = QObject::connect(static_cast<async::detail::CancelState *>(notifier), &async::detail::CancelState::cancelRequested,
                                    QCoreApplication::instance(),
                                    [operation] { post([operation] { operation->cancel(); }); });
    if (cancel.isCancelled()) post([operation] { operation->cancel(); });
    auto starting = m_scope.guard(started.wait());
    co_await std::move(starting);

    std::exception_ptr failure;
    try {
        auto finished = m_scope.guard(result.wait());
        co_await std::move(finished);
    } catch (...) {
        failure = std::current_exception();
    }
    QObject::disconnect(onCancel);
    // A clearCache() meanwhile may have let a new run of the same application register: keep it.
    if (m_activeUpdateOperations.value(application.id) == operation) m_activeUpdateOperations.remove(application.id);
    if (failure) std::rethrow_exception(failure);
}

void SparkleService::clearCache() {
    m_sparkleUpdatesCache.clear();
    m_lastUpdateCheck.reset();
    for (const auto &operation : std::as_const(m_activeUpdateOperations)) post([operation] { operation->cancel(); });
    m_activeUpdateOperations.clear();
    m_logger.info(QStringLiteral("Sparkle cache cleared"));
}

} // namespace zendry
