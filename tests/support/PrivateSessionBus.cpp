#include "PrivateSessionBus.h"

#include "TestSupport.h"

#include <QStandardPaths>

namespace zendry::test {

bool PrivateSessionBus::start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return false;
    // A session bus that starts no service of this machine on demand (a real desktop portal, say):
    // only what the test itself puts on the bus answers there.
    if (!m_config.open()) return false;
    m_config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
    m_config.flush();
    m_daemon.setProgram(daemon);
    m_daemon.setArguments({QStringLiteral("--config-file=") + m_config.fileName(), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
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
