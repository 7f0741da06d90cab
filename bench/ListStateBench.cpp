// Speed of the application list: a read of the filtered list searches, filters and sorts the whole
// list afresh; the list the window shows walks an index made once per list (on the pool) and is
// applied to the list model as keyed row changes. Both run on the GUI thread, so both must stay
// far below a frame for a large Applications folder.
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

// --- the sidebar list on the GUI thread ----------------------------------------------------
// A search keystroke or a filter change reruns the search, filter and sort over every
// application, applies the result to the list model and recounts the header and badge; a
// progress change re-derives one row.

// What the list state does for one keystroke or filter change: the counts go over the whole list
// and do not change with either.
struct ListState {
    QList<Application> apps;
    ListIndex index;
    ListCriteria criteria;
    ApplicationListModel model;
    void recompute() { model.setRows(index.applications, filterIndex(index, criteria)); }
};

ListState *makeState(int count) {
    auto *s = new ListState;
    s->apps = makeApplications(count);
    s->index = indexApplications(s->apps);
    s->criteria.hasUpdates = [](const Application &a) { return a.id.endsWith(QLatin1Char('3')); };
    ApplicationListModel::Lookups lookups;
    lookups.hasUpdate = s->criteria.hasUpdates;
    lookups.hasAppManagementPermission = [] { return true; };
    s->model.setLookups(lookups);
    s->recompute();
    return s;
}

// Typing "app 4" letter by letter into an empty field and deleting it again: ten list changes,
// from all rows down to a tenth and back. Reported per keystroke.
void BM_SearchKeystroke(benchmark::State &state) {
    std::unique_ptr<ListState> s(makeState(int(state.range(0))));
    const QStringList texts = {"a", "ap", "app", "app ", "app 4", "app ", "app", "ap", "a", ""};
    for (auto _ : state)
        for (const QString &t : texts) {
            s->criteria.searchText = t;
            s->recompute();
        }
    state.counters["s_per_keystroke"] = benchmark::Counter(double(state.iterations() * texts.size()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchKeystroke)->Arg(2000)->Unit(benchmark::kMillisecond);

// Switching between filters that keep very different rows.
void BM_FilterChange(benchmark::State &state) {
    std::unique_ptr<ListState> s(makeState(int(state.range(0))));
    const AppFilter filters[] = {AppFilter::Adoptable, AppFilter::All, AppFilter::Updates, AppFilter::All, AppFilter::Managed, AppFilter::All};
    for (auto _ : state)
        for (AppFilter f : filters) {
            s->criteria.filter = f;
            s->recompute();
        }
    state.counters["s_per_change"] = benchmark::Counter(double(state.iterations() * std::size(filters)),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterChange)->Arg(2000)->Unit(benchmark::kMillisecond);

// One application's progress changes: its row alone is re-derived and announced.
void BM_ProgressChangeOneRow(benchmark::State &state) {
    std::unique_ptr<ListState> s(makeState(2000));
    double fraction = 0;
    ApplicationListModel::Lookups lookups;
    lookups.hasUpdate = s->criteria.hasUpdates;
    lookups.updateState = [&](const QString &id) {
        return id == QLatin1String("id-1003") ? UpdateState::extracting(fraction) : UpdateState::none();
    };
    s->model.setLookups(lookups);
    s->model.refreshAll();
    // A view shows the row (a row nobody has read has nothing to announce).
    s->model.data(s->model.index(s->model.rowOf(QStringLiteral("id-1003"))), ApplicationListModel::UpdateStateRole);
    int changedRows = 0;
    QObject::connect(&s->model, &ApplicationListModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    for (auto _ : state) {
        fraction += 0.001;
        s->model.refreshApplication(QStringLiteral("id-1003"));
    }
    state.counters["rows_per_change"] = double(changedRows) / double(state.iterations());
}
BENCHMARK(BM_ProgressChangeOneRow)->Unit(benchmark::kMicrosecond);

} // namespace
