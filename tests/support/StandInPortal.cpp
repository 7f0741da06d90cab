/*
 * Serves the portal Settings object on a test bus. serve connects under a named connection and
 * registers both the object and the service name. Read answers the colour-scheme key from the
 * stored value and counts each call. setColorScheme stores a new value and emits SettingChanged.
 * The destructor unregisters the object and drops the connection only if serve got far enough to
 * record its name.
 */
#include "StandInPortal.h"


namespace zendry::test {

namespace {
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

StandInPortal::~StandInPortal() {
    // Nothing to undo when serve never connected: the name is recorded only after the connection
    // succeeds.
    if (m_connectionName.isEmpty()) return;
    QDBusConnection(m_connectionName).unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool StandInPortal::serve(const QString &address, const QString &connectionName) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    if (!bus.isConnected()) return false;
    m_connectionName = connectionName;
    return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusVariant StandInPortal::Read(const QString &nameSpace, const QString &key) {
    ++m_reads;
    // Other settings are not kept here: they read as no preference.
    const uint value = nameSpace == kNamespace && key == kKey ? m_colorScheme : 0;
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
}

void StandInPortal::setColorScheme(uint colorScheme) {
    m_colorScheme = colorScheme;
    emit SettingChanged(kNamespace, kKey, QDBusVariant(colorScheme));
}

} // namespace zendry::test
