// What the window tests share: the demo sandbox they run against, a fixture that sets it up, and
// (WindowSearch.h) a search for an item by object name through the window's whole tree.
#pragma once

#include "TestSupport.h"
#include "WindowSearch.h"

#include "app/DemoSandbox.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "viewmodels/ApplicationIconProvider.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

namespace zendry::test {

// The sandbox laid out in a folder of the test, its index served on 127.0.0.1, the demo
// settings, a gate folder (ZENDRY_DEMO_GATE) at which the stand-in tools wait, and no icon kept
// from an earlier run.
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
        ApplicationIconCache::shared().clear(); // icons of an earlier sandbox at the same paths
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

    platform::RecordingDesktop desktop;
    DemoRun demo;
};

} // namespace zendry::test
