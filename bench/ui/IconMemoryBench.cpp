// A list of 1,000 applications whose icons are 1024 px images, scrolled to the end and back: the
// main window against a bare Qt Quick list of the same icons (each row an Image of the .icns at the
// size the main window's rows show it), each window in a new process (see NewProcess.h), the two
// alternating. Two ways of scrolling, each a benchmark:
// - steps: four rows at a time, each step waiting until the rows in view have their icons and the
//   window has drawn them (few frames; every icon is decoded on the way down);
// - wheel: as a user turns a mouse wheel over the list, a notch at a steady pace that waits for
//   nothing, until the list stands at its end, then back to its top (the list animates between
//   notches, so most of the CPU time goes into frames).
// Reported for each window: resident memory, the CPU time of every thread of the process (user and
// system) on the way to the end and back, the frames drawn and the CPU time per frame, and how
// that time splits between the GUI thread, the threads that draw and the pool that reads icons.
#include "WindowBench.h"
#include "../NewProcess.h"
#include "../ProcessFigures.h"

#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "model/Records.h"
#include "viewmodels/SidebarViewModel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <atomic>
#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace zendry;
using namespace zendry::bench;

namespace {

constexpr int kApplications = 1000;
constexpr int kIconSide = 1024;
// Where the children find the bundles the benchmark laid out.
constexpr const char *kBundlesVariable = "ZENDRY_BENCH_ICON_BUNDLES";
// The wheel: one notch (120, as a mouse wheel's step) every 50 ms.
constexpr int kNotchMs = 50;

enum class Scroll { Steps, Wheel };

QString bundlePath(const QString &root, int i) { return QStringLiteral("%1/Application %2.app").arg(root).arg(i, 4, 10, QLatin1Char('0')); }
QString iconPath(const QString &root, int i) { return bundlePath(root, i) + QStringLiteral("/Contents/Resources/AppIcon.icns"); }

// 1,000 bundles, each with its own copy of one 1024 px icon.
bool layOutBundles(const QString &root) {
    const QByteArray icon = DemoSandbox::makeIcns(QStringLiteral("Z"), QStringLiteral("#3366cc"), {kIconSide});
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n";
    for (int i = 0; i < kApplications; ++i) {
        const QString bundle = bundlePath(root, i);
        if (!QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"))) return false;
        QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
        QFile file(iconPath(root, i));
        if (!info.open(QIODevice::WriteOnly) || info.write(plist) != plist.size()) return false;
        if (!file.open(QIODevice::WriteOnly) || file.write(icon) != icon.size()) return false;
    }
    return true;
}

void collectImages(QQuickItem *root, QList<QQuickItem *> &out) {
    if (root->inherits("QQuickImage")) out << root;
    for (QQuickItem *child : root->childItems()) collectImages(child, out);
}

// Every image the list shows has finished loading (ready, or failed).
bool iconsSettled(QQuickItem *list) {
    QList<QQuickItem *> images;
    collectImages(list, images);
    int loaded = 0;
    for (QQuickItem *image : images) {
        const int status = image->property("status").toInt();
        if (status == 2 /* Image.Loading */) return false;
        if (status == 1 /* Image.Ready */) ++loaded;
    }
    return loaded > 0;
}

// The CPU time of the process, in seconds: every thread (from getrusage, which keeps the threads
// that ended), and apart the GUI thread, the threads that draw (Qt Quick's render thread, Mesa's
// rasterizer threads) and the global thread pool's (the program's icon reads; in both windows also
// Qt's scaling of large images), each from /proc/self/task/*/schedstat. With Qt's software
// renderer (the offscreen platform) the GUI thread draws.
struct ThreadTimes {
    double all = 0, gui = 0, drawing = 0, pool = 0;

    static ThreadTimes now() {
        ThreadTimes t;
        t.all = cpuSeconds();
        const QString tasks = QStringLiteral("/proc/self/task");
        const QString gui = QString::number(getpid());
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
            QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
            if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
            const double seconds = stat.readAll().split(' ').value(0).toDouble() / 1e9;
            const QByteArray name = comm.readAll().trimmed();
            if (tid == gui)
                t.gui += seconds;
            else if (name.startsWith("QSGRenderThread") || name.startsWith("llvmpipe"))
                t.drawing += seconds;
            else if (name.startsWith("Thread (pooled)"))
                t.pool += seconds;
        }
        return t;
    }
    ThreadTimes operator-(const ThreadTimes &o) const { return {all - o.all, gui - o.gui, drawing - o.drawing, pool - o.pool}; }
};

// The frames the window has drawn (counted on whichever thread draws them).
class FrameCount {
public:
    explicit FrameCount(QQuickWindow *window) {
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; }, Qt::DirectConnection);
    }
    ~FrameCount() { QObject::disconnect(m_connection); }
    int frames() const { return m_frames.load(); }

private:
    std::atomic<int> m_frames = 0;
    QMetaObject::Connection m_connection;
};

// Four rows at a time from the first row to the last (or back); each step waits until the rows in
// view have their icons and the window has drawn them.
bool stepThrough(QQuickWindow *window, QQuickItem *list, bool down) {
    auto showRow = [&](int index) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1 /* ListView.Beginning */));
        if (sleepUntil([&] { return iconsSettled(list); }) && waitForFrame(window, [] { return true; })) return true;
        fprintf(stderr, "no icons at row %d\n", index);
        return false;
    };
    constexpr int step = 4;
    if (down) {
        for (int i = 0; i < kApplications; i += step)
            if (!showRow(i)) return false;
    } else {
        for (int i = kApplications - 1; i >= 0; i -= step)
            if (!showRow(i)) return false;
    }
    return true;
}

// A mouse wheel turned steadily over the middle of the list, a notch every kNotchMs, until the list
// stands at its end (or its top) and has stopped moving. The notches go out by the clock: those
// due while the GUI thread was busy are delivered together when it is free again, as the window
// system's would be, and none waits for an icon.
bool wheelThrough(QQuickWindow *window, QQuickItem *list, bool down) {
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const char *endProperty = down ? "atYEnd" : "atYBeginning";
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    return sleepUntil(
        [&] {
            if (list->property(endProperty).toBool()) return !list->property("moving").toBool();
            for (const qint64 due = clock.elapsed() / kNotchMs + 1; sent < due; ++sent) {
                QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                wheel.setTimestamp(quint64(1000 + sent * kNotchMs));
                QCoreApplication::sendEvent(window, &wheel);
            }
            return false;
        },
        600000);
}

// Scrolls the shown list to its end and back the given way and prints the window's figures.
bool scrollAndMeasure(QQuickWindow *window, QQuickItem *list, Scroll scroll) {
    // Both ways start alike: the first rows with their icons, the pointer resting over the list.
    if (!sleepUntil([&] { return iconsSettled(list); }) || !waitForFrame(window, [] { return true; })) return false;
    QTest::mouseMove(window, list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
    if (!waitForFrame(window, [] { return true; })) return false;
    FrameCount frames(window);
    QElapsedTimer wall;
    wall.start();
    const ThreadTimes start = ThreadTimes::now();
    const auto through = scroll == Scroll::Steps ? stepThrough : wheelThrough;
    if (!through(window, list, true)) return false;
    const ThreadTimes atEnd = ThreadTimes::now();
    const int framesDown = frames.frames();
    printFigure("AtEndMB", residentMB());
    if (!through(window, list, false)) return false;
    const ThreadTimes back = ThreadTimes::now();
    const double wallS = double(wall.elapsed()) / 1e3;
    const ThreadTimes both = back - start;
    printFigure("DownCpuS", (atEnd - start).all);
    printFigure("BackCpuS", (back - atEnd).all);
    printFigure("CpuS", both.all);
    printFigure("GuiCpuS", both.gui);
    printFigure("DrawCpuS", both.drawing);
    printFigure("PoolCpuS", both.pool);
    printFigure("WallS", wallS);
    printFigure("DownFrames", framesDown);
    printFigure("Frames", frames.frames());
    printFigure("CpuPerFrameMs", frames.frames() > 0 ? both.all * 1e3 / frames.frames() : 0);
    settle();
    printFigure("MB", residentMB());
    printFigure("PeakMB", peakResidentMB());
    return true;
}

// The bare list: a Qt Quick window with a ListView of the 1,000 icons, each row an Image of the
// bundle's .icns decoded at the size shown, as the main window's rows show it, with a name and a
// version beside it. Its images load on the GUI thread: loaded asynchronously, Qt 6.4 keeps the
// full-size image of every row it loads while the list scrolls up (4.3 GB after the way back),
// which is no measure of what a list needs.
int bareList(Scroll scroll) {
    const QString root = qEnvironmentVariable(kBundlesVariable);
    QStringList icons;
    for (int i = 0; i < kApplications; ++i) icons << QUrl::fromLocalFile(iconPath(root, i)).toString();
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("icons"), icons);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 850; height: 500; visible: true
            ListView {
                objectName: "list"
                width: 280; height: parent.height; model: icons
                delegate: ItemDelegate {
                    required property string modelData
                    required property int index
                    width: ListView.view.width; height: 48
                    contentItem: Row {
                        spacing: 8
                        Image {
                            width: 44; height: 44
                            source: modelData
                            sourceSize: Qt.size(44, 44)
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                        }
                        Column { Label { text: "Application " + index } Label { text: "1.0"; opacity: 0.6 } }
                    }
                }
            }
        })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QQuickItem *list = window ? findItem(window->contentItem(), QStringLiteral("list")) : nullptr;
    return list && scrollAndMeasure(window, list, scroll) ? 0 : 1;
}

// The program's main window, its list state holding the 1,000 bundles.
int mainWindow(Scroll scroll) {
    const QString root = qEnvironmentVariable(kBundlesVariable);
    Sandbox sandbox;
    QList<Application> apps;
    for (int i = 0; i < kApplications; ++i) {
        Application a;
        a.id = QStringLiteral("id-%1").arg(i);
        a.bundlePath = bundlePath(root, i);
        a.name = a.displayName = QFileInfo(a.bundlePath).completeBaseName();
        a.bundleIdentifier = QStringLiteral("com.example.app%1").arg(i);
        a.shortVersion = QStringLiteral("1.0");
        apps << a;
    }
    ZendryApp app;
    SidebarViewModel &sidebar = app.container().sidebarViewModel();
    sidebar.setApplications(apps);
    if (!app.load()) return 1;
    QQuickWindow *window = app.mainWindow();
    QQuickItem *list = nullptr;
    const bool shown = sleepUntil([&] {
        list = findItem(window->contentItem(), QStringLiteral("applicationList"));
        return list && !sidebar.isDiscovering() && list->property("count").toInt() == kApplications;
    });
    return shown && scrollAndMeasure(window, list, scroll) ? 0 : 1;
}

const ChildRegistration bareSteps{"icons-bare-steps", [] { return bareList(Scroll::Steps); }};
const ChildRegistration mainSteps{"icons-main-steps", [] { return mainWindow(Scroll::Steps); }};
const ChildRegistration bareWheel{"icons-bare-wheel", [] { return bareList(Scroll::Wheel); }};
const ChildRegistration mainWheel{"icons-main-wheel", [] { return mainWindow(Scroll::Wheel); }};

// The two windows, each in a new process, alternately. Each figure is reported as the median over
// the pairs ("<name>") with the lowest and highest ("...Min", "...Max"), named after the window
// ("bare...", "main..."): resident memory once quiet after the round trip ("MB"), at the end of
// the list ("AtEndMB") and at the peak; CPU time of the process down to the end ("DownCpuS"),
// back ("BackCpuS") and both ("CpuS"), and of both ways on the GUI thread ("GuiCpuS"), the
// threads that draw ("DrawCpuS") and the pool ("PoolCpuS"); the frames drawn down ("DownFrames")
// and both ways ("Frames"), the CPU time of both ways per frame ("CpuPerFrameMs") and the wall
// clock ("WallS"). The ratios are the main window's figure over the bare list's in each pair:
// "ratio" of memory, "cpuRatio" of CPU time, "framesRatio" of frames, "frameCpuRatio" of CPU time
// per frame.
void BM_IconMemory(benchmark::State &state, Scroll scroll) {
    QTemporaryDir dir;
    if (!layOutBundles(dir.path())) {
        state.SkipWithError("cannot lay out the bundles");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kBundlesVariable), dir.path());
    const bool steps = scroll == Scroll::Steps;
    ChildFigures figures;
    for (auto _ : state) {
        const auto bare = runChild(steps ? "icons-bare-steps" : "icons-bare-wheel", environment);
        const auto main = bare ? runChild(steps ? "icons-main-steps" : "icons-main-wheel", environment) : std::nullopt;
        if (!bare || !main) {
            state.SkipWithError("a window did not scroll through its rows");
            return;
        }
        QMultiHash<QString, double> pair;
        for (auto it = bare->begin(); it != bare->end(); ++it) pair.insert(QStringLiteral("bare") + it.key(), it.value());
        for (auto it = main->begin(); it != main->end(); ++it) pair.insert(QStringLiteral("main") + it.key(), it.value());
        const auto ratio = [&](const char *name) {
            const double of = bare->value(QLatin1String(name));
            return of > 0 ? main->value(QLatin1String(name)) / of : 0;
        };
        pair.insert(QStringLiteral("ratio"), ratio("MB"));
        pair.insert(QStringLiteral("cpuRatio"), ratio("CpuS"));
        pair.insert(QStringLiteral("framesRatio"), ratio("Frames"));
        pair.insert(QStringLiteral("frameCpuRatio"), ratio("CpuPerFrameMs"));
        figures.add(pair);
    }
    figures.report(state);
}
BENCHMARK_CAPTURE(BM_IconMemory, steps, Scroll::Steps)->UseRealTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IconMemory, wheel, Scroll::Wheel)->UseRealTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
