// The one service that talks to Homebrew: finds `brew`, runs its commands (with administrator
// rights through the askpass script when the caller permits), throttles `brew update` and
// downloads the cask index.
//
// Read-only commands (`--version`, `update`, `list --cask`, `outdated`) never need root: run them
// with hasAdminPermission false, so that a failure is reported as what it is and never turns into
// a password prompt.
#pragma once

#include "core/Async.h"
#include "model/Error.h"
#include "model/UpdateState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcessEnvironment;

namespace zendry {

namespace platform {
class DownloadThread;
}

class AskpassService;
class Logger;

// Progress sink of a command; awaited at every report.
using ProgressCallback = std::function<QCoro::Task<>(UpdateState)>;

class BrewService {
public:
    // What one download of the cask index may take. The index is about 13 MB; an answer that
    // grows past the cap (or announces a larger length), keeps going past the deadline however
    // it paces its bytes, or sends nothing for the idle time-out is stopped.
    struct IndexDownloadLimits {
        qint64 maxBytes = qint64(128) << 20;
        std::chrono::milliseconds deadline = std::chrono::minutes(10);
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    };

    BrewService(Logger &logger, AskpassService &askpassService);
    // A command or download still running goes on, but what awaited it never resumes.
    ~BrewService();
    BrewService(const BrewService &) = delete;
    BrewService &operator=(const BrewService &) = delete;

    // True when `brew` is known or can be found (remembers the path).
    QCoro::Task<bool> isInstalled();
    // `brew update`, at most once per 1800 s of the last success; never fails.
    QCoro::Task<> updateBrewIfNeeded();
    // Runs one brew command and returns its trimmed standard output (empty when that is not valid
    // UTF-8), or throws BrewError (or PlatformError when the process cannot start). A failure
    // carries brew's output with any invalid bytes shown as replacement characters.
    //
    // A failure is BrewError::adminPermissionRequired only when administrator rights were the
    // obstacle: the command needs them (`requiresAdmin`) or sudo asked for a password, and the
    // caller does not permit them. Every other failure is BrewError::commandFailed. With
    // `toleratesOutdatedExit`, an `outdated` command (its first argument) that exits with 1 and
    // prints what it found is a success and is never retried; exit 1 without readable output,
    // output that is not valid UTF-8 (whatever the status) and any other status are
    // BrewError::commandFailed, never an empty answer. When the caller permits administrator
    // rights, another failed plain run is retried once with the askpass environment.
    QCoro::Task<QString> runBrewCommand(QStringList arguments, bool requiresAdmin = false, bool toleratesOutdatedExit = false,
                                        ProgressCallback output = {}, bool hasAdminPermission = false);
    // The raw bytes of the cask index (HTTP 200 required), received off the GUI thread into one
    // buffer with room for the index reader's padding after them. A download stopped by its
    // limits fails with PlatformError saying which limit stopped it.
    QCoro::Task<QByteArray> fetchCaskIndexData();
    void setIndexDownloadLimits(const IndexDownloadLimits &limits) { m_indexLimits = limits; }
    // The first known brew location at which something exists, or none.
    std::optional<QString> findBrewPath() const;

    std::optional<QString> cachedBrewPath() const { return m_cachedBrewPath; }
    std::optional<QDateTime> lastUpdateTime() const { return m_lastUpdateTime; }

    // True when brew's output shows that sudo wanted a password it could not get.
    static bool sudoNeededPassword(const QString &out, const QString &err);

private:
    struct ProcessResult {
        int status = 0;
        QString out;
        QString err;
        // false: standard output was not valid UTF-8; `out` then shows it with replacement
        // characters, for messages and logs only.
        bool outReadable = true;
    };
    static bool isOutdatedAnswer(const ProcessResult &result);
    static QString unansweredMessage(const ProcessResult &result);
    QCoro::Task<ProcessResult> runProcess(QString brewPath, QStringList arguments, bool requiresAdmin, ProgressCallback output,
                                          bool hasAdminPermission);

    Logger &m_logger;
    AskpassService &m_askpassService;
    std::optional<QString> m_cachedBrewPath;
    std::optional<QDateTime> m_lastUpdateTime;
    IndexDownloadLimits m_indexLimits;
    std::unique_ptr<platform::DownloadThread> m_downloads; // made at the first download
    async::WorkScope m_scope; // what this service awaits resumes into it only while it exists
};

} // namespace zendry
