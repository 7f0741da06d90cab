// The one service that talks to Homebrew: finds `brew`, runs its commands (with administrator
// rights through the askpass script when the caller permits), throttles `brew update` and
// downloads the cask index.
#pragma once

#include "model/Error.h"
#include "model/UpdateState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zendry {

class AskpassService;
class Logger;

// Progress sink of a command; awaited at every report.
using ProgressCallback = std::function<QCoro::Task<>(UpdateState)>;

class BrewService {
public:
    BrewService(Logger &logger, AskpassService &askpassService);
    ~BrewService();

    // True when `brew` is known or can be found (remembers the path).
    QCoro::Task<bool> isInstalled();
    // `brew update`, at most once per 1800 s of the last success; never fails.
    QCoro::Task<> updateBrewIfNeeded();
    // Runs one brew command and returns its trimmed standard output, or throws BrewError (or
    // PlatformError when the process cannot start).
    QCoro::Task<QString> runBrewCommand(QStringList arguments, bool requiresAdmin = false, bool toleratesOutdatedExit = false,
                                        ProgressCallback output = {}, bool hasAdminPermission = false);
    // The raw bytes of the cask index (HTTP 200 required).
    QCoro::Task<QByteArray> fetchCaskIndexData();
    // The first known brew location at which something exists, or none.
    std::optional<QString> findBrewPath() const;

    std::optional<QString> cachedBrewPath() const { return m_cachedBrewPath; }

private:
    struct ProcessResult {
        int status = 0;
        QString out;
        QString err;
    };
    QCoro::Task<ProcessResult> runProcess(QString brewPath, QStringList arguments, bool requiresAdmin, ProgressCallback output,
                                          bool hasAdminPermission);

    Logger &m_logger;
    AskpassService &m_askpassService;
    std::optional<QString> m_cachedBrewPath;
    std::optional<QDateTime> m_lastUpdateTime;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace zendry
