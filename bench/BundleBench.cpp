// Scanning and reading the bundles of a well-filled applications folder: 500 bundles with binary
// Info.plist files of a realistic size, 50 of them one folder down.
#include "Floor.h"
#include "NewProcess.h"

#include "core/Async.h"
#include "services/BundleReader.h"
#include "services/BundleScanner.h"
#include "services/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace zendry;

namespace {

// The count of bundles written, and the count each benchmark expects to find after a scan and
// read.
constexpr int kBundles = 500;

// Builds the dictionary in memory, serializes it with plist_to_bin and writes the bytes to `path`;
// `i` makes the identifier, versions, name and executable differ between bundles.
void writeBinaryInfoPlist(const QString &path, int i) {
    plist_t dict = plist_new_dict();
    const auto str = [&](const char *key, const QString &value) { plist_dict_set_item(dict, key, plist_new_string(value.toUtf8().constData())); };
    str("CFBundleIdentifier", QStringLiteral("com.example.app%1").arg(i));
    str("CFBundleShortVersionString", QStringLiteral("%1.2.3").arg(i % 20));
    str("CFBundleVersion", QStringLiteral("%1").arg(1000 + i));
    str("CFBundleName", QStringLiteral("App %1").arg(i));
    str("CFBundleExecutable", QStringLiteral("App%1").arg(i));
    str("CFBundlePackageType", QStringLiteral("APPL"));
    str("CFBundleIconFile", QStringLiteral("AppIcon"));
    str("LSMinimumSystemVersion", QStringLiteral("13.0"));
    str("NSHumanReadableCopyright", QStringLiteral("Copyright © 2024 Example Software. All rights reserved."));
    str("NSPrincipalClass", QStringLiteral("NSApplication"));
    str("NSMainNibFile", QStringLiteral("MainMenu"));
    str("DTSDKName", QStringLiteral("macosx14.2"));
    str("DTXcode", QStringLiteral("1520"));
    plist_dict_set_item(dict, "LSRequiresNativeExecution", plist_new_bool(1));
    plist_t types = plist_new_array();
    // Four document-type entries, each with two extensions, give the file a realistic size and
    // some nesting.
    for (int t = 0; t < 4; ++t) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "CFBundleTypeName", plist_new_string("Document"));
        plist_dict_set_item(entry, "CFBundleTypeRole", plist_new_string("Editor"));
        plist_t exts = plist_new_array();
        plist_array_append_item(exts, plist_new_string("txt"));
        plist_array_append_item(exts, plist_new_string("md"));
        plist_dict_set_item(entry, "CFBundleTypeExtensions", exts);
        plist_array_append_item(types, entry);
    }
    plist_dict_set_item(dict, "CFBundleDocumentTypes", types);
    // Only indices divisible by three get the update-feed keys: 0, 3, …, 498, so 167 of the 500
    // bundles.
    if (i % 3 == 0) {
        str("SUFeedURL", QStringLiteral("https://example.com/app%1/appcast.xml").arg(i));
        str("SUPublicEDKey", QStringLiteral("pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ="));
        plist_dict_set_item(dict, "SUAutomaticallyUpdate", plist_new_bool(1));
    }
    char *out = nullptr;
    uint32_t len = 0;
    // plist_to_bin allocates `out`, which is released with free() after the write; plist_free
    // releases the whole tree, nested entries included, since set and append hand their items to
    // the container.
    plist_to_bin(dict, &out, &len);
    plist_free(dict);
    QFile f(path);
    // If the file cannot be opened, nothing is written and no error is raised.
    if (f.open(QIODevice::WriteOnly)) f.write(out, len);
    free(out);
}

// The folder is built once per process and shared by every benchmark.
const QString &applicationsFolder() {
    // The lambda runs once, at the first call; the QTemporaryDir stays owned by this static until
    // the process ends, so the folder is not removed while benchmarks use it.
    static const auto dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        QDir root(d->path());
        root.mkpath(QStringLiteral("Utilities"));
        for (int i = 0; i < kBundles; ++i) {
            // Bundles 0 to 49 go into Utilities and the other 450 into the root, so the scan must
            // descend one level.
            const QString parent = i < 50 ? root.filePath(QStringLiteral("Utilities")) : root.path();
            const QString bundle = QStringLiteral("%1/App %2.app").arg(parent).arg(i);
            // mkpath also creates Contents, so each bundle has Contents/MacOS, Contents/Resources
            // and Contents/Info.plist.
            QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
            QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
            writeBinaryInfoPlist(bundle + QStringLiteral("/Contents/Info.plist"), i);
        }
        return d;
    }();
    // Copied once into a static, so the returned reference stays valid for every caller.
    static const QString path = dir->path();
    return path;
}

// Drives a coroutine task to completion on a local event loop and returns its value.
template<typename T>
T runToEnd(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        result.emplace(co_await std::move(t));
        loop.quit();
    };
    // `r` holds the runner's task until this function returns, so the runner's coroutine stays
    // alive while the loop runs.
    auto r = runner(std::move(task));
    // When the task finished before this line, quit() was already called without a running loop
    // and would not stop a later exec(), so exec() is skipped.
    if (!result) loop.exec();
    return std::move(*result);
}

// Scans the folder for bundle paths, then reads those paths with the reader, each step awaited in
// turn.
QCoro::Task<QList<Application>> scanAndRead(const BundleReader &reader, QString folder) {
    const QStringList paths = co_await BundleScanner::findApplicationBundlesAsync(folder);
    co_return co_await reader.readApplications(paths);
}

// The whole discovery front end as the program runs it: scan off the GUI thread, then every
// bundle read side by side on the thread pool. CPU time of the whole process.
void BM_ScanAndReadBundles(benchmark::State &state) {
    // The first call builds the folder here, outside the timed loop.
    const QString folder = applicationsFolder();
    Logger logger;
    BundleReader reader(logger);
    for (auto _ : state) {
        const QList<Application> apps = runToEnd(scanAndRead(reader, folder));
        if (apps.size() != kBundles) state.SkipWithError("wrong bundle count");
        benchmark::DoNotOptimize(apps);
    }
    // Reports items as iterations × 500, so the rate is per bundle.
    state.SetItemsProcessed(state.iterations() * kBundles);
}
// Process CPU time counts the work of every pool thread; real time makes wall-clock time the
// measured time.
BENCHMARK(BM_ScanAndReadBundles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Its floor: a bare walk and a read and parse of every Info.plist on one thread (Floor.h).
void BM_ScanAndReadFloor(benchmark::State &state) {
    const QString folder = applicationsFolder();
    for (auto _ : state)
        if (zendry::bench::bareReadBundles(folder) != kBundles) state.SkipWithError("wrong bundle count");
}
BENCHMARK(BM_ScanAndReadFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One thread doing everything: the cost of the work itself.
void BM_ScanAndReadBundlesOneThread(benchmark::State &state) {
    const QString folder = applicationsFolder();
    Logger logger;
    BundleReader reader(logger);
    for (auto _ : state) {
        int count = 0;
        // has_value() adds 1 for each bundle that was read, so unreadable bundles lower the count.
        for (const QString &path : BundleScanner::findApplicationBundles(folder)) count += reader.readApplication(path).has_value();
        if (count != kBundles) state.SkipWithError("wrong bundle count");
    }
    state.SetItemsProcessed(state.iterations() * kBundles);
}
BENCHMARK(BM_ScanAndReadBundlesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanOnly(benchmark::State &state) {
    const QString folder = applicationsFolder();
    for (auto _ : state) benchmark::DoNotOptimize(BundleScanner::findApplicationBundles(folder));
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Logging to stderr is off unless the variable is already set, and the variable is set before
    // the application object exists.
    if (qEnvironmentVariableIsEmpty("ZENDRY_LOG_STDERR")) qputenv("ZENDRY_LOG_STDERR", "0");
    QCoreApplication app(argc, argv);
    // When this call yields a value, the process exits with it and runs no benchmarks.
    if (const auto child = zendry::bench::runChildIfAsked()) return *child;
    benchmark::Initialize(&argc, argv);
    // Arguments that the benchmark library does not recognize end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
