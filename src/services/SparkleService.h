// The appcast-feed ("Sparkle") channel: decides which applications have a usable update feed
// (from their feed settings, or else from their Info.plist as it is at check time, read on the
// pool), checks their feeds one after another (keeping the results for 1800 s), and runs feed
// updates. Every feed check has a total deadline (appcast::UpdaterSettings), so a server that
// trickles its answer holds up the feeds after it and the discovery that waits for them for that
// long at most.
// The objects that face the appcast updater live on the GUI thread's event loop; the service
// hands them over there and waits for their one result.
#pragma once

#include "core/Async.h"
#include "model/Records.h"
#include "model/UpdateState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zendry {

class Logger;
class SparkleUpdateOperation;

using SparkleProgressHandler = std::function<void(const UpdateState &)>;

class SparkleService {
public:
    // Feeds on the platform vendor's internal hosts are never checked.
    static inline const QString kVendorInternalDevicesHost = QStringLiteral("devices.apple.com");
    static inline const QString kVendorInternalDomainSuffix = QStringLiteral(".corp.apple.com");

    explicit SparkleService(Logger &logger);
    // What is still under way goes on; what awaits it here never resumes.
    ~SparkleService();

    // The updates the feeds offer for these applications; never fails. Served from the cache
    // for 1800 s after a full check, whatever list is asked for.
    QCoro::Task<QList<SparkleUpdate>> checkSparkleUpdates(QList<Application> applications);
    // Installs the feed's update of one application, reporting progress on the GUI thread.
    // Throws SparkleError (noSparkleConfiguration, updateAlreadyInProgress), SparkleUpdateError,
    // appcast::Error, or async::CancelledError when clearCache() or `cancel` stopped it. A cancel
    // stops the feed or the download at once; once the new version is being swapped into place
    // it no longer counts and the run ends with the installation's outcome.
    QCoro::Task<> updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                   async::CancellationToken cancel = {});
    // Forgets the checked results and cancels every running feed update.
    void clearCache();
    // Whether the application has a feed worth checking: true with feed settings, otherwise
    // answered from its Info.plist as it is on disk now, read on the pool; never fails. A missing
    // Info.plist answers false; one that cannot be read or parsed too, with a warning.
    QCoro::Task<bool> hasSparkleFeed(Application application);
    // Checks one application's feed: the update, none, or the checker's failure.
    QCoro::Task<std::optional<SparkleUpdate>> checkForUpdate(Application application);

    const QHash<QString, SparkleUpdate> &sparkleUpdatesCache() const { return m_sparkleUpdatesCache; }
    const std::optional<QDateTime> &lastUpdateCheck() const { return m_lastUpdateCheck; }
    bool hasActiveUpdateOperation(const QString &applicationId) const { return m_activeUpdateOperations.contains(applicationId); }
    qsizetype activeUpdateOperationCount() const { return m_activeUpdateOperations.size(); }

private:
    bool cacheIsFresh() const;

    Logger &m_logger;
    QHash<QString, SparkleUpdate> m_sparkleUpdatesCache;
    std::optional<QDateTime> m_lastUpdateCheck;
    QHash<QString, std::shared_ptr<SparkleUpdateOperation>> m_activeUpdateOperations;
    // A read, check or update still going when this service goes never resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
