#include "platform/Desktop.h"

#include "core/AppIdentity.h"
#include "platform/FileManagerReveal.h"
#include "platform/LauncherEntry.h"
#include "platform/SystemLog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

#include <atomic>

namespace zendry::platform {
namespace {
class SystemDesktop : public Desktop {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    void copyToClipboard(const QString &text) override {
        if (auto *cb = QGuiApplication::clipboard()) cb->setText(text);
    }
    void revealInFileManager(const QString &path) override {
        // The file manager selects the item where one answers on the session bus; otherwise its
        // folder opens, the closest thing the desktop offers.
        revealWithFileManager(QDBusConnection::sessionBus(), path,
                              [folder = QFileInfo(path).absolutePath()] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    }
    void setBadgeLabel(const QString &label) override {
        // Docks and task managers that draw launcher badges read the count from the session bus.
        m_launcher.setBadgeLabel(QDBusConnection::sessionBus(), label);
    }
    bool openSystemSettings(const QUrl &url) override {
        // No System Settings here: handing the address to the desktop would only raise a
        // "no application for this link" error.
        SystemLog::write(SystemLogType::Info, QStringLiteral("[INFO] System settings page not available on this platform: ") + url.toString());
        return false;
    }
private:
    LauncherEntry m_launcher{kDesktopFileName};
};
std::atomic<Desktop *> installed{nullptr};
} // namespace

Desktop &Desktop::current() {
    if (Desktop *d = installed.load()) return *d;
    static SystemDesktop system;
    return system;
}

void Desktop::setCurrent(Desktop *desktop) { installed.store(desktop); }

} // namespace zendry::platform
