/*
 * Builds the launcher badge signal: the label is read as a number, sent with the desktop-file
 * address as the program's name, and remembered only once the bus accepts it.
 */
#include "platform/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace zendry::platform {

LauncherEntry::LauncherEntry(QString desktopFileName) : m_desktopFileName(std::move(desktopFileName)) {}

QString LauncherEntry::appUri() const { return QStringLiteral("application://") + m_desktopFileName + QStringLiteral(".desktop"); }

void LauncherEntry::setBadgeLabel(const QDBusConnection &bus, const QString &label) {
    if (m_sent == label || !bus.isConnected()) return;
    bool isCount = false;
    const qint64 count = label.toLongLong(&isCount);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), isCount ? count : qint64(0));
    properties.insert(QStringLiteral("count-visible"), isCount && count > 0);
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath), QLatin1String(kInterface), QStringLiteral("Update"));
    signal << appUri() << properties;
    // Only a send the bus accepted is remembered, so a failed one is tried again when the same
    // label comes next.
    if (bus.send(signal)) m_sent = label;
}

} // namespace zendry::platform
