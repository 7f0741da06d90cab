// The main window's first frame with 2,000 applications, against a bare Qt Quick window showing a
// plain list of the same size, and a search keystroke in the shown window until its next frame.
// Offscreen platform, one process; every window is made anew per iteration.
#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "model/Records.h"
#include "viewmodels/SidebarViewModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZendryPlugin)

using namespace zendry;

namespace {

constexpr int kApplications = 2000;

QList<Application> makeApplications() {
    QList<Application> apps;
    for (int i = 0; i < kApplications; ++i) {
        Application a;
        a.id = QStringLiteral("id-%1").arg(i);
        a.name = QStringLiteral("Application %1").arg(i, 4, 10, QLatin1Char('0'));
        a.displayName = a.name;
        a.bundlePath = QStringLiteral("/nonexistent/%1.app").arg(a.name);
        a.bundleIdentifier = QStringLiteral("com.example.app%1").arg(i);
        a.shortVersion = QStringLiteral("1.%1").arg(i % 10);
        if (i % 3 == 0) a.caskOptions = {Cask{}};
        apps << a;
    }
    return apps;
}

// Waits until `window` has rendered a frame after `ready` holds.
bool waitForFrame(QQuickWindow *window, const std::function<bool()> &ready) {
    QEventLoop loop;
    bool framed = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (ready()) {
            framed = true;
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
    return framed;
}

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

// A bare Qt Quick window with a plain list of the same rows: icon-sized box, name and version.
void BM_FirstFrame_BareList(benchmark::State &state) {
    QStringList names;
    for (const Application &a : makeApplications()) names << a.displayName;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QStringListModel model(names);
        QQmlApplicationEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("rows"), &model);
        engine.loadData(R"(
            import QtQuick
            import QtQuick.Controls
            ApplicationWindow {
                width: 850; height: 500; visible: true
                ListView {
                    objectName: "list"
                    width: 280; height: parent.height; model: rows
                    delegate: ItemDelegate {
                        width: ListView.view.width; height: 48
                        contentItem: Row {
                            spacing: 8
                            Rectangle { width: 44; height: 44; radius: 5; color: "gray" }
                            Column { Label { text: model.display } Label { text: "1.0"; opacity: 0.6 } }
                        }
                    }
                }
            })");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window || !waitForFrame(window, [&] { return findItem(window->contentItem(), QStringLiteral("list")); })) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstFrame_BareList)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

struct Sandbox {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    Sandbox() {
        // A brew that answers, so the window goes straight to the list.
        const QString brew = dir.path() + QStringLiteral("/brew");
        QFile f(brew);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        Locations l = Locations::defaults();
        l.applicationsDir = dir.path() + QStringLiteral("/Applications");
        l.brewPaths = {brew};
        l.masPaths = {dir.path() + QStringLiteral("/mas")};
        l.caskIndexUrl = QStringLiteral("http://127.0.0.1:9/api/cask.json");
        l.tempDir = l.desktopDir = l.homeDir = dir.path();
        Locations::set(l);
        SettingsStore::setStandard(&settings);
    }
    ~Sandbox() {
        SettingsStore::setStandard(nullptr);
        Locations::reset();
    }
};

bool rowsShown(ZendryApp &app) {
    QQuickItem *row = findItem(app.mainWindow()->contentItem(), QStringLiteral("applicationRow_id-0"));
    return row && row->isVisible();
}

// The real main window, its list state holding 2,000 applications: the time until the frame that
// `shown` accepts; the window then finishes loading before it goes.
void measureMainWindow(benchmark::State &state, const std::function<bool(ZendryApp &)> &shown) {
    Sandbox sandbox;
    const QList<Application> apps = makeApplications();
    // Where the time goes: making the application's objects, loading the window, drawing.
    double constructMs = 0, listMs = 0, loadMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ZendryApp app;
        constructMs += double(timer.nsecsElapsed()) / 1e6;
        const qint64 listStart = timer.nsecsElapsed();
        app.container().sidebarViewModel().setApplications(apps);
        listMs += double(timer.nsecsElapsed() - listStart) / 1e6;
        const qint64 loadStart = timer.nsecsElapsed();
        const bool loaded = app.load();
        loadMs += double(timer.nsecsElapsed() - loadStart) / 1e6;
        if (!loaded || !waitForFrame(app.mainWindow(), [&] { return shown(app); })) {
            state.SkipWithError("no such frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        waitForFrame(app.mainWindow(), [&] { return rowsShown(app); });
    }
    state.counters["constructMs"] = benchmark::Counter(constructMs / double(state.iterations()));
    state.counters["listMs"] = benchmark::Counter(listMs / double(state.iterations()));
    state.counters["loadMs"] = benchmark::Counter(loadMs / double(state.iterations()));
}

void BM_FirstFrame_MainWindow(benchmark::State &state) {
    measureMainWindow(state, [](ZendryApp &) { return true; });
}
BENCHMARK(BM_FirstFrame_MainWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_ListShown_MainWindow(benchmark::State &state) { measureMainWindow(state, rowsShown); }
BENCHMARK(BM_ListShown_MainWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// One search keystroke in the shown main window: the list state recomputes, and the next frame
// shows the new rows.
void BM_SearchKeystroke_MainWindow(benchmark::State &state) {
    Sandbox sandbox;
    ZendryApp app;
    SidebarViewModel &list = app.container().sidebarViewModel();
    list.setApplications(makeApplications());
    app.load();
    QQuickWindow *window = app.mainWindow();
    waitForFrame(window, [&] { return rowsShown(app); });
    const QStringList texts = {"1", "12", "123", "12", "1", ""};
    int i = 0;
    QElapsedTimer recompute;
    qint64 recomputeNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        recompute.start();
        list.setSearchText(texts[i++ % texts.size()]);
        recomputeNs += recompute.nsecsElapsed();
        waitForFrame(window, [] { return true; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["list_state_ms"] = double(recomputeNs) / 1e6 / double(state.iterations());
}
// The list state alone, without a window, for comparison.
void BM_SearchKeystroke_NoWindow(benchmark::State &state) {
    Sandbox sandbox;
    ZendryApp app;
    SidebarViewModel &list = app.container().sidebarViewModel();
    list.setApplications(makeApplications());
    const QStringList texts = {"1", "12", "123", "12", "1", ""};
    int i = 0;
    for (auto _ : state) list.setSearchText(texts[i++ % texts.size()]);
}
BENCHMARK(BM_SearchKeystroke_NoWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke_MainWindow)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZENDRY_LOG_STDERR", "0");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
