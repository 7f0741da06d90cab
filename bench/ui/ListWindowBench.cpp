// The main window as a user meets it over a large Applications folder: each run is a new process
// of the program (see NewProcess.h) with the real QML engine and main window over 500 or 3,000
// bundles (those of DiscoveryWorld.h), the cask index served on 127.0.0.1. It takes in the first
// discovery's result, then the result of a refresh; over 3,000 bundles it also takes keystrokes
// in the search field, filter changes and switches of the detail pane. What counts is how long
// the GUI thread is held in one event-loop pass: for each step the longest pass, in the GUI
// thread's own CPU time ("...CpuMs", the work done in one go) and in wall-clock time ("...WallMs",
// which grows when a loaded machine leaves the thread waiting for a core). A step runs from what
// sets it going (a result reaching the list state, a key press, a menu choice, a click) until its
// rows are drawn and the window has been left alone a while; for a discovery or refresh, the
// passes while the discovery itself runs and its progress reaches the window count apart
// ("...PassCpuMs", "...PassWallMs").
#include "WindowBench.h"
#include "../DiscoveryWorld.h"
#include "../NewProcess.h"

#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/SidebarViewModel.h"

#include <QAbstractEventDispatcher>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zendry;
using namespace zendry::bench;

namespace {

// Every pass of this thread's event loop: the work done between two waits for events. Its CPU
// time is the thread's between one wait and the next (a waiting thread takes none); its
// wall-clock time runs from the first event handled after a wait to the next wait.
class PassMeter : public QObject {
public:
    PassMeter() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            const double cpu = threadCpuMs();
            if (m_started) m_passes.push_back({cpu - m_cpuAtWait, m_awake ? double(m_clock.nsecsElapsed() - m_wokeNs) / 1e6 : 0});
            m_started = true;
            m_cpuAtWait = cpu;
            m_awake = false;
        });
        m_clock.start();
    }
    // The pass under way now (the next one while the loop waits).
    size_t currentPass() const { return m_passes.size(); }
    // The longest pass from `first` on, in CPU time and in wall-clock time.
    std::pair<double, double> longestSince(size_t first) const { return longestBetween(first, m_passes.size()); }
    // The longest pass of [first, end).
    std::pair<double, double> longestBetween(size_t first, size_t end) const {
        double cpu = 0, wall = 0;
        for (size_t i = first; i < std::min(end, m_passes.size()); ++i) {
            cpu = std::max(cpu, m_passes[i].cpuMs);
            wall = std::max(wall, m_passes[i].wallMs);
        }
        return {cpu, wall};
    }

protected:
    bool eventFilter(QObject *, QEvent *) override {
        if (!m_awake) {
            m_awake = true;
            m_wokeNs = m_clock.nsecsElapsed();
        }
        return false;
    }

private:
    struct Pass {
        double cpuMs;
        double wallMs;
    };
    std::vector<Pass> m_passes;
    QElapsedTimer m_clock;
    bool m_started = false;
    bool m_awake = false;
    double m_cpuAtWait = 0;
    qint64 m_wokeNs = 0;
};

void leaveAlone(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The rows the list shows now.
int shownRows(QQuickWindow *window) {
    QQuickItem *list = findItem(window->contentItem(), QStringLiteral("applicationList"));
    if (!list || !list->isVisible()) return 0;
    int rows = 0;
    for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (child->objectName().startsWith(QLatin1String("applicationRow_")) && child->isVisible()) ++rows;
    return rows;
}

struct Child {
    ZendryApp app;
    SidebarViewModel &list = app.container().sidebarViewModel();
    PassMeter meter;
    QQuickWindow *window = nullptr;

    // Runs one step: `start` sets it going within a pass of the event loop, `done` says when its
    // result is in; then the window draws and is left alone for a while. Prints the longest pass
    // as "<name>CpuMs" and "<name>WallMs".
    bool step(const char *name, const std::function<void()> &start, const std::function<bool()> &done, size_t *from = nullptr) {
        const size_t first = meter.currentPass();
        QMetaObject::invokeMethod(&app, start, Qt::QueuedConnection);
        if (!sleepUntil(done) || !waitForFrame(window, [] { return true; })) {
            std::fprintf(stderr, "%s: did not finish\n", name);
            return false;
        }
        leaveAlone(400);
        const auto [cpu, wall] = meter.longestSince(from ? *from : first);
        printFigure((std::string(name) + "CpuMs").c_str(), cpu);
        printFigure((std::string(name) + "WallMs").c_str(), wall);
        return true;
    }
    // Steps from the moment a discovery's or refresh's result reaches the list state. The passes
    // before it, while the discovery runs and its progress reaches the window, are printed apart
    // as "<name>PassCpuMs" and "<name>PassWallMs".
    size_t resultPass = 0;
    bool discoveryStep(const char *name, const std::function<void()> &start) {
        QMetaObject::Connection c = QObject::connect(&list, &SidebarViewModel::applicationsChanged, [this] { resultPass = meter.currentPass(); });
        resultPass = size_t(-1);
        const size_t first = meter.currentPass();
        const bool ok = step(name, start, [this] { return !list.isDiscovering() && resultPass != size_t(-1) && shownRows(window) > 0; }, &resultPass);
        QObject::disconnect(c);
        if (ok) {
            const auto [cpu, wall] = meter.longestBetween(first, resultPass);
            printFigure((std::string(name) + "PassCpuMs").c_str(), cpu);
            printFigure((std::string(name) + "PassWallMs").c_str(), wall);
        }
        return ok;
    }
};

int listWindowChild(bool interactions) {
    MemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    auto *child = new Child; // kept, as the program keeps its objects to the end
    if (!child->app.load()) return 1;
    child->window = child->app.mainWindow();
    // The first discovery starts by itself once the list screen shows.
    if (!child->discoveryStep("firstFill", [] {})) return 1;
    printFigure("apps", child->list.applicationCount());
    if (!child->discoveryStep("refresh", [child] { child->list.startRefreshApplications(); })) return 1;
    if (!interactions) return 0;

    // A click into the search field, then typing "app" and deleting it again, as the platform
    // delivers input: the first key narrows every name, the others fewer.
    QQuickItem *search = findItem(child->window->contentItem(), QStringLiteral("searchField"));
    if (!search) return 1;
    const QPoint inSearch = search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint();
    if (!child->step("searchClick", [child, inSearch] { QTest::mouseClick(child->window, Qt::LeftButton, Qt::NoModifier, inSearch); },
                     [search] { return search->hasActiveFocus(); }))
        return 1;
    const QList<Qt::Key> keys = {Qt::Key_A, Qt::Key_P, Qt::Key_P, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};
    const QStringList texts = {"a", "ap", "app", "ap", "a", ""};
    for (int i = 0; i < keys.size(); ++i) {
        if (!child->step(i == 0 ? "firstKey" : "key", [child, k = keys[i]] { QTest::keyClick(child->window, k); },
                         [child, t = texts[i]] { return child->list.searchText() == t; }))
            return 1;
    }
    for (const char *filter : {"Adoptable", "All", "Managed", "All"}) {
        if (!child->step("filter", [child, f = QString::fromLatin1(filter)] { child->list.setCurrentFilterName(f); },
                         [child, f = QString::fromLatin1(filter)] { return child->list.currentFilterName() == f; }))
            return 1;
    }
    // Clicks on rows in view, one after the other: the first selection makes the detail pane.
    for (int i = 0; i < 5; ++i) {
        QList<QQuickItem *> rowsInView;
        QQuickItem *list = findItem(child->window->contentItem(), QStringLiteral("applicationList"));
        for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (row->objectName().startsWith(QLatin1String("applicationRow_")) && row->isVisible() && row->y() >= list->property("contentY").toReal())
                rowsInView << row;
        std::sort(rowsInView.begin(), rowsInView.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QQuickItem *row = rowsInView.value(1 + 2 * i % 6);
        if (!row) return 1;
        const QString id = row->objectName().mid(int(strlen("applicationRow_")));
        const QPoint at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        if (!child->step(i == 0 ? "firstDetail" : "detail", [child, at] { QTest::mouseClick(child->window, Qt::LeftButton, Qt::NoModifier, at); },
                         [child, id] { return child->list.selectedApplicationId() == id; }))
            return 1;
    }
    return 0;
}

const ChildRegistration window500{"list-window-500", [] { return listWindowChild(false); }};
const ChildRegistration window3000{"list-window-3000", [] { return listWindowChild(true); }};

void runWindowChildren(benchmark::State &state, const char *child, int named, int others) {
    World world(test::fullSizeIndex(sampleIndex()), named, others, false);
    if (!world.ready) {
        state.SkipWithError("no sample index");
        return;
    }
    measureInChildren(state, child, world.environment, "firstFillCpuMs");
}

void BM_ListWindow500_NewProcess(benchmark::State &state) { runWindowChildren(state, "list-window-500", 400, 100); }
BENCHMARK(BM_ListWindow500_NewProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListWindow3000_NewProcess(benchmark::State &state) { runWindowChildren(state, "list-window-3000", 2400, 600); }
BENCHMARK(BM_ListWindow3000_NewProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
