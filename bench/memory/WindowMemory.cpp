// The memory of the program as a user runs it, against a bare Qt Quick window of as many rows.
//
// The program: its real main window (QML engine and all) in a process of its own, over an
// applications folder of 500 bundles (400 named after casks of the full-size index, 100 tools it
// does not know) with the index served on 127.0.0.1 and a stand-in `brew`; it starts, finds
// Homebrew, makes its first discovery, shows the list, and is then left idle for a few seconds.
// The bare window: an ApplicationWindow whose ListView shows as many rows (an icon-sized box, a
// name and a version), shown and left idle as long, also in a process of its own. The two
// alternate. Each figure is taken from /proc/self/smaps_rollup once the process is quiet: the
// resident set, its proportional share (PSS), the pages it alone holds (private) and its
// anonymous pages, and the C library's heap: in allocations, and held from the system.
//
//   build/bench/zendry_window_memory [rounds]
//
// The windows use the platform QT_QPA_PLATFORM names (offscreen when it is unset).
#include "../DiscoveryWorld.h"
#include "../ui/WindowBench.h"

#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Memory.h"
#include "viewmodels/SidebarViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QStringListModel>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(ZendryPlugin)

using namespace zendry;
using namespace zendry::bench;

namespace {

constexpr int kNamedBundles = 400;
constexpr int kOtherBundles = 100;
constexpr const char *kChildFlag = "--window-memory-child=";
// How long a window is left alone once it shows its rows: past the program's own quiet time,
// after which it hands free heap back.
constexpr int kIdleMs = platform::quietTime + 3000;

// The process's memory in MB, from smaps_rollup: "Rss", "Pss", "Private" (clean and dirty) and
// "Anonymous".
std::map<std::string, double> memoryFigures() {
    std::map<std::string, double> figures;
#if defined(__GLIBC__)
    // What the C library's heap holds in allocations, and what it has taken from the system for
    // them (the difference is free room between allocations that it keeps).
    const struct mallinfo2 heap = mallinfo2();
    figures["HeapInUse"] = double(heap.uordblks + heap.hblkhd) / 1e6;
    figures["HeapHeld"] = double(heap.arena + heap.hblkhd) / 1e6;
#endif
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly)) return figures;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        const QByteArray key = parts[0].chopped(1);
        const double mb = parts[1].toDouble() * 1024 / 1e6; // kB
        if (key == "Rss" || key == "Pss" || key == "Anonymous") figures[key.toStdString()] = mb;
        if (key == "Private_Clean" || key == "Private_Dirty") figures["Private"] += mb;
    }
    return figures;
}

// Prints the figures and ends the process there: what is measured is what the idle program holds
// (a heap profiler run as ZENDRY_BENCH_CHILD_WRAPPER sees it as left at the end), and taking the
// window down is no part of it.
[[noreturn]] void printFiguresAndEnd() {
    for (const auto &[name, mb] : memoryFigures()) std::printf("%s %.2f\n", name.c_str(), mb);
    std::fflush(stdout);
    _exit(0);
}

// Lets the process run with nothing to do for `ms`, as an idle program does.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as it starts: its objects, its main window, the look for Homebrew and the first
// discovery, until the list shows the applications.
int mainWindowChild() {
    ZendryApp app;
    if (!app.load()) return 1;
    SidebarViewModel &sidebar = app.container().sidebarViewModel();
    QQuickItem *list = nullptr;
    const bool shown = spinUntil(
        [&] {
            list = findItem(app.mainWindow()->contentItem(), QStringLiteral("applicationList"));
            return list && !sidebar.isDiscovering() && sidebar.applications().size() >= kNamedBundles
                && list->property("count").toInt() == sidebar.applications().size();
        },
        120000);
    if (!shown || !waitForFrame(app.mainWindow(), [] { return true; })) {
        std::fprintf(stderr, "the list did not show the applications\n");
        return 1;
    }
    idle(kIdleMs);
    std::printf("rows %d\n", list->property("count").toInt());
    printFiguresAndEnd();
}

// A bare Qt Quick window of `rows` rows.
int bareWindowChild(int rows) {
    QStringList names;
    for (int i = 0; i < rows; ++i) names << QStringLiteral("Application %1").arg(i, 4, 10, QLatin1Char('0'));
    QStringListModel model(names);
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &model);
    engine.loadData(kBareListWindow);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QQuickItem *list = window ? findItem(window->contentItem(), QStringLiteral("list")) : nullptr;
    if (!list || !waitForFrame(window, [&] { return list->property("count").toInt() == rows; })) return 1;
    idle(kIdleMs);
    std::printf("rows %d\n", list->property("count").toInt());
    printFiguresAndEnd();
}

std::optional<std::map<std::string, double>> runChild(const QString &which, const QProcessEnvironment &environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ZENDRY_BENCH_CHILD_WRAPPER, when set, is put before the child's command (e.g. "heaptrack").
    QStringList command = qEnvironmentVariable("ZENDRY_BENCH_CHILD_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command << QCoreApplication::applicationFilePath() << QLatin1String(kChildFlag) + which;
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
    std::map<std::string, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2) figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    return figures;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZENDRY_LOG_STDERR")) qputenv("ZENDRY_LOG_STDERR", "0");
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], kChildFlag, strlen(kChildFlag)) != 0) continue;
        QGuiApplication app(argc, argv);
        const QString which = QString::fromLatin1(argv[i] + strlen(kChildFlag));
        if (which == QLatin1String("main")) return mainWindowChild();
        return bareWindowChild(which.mid(int(strlen("bare-"))).toInt());
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // Laid out and served only: the program runs in the children.
    World world(test::fullSizeIndex(sampleIndex()), kNamedBundles, kOtherBundles, false);
    if (!world.ready) {
        std::fprintf(stderr, "no sample index\n");
        return 1;
    }
    std::map<std::string, std::vector<double>> main, bare;
    for (int round = 1; round <= rounds; ++round) {
        const auto m = runChild(QStringLiteral("main"), world.environment);
        if (!m || !m->count("rows")) {
            std::fprintf(stderr, "the main window failed\n");
            return 1;
        }
        const auto b = runChild(QStringLiteral("bare-%1").arg(int(m->at("rows"))), world.environment);
        if (!b) {
            std::fprintf(stderr, "the bare window failed\n");
            return 1;
        }
        std::printf("round %d: %d rows; main window RSS %.1f MB, PSS %.1f, private %.1f; bare window RSS %.1f MB, PSS %.1f, private %.1f\n",
                    round, int(m->at("rows")), m->at("Rss"), m->at("Pss"), m->at("Private"), b->at("Rss"), b->at("Pss"), b->at("Private"));
        std::fflush(stdout);
        for (const auto &[k, v] : *m) main[k].push_back(v);
        for (const auto &[k, v] : *b) bare[k].push_back(v);
    }
    for (const char *figure : {"Rss", "Pss", "Private", "Anonymous", "HeapInUse", "HeapHeld"}) {
        const double mm = median(main[figure]), bm = median(bare[figure]);
        std::printf("median %-9s main %.1f MB (%.1f-%.1f), bare %.1f MB (%.1f-%.1f): %.2fx\n", figure, mm,
                    *std::min_element(main[figure].begin(), main[figure].end()), *std::max_element(main[figure].begin(), main[figure].end()),
                    bm, *std::min_element(bare[figure].begin(), bare[figure].end()), *std::max_element(bare[figure].begin(), bare[figure].end()),
                    bm > 0 ? mm / bm : 0);
    }
    return 0;
}
