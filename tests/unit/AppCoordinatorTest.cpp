/*
 * Tests of AppCoordinator's first discovery and full refresh, run against fake brew and mas
 * executables, a local HTTP server serving the cask index, and app bundles built in the test's
 * applications folder. The fixture builds the whole service graph lazily through services(), so a
 * test can first change brew's answers, bundles or settings, and can drop the graph with
 * svc.reset() to start with nothing known. A ManualClock stands in for time; awaitPastPause,
 * waitForTimers and advance move it past the pauses a pass waits on. Progress is compared exactly
 * against lists that discoveryReports and refreshProgress compute, and update checks are counted
 * from log lines.
 */
#include "BundleBuilder.h"
#include "FakeExecutable.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include "app/AppCoordinator.h"
#include "model/DiscoveryError.h"
#include "model/Error.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/UpdateService.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

using namespace zendry;
using namespace zendry::test;

namespace {

// The cask index served at /api/cask.json. Alpha and Beta match the bundles SetUp builds; Gamma
// matches a bundle only the tests that build one have.
const QByteArray kIndex = R"([
 {"token":"alpha","name":["Alpha"],"desc":"Alpha app","version":"2.0","artifacts":[{"app":["Alpha.app"]}]},
 {"token":"beta","name":["Beta"],"desc":"Beta app","version":"1.0","artifacts":[{"app":["Beta.app"]}]},
 {"token":"gamma","name":["Gamma"],"version":"3.0","artifacts":[{"app":["Gamma.app"]}]}
])";

// Alpha is adopted (cask "alpha") and outdated; Beta is in the store list with an update.
const QByteArray kOutdated =
    R"({"formulae":[],"casks":[{"name":"alpha","installed_versions":["1.0"],"current_version":"2.0","pinned":false,"pinned_version":null}]})";

// Whole argument lists: callsWith compares exact lists, so these must match brew's recorded
// arguments word for word and in order.
const QStringList kVersion{QStringLiteral("--version")};
const QStringList kOutdatedCheck{QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("--greedy"), QStringLiteral("--json")};

// Every long-lived object a pass needs, made in the composition root's order.
struct Services {
    // Members are built in declaration order and each takes references to members above it, so
    // moving one above what it uses would hand it an unbuilt object; they are destroyed in
    // reverse.
    Logger logger;
    AskpassService askpass{logger};
    BrewService brew{logger, askpass};
    ExclusionService exclusions{logger};
    CaskService casks{logger, brew};
    SparkleService sparkle{logger};
    SkipUpdateService skips{logger};
    MASService mas{logger};
    UpdateService updates{logger, brew, casks, sparkle, skips, mas};
    DiscoveryService discovery{logger, exclusions, casks, mas};
    // Built last because it needs discovery, updates, brew and the logger.
    AppCoordinator coordinator{discovery, updates, brew, logger};
};

// Keeps every progress value a full refresh sets, in order, for exact comparison with
// refreshProgress.
struct RecordingTarget : DiscoveryProgressTarget {
    QList<double> values;
    void setDiscoveryProgress(double value) override { values << value; }
};

// What the discovery pass reports for n applications with store support on.
QList<double> discoveryReports(int n) {
    // Eight fixed steps before the per-application ones; then each finished application adds its
    // share of the last 0.4. For n = 2: done 1 gives 0.4/2 + 0.6 = 0.8, done 2 gives 1.0.
    QList<double> out{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.55, 0.6};
    for (int done = 1; done <= n; ++done) out << (double(done) * 0.4) / double(n) + 0.6;
    return out;
}

// The progress a full refresh shows for a discovery of n applications.
QList<double> refreshProgress(int n) {
    // A refresh maps the discovery's 0..1 into 0.1..0.9: its report 0.5 shows as 0.1 + 0.8 × 0.5 =
    // 0.5, its last report 1.0 as 0.9, which is followed by 0.9 again and 1.0.
    QList<double> out{0.0, 0.1};
    for (double p : discoveryReports(n)) out << 0.1 + 0.8 * p;
    return out << 0.9 << 1.0;
}

// Matches on name, not displayName; the pointer is into `apps`, so it is valid only while that
// list lives unchanged, and null when nothing matches.
const Application *byName(const QList<Application> &apps, const QString &name) {
    for (const Application &a : apps)
        if (a.name == name) return &a;
    return nullptr;
}

// Sorted: a discovery pass promises no order, and two passes may list the same records differently.
QStringList ids(const QList<Application> &apps) {
    QStringList out;
    for (const Application &a : apps) out << a.id;
    out.sort();
    return out;
}

class AppCoordinatorTest : public ZendryTest {
protected:
    // The clock is made current and the index URL set before any service exists, since services()
    // builds them only on first use.
    void SetUp() override {
        ZendryTest::SetUp();
        Clock::setCurrent(&clock);
        server = std::make_unique<TestHttpServer>();
        server->setBody(QStringLiteral("/api/cask.json"), kIndex);
        setLocations([&](Locations &l) { l.caskIndexUrl = server->url(QStringLiteral("/api/cask.json")).toString(); });
        makeBrew();
        // Beta is listed with store id 333 at 1.0 and outdated to 1.1: the one store update the
        // tests expect.
        mas = std::make_unique<FakeExecutable>(locations.masPaths[0]);
        mas->on(QStringLiteral("list"), FakeExecutable::ok("333 Beta (1.0)\n"));
        mas->on(QStringLiteral("outdated"), FakeExecutable::ok("333 Beta (1.0 -> 1.1)\n"));
        // Store support on, which the MAS answers and the discoveryReports sequence both rely on.
        settings->setValue(QStringLiteral("enableMASSupport"), true);
        // Alpha's bundle is the one brew's `list --cask` answer ("alpha") makes adopted.
        bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"));
        bundle({}, QStringLiteral("Beta"), QStringLiteral("com.example.beta"));
    }
    void TearDown() override {
        // The services go first, while the fakes, server and settings the base teardown may clear
        // still exist.
        svc.reset();
        ZendryTest::TearDown();
    }

    // A fresh fake brew: the given answers first, then the usual ones.
    void makeBrew(const QList<QPair<QString, FakeExecutable::Response>> &overrides = {}) {
        // Replacing the pointer destroys the previous fake; the new one starts with no recorded
        // calls.
        brew = std::make_unique<FakeExecutable>(locations.brewPaths[0]);
        // Overrides are registered ahead of the usual answers for the same pattern.
        for (const auto &[pattern, response] : overrides) brew->on(pattern, response);
        brew->on(QStringLiteral("--version"), FakeExecutable::ok("Homebrew 4.3.0"));
        brew->on(QStringLiteral("update"), FakeExecutable::ok("Already up-to-date."));
        brew->on(QStringLiteral("list --cask"), FakeExecutable::ok("alpha\n"));
        brew->on(QStringLiteral("outdated --cask --greedy --json"), FakeExecutable::ok(kOutdated));
    }

    // Builds once and keeps the graph until svc.reset(); the next call after a reset gives a
    // coordinator that knows no applications.
    Services &services() {
        if (!svc) svc = std::make_unique<Services>();
        return *svc;
    }
    AppCoordinator &coordinator() { return services().coordinator; }

    // An empty folder puts the bundle straight in the applications folder; any other is made under
    // it first. Returns what buildBundle returns.
    QString bundle(const QString &folder, const QString &name, const QString &identifier, const QString &version = QStringLiteral("1.0")) {
        BundleSpec bundleSpec;
        bundleSpec.name = name;
        bundleSpec.bundleIdentifier = identifier;
        bundleSpec.shortVersion = version;
        bundleSpec.bundleVersion = QStringLiteral("100");
        const QString dir = folder.isEmpty() ? locations.applicationsDir : locations.applicationsDir + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        return buildBundle(dir, bundleSpec);
    }

    // Passes the same 1.0 pause on the manual clock that refresh passes with 0.5, so the test does
    // not stall on it.
    RefreshResult discover(QList<double> *progress = nullptr) {
        DiscoveryProgressHandler handler = [progress](double value) -> QCoro::Task<> {
            if (progress) *progress << value;
            co_return;
        };
        return awaitPastPause(clock, 1.0, coordinator().discoverApplications(handler));
    }

    // A full refresh whose early check passes its pause as soon as it waits.
    RefreshResult refresh(RecordingTarget &target) { return awaitPastPause(clock, 0.5, coordinator().performFullRefresh(target)); }

    // Exact lists: a call `update --force` would not count as `update`.
    int callsWith(const QStringList &args) const { return int(brew->argumentLists().count(args)); }

    // The application counts of the update checks run, in order.
    QList<int> updateChecks() const {
        // Anchored at both ends, so only the whole log line counts, and its number is the checked
        // application count.
        static const QRegularExpression line(QStringLiteral("^\\[INFO\\] Starting comprehensive update discovery for (\\d+) applications$"));
        QList<int> out;
        for (const QString &text : logs->texts()) {
            const auto m = line.match(text);
            if (m.hasMatch()) out << m.captured(1).toInt();
        }
        return out;
    }

    ManualClock clock;
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<FakeExecutable> brew;
    std::unique_ptr<FakeExecutable> mas;
    // Null until services() is first called, and again after each reset.
    std::unique_ptr<Services> svc;
};

TEST_F(AppCoordinatorTest, FirstDiscoveryChecksHomebrewThenReturnsTheListWithItsUpdates) {
    QList<double> progress;
    // Both applications exist from SetUp; only Alpha is outdated in kOutdated (1.0 to 2.0).
    const RefreshResult result = discover(&progress);

    ASSERT_FALSE(result.updateCheckFailed()) << errorDescription(result.updateCheckError).toStdString();
    ASSERT_EQ(result.applications.size(), 2);
    const Application *alpha = byName(result.applications, QStringLiteral("Alpha"));
    const Application *beta = byName(result.applications, QStringLiteral("Beta"));
    ASSERT_TRUE(alpha && beta);
    ASSERT_EQ(result.brewUpdates.size(), 1);
    EXPECT_EQ(result.brewUpdates[0].applicationId, alpha->id);
    EXPECT_EQ(result.brewUpdates[0].availableVersion, QStringLiteral("2.0"));
    EXPECT_TRUE(result.sparkleUpdates.isEmpty());
    ASSERT_EQ(result.masUpdates.size(), 1);
    EXPECT_EQ(result.masUpdates[0].availableVersion, QStringLiteral("1.1"));
    EXPECT_EQ(coordinator().currentApplications(), result.applications);

    EXPECT_EQ(progress, discoveryReports(2)) << "the caller's callback gets the pass's own values, nothing more";
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Finished processing 2 apps, 1 brew updates, 0 sparkle updates, and 1 MAS updates")));

    // `--version` first, once, without any administrator environment; then the throttled update.
    const QList<FakeExecutable::Call> calls = brew->calls();
    // At least two calls, so the indexes below are in range.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[0].args, kVersion);
    EXPECT_EQ(calls[1].args, QStringList{QStringLiteral("update")});
    EXPECT_EQ(callsWith(kVersion), 1);
    EXPECT_FALSE(calls[0].env.contains(QStringLiteral("SUDO_ASKPASS")));
    EXPECT_FALSE(calls[0].env.contains(QStringLiteral("HOMEBREW_SUDO_ASKPASS")));
    EXPECT_GE(callsWith(kOutdatedCheck), 1);
}

TEST_F(AppCoordinatorTest, FailingVersionCheckBlocksEverythingAndIsNeverRetriedAsAdministrator) {
    // Only `--version` fails (exit 1); the usual answers stay behind it.
    makeBrew({{QStringLiteral("--version"), FakeExecutable::fail(1, "", "Error: Homebrew is broken")}});
    // The user even allowed administrator rights: `--version` still must not use them.
    settings->setValue(QStringLiteral("hasAdminPasswordPermission"), true);

    std::optional<QString> description;
    // When nothing is thrown, `description` stays empty and the assertion below fails.
    try {
        discover();
    } catch (const BrewError &e) {
        EXPECT_EQ(e.kind(), BrewError::Kind::CommandFailed);
        description = e.description();
    }
    ASSERT_TRUE(description) << "the brew error reaches the caller";
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Homebrew configuration issue detected, blocking discovery: ") + *description));
    // The single failed `--version` is all brew ever saw.
    EXPECT_EQ(brew->argumentLists(), QList<QStringList>{kVersion}) << "no retry, no update, no listing, no outdated";
    EXPECT_EQ(server->requestCount(QStringLiteral("/api/cask.json")), 0);
    EXPECT_EQ(mas->callCount(), 0);
    EXPECT_TRUE(updateChecks().isEmpty());
    EXPECT_TRUE(coordinator().currentApplications().isEmpty());
}

// With Gamma the first pass finds three applications.
TEST_F(AppCoordinatorTest, FullRefreshKeepsIdsByBundlePathAndDrivesTheProgress) {
    bundle({}, QStringLiteral("Gamma"), QStringLiteral("com.example.gamma"));
    const RefreshResult first = discover();
    ASSERT_EQ(first.applications.size(), 3);
    // Copies, kept for comparison after the list is replaced.
    const Application oldAlpha = *byName(first.applications, QStringLiteral("Alpha"));
    const Application oldBeta = *byName(first.applications, QStringLiteral("Beta"));

    // Alpha stays (with a new version, now excluded), Beta moves, Gamma goes.
    bundle({}, QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"), QStringLiteral("2.0"));
    QDir().mkpath(locations.applicationsDir + QStringLiteral("/Utilities"));
    // The move changes Beta's bundle path, which is what its id follows.
    ASSERT_TRUE(QDir().rename(locations.applicationsDir + QStringLiteral("/Beta.app"), locations.applicationsDir + QStringLiteral("/Utilities/Beta.app")));
    ASSERT_TRUE(QDir(locations.applicationsDir + QStringLiteral("/Gamma.app")).removeRecursively());
    await(services().exclusions.excludeApplication(oldAlpha));
    // Calls and logs from the first pass are dropped, so the counts below cover only the refresh.
    brew->clearCalls();
    logs->clear();

    RecordingTarget target;
    const RefreshResult result = refresh(target);

    ASSERT_FALSE(result.updateCheckFailed()) << errorDescription(result.updateCheckError).toStdString();
    ASSERT_EQ(result.applications.size(), 2);
    const Application *alpha = byName(result.applications, QStringLiteral("Alpha"));
    const Application *beta = byName(result.applications, QStringLiteral("Beta"));
    ASSERT_TRUE(alpha && beta);
    // Same bundle path, so the id survives a new version and a new exclusion.
    EXPECT_EQ(alpha->id, oldAlpha.id);
    EXPECT_EQ(alpha->shortVersion, QStringLiteral("2.0"));
    EXPECT_TRUE(alpha->excluded) << "the flag as the stored exclusions say now";
    ASSERT_TRUE(alpha->adoptedCask);
    EXPECT_NE(alpha->adoptedCask->id, oldAlpha.adoptedCask->id) << "the rest is the new record's";
    EXPECT_TRUE(beta->bundlePath.endsWith(QStringLiteral("/Utilities/Beta.app")));
    EXPECT_FALSE(ids(first.applications).contains(beta->id)) << "a moved bundle is a new application";
    EXPECT_NE(beta->id, oldBeta.id);
    EXPECT_EQ(coordinator().currentApplications(), result.applications);

    // For two applications: 0.0, 0.1, the mapped discovery reports from 0.1 up to 0.9, then 0.9
    // and 1.0.
    EXPECT_EQ(target.values, refreshProgress(2));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Starting full application rediscovery for refresh (with ID preservation)")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Full refresh completed: 2 apps, %1 brew updates, 0 sparkle updates, and %2 MAS updates")
                                   .arg(result.brewUpdates.size())
                                   .arg(result.masUpdates.size())));
    EXPECT_EQ(callsWith(kVersion), 0) << "a refresh never runs --version";
    EXPECT_EQ(callsWith(QStringList{QStringLiteral("update")}), 0) << "brew update is throttled";
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] All update caches cleared")));
    EXPECT_GE(callsWith(kOutdatedCheck), 1) << "the cleared cask cache is filled anew";
}

TEST_F(AppCoordinatorTest, FailedUpdateCheckStillReturnsAndKeepsTheDiscoveredList) {
    // The outdated check fails with exit 2, while discovery itself has everything it needs.
    makeBrew({{QStringLiteral("outdated --cask --greedy --json"), FakeExecutable::fail(2, "", "Error: outdated broke")}});

    const RefreshResult first = discover();
    ASSERT_EQ(first.applications.size(), 2);
    ASSERT_TRUE(first.updateCheckFailed());
    QString debugText;
    // The error travels as a stored exception pointer; rethrowing it is the way to read its kind
    // and text.
    try {
        std::rethrow_exception(first.updateCheckError);
    } catch (const BrewError &e) {
        EXPECT_EQ(e.kind(), BrewError::Kind::CommandFailed);
        debugText = e.debugText();
    } catch (...) {
        FAIL() << "not a BrewError";
    }
    EXPECT_TRUE(first.brewUpdates.isEmpty() && first.sparkleUpdates.isEmpty() && first.masUpdates.isEmpty());
    EXPECT_EQ(coordinator().currentApplications(), first.applications);
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Update check failed after discovery of 2 apps: ") + debugText));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Finished processing")));

    logs->clear();
    RecordingTarget target;
    // The second pass has the first pass's list, so its early check runs and fails too.
    const RefreshResult refreshed = refresh(target);
    ASSERT_TRUE(refreshed.updateCheckFailed());
    EXPECT_EQ(ids(refreshed.applications), ids(first.applications));
    EXPECT_TRUE(refreshed.brewUpdates.isEmpty() && refreshed.masUpdates.isEmpty());
    EXPECT_EQ(coordinator().currentApplications(), refreshed.applications);
    EXPECT_EQ(target.values, refreshProgress(2)) << "the pass ended with a list to show";
    // The early check ran on a known list either way, and its failure is only a warning.
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Early update check failed: ") + debugText));
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Update check failed after discovery of 2 apps: ") + debugText));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Full refresh completed")));
}

struct FailedDiscoveryCase {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char *label;
    bool earlierPass;
    bool fullRefresh;
    QList<int> updateChecks; // application counts of the update checks the failed pass ran
};

TEST_F(AppCoordinatorTest, FailedDiscoveryLeavesOnlyAfterTheEarlyCheckRanOnTheEarlierList) {
    const QList<FailedDiscoveryCase> cases = {
        {"very first discovery: nothing known, no check", false, false, {}},
        {"first discovery again: the known list is checked", true, false, {2}},
        {"full refresh: the known list is checked", true, true, {2}},
    };
    for (const FailedDiscoveryCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a coordinator that knows nothing.
        svc.reset();
        // The folder may be gone if an earlier case stopped before moving it back.
        ASSERT_TRUE(QDir().mkpath(locations.applicationsDir));
        QStringList earlierIds;
        if (c.earlierPass) earlierIds = ids(discover().applications);
        ASSERT_EQ(earlierIds.size(), c.earlierPass ? 2 : 0);
        const QString moved = path(QStringLiteral("moved-away"));
        // With the applications folder moved away, discovery fails with
        // applicationsDirectoryNotFound.
        ASSERT_TRUE(QDir().rename(locations.applicationsDir, moved));
        logs->clear();

        RecordingTarget target;
        bool failed = false;
        try {
            if (c.fullRefresh)
                refresh(target);
            else
                discover();
        } catch (const DiscoveryError &e) {
            // Only that exact error counts; any other exception escapes and fails the test.
            failed = e == DiscoveryError::applicationsDirectoryNotFound();
        }
        EXPECT_TRUE(failed);
        // Whatever the early check ran had ended before the error arrived.
        EXPECT_EQ(updateChecks(), c.updateChecks);
        EXPECT_EQ(ids(coordinator().currentApplications()), earlierIds);
        // Discovery's first report 0.0 maps to 0.1 + 0.8 × 0.0 = 0.1, and the pass fails before
        // reporting again.
        if (c.fullRefresh) EXPECT_EQ(target.values, (QList<double>{0.0, 0.1, 0.1})) << "left where the mapped reports put it";
        EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[WARNING] Update check failed after discovery")));

        // Restored for the next case and for teardown.
        ASSERT_TRUE(QDir().rename(moved, locations.applicationsDir));
    }
}

TEST_F(AppCoordinatorTest, EarlyCheckOfARefreshSeesTheEarlierListWhileASlowDiscoveryRuns) {
    // The earlier list of two that the early check should see.
    ASSERT_EQ(discover().applications.size(), 2);
    bundle({}, QStringLiteral("Gamma"), QStringLiteral("com.example.gamma"));
    // The installed casks expire, and listing them now goes on until the test lets it end.
    clock.advance(CaskService::installedLifetime + 1);
    // Holds the listing until open() is called, so the discovery stays in progress.
    const FakeExecutable::Gate gate(path(QStringLiteral("listing-gate")));
    const auto *listing = &gate;
    makeBrew({{QStringLiteral("list --cask"), FakeExecutable::heldAt(listing, FakeExecutable::ok("alpha\n"))}});
    logs->clear();

    RecordingTarget target;
    // The refresh runs as a job so the test can act while it waits on brew.
    auto refreshing = async::Job<RefreshResult>::start([&](async::CancellationToken) { return coordinator().performFullRefresh(target); });
    ASSERT_TRUE(spinUntil([&] { return listing->arrivals() == 1; })) << "the discovery waits for brew";
    // Waits until the early check's pause is set on the clock; advancing before it would pass no
    // timer.
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.5);
    // The early check finished on two applications while the discovery still waits for the gate.
    ASSERT_TRUE(spinUntil([&] { return updateChecks() == QList<int>{2}; })) << "the early check ran on the earlier list";
    EXPECT_FALSE(refreshing.isFinished());

    // Releases the listing so the discovery finishes with Gamma included.
    listing->open();
    const RefreshResult result = await(refreshing.result());
    EXPECT_EQ(result.applications.size(), 3);
    // The second check covers the new list of three.
    EXPECT_EQ(updateChecks(), (QList<int>{2, 3})) << "early check on the earlier list, then the new list";
    EXPECT_EQ(target.values, refreshProgress(3));
}

} // namespace
