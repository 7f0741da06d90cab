// Shows a file selected in the desktop's file manager through the FileManager1 D-Bus interface,
// which the common Linux file managers answer. Where none answers (no session bus, no such
// service, an error), `fallback` runs instead. The call never waits on the GUI thread: the answer
// arrives through the event loop.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace zendry::platform {

void revealWithFileManager(const QDBusConnection &bus, const QString &path, std::function<void()> fallback);

} // namespace zendry::platform
