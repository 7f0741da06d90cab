#include "platform/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>

namespace zendry::platform {

void revealWithFileManager(const QDBusConnection &bus, const QString &path, std::function<void()> fallback) {
    if (!bus.isConnected()) {
        if (fallback) fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The item as a file address: the file manager opens its folder with it selected, and never
    // opens the item itself (an application bundle is not launched).
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallback = std::move(fallback)] {
        if (watcher->isError() && fallback) fallback();
        watcher->deleteLater();
    });
}

} // namespace zendry::platform
