// Writes, checks and remembers the askpass script that sudo calls (through SUDO_ASKPASS) to ask
// the user for the administrator password in a dialog. The password never passes through us.
//
// The script lives in a folder of its own under the temporary folder, "zendry-<uid>", that only
// this user may enter (0700). A fixed name in a shared temporary folder could be planted by
// another local user, who would then receive the password; so the folder and the script are
// created without following links and are reused only while they belong to us and nobody else
// can write to them.
#pragma once

#include "core/Async.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zendry {

class Logger;

class AskpassService {
public:
    explicit AskpassService(Logger &logger);

    // The script path, creating and checking the script when none is usable; none on failure.
    // Concurrent callers share one creation.
    QCoro::Task<std::optional<QString>> getAskpassHelperPath();
    // Writes the script afresh and checks its syntax; its path, or none.
    QCoro::Task<std::optional<QString>> createAskpassHelper();
    // True when `/bin/bash -n` accepts the script. Never runs the script itself.
    QCoro::Task<bool> testAskpassHelper(QString path);

    // The exact bytes of the script.
    static QByteArray scriptContent();
    // "<tempDir>/zendry-<uid>" and the script path inside it.
    static QString helperDirectory();
    static QString helperPath();
    // True when `path` is a regular file (not a link) in a private folder, both owned by us,
    // neither writable by group or others, and the file executable by its owner.
    static bool isUsableHelper(const QString &path);

    // The shell that checks the syntax; "/bin/bash" unless a test replaces it.
    void setSyntaxCheckShell(const QString &shell) { m_shell = shell; }

private:
    QCoro::Task<std::optional<QString>> createAndRemember();

    Logger &m_logger;
    std::optional<QString> m_askpassHelperPath;
    async::Job<std::optional<QString>> m_creation; // the creation in progress, if any
    QString m_shell = QStringLiteral("/bin/bash");
};

} // namespace zendry
