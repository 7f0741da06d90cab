#include "PrivateSessionBus.h"

#include "TestSupport.h"

#include <QStandardPaths>

namespace zendry::test {

bool PrivateSessionBus::start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return false;
    m_daemon.setProgram(daemon);
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    m_daemon.start();
    if (!m_daemon.waitForStarted() || !spinUntil([&] { return m_daemon.canReadLine(); })) return false;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

} // namespace zendry::test
