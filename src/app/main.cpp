#include "app/DemoSandbox.h"
#include "app/ZendryApp.h"
#include "core/AppIdentity.h"
#include "platform/QuitOnSignals.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZendryPlugin)

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Zendry"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZENDRY_VERSION));
    QGuiApplication::setDesktopFileName(zendry::kDesktopFileName);
    // Ctrl+C and SIGTERM quit the event loop, so the objects below go as on any other way out and
    // the demo sandbox leaves nothing behind. Installed before the sandbox is laid out.
    zendry::platform::QuitOnSignals quitOnSignals;
    // --demo: run in a sandbox laid out in a temporary folder (see DemoSandbox.h).
    std::unique_ptr<zendry::DemoSession> demo;
    if (QGuiApplication::arguments().contains(QStringLiteral("--demo"))) {
        QString error;
        demo = zendry::DemoSession::start(&error);
        if (!demo) {
            qCritical("Cannot start the demo sandbox: %s", qPrintable(error));
            return 1;
        }
    }
    int status = 1;
    {
        zendry::ZendryApp zendryApp;
        if (zendryApp.load()) status = app.exec();
    }
    demo.reset();
    return quitOnSignals.received() ? quitOnSignals.exitStatus() : status;
}
