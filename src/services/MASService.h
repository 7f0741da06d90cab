// The bridge to the Mac App Store through the `mas` command-line tool: lists the store
// applications and their pending updates, upgrades one application, and keeps short-lived caches
// of what the tool reported (path 30 s, `mas list` 300 s, `mas outdated` 600 s; empty lists and a
// failed path lookup are never reused).
#pragma once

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

    // The first executable `mas` among Locations::current().masPaths, or none. A found path is
    // reused for 30 s; a failed lookup is repeated at the next call.
    QCoro::Task<std::optional<QString>> findMASPath();

    // Runs `mas` with the arguments (never through a shell) and returns its standard output and
    // standard error together, untrimmed; output that is not valid UTF-8 reads as empty text.
    // Throws MASError::notInstalled, MASError::commandFailed(output) on a non-zero exit (invalid
    // bytes of that output shown as replacement characters), or
    // PlatformError when the process cannot start. Listings take turns among themselves, and so
    // do upgrades; an upgrade never waits for a listing, so one that hangs cannot hold back an
    // update the user started.
    QCoro::Task<QString> runMASCommand(QStringList arguments);

    // The store applications from `mas list`, in the tool's order.
    QCoro::Task<QList<MASApp>> getInstalledApps();
    // The pending updates from `mas outdated`; a cached answer comes in no particular order.
    QCoro::Task<QList<MASUpdate>> getOutdatedApps();
    // `mas upgrade <appId>`, reporting installing then completed, or error("Update failed") before
    // the failure is passed on. Only an all-digit store id is accepted: anything else is refused
    // with MASError::invalidAppId and nothing runs. A success empties the listing caches.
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
    QCoro::Task<QString> runTool(QStringList arguments);

    Logger &m_logger;
    std::optional<QString> m_cachedMASPath;
    std::optional<QDateTime> m_lastPathCheck;
    std::optional<QDateTime> m_lastUpdateCheck;
    QMap<QString, MASUpdate> m_masUpdatesCache;
    QList<MASApp> m_installedAppsCache;
    std::optional<QDateTime> m_lastInstalledAppsCheck;
    // Bumped by clearCache(), so a listing that started before a clear does not refill the cache.
    quint64 m_cacheGeneration = 0;
    // Turns of the read-only runs (`mas list`, `mas outdated`, with their caches) and of upgrades.
    async::AsyncMutex m_queryLock;
    async::AsyncMutex m_upgradeLock;
};

} // namespace zendry
