// What the window tests share: the demo sandbox they run against, a fixture that sets it up, and
// (WindowSearch.h) a search for an item by object name through the window's whole tree.
#pragma once

#include "TestSupport.h"
#include "WindowSearch.h"

#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

namespace zendry::test {

// The sandbox laid out in a folder of the test, its index served on 127.0.0.1, the demo
// settings, and a gate folder (ZENDRY_DEMO_GATE) at which the stand-in tools wait.
struct DemoRun {
    std::unique_ptr<DemoSandbox> sandbox;
    std::unique_ptr<LocalIndexServer> server;
    QString gate;

    // Empty when the sandbox is ready, else why it is not. `useLocations` installs its places.
    QString start(const QString &root, const QString &gateDir, SettingsStore &settings,
                  const std::function<void(const Locations &)> &useLocations) {
        sandbox = std::make_unique<DemoSandbox>(root);
        QString error;
        if (!sandbox->layOut(&error)) return error;
        if (!serve(DemoSandbox::caskIndex(), useLocations)) return QStringLiteral("the index server does not listen");
        DemoSandbox::applySettings(settings);
        gate = gateDir;
        QDir().mkpath(gate);
        qputenv("ZENDRY_DEMO_GATE", gate.toUtf8());
        return {};
    }
    // Serves `index` in place of what was served, for a program started afterwards.
    bool serve(const QByteArray &index, const std::function<void(const Locations &)> &useLocations) {
        server = std::make_unique<LocalIndexServer>(index);
        if (!server->listen()) return false;
        useLocations(sandbox->locations(server->url()));
        return true;
    }
    void stop() {
        qunsetenv("ZENDRY_DEMO_GATE");
        server.reset();
    }
    // Puts `copies` copies of each of the sandbox's bundles in its place, named "<name> 01" to
    // "<name> NN" (the numbers as wide as the largest): a long list that the demo's index still
    // matches. False when a file cannot be copied.
    bool copyBundles(int copies) const {
        const QDir apps(sandbox->applicationsDir());
        const int width = int(QString::number(copies).size());
        for (const QString &bundle : apps.entryList({QStringLiteral("*.app")}, QDir::Dirs)) {
            const QDir from(apps.filePath(bundle));
            for (int n = 1; n <= copies; ++n) {
                const QDir to(apps.filePath(QStringLiteral("%1 %2.app").arg(bundle.chopped(4)).arg(n, qMax(width, 2), 10, QLatin1Char('0'))));
                QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    const QString file = files.next();
                    const QString target = to.filePath(from.relativeFilePath(file));
                    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
                }
            }
            if (!QDir(from).removeRecursively()) return false;
        }
        return true;
    }
};

// A window test on the demo sandbox: the recording desktop installed, the sandbox laid out and
// its index served; undone in the reverse order. A fixture that adds to SetUp checks
// HasFatalFailure() after calling this one.
class DemoWindowTest : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        platform::Desktop::setCurrent(&desktop);
        const QString failure = demo.start(path(QStringLiteral("demo")), path(QStringLiteral("gate")), *settings,
                                           [&](const Locations &l) { setLocations([&](Locations &x) { x = l; }); });
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    void TearDown() override {
        demo.stop();
        platform::Desktop::setCurrent(nullptr);
        ZendryTest::TearDown();
    }

    // Puts the file `name` in the gate folder: a stand-in tool waiting for it ("upgrade-<token>",
    // "install-<token>") goes on, one that finds it ("hold-install-<token>") waits.
    void touch(const QString &name) const {
        QFile f(demo.gate + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }
    // Writes one state file of the stand-in tools ("failing": casks whose upgrade fails,
    // "mismatch": casks whose adoption finds another version).
    void writeState(const QString &file, const QByteArray &lines) const {
        QFile f(demo.sandbox->root() + QStringLiteral("/state/") + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines);
    }
    // Starts the program at its default size and waits for the first discovery to fill the list
    // and for its two cask updates; null when the list does not come.
    static QQuickWindow *startProgramWithList(std::unique_ptr<ZendryApp> &app) {
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        QQuickWindow *window = app->mainWindow();
        const SidebarViewModel &list = app->container().sidebarViewModel();
        if (!spinUntil([&] {
                auto *shown = qobject_cast<QQuickItem *>(findObjectNamed(window, QStringLiteral("applicationList")));
                return list.applicationCount() == 10 && !list.isDiscovering() && shown && shown->isVisible();
            }, std::chrono::seconds(30)))
            return nullptr;
        spinUntil([&] { return app->container().updateViewModel().brewUpdateCount() == 2; });
        return window;
    }
    // Lets what the program still runs end (a discovery, updates, adoptions, the work they handed
    // to the pool), then ends it.
    static void endProgram(std::unique_ptr<ZendryApp> &app) {
        if (app) {
            DependencyContainer &c = app->container();
            spinUntil([&] {
                return !c.sidebarViewModel().isDiscovering() && c.updateViewModel().activeUpdateCount() == 0 &&
                       c.caskViewModel().activeMainCaskAdoptionTasks().isEmpty();
            }, std::chrono::seconds(30));
            poolWorkReturned();
        }
        app.reset();
    }

    platform::RecordingDesktop desktop;
    DemoRun demo;
};

} // namespace zendry::test
