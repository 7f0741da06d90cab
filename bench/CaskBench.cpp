// Speed of reading the full-size cask index and of matching a user's applications against it.
//
// The real index holds about 7,500 casks (~13 MB). The benchmark builds one of that size from the
// 829 real records of cask-sample.json (tests/support/FullSizeIndex.h) and measures it beside a
// bare simdjson parse of the same bytes.
#include "Floor.h"
#include "FullSizeIndex.h"
#include "SampleIndex.h"
#include "NewProcess.h"

#include "model/Records.h"
#include "services/CaskIndexParser.h"
#include "services/CaskMatcher.h"
#include "services/CaskScoring.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>

using namespace zendry;
using namespace zendry::caskmatch;
using namespace zendry::bench;

namespace {

constexpr int kIndexSize = test::kFullIndexSize;
constexpr int kApplications = 500;
constexpr int kInstalled = 200;
const QString kHome = QStringLiteral("/Users/bench");

struct Data {
    QByteArray index; // padded
    std::shared_ptr<const CaskCatalogue> catalogue;
    QList<Cask> withDeprecated;
    QList<Application> applications;
    QStringList installed;
};

const Data &data() {
    static const Data d = [] {
        Data d;
d.index = caskindex::withPadding(test::fullSizeIndex(test::sampleIndex(), kIndexSize));
        d.catalogue = CaskCatalogue::make(caskindex::parseCasks(d.index, false));
        d.withDeprecated = caskindex::parseCasks(d.index, true);

        // A user's applications: most are known to the index under their bundle name, some under
        // a name of their own, some not at all.
        QList<Application> known;
        QStringList knownTokens;
        for (const Cask &cask : d.catalogue->casks()) {
            for (const auto &inst : cask.installers) {
                if (inst.type != Cask::InstallerType::App) continue;
                Application a;
                a.bundlePath = QStringLiteral("/Applications/") + inst.path.section(QLatin1Char('/'), -1);
                a.name = a.displayName = a.bundlePath.section(QLatin1Char('/'), -1).chopped(4);
                known << a;
                knownTokens << cask.name;
                break;
            }
        }
        const qsizetype wanted = kApplications * 7 / 10;
        for (qsizetype i = 0; i < wanted; ++i) {
            d.applications << known[i * known.size() / wanted];
            // Half of the user's known applications are already managed by Homebrew.
            if (i % 2 == 0) d.installed << knownTokens[i * known.size() / wanted];
        }
        for (int i = 0; d.applications.size() < kApplications; ++i) {
            Application a;
            a.name = a.displayName = (i % 2 ? QStringLiteral("Studio Helper %1") : QStringLiteral("Zq%1 Utility")).arg(i);
            a.bundlePath = QStringLiteral("/Applications/%1.app").arg(a.name);
            d.applications << a;
        }
        // The rest of the installed casks manage no application of the list.
        for (qsizetype i = 0; i < d.withDeprecated.size() && d.installed.size() < kInstalled; i += 37)
            if (!d.installed.contains(d.withDeprecated[i].name)) d.installed << d.withDeprecated[i].name;
        return d;
    }();
    return d;
}

// The reference: one parser, kept from one parse to the next, reads the whole index on the calling
// thread. Where work is spread over the pool, the CPU column is that of every thread of the
// process and the time column wall-clock time.
void BM_BareSimdjsonParse(benchmark::State &state) {
    const QByteArray &index = data().index;
    simdjson::dom::parser parser;
    // The parser's buffers are made (and first touched) by a parse before the timing.
    if (!bareParse(parser, index)) state.SkipWithError("parse failed");
    for (auto _ : state)
        if (!bareParse(parser, index)) state.SkipWithError("parse failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * index.size());
    state.counters["MB"] = double(index.size()) / 1e6;
}
BENCHMARK(BM_BareSimdjsonParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What a catalogue request does with the bytes: the casks without deprecated ones and the three
// lookup tables, the work spread over the pool's threads.
void BM_ParseIndexAndBuildTables(benchmark::State &state) {
    const QByteArray &index = data().index;
    caskindex::IndexParser parser;
    for (auto _ : state) {
        QList<Cask> casks = parser.parse(index, false);
        LookupTables tables = LookupTables::build(casks);
        benchmark::DoNotOptimize(tables);
        state.counters["casks"] = double(casks.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * index.size());
}
BENCHMARK(BM_ParseIndexAndBuildTables)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same without freeing the previous result inside the timing (the service frees a replaced
// catalogue on the pool, half an hour later).
void BM_ParseIndexAndBuildTablesNotFreed(benchmark::State &state) {
    const QByteArray &index = data().index;
    caskindex::IndexParser parser;
    for (auto _ : state) {
        auto casks = std::make_unique<QList<Cask>>(parser.parse(index, false));
        auto tables = std::make_unique<LookupTables>(LookupTables::build(*casks));
        state.PauseTiming();
        casks.reset();
        tables.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParseIndexAndBuildTablesNotFreed)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Reads the index from the file the parent names, then runs `work` (false when it failed) as the
// first thing of this new process and prints its figures: "parseMs" wall clock, "cpuMs" the
// process's CPU time, "faults" its page faults.
template<typename Work>
int parseChild(Work work) {
    QFile f(qEnvironmentVariable("ZENDRY_BENCH_INDEX"));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QByteArray index = caskindex::withPadding(f.readAll());
    const double cpuBefore = processCpuMs(), faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    if (!work(index)) return 1;
    printFigure("parseMs", double(timer.nsecsElapsed()) / 1e6);
    printFigure("cpuMs", processCpuMs() - cpuBefore);
    printFigure("faults", minorFaults() - faultsBefore);
    return 0;
}

// The same as the first thing of a new process (nothing paged in, no heap grown, no pool thread
// started yet), as the first catalogue after the program's start meets it: the parse and the
// tables.
const ChildRegistration parseIndex{"parse-index", [] {
                                       return parseChild([](const QByteArray &index) {
                                           caskindex::IndexParser parser;
                                           QList<Cask> casks = parser.parse(index, false);
                                           LookupTables tables = LookupTables::build(casks);
                                           benchmark::DoNotOptimize(tables);
                                           return !casks.isEmpty();
                                       });
                                   }};

// The reference for it: a bare parse of the same bytes as the first thing of a new process, by a
// parser made for it (there is no earlier one to keep).
const ChildRegistration bareParseRegistration{"bare-parse", [] {
                                                  return parseChild([](const QByteArray &index) {
                                                      simdjson::dom::parser parser;
                                                      return bareParse(parser, index);
                                                  });
                                              }};

void runParseChildren(benchmark::State &state, const char *child) {
    static QTemporaryFile *file = [] {
        auto *f = new QTemporaryFile;
        if (f->open()) {
            f->write(data().index);
            f->flush();
        }
        return f;
    }();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZENDRY_BENCH_INDEX"), file->fileName());
    measureInChildren(state, child, environment, "parseMs");
}

void BM_BareSimdjsonParse_NewProcess(benchmark::State &state) { runParseChildren(state, "bare-parse"); }
BENCHMARK(BM_BareSimdjsonParse_NewProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ParseIndexAndBuildTables_NewProcess(benchmark::State &state) { runParseChildren(state, "parse-index"); }
BENCHMARK(BM_ParseIndexAndBuildTables_NewProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ParseIndexOnly(benchmark::State &state) {
    const QByteArray &index = data().index;
    caskindex::IndexParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(index, false));
}
BENCHMARK(BM_ParseIndexOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BuildTablesOnly(benchmark::State &state) {
    const QList<Cask> &casks = data().catalogue->casks();
    for (auto _ : state) benchmark::DoNotOptimize(LookupTables::build(casks));
}
BENCHMARK(BM_BuildTablesOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same plus the per-catalogue matching data (what the service stores).
void BM_ParseIndexAndBuildCatalogue(benchmark::State &state) {
    const QByteArray &index = data().index;
    caskindex::IndexParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(CaskCatalogue::make(parser.parse(index, false)));
}
BENCHMARK(BM_ParseIndexAndBuildCatalogue)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What every request for the list with deprecated casks does with the bytes of its own download.
void BM_ParseIndexWithDeprecated(benchmark::State &state) {
    const QByteArray &index = data().index;
    caskindex::IndexParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(index, true));
}
BENCHMARK(BM_ParseIndexWithDeprecated)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_QJsonDocumentParseOnly(benchmark::State &state) {
    const QByteArray &index = data().index;
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(index));
}
BENCHMARK(BM_QJsonDocumentParseOnly)->Unit(benchmark::kMillisecond);

// Suggestions and best match for 500 applications: the installed-cask index is built once per
// discovery, so it is inside the loop.
void matchAll(const Data &d, qsizetype begin, qsizetype end, const InstalledCaskIndex &installed) {
    for (qsizetype i = begin; i < end; ++i) {
        const Application &app = d.applications[i];
        const AppKeys keys = AppKeys::make(app, kHome);
        benchmark::DoNotOptimize(findCaskOptions(keys, app.displayName, d.catalogue.get(), *d.catalogue->prepared, {}));
        benchmark::DoNotOptimize(installed.findBestMatch(keys));
    }
}

void BM_Match500ApplicationsOneThread(benchmark::State &state) {
    const Data &d = data();
    for (auto _ : state) {
        const auto installed = InstalledCaskIndex::make(d.withDeprecated, d.installed);
        matchAll(d, 0, d.applications.size(), *installed);
    }
    // How many applications got suggestions and a best match, to show the work is real.
    const auto installed = InstalledCaskIndex::make(d.withDeprecated, d.installed);
    int suggested = 0, matched = 0;
    for (const Application &app : d.applications) {
        const AppKeys keys = AppKeys::make(app, kHome);
        suggested += findCaskOptions(keys, app.displayName, d.catalogue.get(), *d.catalogue->prepared, {}).isEmpty() ? 0 : 1;
        matched += installed->findBestMatch(keys) ? 1 : 0;
    }
    state.counters["apps"] = double(d.applications.size());
    state.counters["suggested"] = suggested;
    state.counters["matched"] = matched;
}
BENCHMARK(BM_Match500ApplicationsOneThread)->Unit(benchmark::kMillisecond);

// As the service runs it: the applications in chunks over the thread pool.
void BM_Match500ApplicationsPool(benchmark::State &state) {
    const Data &d = data();
    const int parts = QThread::idealThreadCount();
    QList<std::pair<qsizetype, qsizetype>> chunks;
    for (int p = 0; p < parts; ++p) chunks.append({d.applications.size() * p / parts, d.applications.size() * (p + 1) / parts});
    for (auto _ : state) {
        const auto installed = InstalledCaskIndex::make(d.withDeprecated, d.installed);
        QtConcurrent::blockingMap(chunks, [&](const std::pair<qsizetype, qsizetype> &c) { matchAll(d, c.first, c.second, *installed); });
    }
    state.counters["threads"] = parts;
}
BENCHMARK(BM_Match500ApplicationsPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The matching data of a list other than the stored catalogue (built once per list).
void BM_PrepareMatchData(benchmark::State &state) {
    const Data &d = data();
    for (auto _ : state) benchmark::DoNotOptimize(PreparedCasks::make(d.withDeprecated));
}
BENCHMARK(BM_PrepareMatchData)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

// The one main() of the benchmark executable is in BundleBench.cpp.
