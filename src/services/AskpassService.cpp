#include "services/AskpassService.h"

#include "core/Locations.h"
#include "model/Error.h"
#include "platform/Process.h"
#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zendry {
namespace {

const QString kFileName = QStringLiteral("zendry_askpass.sh");

QString systemErrorText(const QString &what, const QString &path, int err) {
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
}

bool privateFolderStat(const struct stat &st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder (not a link) of ours that nobody else may enter.
bool isClosedFolderOfOurs(const QString &dir) {
    struct stat st {};
    return !dir.isEmpty() && ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// Our own folder made earlier: usable again when it is still a folder of ours, closed again to
// others if its modes were loosened meanwhile.
bool reclaimOwnFolder(const QString &dir) {
    if (dir.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

// Writes the script beside its final place under a fresh, exclusively created name and moves it
// into place, so that no reader sees a partial script and no planted file or link is written
// through.
std::optional<QString> writeScriptAtomically(const QString &path, const QByteArray &content) {
    QByteArray templ = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(templ.data()); // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return systemErrorText(QStringLiteral("Cannot create a file in"), QFileInfo(path).absolutePath(), errno);

    auto fail = [&](const QString &what) {
        const int err = errno;
        ::close(fd);
        ::unlink(templ.constData());
        return systemErrorText(what, path, err);
    };
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(QStringLiteral("Cannot write"));
        }
        written += n;
    }
    if (::fchmod(fd, 0755) != 0) return fail(QStringLiteral("Cannot set the permissions of"));
    if (::fsync(fd) != 0) return fail(QStringLiteral("Cannot write"));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(templ.constData());
        return systemErrorText(QStringLiteral("Cannot write"), path, err);
    }
    // rename replaces whatever stands at the path, a link included, without following it.
    if (::rename(templ.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(templ.constData());
        return systemErrorText(QStringLiteral("Cannot move the script to"), path, err);
    }
    return std::nullopt;
}

} // namespace

AskpassService::AskpassService(Logger &logger) : m_logger(logger) {}

QByteArray AskpassService::scriptContent() {
    static const QByteArray content = QByteArrayLiteral(
        "#!/bin/bash\n"
        "\n"
        "# Get password\n"
        "PASSWORD=$(osascript -e 'display dialog \"Homebrew needs administrator privileges to complete this operation. "
        "Please enter your account password:\" default answer \"\" with title \"Homebrew Requires Sudo\" with icon 2 "
        "buttons {\"Cancel\", \"OK\"} default button \"OK\" with hidden answer' -e 'text returned of result' 2>/dev/null)\n"
        "\n"
        "if [ $? -ne 0 ]; then\n"
        "    exit 1\n"
        "fi\n"
        "\n"
        "# Output password with explicit newline and flush\n"
        "printf \"%s\n"
        "\" \"$PASSWORD\"\n"
        "\n"
        "exit 0");
    return content;
}

AskpassService::~AskpassService() {
    // Only a folder that is still ours and private: the runtime folder is the system's to clean,
    // and a folder someone else now holds is left alone.
    if (m_ownDirectory.isEmpty() || !reclaimOwnFolder(m_ownDirectory)) return;
    QFile::remove(QDir(m_ownDirectory).filePath(kFileName));
    QDir().rmdir(m_ownDirectory);
}

std::optional<QString> AskpassService::helperDirectory(QString &failure) {
    const Locations &locations = Locations::current();
    if (isClosedFolderOfOurs(locations.runtimeDir)) return locations.runtimeDir;
    if (reclaimOwnFolder(m_ownDirectory)) return m_ownDirectory;
    // A new name every time, created exclusively with mode 0700: nobody can have taken it first.
    QByteArray templ = QFile::encodeName(QDir(locations.tempDir).filePath(QStringLiteral("zendry-askpass-XXXXXX")));
    if (!::mkdtemp(templ.data())) {
        failure = systemErrorText(QStringLiteral("Cannot create a private folder in"), locations.tempDir, errno);
        return std::nullopt;
    }
    ::chmod(templ.constData(), 0700); // the umask may have taken bits we want
    m_ownDirectory = QFile::decodeName(templ);
    return m_ownDirectory;
}

bool AskpassService::isUsableHelper(const QString &path) {
    struct stat dirStat {};
    if (::lstat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &dirStat) != 0) return false;
    if (!privateFolderStat(dirStat)) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IXUSR) != 0;
}

QCoro::Task<std::optional<QString>> AskpassService::getAskpassHelperPath() {
    // Requests that come while the script is being made wait for that one creation.
    if (m_creation.isValid() && !m_creation.isFinished()) {
        auto running = m_creation;
        co_return co_await running.result();
    }
    if (m_askpassHelperPath) {
        // (A copy: QCoro 0.8 moves from an lvalue given to co_return.)
        if (isUsableHelper(*m_askpassHelperPath)) co_return std::optional<QString>(m_askpassHelperPath);
        m_logger.warning(QStringLiteral("Cached askpass helper no longer exists or not executable, recreating"));
        m_askpassHelperPath.reset();
    }
    m_creation = async::Job<std::optional<QString>>::start([this](async::CancellationToken) { return createAndRemember(); });
    auto creation = m_creation;
    co_return co_await creation.result();
}

QCoro::Task<std::optional<QString>> AskpassService::createAndRemember() {
    m_askpassHelperPath = co_await createAskpassHelper();
    co_return std::optional<QString>(m_askpassHelperPath);
}

QCoro::Task<std::optional<QString>> AskpassService::createAskpassHelper() {
    QString folderFailure;
    const std::optional<QString> folder = helperDirectory(folderFailure);
    const QString path = folder ? QDir(*folder).filePath(kFileName) : QString();
    const std::optional<QString> failure = folder ? writeScriptAtomically(path, scriptContent()) : std::optional<QString>(folderFailure);
    if (failure) {
        m_logger.error(QStringLiteral("Failed to create askpass helper: ") + *failure);
        co_return std::nullopt;
    }
    m_logger.info(QStringLiteral("Created simple askpass helper at: ") + path);

    if (co_await testAskpassHelper(path)) {
        m_logger.info(QStringLiteral("Askpass helper syntax verified"));
        co_return path;
    }
    m_logger.error(QStringLiteral("Askpass helper failed syntax check"));
    co_return std::nullopt;
}

QCoro::Task<bool> AskpassService::testAskpassHelper(QString path) {
    QProcess process;
    process.setProgram(m_shell);
    process.setArguments({QStringLiteral("-n"), path});
    process.setProcessChannelMode(QProcess::MergedChannels); // one pipe for both streams
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    int status = 0;
    try {
        status = co_await platform::startAndWait(process, m_scope);
    } catch (const std::exception &e) {
        m_logger.error(QStringLiteral("Failed to test askpass helper syntax: ") + errorDescription(e));
        co_return false;
    }
    if (status == 0) {
        m_logger.info(QStringLiteral("Askpass helper syntax check passed"));
        co_return true;
    }
    const QString output = platform::decodeUtf8Lossy(process.readAll());
    m_logger.error(QStringLiteral("Askpass helper syntax error: ") + output);
    co_return false;
}

} // namespace zendry
