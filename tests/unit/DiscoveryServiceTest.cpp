/*
 * Runs DiscoveryService against a temporary applications folder, a local HTTP server serving a
 * small cask index, and fake brew and store executables. A pass is a scan of the folder, then the
 * fetch of both catalogues, the installed casks and the store list, then per-application
 * resolution. The tests check progress values, the pass's own log lines, how often each source is
 * fetched, and the rules for adoption, suggestions, exclusions and store records. They also check
 * how failures leave, and they compare the batch result with matching each application on its own.
 * Further tests cover refreshApplication and a pass that goes on without the index. Services are
 * built lazily per test, so settings written first are seen when they load.
 */
#include "BundleBuilder.h"
#include "CaskTestData.h"
#include "FakeExecutable.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "model/DiscoveryError.h"
#include "platform/SystemLog.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

using namespace zendry;
using namespace zendry::test;

namespace {

// A small index: "gamma-old" is deprecated, so only the catalogue including deprecated casks has it.
const QByteArray kIndex = R"([
 {"token":"alpha","name":["Alpha"],"desc":"Alpha app","version":"2.0","artifacts":[{"app":["Alpha.app"]}]},
 {"token":"beta","name":["Beta"],"desc":"Beta app","version":"1.0","artifacts":[{"app":["Beta.app"]}]},
 {"token":"gamma-old","name":["Gamma"],"version":"0.9","deprecated":true,"artifacts":[{"app":["Gamma.app"]}]},
 {"token":"delta","name":["Delta"],"version":"3.0","artifacts":[{"app":["Delta.app"]}]},
 {"token":"storeapp","name":["StoreApp"],"version":"5.0","artifacts":[{"app":["StoreApp.app"]}]}
])";

// Every long-lived object a discovery needs, made in the composition root's order.
struct Services {
    // Members are constructed in declaration order, so each service is built after everything it
    // takes, and destroyed in reverse, discovery first.
    Logger logger;
    AskpassService askpass{logger};
    BrewService brew{logger, askpass};
    ExclusionService exclusions{logger};
    CaskService casks{logger, brew};
    MASService mas{logger};
    DiscoveryService discovery{logger, exclusions, casks, mas};
};

// One pass's outcome: either the applications or the caught error, plus every progress value in
// the order it was reported.
struct Pass {
    QList<Application> apps;
    QList<double> progress;
    std::exception_ptr error;
    std::string errorText; // for failure messages
};

// Tokens in list order, so comparisons also check the order of the options.
QStringList names(const QList<Cask> &casks) {
    QStringList out;
    for (const Cask &c : casks) out << c.name;
    return out;
}

// The pointer points into the list passed in and is valid only while that list lives; the first
// match by name is returned.
const Application *byName(const QList<Application> &apps, const QString &name) {
    for (const Application &a : apps)
        if (a.name == name) return &a;
    return nullptr;
}

// The discovery's own log lines, in order, with durations replaced by "<t>".
const QStringList kOwnPrefixes = {
    QStringLiteral("[INFO] Starting application discovery"), QStringLiteral("[ERROR] /Applications"),
    QStringLiteral("[INFO] Application discovery complete"), QStringLiteral("[INFO] Loaded exclusions in"),
    QStringLiteral("[INFO] Fetched "),                       QStringLiteral("[INFO] Processing "),
    QStringLiteral("[INFO] Completed cask and MAS discovery"), QStringLiteral("[INFO] Discovery complete!"),
    QStringLiteral("[WARNING] Failed to get MAS apps"),
};

// SetUp serves the index, points the index URL at the server, and installs the fake tools. Brew
// lists two installed casks, one of them deprecated. The store list has three records, two of
// whose names differ only in case.
class DiscoveryServiceTest : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        server = std::make_unique<TestHttpServer>();
        server->setBody(QStringLiteral("/api/cask.json"), kIndex);
        setLocations([&](Locations &l) { l.caskIndexUrl = server->url(QStringLiteral("/api/cask.json")).toString(); });
        brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
        brew->on(QStringLiteral("list --cask"), FakeExecutable::ok("alpha\ngamma-old\n"));
        mas = std::make_unique<FakeExecutable>(locations.masPaths[0]);
        // Each line is id, name and version in parentheses; the log counts these three as store
        // apps.
        mas->on(QStringLiteral("list"), FakeExecutable::ok("111 storeapp (0.1)\n222 StoreApp (1.2)\n333 Alpha (2.0)\n"));
    }
    // Services are dropped before the base teardown removes the folders and settings they use.
    void TearDown() override {
        svc.reset();
        ZendryTest::TearDown();
    }

    // Made on first use, so a test can set the stored exclusions before the exclusion service loads them.
    Services &services() {
        // Built once per fixture or after a reset; tests reset svc to make a pass see new settings
        // or fakes.
        if (!svc) svc = std::make_unique<Services>();
        return *svc;
    }
    QString apps() const { return locations.applicationsDir; }
    // A null folder puts the bundle straight under the applications folder, otherwise in that
    // subfolder, which is created first.
    QString bundle(const QString &folder, const QString &name, const QString &identifier, bool binary = false) {
        BundleSpec bundleSpec;
        bundleSpec.name = name;
        bundleSpec.bundleIdentifier = identifier;
        bundleSpec.shortVersion = QStringLiteral("1.0");
        bundleSpec.bundleVersion = QStringLiteral("100");
        bundleSpec.binary = binary;
        const QString dir = folder.isEmpty() ? apps() : apps() + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        return buildBundle(dir, bundleSpec);
    }

    // Exceptions are captured instead of propagated so a test can check both the error and the
    // progress reported before it.
    Pass discover() {
        Pass pass;
        DiscoveryProgressHandler progress = [&pass](double value) -> QCoro::Task<> {
            pass.progress << value;
            co_return;
        };
        try {
            pass.apps = await(services().discovery.discoverApplications(progress));
        } catch (...) {
            pass.error = std::current_exception();
            pass.errorText = errorDescription(pass.error).toStdString();
        }
        return pass;
    }

    QStringList ownLines() const {
        // Durations such as "0.12s" (digits, a point, two digits, then s) become "<t>s" so lines
        // compare exactly.
        static const QRegularExpression seconds(QStringLiteral("\\b\\d+\\.\\d\\ds\\b"));
        QStringList out;
        for (QString line : logs->texts()) {
            for (const QString &prefix : kOwnPrefixes) {
                // A line is taken once even if a later prefix would also match, thanks to the
                // break below.
                if (!line.startsWith(prefix)) continue;
                out << line.replace(seconds, QStringLiteral("<t>s"));
                break;
            }
        }
        return out;
    }

    // The eight values reported before per-application resolution. After them, each resolved
    // application adds 0.6 + 0.4 * done / total, so the last one reaches 1.0.
    static QList<double> upTo06() { return {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.55, 0.6}; }

    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<FakeExecutable> brew;
    std::unique_ptr<FakeExecutable> mas;
    std::unique_ptr<Services> svc;
};

// With no applications folder the pass fails first: only 0.0 is reported, the error is logged, and
// no fetch or tool run starts.
TEST_F(DiscoveryServiceTest, AMissingApplicationsFolderFailsBeforeAnythingIsFetched) {
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    ASSERT_TRUE(QDir(apps()).removeRecursively());

    const Pass pass = discover();
    ASSERT_TRUE(pass.error);
    try {
        std::rethrow_exception(pass.error);
    } catch (const DiscoveryError &e) {
        EXPECT_EQ(e, DiscoveryError::applicationsDirectoryNotFound());
        EXPECT_EQ(e.description(), QStringLiteral("/Applications directory not found"));
        EXPECT_EQ(e.debugText(), QStringLiteral("DiscoveryError.applicationsDirectoryNotFound"));
    } catch (...) {
        FAIL() << "not a DiscoveryError";
    }
    // The pass reports 0.0 before it looks at the folder, and nothing more.
    EXPECT_EQ(pass.progress, QList<double>{0.0});
    EXPECT_EQ(ownLines(), (QStringList{QStringLiteral("[INFO] Starting application discovery in /Applications"),
                                       QStringLiteral("[ERROR] /Applications directory not found")}));
    // Nothing was started: each fetch and tool run logs its first step as soon as it starts, which
    // would have been before the pass returned.
    for (const char *start : {"[INFO] Fetching casks from Homebrew API", "[INFO] Executing brew command", "[INFO] Found MAS CLI"})
        EXPECT_FALSE(logs->containsPrefix(QString::fromUtf8(start))) << start;
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 0);
    EXPECT_EQ(brew->callCount(), 0);
    EXPECT_EQ(mas->callCount(), 0);
}

// An empty folder still runs every fetch, and progress stops at 0.6. In the second pass, three
// applications add 0.6 + 0.4/3 ≈ 0.733, then ≈ 0.867, then 1.0. The catalogue without deprecated
// casks comes from its cache, and only the one with them is downloaded again.
TEST_F(DiscoveryServiceTest, AnEmptyFolderStillFetchesEverythingAndThreeAppsReportInThirds) {
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    Pass pass = discover();
    ASSERT_FALSE(pass.error) << pass.errorText;
    EXPECT_TRUE(pass.apps.isEmpty());
    EXPECT_EQ(pass.progress, upTo06()) << "no closing 1.0 of its own";
    EXPECT_EQ(ownLines(), (QStringList{
                              QStringLiteral("[INFO] Starting application discovery in /Applications"),
                              QStringLiteral("[INFO] Application discovery complete. Found 0 applications in <t>s"),
                              QStringLiteral("[INFO] Loaded exclusions in <t>s"),
                              QStringLiteral("[INFO] Fetched 4 casks, 2 installed casks, and 3 MAS apps in <t>s"),
                              QStringLiteral("[INFO] Processing 0 apps for cask and MAS discovery"),
                              QStringLiteral("[INFO] Completed cask and MAS discovery for 0 apps in <t>s"),
                              QStringLiteral("[INFO] Discovery complete! Found 0 apps in <t>s total"),
                          }));
    // A cold pass downloads the index for each catalogue; the tools ran once each.
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 2);
    // Both cold downloads parse the same five entries, but only one parse is logged as including
    // deprecated casks.
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Parsed 5 casks from API (including deprecated)")), 1);
    EXPECT_EQ(brew->argumentLists(), (QList<QStringList>{{QStringLiteral("list"), QStringLiteral("--cask")}}));
    EXPECT_EQ(mas->argumentLists(), (QList<QStringList>{{QStringLiteral("list")}}));

    bundle({}, QStringLiteral("One"), QStringLiteral("com.example.one"));
    bundle({}, QStringLiteral("Two"), QStringLiteral("com.example.two"));
    bundle({}, QStringLiteral("Three"), QStringLiteral("com.example.three"));
    pass = discover();
    ASSERT_FALSE(pass.error) << pass.errorText;
    EXPECT_EQ(pass.apps.size(), 3);
    QList<double> expected = upTo06();
    // Built with the same expression as the code under test so the doubles compare exactly.
    for (int done = 1; done <= 3; ++done) expected << (double(done) * 0.4) / 3.0 + 0.6;
    EXPECT_EQ(pass.progress, expected);
    // Within the catalogue's lifetime only the list with deprecated casks is downloaded again.
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 3);
    // Counts: parsing with deprecated casks happens a second time, and the cached list of four
    // casks is used once.
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Parsed 5 casks from API (including deprecated)")), 2);
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Using cached casks (4 items)")), 1);
}

// Each resolved application is reported as it comes back, not all of them once the last one is
// resolved: here the resolution of one application is held on its pool thread (inside the log
// line it writes) while the others are reported.
TEST_F(DiscoveryServiceTest, ResolvedApplicationsAreReportedWhileOthersAreStillResolved) {
    // Forty bundles on a four-thread pool: 39 are named Zq00 to Zq38, zero-padded, and one is
    // held.
    const int total = 40;
    for (int i = 0; i < total - 1; ++i) bundle({}, QStringLiteral("Zq%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("com.example.zq%1").arg(i));
    bundle({}, QStringLiteral("Zq Held"), QStringLiteral("com.example.held"));
    const ScopedPoolSize pool(4);

    // Starts with no permits, so the held resolution blocks on acquire until the test releases it.
    QSemaphore gate;
    std::atomic<bool> holding{false};
    // The capture runs on the thread that writes the line, so the held application's resolution
    // stops inside its own "no cask options" log line.
    platform::SystemLog::setCapture([&](platform::SystemLogType, const QString &text) {
        if (!text.contains(QStringLiteral("✗ Zq Held → no cask options found"))) return;
        holding = true;
        gate.acquire();
    });
    // Runs even when an assertion returns early: many permits free any blocked thread, and the
    // capture is removed.
    const auto restore = qScopeGuard([&] {
        gate.release(1000);
        platform::SystemLog::setCapture({});
    });

    QList<double> progress;
    DiscoveryProgressHandler record = [&progress](double value) -> QCoro::Task<> {
        progress << value;
        co_return;
    };
    // Run as a job so the test thread can spin while the pass is blocked.
    auto pass = async::Job<QList<Application>>::start(
        [&](async::CancellationToken) { return services().discovery.discoverApplications(record); });
    // Counts only per-application reports, past the eight fixed values.
    const auto perRecord = [&] { return progress.size() - upTo06().size(); };
    // 39 reports with the held one still blocked show that reports arrive as each resolution
    // returns.
    ASSERT_TRUE(spinUntil([&] { return holding && perRecord() == total - 1; })) << perRecord() << " reports";
    // Once the held resolution is all the pool still runs, every other piece has been handed back.
    ASSERT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 1; }));
    EXPECT_EQ(perRecord(), total - 1) << "the held application is not reported before it is resolved";
    EXPECT_FALSE(pass.isFinished());

    // One permit lets the held resolution finish its log line and return.
    gate.release();
    const QList<Application> apps = await(pass.result());
    EXPECT_EQ(apps.size(), total);
    ASSERT_EQ(progress.size(), upTo06().size() + total);
    EXPECT_EQ(progress.mid(0, upTo06().size()), upTo06());
    // With total 40, each step adds 0.01: 0.61 for the first, up to 1.0 for the fortieth.
    for (int done = 1; done <= total; ++done) EXPECT_EQ(progress[upTo06().size() + done - 1], (double(done) * 0.4) / double(total) + 0.6) << done;
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // The held application finished last, so it comes last.
    EXPECT_EQ(apps.last().name, QStringLiteral("Zq Held")) << "the list is in the order the resolutions finished";
}

// The scan reads bundles in subfolders up to two levels down and reports a symbolic link as its
// target. It warns about a bundle without Info.plist and skips it. The first log line counts six
// applications read; the bundle three levels down and the installer bundle are not among them. The
// com.apple bundle is counted but dropped before resolution, leaving five.
TEST_F(DiscoveryServiceTest, ResolvesBundlesFromTheWholeTree) {
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));
    bundle(QStringLiteral("Utilities"), QStringLiteral("Beta"), QStringLiteral("com.example.beta"), true);
    bundle(QStringLiteral("One/Two"), QStringLiteral("Gamma"), QStringLiteral("com.example.gamma"), true);
    bundle(QStringLiteral("One/Two/Three"), QStringLiteral("Deep"), QStringLiteral("com.example.deep"));
    bundle({}, QStringLiteral("Foo Installer"), QStringLiteral("com.example.installer"));
    bundle({}, QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"));
    bundle({}, QStringLiteral("Nameless"), QStringLiteral("com.example.nameless"));
    // A bundle folder with no Info.plist inside, to produce the warning below.
    QDir().mkpath(apps() + QStringLiteral("/Broken.app"));
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    const QString delta = buildBundle(path(QStringLiteral("elsewhere")), BundleSpec{QStringLiteral("Delta"), QStringLiteral("com.example.delta")});
    // The link's target lies outside the applications folder.
    ASSERT_TRUE(QFile::link(delta, apps() + QStringLiteral("/Delta Link.app")));
    // Store support off: the listing is never run and no record gets a store entry.
    settings->setValue(QStringLiteral("hideMASAppCaskSuggestions"), true);

    const Pass pass = discover();
    ASSERT_FALSE(pass.error) << pass.errorText;
    QStringList found;
    for (const Application &a : pass.apps) found << a.name;
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Delta"), QStringLiteral("Gamma"),
                                  QStringLiteral("Nameless")}));

    const Application *alpha = byName(pass.apps, QStringLiteral("Alpha"));
    // Alpha's token is in the installed list, so it is adopted and gets no suggestions.
    ASSERT_TRUE(alpha && alpha->adoptedCask);
    EXPECT_EQ(alpha->adoptedCask->name, QStringLiteral("alpha"));
    EXPECT_TRUE(alpha->alreadyAdopted);
    EXPECT_TRUE(alpha->caskOptions.isEmpty());
    EXPECT_FALSE(alpha->excluded);

    // Adopted through the catalogue that includes deprecated casks.
    const Application *gamma = byName(pass.apps, QStringLiteral("Gamma"));
    ASSERT_TRUE(gamma && gamma->adoptedCask);
    EXPECT_EQ(gamma->adoptedCask->name, QStringLiteral("gamma-old"));
    EXPECT_EQ(gamma->bundleIdentifier, QStringLiteral("com.example.gamma"));

    const Application *beta = byName(pass.apps, QStringLiteral("Beta"));
    ASSERT_TRUE(beta);
    EXPECT_FALSE(beta->adoptedCask);
    EXPECT_FALSE(beta->alreadyAdopted);
    EXPECT_EQ(names(beta->caskOptions), QStringList{QStringLiteral("beta")});
    // The single suggestion must score above 0.5 for the test to pass.
    EXPECT_GT(beta->caskOptions.first().confidence, 0.5);

    const Application *linked = byName(pass.apps, QStringLiteral("Delta"));
    ASSERT_TRUE(linked);
    // Compared with the canonical path because the target may itself sit behind a symbolic link in
    // the temporary folder.
    EXPECT_EQ(linked->bundlePath, QFileInfo(delta).canonicalFilePath()) << "a link is reported as its target";
    EXPECT_EQ(names(linked->caskOptions), QStringList{QStringLiteral("delta")});

    const Application *nameless = byName(pass.apps, QStringLiteral("Nameless"));
    ASSERT_TRUE(nameless);
    EXPECT_TRUE(nameless->caskOptions.isEmpty());
    // Nameless has no matching cask, so it gets no options and its resolution logs the cross mark
    // line.
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] ✗ Nameless → no cask options found")));

    for (const Application &a : pass.apps) EXPECT_FALSE(a.masApp) << a.name.toStdString();
    EXPECT_EQ(mas->callCount(), 0);
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] No Info.plist found at ") + apps() + QStringLiteral("/Broken.app/Contents/Info.plist")));

    // Safari is read (counted in the first line) but dropped before resolution.
    const QStringList own = ownLines();
    // Six read but five processed: the count drops by exactly the com.apple bundle.
    EXPECT_TRUE(own.contains(QStringLiteral("[INFO] Application discovery complete. Found 6 applications in <t>s")));
    EXPECT_TRUE(own.contains(QStringLiteral("[INFO] Fetched 4 casks, 2 installed casks, and 0 MAS apps in <t>s")));
    EXPECT_TRUE(own.contains(QStringLiteral("[INFO] Processing 5 apps for cask and MAS discovery")));
    EXPECT_TRUE(own.contains(QStringLiteral("[INFO] Completed cask and MAS discovery for 5 apps in <t>s")));
    EXPECT_TRUE(own.contains(QStringLiteral("[INFO] Discovery complete! Found 5 apps in <t>s total")));

    QList<double> expected = upTo06();
    // Five resolutions: 0.68, 0.76, 0.84, 0.92, 1.0.
    for (int done = 1; done <= 5; ++done) expected << (double(done) * 0.4) / 5.0 + 0.6;
    EXPECT_EQ(pass.progress, expected);
}

// An excluded application keeps an adoption found through its installed cask, but it gets no
// suggestions. Exclusion matches the bundle identifier exactly, so one differing only in case is
// not excluded and is suggested its cask.
TEST_F(DiscoveryServiceTest, UserExclusionsKeepAnAdoptionButNeverAskForSuggestions) {
    settings->setValue(ExclusionService::settingsKey, QStringList{QStringLiteral("com.example.alpha"), QStringLiteral("com.example.beta")});
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));
    bundle({}, QStringLiteral("Beta"), QStringLiteral("com.example.beta"));
    bundle({}, QStringLiteral("Delta"), QStringLiteral("com.example.Beta")); // case counts

    const Pass pass = discover();
    ASSERT_FALSE(pass.error) << pass.errorText;
    ASSERT_EQ(pass.apps.size(), 3);

    const Application *alpha = byName(pass.apps, QStringLiteral("Alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->excluded);
    ASSERT_TRUE(alpha->adoptedCask);
    EXPECT_EQ(alpha->adoptedCask->name, QStringLiteral("alpha"));
    EXPECT_TRUE(alpha->alreadyAdopted);

    // Beta would be suggested the cask "beta"; excluded, it is not even asked for.
    const Application *beta = byName(pass.apps, QStringLiteral("Beta"));
    ASSERT_TRUE(beta);
    EXPECT_TRUE(beta->excluded);
    EXPECT_FALSE(beta->adoptedCask);
    EXPECT_FALSE(beta->alreadyAdopted);
    EXPECT_TRUE(beta->caskOptions.isEmpty());

    const Application *delta = byName(pass.apps, QStringLiteral("Delta"));
    ASSERT_TRUE(delta);
    EXPECT_FALSE(delta->excluded);
    EXPECT_EQ(names(delta->caskOptions), QStringList{QStringLiteral("delta")});
}

// One store configuration: the setting flags, whether the tool's listing fails, and what the two
// same-named bundles should end up with.
struct StoreCase {
    const char *label;
    bool enabled;
    bool hide;
    bool listingFails;
    bool storeAppHasRecord;
    bool storeAppHasOptions;
};

// With store support off, the listing never runs and the hide setting has no effect. With it on,
// both same-named bundles get the record whose name matches exactly, and hiding drops their
// suggestions. A failed listing is warned about once, and the pass goes on with no records and
// suggestions kept.
TEST_F(DiscoveryServiceTest, StoreSupportAndHiddenSuggestions) {
    const QList<StoreCase> cases = {
        {"support off", false, false, false, false, true},
        {"support off ignores hide", false, true, false, false, true},
        {"support on", true, false, false, true, true},
        {"support on, suggestions hidden", true, true, false, true, false},
        {"listing fails", true, true, true, false, true},
    };
    bundle({}, QStringLiteral("StoreApp"), QStringLiteral("com.example.store"));
    // Two bundles with the same display name in different folders, to show that the record is
    // given by name.
    bundle(QStringLiteral("Utilities"), QStringLiteral("StoreApp"), QStringLiteral("com.example.store2"));
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));

    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh services and a fresh fake store tool per row, so the settings are read again and
        // the call count covers this row only.
        svc.reset();
        logs->clear();
        mas = std::make_unique<FakeExecutable>(locations.masPaths[0]);
        if (c.listingFails)
            mas->on(QStringLiteral("list"), FakeExecutable::fail(1, "boom"));
        else
            mas->on(QStringLiteral("list"), FakeExecutable::ok("111 storeapp (0.1)\n222 StoreApp (1.2)\n333 Alpha (2.0)\n"));
        settings->setValue(QStringLiteral("enableMASSupport"), c.enabled);
        settings->setValue(QStringLiteral("hideMASAppCaskSuggestions"), c.hide);

        const Pass pass = discover();
        ASSERT_FALSE(pass.error) << pass.errorText;
        ASSERT_EQ(pass.apps.size(), 3);
        EXPECT_EQ(mas->callCount(), c.enabled ? 1 : 0);
        // The first eight values are the same in every row, whatever the store outcome.
        EXPECT_EQ(pass.progress.mid(0, 8), upTo06());

        const MASApp record{QStringLiteral("222"), QStringLiteral("StoreApp"), QStringLiteral("1.2")};
        int storeApps = 0;
        for (const Application &a : pass.apps) {
            if (a.name == QLatin1String("StoreApp")) {
                ++storeApps;
                // Both bundles share a display name, so both get the same record; "storeapp" differs in case only.
                EXPECT_EQ(a.masApp, c.storeAppHasRecord ? std::optional<MASApp>(record) : std::nullopt);
                EXPECT_EQ(names(a.caskOptions), c.storeAppHasOptions ? QStringList{QStringLiteral("storeapp")} : QStringList{});
            } else {
                // Adopted and in the store list: the adoption wins, the record is still attached.
                ASSERT_TRUE(a.adoptedCask);
                EXPECT_EQ(a.adoptedCask->name, QStringLiteral("alpha"));
                EXPECT_EQ(a.masApp.has_value(), c.enabled && !c.listingFails);
            }
        }
        EXPECT_EQ(storeApps, 2);

        // Three store apps counted only when support is on and the listing worked.
        const int masCount = c.enabled && !c.listingFails ? 3 : 0;
        EXPECT_TRUE(ownLines().contains(QStringLiteral("[INFO] Fetched 4 casks, 2 installed casks, and %1 MAS apps in <t>s").arg(masCount)));
        int warnings = 0;
        // Counted line by line so a repeated warning fails the row.
        for (const QString &line : logs->texts()) warnings += line.startsWith(QLatin1String("[WARNING] Failed to get MAS apps: ")) ? 1 : 0;
        EXPECT_EQ(warnings, c.listingFails ? 1 : 0);
        if (c.listingFails) EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Failed to get MAS apps: MAS command failed: boom")));
    }
}

// One failure scenario: index status, brew listing responses, whether the folder is a plain file,
// and the expected error prefix and progress.
struct FailureCase {
    const char *label;
    int indexStatus;
    QList<FakeExecutable::Response> listing;
    bool folderIsAFile;
    QString errorText; // the debug text of the error that leaves
    QList<double> progress;
};

// The index failing wins over the listing failing, and the pass waits for a listing still in
// flight before the error leaves. A listing failure after a good index comes after progress 0.5.
// An unlistable folder gives a PlatformError after only 0.0. No row reaches the processing line.
TEST_F(DiscoveryServiceTest, FailuresLeaveInOrderAfterTheUnawaitedWorkEnded) {
    const QList<double> toCatalogue = {0.0, 0.1, 0.2, 0.3};
    const QList<double> toInstalled = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
    FakeExecutable::Response slowListing = FakeExecutable::ok("alpha\n");
    // A 0.4 second delay keeps the listing running after the index has already failed.
    slowListing.delaySeconds = 0.4;
    const QList<FailureCase> cases = {
        {"catalogue and installed casks fail: the catalogue's error", 500, {FakeExecutable::fail(1, "no")}, false,
         QStringLiteral("BrewError.apiRequestFailed"), toCatalogue},
        {"catalogue fails while the listing is still running", 500, {slowListing}, false, QStringLiteral("BrewError.apiRequestFailed"),
         toCatalogue},
        {"installed casks fail", 200, {FakeExecutable::fail(1, "no")}, false, QStringLiteral("BrewError."), toInstalled},
        {"the folder cannot be listed", 200, {slowListing}, true, QString(), {0.0}},
    };
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));

    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.label);
        svc.reset();
        logs->clear();
        // Status 200 serves the real index; any other status serves a body that is not JSON.
        server->setBody(QStringLiteral("/api/cask.json"), c.indexStatus == 200 ? kIndex : QByteArray("nope"), c.indexStatus);
        brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
        brew->on(QStringLiteral("list --cask"), c.listing);
        if (c.folderIsAFile) {
            // The folder path is replaced by a regular file, so the path exists but cannot be
            // listed.
            setLocations([&](Locations &l) { l.applicationsDir = path(QStringLiteral("plain-file")); });
            QFile f(locations.applicationsDir);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }

        const Pass pass = discover();
        ASSERT_TRUE(pass.error);
        // A PlatformError is expected only from the file row; every other error must carry the
        // expected debug-text prefix.
        try {
            std::rethrow_exception(pass.error);
        } catch (const PlatformError &) {
            EXPECT_TRUE(c.folderIsAFile);
        } catch (const ZendryError &e) {
            EXPECT_TRUE(e.debugText().startsWith(c.errorText)) << e.debugText().toStdString();
        }
        EXPECT_EQ(pass.progress, c.progress);
        // The side-by-side work ended before the error left: a successful listing is already cached.
        EXPECT_EQ(services().casks.cachedInstalledCasks().has_value(), c.listing.first().exitCode == 0);
        const QStringList own = ownLines();
        EXPECT_FALSE(own.contains(QStringLiteral("[INFO] Processing 1 apps for cask and MAS discovery")));
        if (c.folderIsAFile) EXPECT_EQ(own, QStringList{QStringLiteral("[INFO] Starting application discovery in /Applications")});
    }
}

// The batch resolution must give what resolving each application on its own gives.
TEST_F(DiscoveryServiceTest, ResolutionEqualsResolvingEachApplicationOnItsOwn) {
    // A larger index from the test data gives enough variety to compare the batch resolution with
    // single matching.
    const QByteArray index = sampleIndex();
    ASSERT_FALSE(index.isEmpty());
    server->setBody(QStringLiteral("/api/cask.json"), index);
    // Parsed with deprecated casks, so bundles are also made for those.
    const QList<Cask> sample = CaskService::parseCasks(index, true);

    QStringList installed, madeTokens;
    int made = 0;
    for (const Cask &cask : sample) {
        // At most 60 bundles, one per cask, from each cask's first app installer with a usable
        // name.
        if (made >= 60) break;
        for (const Cask::Installer &installer : cask.installers) {
            if (installer.type != Cask::InstallerType::App) continue;
            QString base = QFileInfo(installer.path).fileName();
            if (!base.endsWith(QLatin1String(".app"))) continue;
            base.chop(4);
            // Skips a bundle name that would collide with one already made.
            if (base.isEmpty() || QFileInfo::exists(apps() + QLatin1Char('/') + base + QStringLiteral(".app"))) continue;
            // Every other bundle under a squeezed name, so the fallback and the scan take part too.
            const QString name = made % 2 ? QString(base).remove(QLatin1Char(' ')) + QStringLiteral(" Pro") : base;
            // Every third bundle goes into a subfolder, and every other one is built with binary
            // set.
            bundle(made % 3 ? QString() : QStringLiteral("Folder"), name, QStringLiteral("com.sample.") + cask.name, made % 2);
            // One in three made casks is listed as installed, so some applications are adopted.
            if (made % 3 == 1) installed << cask.name;
            madeTokens << cask.name;
            ++made;
            break;
        }
    }
    // A token that matches no cask, to show that unknown installed tokens are ignored.
    installed << QStringLiteral("not-a-cask");
    brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
    brew->on(QStringLiteral("list --cask"), FakeExecutable::ok(installed.join(QLatin1Char('\n')).toUtf8()));
    // Excludes the fifth and seventh made bundles by identifier, so exclusion takes part in the
    // comparison.
    settings->setValue(ExclusionService::settingsKey, QStringList{QStringLiteral("com.sample.") + madeTokens.value(4),
                                                                 QStringLiteral("com.sample.") + madeTokens.value(6)});

    const Pass pass = discover();
    ASSERT_FALSE(pass.error) << pass.errorText;
    // At least 40 of the made bundles must come back as applications.
    ASSERT_GE(pass.apps.size(), 40);

    Services &s = services();
    const QList<Cask> catalogue = await(s.casks.getAllCasks(false)); // the same cached list the pass used
    const QList<Cask> withDeprecated = await(s.casks.getAllCasks(true));
    const QStringList tokens = await(s.casks.getInstalledCasks());
    int adopted = 0, suggested = 0;
    for (const Application &got : pass.apps) {
        SCOPED_TRACE(got.name.toStdString());
        // Cleared of every result the pass filled in, so single matching starts from the bare
        // bundle data.
        Application plain = got;
        plain.adoptedCask.reset();
        plain.alreadyAdopted = false;
        plain.caskOptions.clear();
        // Adoption is checked against the installed tokens and the catalogue that includes
        // deprecated casks, as the pass does.
        const std::optional<Cask> best = await(s.casks.findBestMatch(plain, tokens, withDeprecated));
        EXPECT_EQ(got.adoptedCask.has_value(), best.has_value());
        EXPECT_EQ(got.alreadyAdopted, best.has_value());
        if (best && got.adoptedCask) {
            Cask same = *got.adoptedCask;
            same.id = best->id; // the catalogue with deprecated casks gets fresh ids per parse
            EXPECT_EQ(same, *best);
            ++adopted;
        }
        // Adopted or excluded applications must have no options, so the options comparison is
        // skipped for them.
        if (best || got.excluded) {
            EXPECT_TRUE(got.caskOptions.isEmpty());
            continue;
        }
        // Options must equal single matching against the catalogue without deprecated casks.
        EXPECT_EQ(got.caskOptions, await(s.casks.findCaskOptions(plain, catalogue)));
        suggested += got.caskOptions.isEmpty() ? 0 : 1;
    }
    // Lower bounds so the comparison covers enough adopted and suggested applications to mean
    // something.
    EXPECT_GE(adopted, 8);
    EXPECT_GE(suggested, 10);
}

// Refresh tests reuse the discovery fixture; its only addition is a way to get the listing's own
// error text.
class RefreshApplicationTest : public DiscoveryServiceTest {
protected:
    // The description of the failure that listing the installed casks gives with the fake as set.
    QString listingError() {
        // Separate services run the fake listing once more, so the text comes from a fresh attempt
        // and not from a cache.
        Services other;
        try {
            await(other.casks.getInstalledCasks());
        } catch (const std::exception &e) {
            return errorDescription(e);
        }
        return QStringLiteral("<no error>");
    }
};

// One refresh scenario: the old adoption, the listing responses, the index status, the expected
// adoption afterwards, and the refresh's own warning or error lines.
struct RefreshCase {
    const char *label;
    std::optional<QString> oldToken; // none: the application was not adopted
    QList<FakeExecutable::Response> listing;
    int indexStatus;
    std::optional<QString> resultToken;
    bool resultAdopted;
    QStringList lines; // the refresh's own log lines before the closing INFO line
};

// A refresh rereads the bundle's versions and feed but keeps the old id, exclusion, options and
// store record. With an old adoption, it checks that the token is still installed, still in the
// catalogue, and still manages this bundle. A failed check drops the adoption; a failed listing or
// index leaves it as it was and logs an error.
TEST_F(RefreshApplicationTest, KeepsIdentityAndSettingsAndChecksTheAdoption) {
    const auto ok = [](const QByteArray &out) { return QList<FakeExecutable::Response>{FakeExecutable::ok(out)}; };
    const QList<RefreshCase> cases = {
        {"not adopted", std::nullopt, ok("alpha\n"), 200, std::nullopt, false, {}},
        {"confirmed", QStringLiteral("alpha"), ok("beta\nalpha\n"), 200, QStringLiteral("alpha"), true,
         {QStringLiteral("[INFO] Verified Alpha is still managed by cask: alpha")}},
        {"no longer installed", QStringLiteral("alpha"), ok("beta\nAlpha\n"), 200, std::nullopt, false,
         {QStringLiteral("[WARNING] Cask alpha is no longer installed for app Alpha")}},
        {"gone from the catalogue", QStringLiteral("zeta"), ok("zeta\nalpha\n"), 200, std::nullopt, false,
         {QStringLiteral("[WARNING] Cask zeta no longer exists for app Alpha")}},
        {"another cask manages it now", QStringLiteral("beta"), ok("beta\nalpha\n"), 200, std::nullopt, false,
         {QStringLiteral("[WARNING] App Alpha is no longer managed by cask beta after update")}},
        {"listing fails", QStringLiteral("alpha"), {FakeExecutable::fail(1, "no")}, 200, QStringLiteral("alpha"), true,
         {QStringLiteral("[ERROR] Failed to verify adoption status for Alpha: <listing error>")}},
        {"catalogue fails", QStringLiteral("alpha"), ok("alpha\n"), 500, QStringLiteral("alpha"), true,
         {QStringLiteral("[ERROR] Failed to verify adoption status for Alpha: ") + BrewError::apiRequestFailed().description()}},
    };

    // Versions and feed differ from the old record below, so the checks can tell reread values
    // from kept ones.
    BundleSpec bundleSpec{QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"), QStringLiteral("2.1"), QStringLiteral("210"),
                    QStringLiteral("https://example.com/alpha.xml")};
    bundleSpec.binary = true;
    const QString bundlePath = buildBundle(apps(), bundleSpec);

    for (const RefreshCase &c : cases) {
        SCOPED_TRACE(c.label);
        svc.reset();
        server->setBody(QStringLiteral("/api/cask.json"), c.indexStatus == 200 ? kIndex : QByteArray("nope"), c.indexStatus);
        brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
        brew->on(QStringLiteral("list --cask"), c.listing);

        // The old record is stale on purpose: older versions, a made-up option, a store record and
        // the exclusion flag.
        Application old = makeApp(bundlePath);
        old.id = QStringLiteral("old-id");
        old.bundleIdentifier = QStringLiteral("com.example.alpha");
        old.bundleVersion = QStringLiteral("200");
        old.shortVersion = QStringLiteral("2.0");
        old.excluded = true;
        old.caskOptions = {makeCask(QStringLiteral("alpha-beta"))};
        old.masApp = MASApp{QStringLiteral("333"), QStringLiteral("Alpha"), QStringLiteral("2.0")};
        if (c.oldToken) {
            old.adoptedCask = makeCask(*c.oldToken); // a stale copy: version 1.0
            old.alreadyAdopted = true;
        }
        logs->clear();

        const std::optional<Application> got = await(services().discovery.refreshApplication(old));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->id, QStringLiteral("old-id"));
        EXPECT_EQ(got->bundleVersion, QStringLiteral("210"));
        EXPECT_EQ(got->shortVersion, QStringLiteral("2.1"));
        ASSERT_TRUE(got->sparkleInfo);
        EXPECT_EQ(got->sparkleInfo->feedURL, QStringLiteral("https://example.com/alpha.xml"));
        EXPECT_TRUE(got->excluded);
        EXPECT_EQ(got->caskOptions, old.caskOptions) << "never recomputed";
        EXPECT_EQ(got->masApp, old.masApp);
        EXPECT_EQ(got->alreadyAdopted, c.resultAdopted);
        EXPECT_EQ(got->adoptedCask ? std::optional<QString>(got->adoptedCask->name) : std::nullopt, c.resultToken);
        if (QLatin1String(c.label) == QLatin1String("confirmed")) {
            EXPECT_EQ(got->adoptedCask->version, QStringLiteral("2.0")) << "the catalogue's current entry replaces the stale copy";
        } else if (c.resultToken) {
            EXPECT_EQ(got->adoptedCask, old.adoptedCask) << "a failed check leaves the adoption as it was";
        }
        // With nothing adopted there is nothing to verify, so brew must never run.
        if (!c.oldToken) EXPECT_EQ(brew->callCount(), 0);

        // The refresh's own lines are those that name the application, minus brew's "Executing"
        // lines.
        QStringList own;
        for (const QString &line : logs->texts()) {
            if (line.contains(QLatin1String("Alpha")) && !line.startsWith(QLatin1String("[INFO] Executing"))) own << line;
        }
        QStringList expected = c.lines;
        // The listing error text is taken from an actual failed listing rather than spelled out.
        if (c.listing.first().exitCode != 0) expected.replaceInStrings(QStringLiteral("<listing error>"), listingError());
        // Every row, failing checks included, ends with this line.
        expected << QStringLiteral("[INFO] Refreshed application bundle info for Alpha");
        EXPECT_EQ(own, expected);
    }
}

// The catalogue a refresh checks against includes deprecated casks and is the index as it is
// now: every refresh of an adopted application downloads it again.
TEST_F(RefreshApplicationTest, EachRefreshChecksAgainstAFreshDownloadIncludingDeprecatedCasks) {
    // The bundle is managed by the deprecated cask, so only the catalogue with deprecated casks
    // can confirm it.
    const QString bundlePath = bundle({}, QStringLiteral("Gamma"), QStringLiteral("com.example.gamma"));
    Application old = makeApp(bundlePath);
    old.adoptedCask = makeCask(QStringLiteral("gamma-old"));
    old.alreadyAdopted = true;

    const auto refreshed = [&] {
        const std::optional<Application> got = await(services().discovery.refreshApplication(old));
        return got && got->alreadyAdopted && got->adoptedCask ? got->adoptedCask->version : QString();
    };
    EXPECT_EQ(refreshed(), QStringLiteral("0.9")) << "a deprecated cask still manages it";
    // One download for the first refresh.
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 1);

    QByteArray newer = kIndex;
    // The served index changes its version, and the next refresh must pick it up.
    newer.replace(R"("version":"0.9")", R"("version":"0.9.1")");
    server->setBody(QStringLiteral("/api/cask.json"), newer);
    EXPECT_EQ(refreshed(), QStringLiteral("0.9.1"));
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 2);
    // The refresh's download leaves no cache timestamp behind.
    EXPECT_FALSE(services().casks.lastCacheUpdate()) << "nothing of it is kept";
}

TEST_F(RefreshApplicationTest, ABundleThatIsGoneGivesNothing) {
    const QString bundlePath = bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));
    const std::optional<Application> read = await(services().discovery.readApplication(bundlePath));
    ASSERT_TRUE(read);
    Application old = *read;
    old.adoptedCask = makeCask(QStringLiteral("alpha"));
    old.alreadyAdopted = true;
    // Removed after a successful read, so only the refresh sees it gone.
    ASSERT_TRUE(QDir(bundlePath).removeRecursively());
    // The exclusions load on the pool at start-up; its log line must land before the capture is cleared.
    await(services().exclusions.userExclusions());
    logs->clear();

    // The log is compared in full, so the refresh must write no other line.
    EXPECT_EQ(await(services().discovery.refreshApplication(old)), std::nullopt);
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[WARNING] No Info.plist found at ") + bundlePath + QStringLiteral("/Contents/Info.plist")});
    EXPECT_EQ(brew->callCount(), 0);
}

} // namespace

// A caller that goes on without the cask index keeps what is known: the applications on disk,
// matched against the catalogue of the last download, or, before the first, against none; an
// application adopted through a deprecated cask that is still installed stays adopted with it. A
// caller that does not go on without it still gets the failure.
TEST_F(DiscoveryServiceTest, WithoutTheIndexThePassKeepsTheApplicationsAndTheLastCatalogue) {
    // A manual clock lets the test age the catalogue and installed caches without waiting.
    ManualClock clock;
    Clock::setCurrent(&clock);
    // Restores the real clock only once the pool is idle, so leftover work never reads a clock
    // that is being removed.
    const auto restoreClock = qScopeGuard([&] {
        // Work the pass left on the pool (it may log, which reads the clock) ends with this clock.
        EXPECT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        Clock::setCurrent(nullptr);
    });
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha")); // managed by the installed "alpha"
    bundle({}, QStringLiteral("Delta"), QStringLiteral("com.example.delta")); // "delta" is suggested
    bundle({}, QStringLiteral("Gamma"), QStringLiteral("com.example.gamma")); // managed by the installed, deprecated "gamma-old"
    // Saved so the real index can be served again after the refusing address.
    const QString served = locations.caskIndexUrl;

    struct Outcome {
        Pass pass;
        std::optional<CatalogueFailure> heard;
    };
    // Passes no progress handler but a failure handler; a handler's presence is what lets the pass
    // go on without the index.
    const auto discoverGoingOn = [&] {
        Outcome out;
        CatalogueFailureHandler onFailure = [&out](const CatalogueFailure &f) { out.heard = f; };
        try {
            out.pass.apps = await(services().discovery.discoverApplications({}, onFailure));
        } catch (...) {
            out.pass.error = std::current_exception();
            out.pass.errorText = errorDescription(out.pass.error).toStdString();
        }
        return out;
    };
    // One entry per bundle as name:adopted token or a dash:comma-joined options, or a "missing"
    // line when the bundle is absent.
    const auto state = [](const QList<Application> &apps) {
        QStringList out;
        for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Delta"), QStringLiteral("Gamma")}) {
            const Application *a = byName(apps, name);
            out << (a ? QStringLiteral("%1:%2:%3").arg(name, a->alreadyAdopted ? a->adoptedCask->name : QStringLiteral("-"),
                                                       names(a->caskOptions).join(QLatin1Char(',')))
                      : name + QStringLiteral(" missing"));
        }
        return out;
    };

    // Nothing listens and no catalogue was ever had: the applications, matched to no cask.
    setLocations([](Locations &l) { l.caskIndexUrl = TestHttpServer::refusingUrl(QStringLiteral("/api/cask.json")).toString(); });
    Outcome out = discoverGoingOn();
    ASSERT_FALSE(out.pass.error) << out.pass.errorText;
    EXPECT_EQ(state(out.pass.apps), (QStringList{"Alpha:-:", "Delta:-:", "Gamma:-:"}));
    ASSERT_TRUE(out.heard);
    // Nothing was kept, since no earlier download existed.
    EXPECT_FALSE(out.heard->keptPrevious);
    EXPECT_EQ(errorDescription(out.heard->error), QStringLiteral("Connection refused"));
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Failed to fetch casks, no catalogue to match applications with: Connection refused")));
    EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[INFO] Discovery complete! Found 3 apps")));

    // Without a way to go on, the same failure still fails the pass.
    EXPECT_TRUE(discover().error);

    // The index back: matched, and nothing heard.
    setLocations([&](Locations &l) { l.caskIndexUrl = served; });
    out = discoverGoingOn();
    ASSERT_FALSE(out.pass.error) << out.pass.errorText;
    EXPECT_EQ(state(out.pass.apps), (QStringList{"Alpha:alpha:", "Delta:-:delta", "Gamma:gamma-old:"}));
    EXPECT_FALSE(out.heard);

    // The catalogue grown stale and the server failing: matched against the last download.
    clock.advance(CaskService::catalogueLifetime);
    server->setBody(QStringLiteral("/api/cask.json"), "busy", 500);
    logs->clear();
    out = discoverGoingOn();
    ASSERT_FALSE(out.pass.error) << out.pass.errorText;
    EXPECT_EQ(state(out.pass.apps), (QStringList{"Alpha:alpha:", "Delta:-:delta", "Gamma:gamma-old:"}))
        << "the deprecated cask still installed keeps its application adopted";
    ASSERT_TRUE(out.heard);
    EXPECT_TRUE(out.heard->keptPrevious);
    EXPECT_EQ(errorDescription(out.heard->error), QStringLiteral("Failed to fetch data from Homebrew API"));
    EXPECT_TRUE(logs->contains(
        QStringLiteral("[ERROR] Failed to fetch casks, matching with the casks of the last download: Failed to fetch data from Homebrew API")));
    // Two downloads in the pass with the index back and two more here; the refused attempts never
    // reached the server.
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 4) << "both catalogues are fetched anew first";

    // That cask uninstalled since: its application is no longer adopted.
    brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
    brew->on(QStringLiteral("list --cask"), FakeExecutable::ok("alpha\n"));
    // Advancing by the installed-cask lifetime makes the pass run the new listing instead of using
    // its cached answer.
    clock.advance(CaskService::installedLifetime);
    out = discoverGoingOn();
    ASSERT_FALSE(out.pass.error) << out.pass.errorText;
    // Gamma is no longer adopted even though the catalogue is still the last download.
    EXPECT_EQ(state(out.pass.apps), (QStringList{"Alpha:alpha:", "Delta:-:delta", "Gamma:-:"}));
}
