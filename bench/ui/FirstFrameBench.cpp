// The main window's first frame with 2,000 applications, against a bare Qt Quick window showing a
// plain list of the same size (in this process, and as the first window of a new process), and a
// search keystroke in the shown window until its next frame. Offscreen platform; every window is
// made anew per iteration.
#include "WindowBench.h"
#include "../NewProcess.h"

#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "model/Records.h"
#include "viewmodels/SidebarViewModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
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
using namespace zendry::bench;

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

// The time on `timer` at which `window` has rendered its first frame, -1 if none comes. Taken as
// the frame is rendered (on the render thread, where there is one), before anyone is told of it:
// what a window sets going once its first frame is out is not part of that frame.
qint64 firstFrameAt(QQuickWindow *window, const QElapsedTimer &timer) {
    std::atomic<qint64> renderedAt{-1};
    QEventLoop loop;
    auto connection = QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [&] {
            qint64 none = -1;
            if (renderedAt.compare_exchange_strong(none, timer.nsecsElapsed()))
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    if (renderedAt.load() < 0) loop.exec();
    QObject::disconnect(connection);
    return renderedAt.load();
}

QStringList applicationNames() {
    QStringList names;
    for (const Application &a : makeApplications()) names << a.displayName;
    return names;
}

// A bare Qt Quick window with a plain list of the same rows (icon-sized box, name and version),
// from making its engine to its first frame; -1 if it shows none.
double bareWindowFirstFrameMs(const QStringList &names) {
    QElapsedTimer timer;
    timer.start();
    QStringListModel model(names);
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &model);
    engine.loadData(kBareListWindow);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    const qint64 at = window && findItem(window->contentItem(), QStringLiteral("list")) ? firstFrameAt(window, timer) : -1;
    return at < 0 ? -1 : double(at) / 1e6;
}

bool rowsShown(ZendryApp &app) {
    QQuickItem *row = findItem(app.mainWindow()->contentItem(), QStringLiteral("applicationRow_id-0"));
    return row && row->isVisible();
}

// The real main window from making the application's objects (the QML engine among them) to its
// first frame. Its list state is handed the 2,000 applications off the clock, as the bare window's
// rows are made before it starts: the list state has benchmarks of its own. With `finish`, the
// window then finishes loading (its rows shown) before it goes.
double mainWindowFirstFrameMs(const QList<Application> &apps, bool finish) {
    QElapsedTimer timer;
    timer.start();
    ZendryApp app;
    const qint64 listStart = timer.nsecsElapsed();
    app.container().sidebarViewModel().setApplications(apps);
    const qint64 listNs = timer.nsecsElapsed() - listStart;
    const qint64 at = app.load() ? firstFrameAt(app.mainWindow(), timer) : -1;
    if (at < 0) return -1;
    if (finish) waitForFrame(app.mainWindow(), [&] { return rowsShown(app); });
    return double(at - listNs) / 1e6;
}

// Times the bare window (`bare`) and the main window (`main`) one after the other in each
// iteration, so that both meet the same machine. The iteration time is the main window's; the
// counters are medians.
void compareFirstFrames(benchmark::State &state, const std::function<double()> &bare, const std::function<double()> &main) {
    QList<double> bareMs, mainMs;
    for (auto _ : state) {
        const double b = bare();
        const double m = main();
        if (b < 0 || m < 0) {
            state.SkipWithError("no frame");
            break;
        }
        bareMs << b;
        mainMs << m;
        state.SetIterationTime(m / 1e3);
    }
    state.counters["bareMs"] = median(bareMs);
    state.counters["mainMs"] = median(mainMs);
    state.counters["ratio"] = median(bareMs) > 0 ? median(mainMs) / median(bareMs) : 0;
}

// Windows made in a running program (after the first in this process).
void BM_FirstFrame(benchmark::State &state) {
    Sandbox sandbox;
    const QList<Application> apps = makeApplications();
    const QStringList names = applicationNames();
    compareFirstFrames(state, [&] { return bareWindowFirstFrameMs(names); }, [&] { return mainWindowFirstFrameMs(apps, true); });
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The same two windows, each the first window of a new process of this program (nothing of Qt
// Quick loaded or warmed yet), as a user starting the program meets it.
constexpr const char *kFirstFrameChildFlag = "--first-frame-child=";

double firstFrameInNewProcessMs(const QString &which) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kFirstFrameChildFlag) + which});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) return -1;
    bool ok = false;
    const double ms = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

void BM_FirstFrame_NewProcess(benchmark::State &state) {
    compareFirstFrames(state, [] { return firstFrameInNewProcessMs(QStringLiteral("bare")); },
                       [] { return firstFrameInNewProcessMs(QStringLiteral("main")); });
}
BENCHMARK(BM_FirstFrame_NewProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// What a child process measures: one window's first frame, printed in milliseconds.
int runChild(const QString &which) {
    double ms = -1;
    if (which == QLatin1String("bare")) {
        ms = bareWindowFirstFrameMs(applicationNames());
    } else {
        Sandbox sandbox;
        ms = mainWindowFirstFrameMs(makeApplications(), false);
    }
    if (ms < 0) return 1;
    printf("%.3f\n", ms);
    return 0;
}

// The real main window, its list state holding 2,000 applications: the time until the frame that
// shows its first row (the split window, made in the background behind the splash, is in).
void BM_ListShown_MainWindow(benchmark::State &state) {
    Sandbox sandbox;
    const QList<Application> apps = makeApplications();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ZendryApp app;
        app.container().sidebarViewModel().setApplications(apps);
        if (!app.load() || !waitForFrame(app.mainWindow(), [&] { return rowsShown(app); })) {
            state.SkipWithError("no such frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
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
    if (const std::optional<int> child = runChildIfAsked()) return *child;
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String(kFirstFrameChildFlag))) return runChild(argument.mid(int(strlen(kFirstFrameChildFlag))));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
