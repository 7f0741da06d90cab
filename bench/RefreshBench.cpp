// A large applications folder as a user meets it: 3,000 bundles (2,400 named after casks of the
// full-size index, 600 tools it does not know, every tenth naming an update feed), the program's
// objects made as at its start, the first discovery, then the refresh a user starts from the
// list. What counts is how long the GUI thread is held in one go; the figures are those of a new
// process of the program per run (see NewProcess.h), for the services alone and with the list
// state taking each result in.
#include "DiscoveryWorld.h"
#include "NewProcess.h"

#include "app/AppCoordinator.h"
#include "app/DependencyContainer.h"
#include "model/Error.h"
#include "viewmodels/SidebarViewModel.h"

#include <benchmark/benchmark.h>

using namespace zendry;
using namespace zendry::bench;

namespace {

constexpr int kNamedBundles = 2400;
constexpr int kOtherBundles = 600;

// The services alone: the refresh coordinator's first discovery and full refresh, as the list
// starts them, without the list's own work on the result.
struct ProgressSink : DiscoveryProgressTarget {
    void setDiscoveryProgress(double) override {}
};

QCoro::Task<int> discoverOrRefresh(AppCoordinator *coordinator, bool refresh) {
    ProgressSink sink;
    const DiscoveryProgressHandler ignore = [](double) -> QCoro::Task<> { co_return; };
    RefreshResult result;
    if (refresh) result = co_await coordinator->performFullRefresh(sink);
    else result = co_await coordinator->discoverApplications(ignore);
    co_return result.updateCheckFailed() ? -1 : int(result.applications.size());
}

// The same through the list, as a user meets it: the list state takes the result in as well.
QCoro::Task<int> discoverOrRefresh(SidebarViewModel *list, bool refresh) {
    if (refresh) co_await list->refreshApplications();
    else co_await list->discoverApplications();
    co_return list->errorMessage().isEmpty() ? int(list->applications().size()) : -1;
}

// Runs one discovery or refresh of the list, printing its figures under the prefix: its time
// ("<prefix>Ms"), the GUI thread's longest pause in wall-clock time ("<prefix>StallMs") and in its
// own CPU time ("<prefix>StallCpuMs"). False when it failed or found another number of
// applications than `expected` (when given; a few bundle names mark tools and are left out).
template<typename Subject>
bool measure(Subject *subject, bool refresh, const std::string &prefix, int *expected) {
    QElapsedTimer timer;
    timer.start();
    StallMeter meter;
    const int count = runToEnd(discoverOrRefresh(subject, refresh));
    const double stallMs = meter.longestMs(), stallCpuMs = meter.longestCpuMs();
    printFigure((prefix + "Ms").c_str(), double(timer.nsecsElapsed()) / 1e6);
    printFigure((prefix + "StallMs").c_str(), stallMs);
    printFigure((prefix + "StallCpuMs").c_str(), stallCpuMs);
    if (*expected == 0 && count > (kNamedBundles + kOtherBundles) * 9 / 10) *expected = count;
    if (count != *expected) {
        std::fprintf(stderr, "%s: %d applications (-1: failed)\n", prefix.c_str(), count);
        return false;
    }
    return true;
}

// The first discovery, the refresh right after it, and another refresh, with the program's
// objects made as at its start.
template<typename Subject>
int refreshChild(Subject *(*subjectOf)(DependencyContainer &)) {
    MemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    auto *container = new DependencyContainer; // kept, as the program keeps it
    Subject *subject = subjectOf(*container);
    int applications = 0;
    if (!measure(subject, false, "discovery", &applications) || !measure(subject, true, "firstRefresh", &applications)
        || !measure(subject, true, "refresh", &applications))
        return 1;
    printFigure("apps", applications);
    return 0;
}
const ChildRegistration servicesRefresh{"refresh-3000-services", [] {
                                            return refreshChild<AppCoordinator>([](DependencyContainer &c) { return &c.appCoordinator(); });
                                        }};
const ChildRegistration listRefresh{"refresh-3000-list", [] {
                                        return refreshChild<SidebarViewModel>([](DependencyContainer &c) { return &c.sidebarViewModel(); });
                                    }};

void runRefreshChildren(benchmark::State &state, const char *child) {
    static World *world = new World(test::fullSizeIndex(sampleIndex()), kNamedBundles, kOtherBundles, false);
    if (!world->ready) {
        state.SkipWithError("no sample index");
        return;
    }
    measureInChildren(state, child, world->environment, "refreshMs");
}

// The services: discovery, update checks and feed tests.
void BM_Refresh3000_Services_NewProcess(benchmark::State &state) { runRefreshChildren(state, "refresh-3000-services"); }
BENCHMARK(BM_Refresh3000_Services_NewProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same with the list state taking each result in.
void BM_Refresh3000_List_NewProcess(benchmark::State &state) { runRefreshChildren(state, "refresh-3000-list"); }
BENCHMARK(BM_Refresh3000_List_NewProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
