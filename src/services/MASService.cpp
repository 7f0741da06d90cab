#include "services/MASService.h"

#include "core/Clock.h"
#include "core/Locations.h"
#include "platform/Process.h"
#include "services/Logger.h"

#include <QFileInfo>
#include <QProcess>

#include <exception>
#include <memory>
#include <utility>
#include <unistd.h>

namespace zendry {
namespace {

bool isFresh(const std::optional<QDateTime> &stamp, const QDateTime &now, double lifetime) {
    return stamp && stamp->msecsTo(now) < qint64(lifetime * 1000);
}

struct LaterDeleter {
    void operator()(QObject *o) const { o->deleteLater(); }
};

bool isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The output's non-empty lines, trimmed, split into the store id and the rest (everything after
// the first space). Lines whose id is not a plain digit string are dropped here.
struct Line {
    QString id;
    QString rest;
};
QList<Line> splitLines(const QString &output) {
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= output.size(); ++i) {
        if (i < output.size() && !isLineBreak(output.at(i))) continue;
        const QString line = output.mid(start, i - start).trimmed();
        start = i + 1;
        if (line.isEmpty()) continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        Line l{space < 0 ? line : line.left(space), space < 0 ? QString() : line.mid(space + 1)};
        if (!MASService::isValidAppId(l.id)) continue;
        lines.append(std::move(l));
    }
    return lines;
}

// The parenthesised group that ends the rest of a line: where it starts and the versions it holds.
//
// Both line forms end in "(...)" whose inside holds no ")". The group is found by scanning, not
// by a searching pattern: a search tries every "(" as a start and reads on to the end of the line
// from each, which is quadratic on a long line of many "(" and takes seconds on the GUI thread.
// The scans give what that search gave: the leftmost "(" that can start the group, and, in
// `mas outdated` lines, the last " -> " that leaves both versions non-empty (the current version
// may itself hold "(" or " -> ").
struct VersionGroup {
    qsizetype start = 0;
    QStringList versions;
};

// Where the final group's inside may begin: just after the last ")" before the closing one. None
// when the rest does not end in ")" or is shorter than `minimumSize`.
std::optional<qsizetype> insideStart(const QString &rest, qsizetype minimumSize) {
    if (rest.size() < minimumSize || !rest.endsWith(QLatin1Char(')'))) return std::nullopt;
    return rest.lastIndexOf(QLatin1Char(')'), rest.size() - 2) + 1;
}

// `mas list`: "(<version>)" at the very end, the version one or more characters.
std::optional<VersionGroup> listVersionGroup(const QString &rest) {
    const auto from = insideStart(rest, 3);
    if (!from) return std::nullopt;
    const qsizetype close = rest.size() - 1;
    const qsizetype open = rest.indexOf(QLatin1Char('('), *from);
    if (open < 0 || open + 1 >= close) return std::nullopt;
    return VersionGroup{open, {rest.mid(open + 1, close - open - 1)}};
}

// `mas outdated`: "(<current> -> <available>)" at the very end, both versions non-empty.
std::optional<VersionGroup> outdatedVersionGroup(const QString &rest) {
    static const QString arrow = QStringLiteral(" -> ");
    const auto from = insideStart(rest, 8);
    if (!from) return std::nullopt;
    const qsizetype close = rest.size() - 1;
    const qsizetype separator = rest.lastIndexOf(arrow, close - arrow.size() - 1);
    if (separator < *from) return std::nullopt;
    const qsizetype open = rest.indexOf(QLatin1Char('('), *from);
    if (open < 0 || open + 1 >= separator) return std::nullopt;
    const qsizetype available = separator + arrow.size();
    return VersionGroup{open, {rest.mid(open + 1, separator - open - 1), rest.mid(available, close - available)}};
}

} // namespace

MASService::MASService(Logger &logger) : m_logger(logger) {}

bool MASService::isValidAppId(const QString &appId) {
    if (appId.isEmpty()) return false;
    for (QChar c : appId)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QCoro::Task<std::optional<QString>> MASService::findMASPath() {
    const QDateTime start = Clock::current().now();
    // Cached members leave through std::as_const: QCoro's co_return moves from a non-const lvalue.
    if (m_cachedMASPath && isFresh(m_lastPathCheck, start, pathLifetime)) co_return std::as_const(m_cachedMASPath);
    m_lastPathCheck = start;
    for (const QString &candidate : Locations::current().masPaths) {
        if (!isExecutableFile(candidate)) continue;
        m_cachedMASPath = candidate;
        m_logger.info(QStringLiteral("Found MAS CLI at: ") + candidate);
        co_return candidate;
    }
    m_cachedMASPath.reset();
    m_logger.info(QStringLiteral("MAS CLI not found"));
    co_return std::nullopt;
}

QCoro::Task<QString> MASService::runMASCommand(QStringList arguments) {
    auto turn = m_scope.guard(m_turns.lock());
    auto guard = co_await std::move(turn);
    co_return co_await runTool(std::move(arguments));
}

QCoro::Task<QString> MASService::runTool(QStringList arguments) {
    const std::optional<QString> path = co_await findMASPath();
    if (!path) throw MASError::notInstalled();

    // Freed from the event loop, never inside one of its own signal emissions.
    std::unique_ptr<QProcess, LaterDeleter> process(new QProcess);
    process->setProgram(*path);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A desktop program has no terminal to hand over; the tool must never wait for input.
    process->setStandardInputFile(QProcess::nullDevice());

    const std::chrono::seconds limit =
        !arguments.isEmpty() && arguments.first() == QLatin1String("upgrade") ? upgradeTimeLimit : listingTimeLimit;
    bool timedOut = false;
    // Declared after the process, so it goes first and its call never meets a freed process.
    const std::unique_ptr<ClockTimer> deadline = Clock::current().startTimer(limit, [&timedOut, p = process.get()] {
        if (p->state() == QProcess::NotRunning) return; // it ended and is only waiting to be looked at
        timedOut = true;
        p->kill();
    });
    const int status = co_await platform::startAndWait(*process, m_scope);
    if (timedOut) throw MASError::timedOut(int(limit.count()));

    const QByteArray output = process->readAll();
    // A failure keeps its text for the user, invalid bytes replaced; an answer must be valid UTF-8.
    if (status != 0) throw MASError::commandFailed(platform::decodeUtf8Lossy(output));
    co_return platform::decodeUtf8OrEmpty(output);
}

QCoro::Task<QList<MASApp>> MASService::getInstalledApps() {
    auto turn = m_scope.guard(m_turns.lock());
    auto guard = co_await std::move(turn);
    const QDateTime start = Clock::current().now();
    if (!m_installedAppsCache.isEmpty() && isFresh(m_lastInstalledAppsCheck, start, installedLifetime)) co_return std::as_const(m_installedAppsCache);

    const quint64 generation = m_cacheGeneration;
    const QString output = co_await runTool(QStringList(QStringLiteral("list")));
    const QList<MASApp> apps = parseListOutput(output);
    if (generation == m_cacheGeneration) {
        m_installedAppsCache = apps;
        m_lastInstalledAppsCheck = start;
    }
    m_logger.info(QStringLiteral("Found %1 MAS apps").arg(apps.size()));
    co_return apps;
}

QCoro::Task<QList<MASUpdate>> MASService::getOutdatedApps() {
    auto turn = m_scope.guard(m_turns.lock());
    auto guard = co_await std::move(turn);
    const QDateTime start = Clock::current().now();
    if (!m_masUpdatesCache.isEmpty() && isFresh(m_lastUpdateCheck, start, outdatedLifetime)) co_return m_masUpdatesCache.values();

    const quint64 generation = m_cacheGeneration;
    const QString output = co_await runTool(QStringList(QStringLiteral("outdated")));
    const QList<MASUpdate> updates = parseOutdatedOutput(output);
    if (generation == m_cacheGeneration) {
        m_masUpdatesCache.clear();
        for (const MASUpdate &u : updates) m_masUpdatesCache.insert(u.appId, u); // a later duplicate wins
        m_lastUpdateCheck = start;
    }
    m_logger.info(QStringLiteral("Found %1 MAS updates").arg(updates.size()));
    co_return updates;
}

QCoro::Task<> MASService::upgradeApp(QString appId, MASProgressHandler progressHandler) {
    std::exception_ptr failure;
    QString output;
    if (!isValidAppId(appId)) {
        failure = std::make_exception_ptr(MASError::invalidAppId(appId));
    } else {
        if (progressHandler) {
            auto reported = m_scope.guard(progressHandler(UpdateState::installing()));
            co_await std::move(reported);
        }
        try {
            auto turn = m_scope.guard(m_turns.lock());
            auto guard = co_await std::move(turn);
            QStringList arguments{QStringLiteral("upgrade"), appId};
            output = co_await runTool(std::move(arguments));
            // Still in the upgrade's turn: no listing can answer from the caches it made stale.
            m_logger.info(QStringLiteral("Successfully updated MAS app %1: %2").arg(appId, output));
            clearCache();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (progressHandler) co_await progressHandler(UpdateState::error(QStringLiteral("Update failed")));
        std::rethrow_exception(failure);
    }
    if (progressHandler) co_await progressHandler(UpdateState::completed());
}

void MASService::clearCache() {
    ++m_cacheGeneration;
    m_masUpdatesCache.clear();
    m_installedAppsCache.clear();
    m_lastUpdateCheck.reset();
    m_lastInstalledAppsCheck.reset();
    m_logger.info(QStringLiteral("Cleared MAS caches"));
}

std::optional<MASApp> MASService::findMASApp(const Application &application, const QList<MASApp> &apps) {
    for (const MASApp &app : apps)
        if (app.name == application.displayName) return app;
    return std::nullopt;
}

QList<MASApp> MASService::parseListOutput(const QString &output) {
    QList<MASApp> apps;
    for (const Line &line : splitLines(output)) {
        if (const auto group = listVersionGroup(line.rest))
            apps.append({line.id, line.rest.left(group->start).trimmed(), group->versions.first()});
        else
            apps.append({line.id, line.rest, QString()});
    }
    return apps;
}

QList<MASUpdate> MASService::parseOutdatedOutput(const QString &output) {
    QList<MASUpdate> updates;
    for (const Line &line : splitLines(output)) {
        const auto group = outdatedVersionGroup(line.rest);
        if (!group) continue;
        updates.append({line.id, line.id, line.rest.left(group->start).trimmed(), group->versions.at(0), group->versions.at(1)});
    }
    return updates;
}

} // namespace zendry
