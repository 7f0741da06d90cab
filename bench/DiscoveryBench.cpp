// A whole discovery pass over a well-filled applications folder: 500 bundles, 400 of them named
// after casks of the full-size index (so matching finds adoptions and suggestions) and 100 tools
// it does not know, against that index served on 127.0.0.1 and a stand-in `brew` listing 80
// installed casks. Each benchmark also reports the longest pause of the GUI thread's event loop
// during a pass ("stallMs": median pass, "worstStallMs": worst pass).
#include "DiscoveryWorld.h"
#include "Floor.h"
#include "NewProcess.h"

#include "services/CaskIndexParser.h"

#include "model/Error.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zendry;
using namespace zendry::bench;

namespace {

constexpr int kNamedBundles = 400;
constexpr int kOtherBundles = 100;

// Made once and never destroyed: its sockets and services must not outlive the application object.
World &world() {
    static World *w = new World(test::fullSizeIndex(sampleIndex()), kNamedBundles, kOtherBundles);
    return *w;
}

// The world, or none (the benchmark is then skipped) when the sample index is missing.
World *readyWorld(benchmark::State &state) {
    World &w = world();
    if (w.ready) return &w;
    state.SkipWithError("no sample index");
    return nullptr;
}

// The longest pause of the event loop in the median pass and in the worst one. On a loaded
// machine the wall-clock figures also count the times the thread was not scheduled; the CPU
// figures ("stallCpuMs") count only the work the GUI thread did in one go.
struct Stalls {
    std::vector<double> wall, cpu;
    void add(const StallMeter &meter) {
        wall.push_back(meter.longestMs());
        cpu.push_back(meter.longestCpuMs());
    }
};

void reportStalls(benchmark::State &state, Stalls stalls) {
    if (stalls.wall.empty()) return;
    std::sort(stalls.wall.begin(), stalls.wall.end());
    std::sort(stalls.cpu.begin(), stalls.cpu.end());
    state.counters["stallMs"] = stalls.wall[stalls.wall.size() / 2];
    state.counters["worstStallMs"] = stalls.wall.back();
    state.counters["stallCpuMs"] = stalls.cpu[stalls.cpu.size() / 2];
    state.counters["worstStallCpuMs"] = stalls.cpu.back();
}

const DiscoveryProgressHandler kProgress = [](double) -> QCoro::Task<> { co_return; };

// The services live across iterations as they do in the program, so the catalogue and the
// installed casks come from their caches and each pass pays for what a refresh pays for: the
// index downloaded and read again for the list with deprecated casks, which is never kept. The
// CPU column is the whole process's (every pool thread's work included), the time column
// wall-clock time.
void BM_DiscoveryPass(benchmark::State &state) {
    World *found = readyWorld(state);
    if (!found) return;
    World &w = *found;
    try {
        const qsizetype expected = runToEnd(w.discovery->discoverApplications()).size();
        Stalls stalls;
        for (auto _ : state) {
            StallMeter meter;
            const QList<Application> apps = runToEnd(w.discovery->discoverApplications(kProgress));
            stalls.add(meter);
            if (apps.size() != expected) state.SkipWithError("wrong application count");
            benchmark::DoNotOptimize(apps);
        }
        state.SetItemsProcessed(state.iterations() * expected);
        state.counters["apps"] = double(expected);
        reportStalls(state, stalls);
    } catch (const std::exception &e) {
        state.SkipWithError(errorDescription(e).toStdString().c_str());
    }
}
BENCHMARK(BM_DiscoveryPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The floor of a pass over the same world, on one thread: a bare parse of the index (a kept
// parser) and a bare walk of the folder with a read and parse of every Info.plist.
void BM_DiscoveryFloor(benchmark::State &state) {
    World *found = readyWorld(state);
    if (!found) return;
    const QByteArray index = caskindex::withPadding(found->servedIndex);
    const QString folder = Locations::current().applicationsDir;
    simdjson::dom::parser parser;
    // The parser's buffers are made (and first touched) by a parse before the timing.
    if (!bareParse(parser, index)) state.SkipWithError("parse failed");
    int read = 0;
    for (auto _ : state) {
        if (!bareParse(parser, index)) state.SkipWithError("parse failed");
        read = bareReadBundles(folder);
    }
    state.counters["plists"] = read;
}
BENCHMARK(BM_DiscoveryFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The first pass after the start: the index is downloaded and read twice side by side (once for
// the catalogue, which is built and stored, once for the list with deprecated casks).
void BM_DiscoveryPassCold(benchmark::State &state) {
    World *found = readyWorld(state);
    if (!found) return;
    World &w = *found;
    try {
        Stalls stalls;
        for (auto _ : state) {
            state.PauseTiming();
            w.freshCaskService();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            StallMeter meter;
            const QList<Application> apps = runToEnd(w.discovery->discoverApplications(kProgress));
            stalls.add(meter);
            benchmark::DoNotOptimize(apps);
        }
        reportStalls(state, stalls);
    } catch (const std::exception &e) {
        state.SkipWithError(errorDescription(e).toStdString().c_str());
    }
}
BENCHMARK(BM_DiscoveryPassCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first pass of a new process of the program, as a user meets it after starting the program:
// the child makes the services and runs one pass against this process's world (index server,
// applications folder, stand-in brew). Figures per child: the pass ("passMs"), the GUI thread's
// longest pause in wall-clock time ("stallMs") and in its own CPU time ("stallCpuMs"), the
// CPU time of every thread of the process ("cpuMs") and its page faults ("faults").
int firstDiscoveryChild() {
    MemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    // Made and kept as the program makes and keeps its services.
    auto *logger = new Logger;
    auto *askpass = new AskpassService(*logger);
    auto *brew = new BrewService(*logger, *askpass);
    auto *exclusions = new ExclusionService(*logger);
    auto *casks = new CaskService(*logger, *brew);
    auto *mas = new MASService(*logger);
    auto *discovery = new DiscoveryService(*logger, *exclusions, *casks, *mas);
    const double faultsBefore = minorFaults(), cpuBefore = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    StallMeter meter;
    try {
        const QList<Application> apps = runToEnd(discovery->discoverApplications(kProgress));
        printFigure("apps", double(apps.size()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorDescription(e)));
        return 1;
    }
    printFigure("passMs", double(timer.nsecsElapsed()) / 1e6);
    printFigure("cpuMs", processCpuMs() - cpuBefore);
    printFigure("stallMs", meter.longestMs());
    printFigure("stallCpuMs", meter.longestCpuMs());
    printFigure("faults", minorFaults() - faultsBefore);
    return 0;
}
const ChildRegistration firstDiscovery{"first-discovery", firstDiscoveryChild};

void BM_DiscoveryPassFirst_NewProcess(benchmark::State &state) {
    World *found = readyWorld(state);
    if (!found) return;
    measureInChildren(state, "first-discovery", found->environment, "passMs");
}
BENCHMARK(BM_DiscoveryPassFirst_NewProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
