// A D-Bus session bus of a test's own (a dbus-daemon it starts and stops), so that what the
// program says on the bus never reaches the user's desktop.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryFile>

namespace zendry::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon; false when there is none on this machine or it gives no address.
    bool start();
    // The address to connect to (QDBusConnection::connectToBus).
    QString address() const { return m_address; }

private:
    QTemporaryFile m_config;
    QProcess m_daemon;
    QString m_address;
};

} // namespace zendry::test
