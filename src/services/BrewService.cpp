#include "services/BrewService.h"

#include "core/Clock.h"
#include "core/Locations.h"
#include "platform/DownloadThread.h"
#include "platform/Process.h"
#include "services/AskpassService.h"
#include "services/CaskIndexParser.h"
#include "services/Logger.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

namespace zendry {
namespace {

constexpr double kUpdateInterval = 1800.0; // seconds between successful `brew update` runs

const QString kOutdated = QStringLiteral("outdated");
const QString kCommandFailed = QStringLiteral("Command failed");

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString quotedList(const QStringList &list) {
    QStringList quoted;
    for (const QString &a : list) quoted << QLatin1Char('"') + a + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString envOrNil(const QProcessEnvironment &env, const QString &name) {
    return env.contains(name) ? env.value(name) : QStringLiteral("nil");
}

// "10 minutes", "90 seconds".
QString durationText(std::chrono::milliseconds duration) {
    const qint64 seconds = std::max<qint64>(1, (duration.count() + 999) / 1000);
    if (seconds >= 120 && seconds % 60 == 0) return QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

// `brew outdated` answers with status 0 (nothing outdated, possibly printing an empty list) or
// with status 1 and the list it found. Status 1 with nothing readable on standard output is how
// it fails (no network, a broken tap, an error before any output): not an answer.
bool BrewService::isOutdatedAnswer(const ProcessResult &result) {
    if (!result.outReadable) return false;
    return result.status == 0 || (result.status == 1 && !result.out.isEmpty());
}

QString BrewService::unansweredMessage(const ProcessResult &result) {
    if (!result.outReadable) return QStringLiteral("brew printed output that is not valid UTF-8");
    if (result.out.isEmpty()) return QStringLiteral("brew ended with status %1 without printing an answer").arg(result.status);
    return result.out;
}

BrewService::BrewService(Logger &logger, AskpassService &askpassService) : m_logger(logger), m_askpassService(askpassService) {}

BrewService::~BrewService() = default;

bool BrewService::sudoNeededPassword(const QString &out, const QString &err) {
    static const QStringList phrases = {QStringLiteral("sudo: a terminal is required"), QStringLiteral("sudo: a password is required"),
                                        QStringLiteral("sudo: no password was provided")};
    for (const QString &p : phrases)
        if (out.contains(p) || err.contains(p)) return true;
    return false;
}

std::optional<QString> BrewService::findBrewPath() const {
    // Existence only: a folder or a file without the executable bit counts as found.
    for (const QString &path : Locations::current().brewPaths)
        if (QFileInfo::exists(path)) return path;
    return std::nullopt;
}

QCoro::Task<bool> BrewService::isInstalled() {
    if (m_cachedBrewPath) co_return true;
    m_cachedBrewPath = findBrewPath();
    co_return m_cachedBrewPath.has_value();
}

QCoro::Task<> BrewService::updateBrewIfNeeded() {
    if (m_lastUpdateTime && Clock::secondsSince(*m_lastUpdateTime) < kUpdateInterval) {
        m_logger.info(QStringLiteral("Skipping brew update - last update was less than 30 minutes ago"));
        co_return;
    }
    m_logger.info(QStringLiteral("Running brew update..."));
    try {
        // `update` only refreshes Homebrew's own data: no administrator rights, ever.
        // (The list is built first: g++ 12 cannot keep a braced list alive across co_await.)
        const QStringList arguments{QStringLiteral("update")};
        const QString output = co_await runBrewCommand(arguments, false, false, {}, false);
        m_lastUpdateTime = Clock::current().now();
        m_logger.info(QStringLiteral("brew update completed successfully"));
        if (!output.trimmed().isEmpty()) m_logger.info(QStringLiteral("brew update output: ") + output);
    } catch (const std::exception &e) {
        m_logger.warning(QStringLiteral("brew update failed: ") + errorDescription(e));
    }
}

QCoro::Task<QString> BrewService::runBrewCommand(QStringList arguments, bool requiresAdmin, bool toleratesOutdatedExit,
                                                 ProgressCallback output, bool hasAdminPermission) {
    if (!m_cachedBrewPath) m_cachedBrewPath = findBrewPath();
    if (!m_cachedBrewPath) throw BrewError::homebrewNotFound();
    const QString brewPath = *m_cachedBrewPath;

    m_logger.info(QStringLiteral("Executing brew command: ") + arguments.join(QLatin1Char(' ')));
    m_logger.info(QStringLiteral("Admin required: %1, Admin permission granted: %2").arg(boolText(requiresAdmin), boolText(hasAdminPermission)));
    if (output) {
        auto reported = m_scope.guard(output(UpdateState::initializing()));
        co_await std::move(reported);
    }

    ProcessResult result = co_await runProcess(brewPath, arguments, requiresAdmin, output, hasAdminPermission);

    // `brew outdated` exits with 1 when it found something and prints what it found: with the
    // tolerance that is an answer, not a failure, so it is settled before any thought of an
    // administrator retry. A run that printed no answer is a failure whatever its status.
    const bool outdatedCommand = toleratesOutdatedExit && !arguments.isEmpty() && arguments.first() == kOutdated;
    const bool tolerated = outdatedCommand && isOutdatedAnswer(result);

    if (result.status != 0 && !tolerated && !requiresAdmin && hasAdminPermission) {
        m_logger.info(QStringLiteral("Brew command failed, retrying with admin privileges..."));
        m_logger.info(QStringLiteral("First attempt failed with: ") + result.out);
        result = co_await runProcess(brewPath, arguments, true, output, true);
    }

    if (outdatedCommand) {
        if (!isOutdatedAnswer(result)) {
            m_logger.error(QStringLiteral("Brew command failed with status %1: %2").arg(result.status).arg(result.out));
            if (!result.outReadable) m_logger.error(QStringLiteral("Brew output is not valid UTF-8"));
            if (output) co_await output(UpdateState::error(kCommandFailed));
            throw BrewError::commandFailed(unansweredMessage(result), result.err);
        }
    } else if (result.status != 0) {
        if (!hasAdminPermission) {
            // Only a command that needs root, or a sudo that asked for a password, is held back by
            // the missing permission; anything else is brew's own failure and is shown as such.
            if (requiresAdmin || sudoNeededPassword(result.out, result.err)) {
                m_logger.error(QStringLiteral("Brew command failed and admin permission not granted by user"));
                throw BrewError::adminPermissionRequired();
            }
            m_logger.error(QStringLiteral("Brew command failed with status %1: %2").arg(result.status).arg(result.out));
        } else {
            m_logger.error(QStringLiteral("Brew command failed even with admin privileges. Status: %1").arg(result.status));
            m_logger.error(QStringLiteral("Final output: ") + result.out);
        }
        if (output) co_await output(UpdateState::error(kCommandFailed));
        throw BrewError::commandFailed(result.out, result.err);
    }

    m_logger.info(QStringLiteral("Brew command completed successfully"));
    // Output that is not valid UTF-8 is no answer a caller could read.
    co_return result.outReadable ? result.out : QString();
}

QCoro::Task<BrewService::ProcessResult> BrewService::runProcess(QString brewPath, QStringList arguments, bool requiresAdmin,
                                                                ProgressCallback output, bool hasAdminPermission) {
    QProcess process;
    process.setProgram(brewPath);
    process.setArguments(arguments);
    process.setWorkingDirectory(Locations::current().homeDir);
    // Quality of service has no counterpart here; the process runs at the normal priority.

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOMEBREW_NO_AUTO_UPDATE"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOMEBREW_NO_ENV_HINTS"), QStringLiteral("1"));

    if (requiresAdmin && hasAdminPermission) {
        auto asking = m_scope.guard(m_askpassService.getAskpassHelperPath());
        const std::optional<QString> askpass = co_await std::move(asking);
        if (!askpass) {
            m_logger.error(QStringLiteral("Failed to create askpass helper - admin operations will fail"));
            throw BrewError::commandFailed(QStringLiteral("Cannot create askpass helper"), QStringLiteral("Cannot create askpass helper"));
        }
        if (!AskpassService::isUsableHelper(*askpass)) {
            m_logger.error(QStringLiteral("Askpass helper is not executable or missing at: ") + *askpass);
            throw BrewError::commandFailed(QStringLiteral("Askpass helper setup failed"), QStringLiteral("Askpass helper setup failed"));
        }
        env.insert(QStringLiteral("SUDO_ASKPASS"), *askpass);
        env.insert(QStringLiteral("SSH_ASKPASS"), *askpass);
        env.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        env.insert(QStringLiteral("HOMEBREW_SUDO_ASKPASS"), QStringLiteral("1"));
        env.insert(QStringLiteral("SUDO_PROMPT"), QString());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        m_logger.info(QStringLiteral("Using askpass helper: ") + *askpass);
        m_logger.info(QStringLiteral("SUDO_ASKPASS environment variable set to: ") + *askpass);
        m_logger.info(QStringLiteral("Environment variables set: HOMEBREW_SUDO_ASKPASS=%1, SUDO_ASKPASS=%2")
                          .arg(envOrNil(env, QStringLiteral("HOMEBREW_SUDO_ASKPASS")), envOrNil(env, QStringLiteral("SUDO_ASKPASS"))));
    }

    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    m_logger.info(QStringLiteral("Starting brew process with arguments: ") + quotedList(arguments));
    m_logger.info(QStringLiteral("Admin required: %1, Has permission: %2").arg(boolText(requiresAdmin), boolText(hasAdminPermission)));

    std::function<QCoro::Task<>()> onStarted;
    if (output) onStarted = [&output]() -> QCoro::Task<> { co_await output(UpdateState::installing()); };
    const int status = co_await platform::startAndWait(process, m_scope, onStarted);

    ProcessResult result;
    result.status = status;
    // A failure's output is shown and logged with its invalid bytes replaced rather than dropped;
    // only an accepted run's output must be valid UTF-8 to count.
    const QByteArray out = process.readAllStandardOutput();
    result.outReadable = platform::decodeUtf8(out).has_value();
    result.out = platform::decodeUtf8Lossy(out).trimmed();
    result.err = platform::decodeUtf8Lossy(process.readAllStandardError()).trimmed();

    m_logger.info(QStringLiteral("Brew process completed with exit status: %1").arg(status));
    if (status != 0) {
        m_logger.error(QStringLiteral("Brew command failed with status %1").arg(status));
        if (!result.err.isEmpty()) m_logger.error(QStringLiteral("Brew stderr: ") + result.err);
        if (!result.out.isEmpty()) m_logger.error(QStringLiteral("Brew stdout: ") + result.out);
        const QString noPassword = QStringLiteral("sudo: no password was provided");
        if (result.out.contains(noPassword) || result.err.contains(noPassword)) {
            m_logger.error(QStringLiteral("SUDO_ASKPASS was not used by sudo. Environment may not have propagated correctly."));
            m_logger.error(QStringLiteral("Expected askpass path: ") + envOrNil(env, QStringLiteral("SUDO_ASKPASS")));
        }
    }
    co_return result;
}

QCoro::Task<QByteArray> BrewService::fetchCaskIndexData() {
    m_logger.info(QStringLiteral("Fetching casks from Homebrew API"));
    const QUrl url(Locations::current().caskIndexUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) throw BrewError::invalidAPIURL();

    // The body (about 13 MB) arrives on the download thread, straight into one buffer: taking it
    // in here would copy every chunk on the GUI thread, into memory touched for the first time.
    if (!m_downloads) m_downloads = std::make_unique<platform::DownloadThread>();
    platform::DownloadLimits limits;
    limits.maxBytes = m_indexLimits.maxBytes;
    limits.deadline = m_indexLimits.deadline;
    limits.idleTimeout = m_indexLimits.idleTimeout;
    limits.padding = caskindex::paddingNeeded();
    auto download = m_downloads->get(url, limits);
    platform::DownloadOutcome outcome = co_await std::move(download);

    using Ending = platform::DownloadOutcome::Ending;
    const QString stopped = QStringLiteral("Downloading the Homebrew cask index was stopped: ");
    if (outcome.ending == Ending::DeadlinePassed)
        throw PlatformError(stopped + QStringLiteral("it took longer than %1").arg(durationText(m_indexLimits.deadline)));
    const QVariant &status = outcome.httpStatus;
    if (status.isValid() && status.toInt() != 200) throw BrewError::apiRequestFailed();
    switch (outcome.ending) {
    case Ending::TooLarge:
        throw PlatformError(stopped
                            + QStringLiteral("the answer grew past %1")
                                  .arg(QLocale::c().formattedDataSize(m_indexLimits.maxBytes, 0, QLocale::DataSizeTraditionalFormat)));
    case Ending::Stalled:
        throw PlatformError(stopped + QStringLiteral("the server sent nothing for %1").arg(durationText(m_indexLimits.idleTimeout)));
    case Ending::Failed:
        // No answer, one cut short or refused by the network stack, or a redirect not followed.
        throw PlatformError(outcome.errorString);
    case Ending::Finished:
    case Ending::DeadlinePassed:
        break;
    }
    if (!status.isValid()) throw BrewError::apiRequestFailed(); // an answer, but not an HTTP one
    co_return std::move(outcome.body);
}

} // namespace zendry
