#include "platform/Appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace zendry::platform {
namespace {
std::atomic<int> pinned{-1};  // -1: ask the desktop, 0: light, 1: dark
std::atomic<int> desktop{-1}; // the portal's last word: -1 none, 0 light, 1 dark
const DesktopColorScheme *reporter = nullptr; // the scheme that wrote `desktop` (GUI thread)

int encoded(std::optional<bool> dark) { return dark ? (*dark ? 1 : 0) : -1; }
} // namespace

bool systemUsesDarkAppearance() {
    if (const int p = pinned.load(); p >= 0) return p == 1;
    if (const int d = desktop.load(); d >= 0) return d == 1;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
    // The window background of the current palette is dark exactly when the desktop's scheme is.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void setDarkAppearanceOverride(std::optional<bool> dark) { pinned.store(encoded(dark)); }

DesktopColorScheme::DesktopColorScheme(QObject *parent) : QObject(parent) {
    // The first use of the session bus connects to it, which waits on the bus daemon (or on a
    // socket that is not there): that wait belongs on the pool. The connection itself is safe to
    // use from any thread.
    auto *connecting = new QFutureWatcher<std::optional<QDBusConnection>>(this);
    connect(connecting, &QFutureWatcher<std::optional<QDBusConnection>>::finished, this, [this, connecting] {
        connecting->deleteLater();
        const std::optional<QDBusConnection> bus = connecting->result();
        if (bus) {
            watch(*bus);
            return;
        }
        m_answered = true;
        emit answered();
    });
    connecting->setFuture(QtConcurrent::run([]() -> std::optional<QDBusConnection> {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return std::nullopt;
        return bus;
    }));
}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection &bus, QObject *parent) : QObject(parent) {
    if (bus.isConnected()) watch(bus);
    else m_answered = true;
}

DesktopColorScheme::~DesktopColorScheme() {
    if (reporter == this) {
        reporter = nullptr;
        desktop.store(-1);
    }
}

void DesktopColorScheme::watch(const QDBusConnection &bus) {
    // Changes first, then the reading, so no change falls between the two. Matched by object path
    // and interface alone: naming the portal's service would make Qt look its owner up on the
    // bus, and the caller would wait for that answer. The slot's argument type is looked up by
    // its name, which Qt knows only once the type is registered: unregistered, no change arrives.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection(bus).connect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface), QStringLiteral("SettingChanged"), this,
                                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                       QStringLiteral("Read"));
    read << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto *reply = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(read), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> value = *call;
        // An error (no portal, or one without this setting) leaves the preference unknown.
        if (!value.isError()) setPrefersDark(prefersDarkFrom(QVariant::fromValue(value.value())));
        m_answered = true;
        emit answered();
    });
}

void DesktopColorScheme::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value) {
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    setPrefersDark(prefersDarkFrom(QVariant::fromValue(value)));
}

std::optional<bool> DesktopColorScheme::prefersDarkFrom(const QVariant &value) {
    QVariant v = value;
    for (int depth = 0; depth < 8 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

void DesktopColorScheme::setPrefersDark(std::optional<bool> dark) {
    reporter = this;
    desktop.store(encoded(dark));
    if (dark == m_prefersDark) return;
    m_prefersDark = dark;
    emit changed();
}

} // namespace zendry::platform
