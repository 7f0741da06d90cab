// Resident memory of a window that has shown 1,000 applications whose icons are 1024 px images:
// the main window against a bare Qt Quick list of the same icons (each row an Image of the .icns
// at the size the main window's rows show it), each window in a process of its own, the two
// alternating. Both lists are scrolled to the end and back, a few rows at a time, each step
// waiting until the rows in view have their icons; the figures are taken once the process has
// been quiet for a moment after that. Beside the memory, the CPU time of every thread of the
// process (user and system) on the way to the end and back.
#include "IconMemoryBench.h"
#include "WindowBench.h"
#include "../ProcessFigures.h"

#include "app/DemoSandbox.h"
#include "app/ZendryApp.h"
#include "app/DependencyContainer.h"
#include "model/Records.h"
#include "viewmodels/SidebarViewModel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace zendry;
using namespace zendry::bench;

namespace {

constexpr int kApplications = 1000;
constexpr int kIconSide = 1024;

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

// Scrolls `list` from its first row to its last and back, a few rows at a time; each step waits
// until the rows in view have their icons and the window has drawn them.
bool scrollThrough(QQuickWindow *window, QQuickItem *list, int rows, Figures &figures) {
    auto showRow = [&](int index) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1 /* ListView.Beginning */));
        if (spinUntil([&] { return iconsSettled(list); }) && waitForFrame(window, [] { return true; })) return true;
        fprintf(stderr, "no icons at row %d\n", index);
        return false;
    };
    constexpr int step = 4;
    const double start = cpuSeconds();
    for (int i = 0; i < rows; i += step)
        if (!showRow(i)) return false;
    figures.downMB = residentMB();
    const double end = cpuSeconds();
    figures.downCpuS = end - start;
    for (int i = rows - 1; i >= 0; i -= step)
        if (!showRow(i)) return false;
    figures.backCpuS = cpuSeconds() - end;
    return true;
}

// The figures once the program has been quiet a while: what it keeps, not what is in flight.
void settleAndMeasure(Figures &figures) {
    settle();
    figures.residentMB = residentMB();
    figures.peakMB = peakResidentMB();
}

// The bare list: a Qt Quick window with a ListView of the 1,000 icons, each row an Image of the
// bundle's .icns decoded at the size shown, as the main window's rows show it, with a name and a
// version beside it. Its images load on the GUI thread: loaded asynchronously, Qt 6.4 keeps the
// full-size image of every row it loads while the list scrolls up (4.3 GB after the way back),
// which is no measure of what a list needs.
bool bareList(const QString &root, Figures &figures) {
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
    if (!list || !scrollThrough(window, list, kApplications, figures)) return false;
    settleAndMeasure(figures);
    return true;
}

// The program's main window, its list state holding the 1,000 bundles.
bool mainWindow(const QString &root, Figures &figures) {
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
    bool ok = false;
    {
        ZendryApp app;
        SidebarViewModel &sidebar = app.container().sidebarViewModel();
        sidebar.setApplications(apps);
        if (app.load()) {
            QQuickWindow *window = app.mainWindow();
            QQuickItem *list = nullptr;
            ok = spinUntil([&] {
                list = findItem(window->contentItem(), QStringLiteral("applicationList"));
                return list && !sidebar.isDiscovering() && list->property("count").toInt() == kApplications;
            });
            ok = ok && scrollThrough(window, list, kApplications, figures);
            if (ok) settleAndMeasure(figures);
        }
    }
    return ok;
}

bool runInChild(const QString &which, const QString &root, Figures &figures) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kIconMemoryChildFlag) + which, root});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return false;
    const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
    if (values.size() != 5) return false;
    figures = {values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble(), values[4].toDouble()};
    return true;
}

// The two windows, each in a fresh process, alternately; counters are medians: resident memory
// once quiet after the round trip ("MB"), at the end of the list ("AtEndMB") and at the peak, CPU
// time of the process down to the end ("DownCpuS"), back ("BackCpuS") and both ("CpuS"). "ratio"
// is the main window's memory over the bare list's, "cpuRatio" its CPU time for both ways.
void BM_IconMemory(benchmark::State &state) {
    QTemporaryDir dir;
    if (!layOutBundles(dir.path())) {
        state.SkipWithError("cannot lay out the bundles");
        return;
    }
    QMap<QString, QList<double>> figures;
    for (auto _ : state) {
        Figures bare, main;
        if (!runInChild(QStringLiteral("bare"), dir.path(), bare) || !runInChild(QStringLiteral("main"), dir.path(), main)) {
            state.SkipWithError("a window did not show its rows");
            break;
        }
        for (const auto &[name, f] : {std::pair{QStringLiteral("bare"), bare}, std::pair{QStringLiteral("main"), main}}) {
            figures[name + QStringLiteral("MB")] << f.residentMB;
            figures[name + QStringLiteral("AtEndMB")] << f.downMB;
            figures[name + QStringLiteral("PeakMB")] << f.peakMB;
            figures[name + QStringLiteral("DownCpuS")] << f.downCpuS;
            figures[name + QStringLiteral("BackCpuS")] << f.backCpuS;
            figures[name + QStringLiteral("CpuS")] << f.downCpuS + f.backCpuS;
        }
    }
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) state.counters[it.key().toStdString()] = median(it.value());
    const double bare = median(figures.value(QStringLiteral("bareMB")));
    state.counters["ratio"] = bare > 0 ? median(figures.value(QStringLiteral("mainMB"))) / bare : 0;
    const double bareCpu = median(figures.value(QStringLiteral("bareCpuS")));
    state.counters["cpuRatio"] = bareCpu > 0 ? median(figures.value(QStringLiteral("mainCpuS"))) / bareCpu : 0;
}
BENCHMARK(BM_IconMemory)->UseRealTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

int runIconMemoryChild(const QString &which, const QString &root) {
    Figures figures;
    const bool ok = which == QLatin1String("bare") ? bareList(root, figures) : mainWindow(root, figures);
    if (!ok) return 1;
    printf("%.1f %.1f %.1f %.2f %.2f\n", figures.residentMB, figures.downMB, figures.peakMB, figures.downCpuS, figures.backCpuS);
    return 0;
}
