// Writes, checks and remembers the askpass script that sudo calls (through SUDO_ASKPASS) to ask
// the user for the administrator password in a dialog. The password never passes through us.
//
// The script lives in a folder only this user may enter: the user's private runtime folder
// (XDG_RUNTIME_DIR) when there is one that is ours and closed to others, else a folder made
// afresh under a new random name in the temporary folder (mode 0700). A fixed name in a shared
// temporary folder could be taken first by another local user, who would then block every
// administrator run or receive the password. The script is written without following links and
// reused only while it and its folder belong to us and nobody else can write to them.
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
    // Removes the folder it made in the shared temporary folder, with the script.
    ~AskpassService();

    // The script path, creating and checking the script when none is usable; none on failure.
    // Concurrent callers share one creation.
    QCoro::Task<std::optional<QString>> getAskpassHelperPath();
    // Writes the script afresh and checks its syntax; its path, or none.
    QCoro::Task<std::optional<QString>> createAskpassHelper();
    // True when `/bin/bash -n` accepts the script. Never runs the script itself.
    QCoro::Task<bool> testAskpassHelper(QString path);

    // The exact bytes of the script.
    static QByteArray scriptContent();
    // True when `path` is a regular file (not a link) in a private folder, both owned by us,
    // neither writable by group or others, and the file executable by its owner.
    static bool isUsableHelper(const QString &path);

    // The shell that checks the syntax; "/bin/bash" unless a test replaces it.
    void setSyntaxCheckShell(const QString &shell) { m_shell = shell; }

private:
    QCoro::Task<std::optional<QString>> createAndRemember();
    // The folder for the script, made when needed; none with `failure` described otherwise.
    std::optional<QString> helperDirectory(QString &failure);

    Logger &m_logger;
    std::optional<QString> m_askpassHelperPath;
    async::Job<std::optional<QString>> m_creation; // the creation in progress, if any
    QString m_shell = QStringLiteral("/bin/bash");
    QString m_ownDirectory; // the folder made for the script in the temporary folder, if any
    async::WorkScope m_scope; // a check still running when this service goes never resumes into it
};

} // namespace zendry
