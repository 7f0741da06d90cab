// The bridge to the Mac App Store through the `mas` command-line tool: lists the store
// applications and their pending updates, upgrades one application, and keeps short-lived caches
// of what the tool reported (path 30 s, `mas list` 300 s, `mas outdated` 600 s; empty lists and a
// failed path lookup are never reused).
//
// The service's tool operations run one at a time, first come first served: listings and
// upgrades share one queue, and an operation looks at the caches in its own turn. So a listing
// queued behind an upgrade asks the tool again instead of answering with the update just
// installed. Each tool run has a time limit on the program's clock, so a `mas` that never ends
// fails its operation instead of holding the queue for ever.
#pragma once

#include "core/Async.h"
#include "core/AsyncMutex.h"
#include "model/MASError.h"
#include "model/Records.h"
#include "model/UpdateState.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zendry {

class Logger;

// Receives the progress of an upgrade; awaited at every report.
using MASProgressHandler = std::function<QCoro::Task<>(UpdateState)>;

class MASService {
public:
    explicit MASService(Logger &logger);

    static constexpr double pathLifetime = 30;
    static constexpr double installedLifetime = 300;
    static constexpr double outdatedLifetime = 600;

    // How long one tool run may last before it is killed and fails with MASError::timedOut. Meant
    // never to stop a run that works: `mas list` reads what is installed and `mas outdated` asks
    // the store about it, which takes seconds, so five minutes only stops a tool that hangs.
    // `mas upgrade` downloads and installs the update, and the largest store applications are
    // many gigabytes, more than an hour on a slow line: it gets two. What the limits bound is how
    // long a hung run keeps every other operation of the service waiting.
    static constexpr std::chrono::seconds listingTimeLimit{300};
    static constexpr std::chrono::seconds upgradeTimeLimit{7200};

    // The first executable `mas` among Locations::current().masPaths, or none. A found path is
    // reused for 30 s; a failed lookup is repeated at the next call.
    QCoro::Task<std::optional<QString>> findMASPath();

    // Runs `mas` with the arguments (never through a shell), in its turn, and returns its
    // standard output and standard error together, untrimmed; output that is not valid UTF-8
    // reads as empty text. Throws MASError::notInstalled, MASError::commandFailed(output) on a
    // non-zero exit (invalid bytes of that output shown as replacement characters),
    // MASError::timedOut when the run outlasted its limit (upgradeTimeLimit for "upgrade",
    // listingTimeLimit for anything else; the tool is killed), or PlatformError when the process
    // cannot start.
    QCoro::Task<QString> runMASCommand(QStringList arguments);

    // The store applications from `mas list`, in the tool's order.
    QCoro::Task<QList<MASApp>> getInstalledApps();
    // The pending updates from `mas outdated`; a cached answer comes in no particular order.
    QCoro::Task<QList<MASUpdate>> getOutdatedApps();
    // `mas upgrade <appId>`, reporting installing then completed, or error("Update failed") before
    // the failure is passed on. Only an all-digit store id is accepted: anything else is refused
    // with MASError::invalidAppId and nothing runs. A success empties the listing caches before
    // the upgrade's turn ends. The reports are made outside the turn: a progress handler may
    // itself call this service.
    QCoro::Task<> upgradeApp(QString appId, MASProgressHandler progressHandler = {});

    // Forgets both listings and their times; the tool path stays.
    void clearCache();

    // The first record, in list order, whose name equals the application's display name exactly.
    static std::optional<MASApp> findMASApp(const Application &application, const QList<MASApp> &apps);

    // One record per `mas list` line "<id> <name> (<version>)"; a line without a final parenthesised
    // version gives the whole rest as name and an empty version.
    static QList<MASApp> parseListOutput(const QString &output);
    // One record per `mas outdated` line "<id> <name> (<current> -> <available>)"; other lines are skipped.
    // Both parsers take time linear in the output's length, whatever the lines hold.
    static QList<MASUpdate> parseOutdatedOutput(const QString &output);
    // Store ids are handed to the tool as arguments, so only plain digit strings are trusted. The
    // parsers skip lines whose id fails this test.
    static bool isValidAppId(const QString &appId);

private:
    // One run of the tool; the caller holds the turn.
    QCoro::Task<QString> runTool(QStringList arguments);

    Logger &m_logger;
    std::optional<QString> m_cachedMASPath;
    std::optional<QDateTime> m_lastPathCheck;
    std::optional<QDateTime> m_lastUpdateCheck;
    QMap<QString, MASUpdate> m_masUpdatesCache;
    QList<MASApp> m_installedAppsCache;
    std::optional<QDateTime> m_lastInstalledAppsCheck;
    // Bumped by clearCache(), so a listing whose run was under way during a clear (a refresh
    // clears every update cache) does not refill the cache.
    quint64 m_cacheGeneration = 0;
    // The turns of the tool operations (listings with their caches, and upgrades).
    async::AsyncMutex m_turns;
    async::WorkScope m_scope; // a run still going when this service goes never resumes into it
};

} // namespace zendry
