// Speed of the application list: every read of the filtered list searches, filters and sorts the
// whole list afresh, and every change is applied to the list model as keyed row changes. Both
// run on the GUI thread, so both must stay far below a frame for a large Applications folder.
#include "model/Records.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/ApplicationListRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace zendry;

namespace {

QList<Application> makeApplications(int count) {
    QList<Application> apps;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        Application a;
        a.id = QStringLiteral("id-%1").arg(i);
        a.name = QStringLiteral("App %1 %2").arg(random() % 1000).arg(i);
        a.displayName = a.name;
        a.bundlePath = QStringLiteral("/Applications/%1.app").arg(a.name);
        a.bundleIdentifier = QStringLiteral("com.vendor%1.app%2").arg(i % 37).arg(i);
        a.shortVersion = QStringLiteral("1.%1").arg(i % 10);
        if (i % 3 == 0) {
            Cask c;
            c.name = QStringLiteral("app-%1").arg(i);
            a.caskOptions = {c};
        }
        if (i % 5 == 0) {
            a.adoptedCask = Cask{};
            a.alreadyAdopted = true;
        }
        if (i % 11 == 0) a.masApp = MASApp{QString::number(i), a.name, QStringLiteral("1")};
        a.excluded = i % 17 == 0;
        apps << a;
    }
    return apps;
}

void BM_FilteredList(benchmark::State &state) {
    const QList<Application> apps = makeApplications(int(state.range(0)));
    ListCriteria criteria;
    criteria.searchText = state.range(1) ? QStringLiteral("app 4") : QString();
    criteria.hideMASApps = true;
    criteria.hasUpdates = [](const Application &a) { return a.id.endsWith(QLatin1Char('3')); };
    for (auto _ : state) benchmark::DoNotOptimize(filterApplications(apps, criteria));
}
BENCHMARK(BM_FilteredList)->ArgsProduct({{200, 1000, 3000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A refresh that changed a few versions, dropped a few and added a few: the model applies it as
// row changes instead of a reset.
void BM_ListModelRefresh(benchmark::State &state) {
    const QList<Application> before = makeApplications(int(state.range(0)));
    QList<Application> after = before;
    for (int i = 0; i < after.size(); i += 50) after[i].shortVersion = QStringLiteral("2.0");
    for (int i = 0; i < 5 && !after.isEmpty(); ++i) after.removeAt(after.size() / (i + 2));
    for (int i = 0; i < 5; ++i) {
        Application extra = before[i];
        extra.id = QStringLiteral("new-%1").arg(i);
        after.insert(after.size() / (i + 2), extra);
    }
    ApplicationListModel model;
    for (auto _ : state) {
        model.setApplications(before);
        model.setApplications(after);
    }
}
BENCHMARK(BM_ListModelRefresh)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
