// Writes, checks and remembers the askpass script that sudo calls (through SUDO_ASKPASS) to ask
// the user for the administrator password in a dialog. The password never passes through us.
#pragma once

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
    QCoro::Task<std::optional<QString>> getAskpassHelperPath();
    // Writes the script afresh and checks its syntax; its path, or none.
    QCoro::Task<std::optional<QString>> createAskpassHelper();
    // True when `/bin/bash -n` accepts the script.
    QCoro::Task<bool> testAskpassHelper(QString path);

    // The exact bytes of the script.
    static QByteArray scriptContent();

private:
    Logger &m_logger;
    std::optional<QString> m_askpassHelperPath;
};

} // namespace zendry
