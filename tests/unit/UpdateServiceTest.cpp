/*
 * Checks UpdateService against real BrewService, CaskService, SparkleService, SkipUpdateService
 * and MASService, with a fake brew executable, a manual clock and a captured log standing in for
 * the outside world. The fixture builds the services in dependency order and tears them down in
 * reverse. Small helpers build adopted-cask and store application records, ready-made BrewUpdate
 * values and `brew outdated` JSON. The tests cover the outdated-JSON reader, the 1800-second cask
 * check cache, the cleanup, pause, upgrade and verify sequence of a cask run and how it ends on
 * failure, refusal, overlap or cancel, discovery with skipped-version filtering, cache clearing,
 * and store and feed updates.
 */
#include "BundleBuilder.h"
#include "FakeExecutable.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"

#include "model/Error.h"
#include "model/SparkleErrors.h"
#include "platform/appcast/Updater.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/UpdateService.h"

#include <QDir>

using namespace zendry;
using namespace zendry::test;
using namespace std::chrono_literals;

namespace {

// Builds an application that counts as brew-managed: alreadyAdopted is true and adoptedCask is
// set, and the cask's name is the token that the reader matches against the JSON "name" field. The
// bundle path points at a location that does not exist, so no step can touch a real bundle. The
// cask id is "cask-" plus the id, e.g. "A" gives "cask-A".
Application adoptedApp(const QString &id, const QString &token, const QString &bundleIdentifier) {
    Application app;
    app.id = id;
    app.name = token;
    app.displayName = token;
    app.bundlePath = QStringLiteral("/nonexistent/%1.app").arg(token);
    app.bundleIdentifier = bundleIdentifier;
    app.bundleVersion = QStringLiteral("1");
    app.shortVersion = QStringLiteral("1.0");
    Cask cask;
    cask.id = QStringLiteral("cask-") + id;
    cask.name = token;
    app.adoptedCask = cask;
    app.alreadyAdopted = true;
    return app;
}

// Builds an application known to the store through its masApp record, whose first field is the
// store id that `mas outdated` output is matched on. The bundle identifier is derived from the
// lower-cased name, e.g. "Pages" gives "com.example.pages".
Application storeApp(const QString &id, const QString &storeId, const QString &name) {
    Application app;
    app.id = id;
    app.name = name;
    app.displayName = name;
    app.bundlePath = QStringLiteral("/nonexistent/%1.app").arg(name);
    app.bundleIdentifier = QStringLiteral("com.example.") + name.toLower();
    app.masApp = MASApp{storeId, name, QStringLiteral("1.0")};
    return app;
}

// Builds a BrewUpdate directly, without any check, for tests that start a cask run without filling
// the cache. The id follows the reader's scheme of application id, '_' and target version, e.g.
// "A" with the default "2.0" gives "A_2.0".
BrewUpdate brewUpdate(const QString &appId, const QString &token, const QString &from = QStringLiteral("1.0"),
                      const QString &to = QStringLiteral("2.0")) {
    BrewUpdate u;
    u.id = appId + QLatin1Char('_') + to;
    u.applicationId = appId;
    u.bundleIdentifier = QStringLiteral("com.example.") + token;
    u.caskName = token;
    u.currentVersion = from;
    u.availableVersion = to;
    return u;
}

// Builds the object form of `brew outdated --cask --greedy --json`: an empty formulae array and
// one cask object per (name, installed, current) tuple, each not pinned. For one tuple ("x",
// "1.0", "2.0") it yields
// {"formulae":[],"casks":[{"name":"x","installed_versions":["1.0"],"current_version":"2.0",...}]};
// an empty list yields "casks":[].
QByteArray outdatedJson(const QList<std::tuple<QString, QString, QString>> &casks) {
    QByteArray out = R"({"formulae":[],"casks":[)";
    for (int i = 0; i < casks.size(); ++i) {
        const auto &[name, installed, current] = casks[i];
        // A comma goes before every entry except the first, so the array stays valid JSON for any
        // count.
        if (i) out += ',';
        out += QStringLiteral(R"({"name":"%1","installed_versions":["%2"],"current_version":"%3","pinned":false,"pinned_version":null})")
                   .arg(name, installed, current)
                   .toUtf8();
    }
    return out + "]}";
}

// The exact argument list of the cask check; tests compare the fake's recorded argument lists
// against it to prove the check ran once, with nothing extra.
const QStringList kOutdatedCheck{QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("--greedy"), QStringLiteral("--json")};

// The exact argument list of the upgrade step for a token, with --force before the token and
// --no-quarantine after it, in the order the run is expected to pass them.
QStringList upgradeArgs(const QString &token) {
    return {QStringLiteral("upgrade"), QStringLiteral("--cask"), QStringLiteral("--force"), token, QStringLiteral("--no-quarantine")};
}

// Wires the services the way UpdateService needs them, with a fresh fake brew and an empty log for
// each test, so every test starts with no cache, no stamp and no recorded brew calls.
class UpdateServiceTest : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // The clock is installed before any service exists, so every timestamp and cache age the
        // services compute comes from the manual clock and stays fixed until a test advances it.
        Clock::setCurrent(&clock);
        // The fake is placed at the first brew location; several tests replace it with a new one
        // mid-test to drop earlier responses and recorded calls.
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        askpass = std::make_unique<AskpassService>(logger);
        brewService = std::make_unique<BrewService>(logger, *askpass);
        caskService = std::make_unique<CaskService>(logger, *brewService);
        sparkleService = std::make_unique<SparkleService>(logger);
        skipService = std::make_unique<SkipUpdateService>(logger);
        masService = std::make_unique<MASService>(logger);
        // UpdateService takes references to the five services, so it is built last and must not
        // outlive them.
        service = std::make_unique<UpdateService>(logger, *brewService, *caskService, *sparkleService, *skipService, *masService);
        // Drops whatever the construction logged, so log assertions see only what the test itself
        // caused.
        logs->clear();
    }

    // Destroys in the reverse order of SetUp: the update service goes first because it holds
    // references to all the others, and askpass goes last because BrewService was built on it.
    void TearDown() override {
        service.reset();
        masService.reset();
        skipService.reset();
        sparkleService.reset();
        caskService.reset();
        brewService.reset();
        askpass.reset();
        ZendryTest::TearDown();
    }

    // Counts recorded brew calls whose first argument equals the given word, e.g. how many
    // upgrades ran; argument lists that are empty are skipped so first() is never called on them.
    int callsStartingWith(const QString &first) const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (!args.isEmpty() && args.first() == first) ++n;
        return n;
    }

    // Fills the cask cache with one update for the application, through a real check.
    void fillBrewCache(const Application &app, const QString &from, const QString &to) {
        brew->on(QStringLiteral("outdated --cask --greedy --json"),
                 FakeExecutable::ok(outdatedJson({{app.adoptedCask->name, from, to}})));
        // A fatal assertion here only leaves this helper, so the calling test goes on even when
        // the cache could not be filled; the check runs without administrator permission.
        ASSERT_EQ(await(service->checkBrewUpdates({app}, false)).size(), 1);
    }

    // Moves only when a test calls advance, which makes cache lifetimes and the pause inside a
    // cask run fully under test control.
    ManualClock clock;
    Logger logger;
    // Held by pointer so a test can replace the fake with a fresh one, clearing its responses and
    // call record.
    std::unique_ptr<FakeExecutable> brew;
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brewService;
    std::unique_ptr<CaskService> caskService;
    std::unique_ptr<SparkleService> sparkleService;
    std::unique_ptr<SkipUpdateService> skipService;
    std::unique_ptr<MASService> masService;
    std::unique_ptr<UpdateService> service;
};

// ---------------------------------------------------------------------------------------------
// The reader of `brew outdated --cask --greedy --json`

struct ReaderCase {
    // Passed to SCOPED_TRACE so a failing assertion names the table row it came from.
    const char *label;
    // The raw standard output of the outdated check, fed to the reader as UTF-8 text.
    QByteArray json;
    // expected updates as "applicationId caskName current available"
    QStringList updates;
    // log lines that must appear, exactly
    QStringList lines;
};

// Feeds each row straight to parseBrewOutdatedOutput, without running brew, against three adopted
// applications of which B and C share the same cask token.
TEST_F(UpdateServiceTest, OutdatedJsonReaderTable) {
    const QList<Application> adopted{adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")),
                                     adoptedApp(QStringLiteral("B"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slack")),
                                     adoptedApp(QStringLiteral("C"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slack2"))};
    // Empty or blank output logs a different line from an object whose casks array is empty. The
    // installed version comes from the first text in installed_versions, else from
    // installed_version; the offered version from current_version when it is text, else from
    // latest_version. Versions compare by numbered parts, so "1.2.9" to "1.2.10" is an update even
    // though comparing them as text would put "1.2.9" last. A cask no application adopted is
    // dropped without a log line, and a cask without a name or versions is skipped while the rest
    // are still read.
    const QList<ReaderCase> cases{
        {"empty array", "[]", {}, {"[INFO] No outdated casks found"}},
        {"empty output", "", {}, {"[INFO] No outdated casks found"}},
        {"blank output", "  \n\t \n", {}, {"[INFO] No outdated casks found"}},
        {"blank-wrapped empty array", " \n[]\n", {}, {"[INFO] No outdated casks found"}},
        {"object with empty casks", R"({"formulae":[],"casks":[]})", {}, {"[INFO] No outdated casks in JSON result"}},
        {"installed_versions, first wins",
         R"({"casks":[{"name":"firefox","installed_versions":["1.0","0.9"],"current_version":"1.1"}]})",
         {"A firefox 1.0 1.1"},
         {}},
        {"bare array reads like casks",
         R"([{"name":"firefox","installed_versions":["1.0"],"current_version":"1.1"},{"name":"slack","installed_versions":["4.0"],"current_version":"4.1"}])",
         {"A firefox 1.0 1.1", "B slack 4.0 4.1"},
         {}},
        {"installed_version text", R"([{"name":"firefox","installed_version":"2.0","current_version":"3.0"}])", {"A firefox 2.0 3.0"}, {}},
        {"installed_versions not texts falls back",
         R"([{"name":"firefox","installed_versions":[1],"installed_version":"2.0","current_version":"3.0"}])",
         {"A firefox 2.0 3.0"},
         {}},
        {"latest_version without current_version", R"([{"name":"firefox","installed_versions":["1.0"],"latest_version":"1.5"}])",
         {"A firefox 1.0 1.5"},
         {}},
        {"current_version not text falls back",
         R"([{"name":"firefox","installed_versions":["1.0"],"current_version":null,"latest_version":"1.6"}])",
         {"A firefox 1.0 1.6"},
         {}},
        {"current_version wins over latest_version",
         R"([{"name":"firefox","installed_versions":["1.0"],"current_version":"1.7","latest_version":"9.9"}])",
         {"A firefox 1.0 1.7"},
         {}},
        {"numeric comparison, not text", R"([{"name":"firefox","installed_versions":["1.2.9"],"current_version":"1.2.10"}])",
         {"A firefox 1.2.9 1.2.10"},
         {}},
        {"unknown cask is dropped silently", R"([{"name":"zoom","installed_versions":["1.0"],"current_version":"2.0"}])", {}, {}},
        {"same version", R"([{"name":"firefox","installed_versions":["2.0"],"current_version":"2.0"}])",
         {},
         {"[INFO] Skipping cask update for firefox: versions are the same or not newer"}},
        {"installed newer than offered", R"([{"name":"firefox","installed_versions":["2.0"],"current_version":"1.9"}])",
         {},
         {"[INFO] Skipping cask update for firefox: versions are the same or not newer"}},
        {"missing name", R"([{"installed_versions":["1.0"],"current_version":"2.0"},{"name":"slack","installed_versions":["1"],"current_version":"2"}])",
         {"B slack 1 2"},
         {"[WARNING] Cask missing 'name' field, skipping"}},
        {"missing versions",
         R"([{"name":"firefox","current_version":"2.0"},{"name":"slack","installed_versions":[],"current_version":"2"},{"name":"x","installed_versions":["1"]}])",
         {},
         {"[WARNING] Cask 'firefox' missing version information, skipping", "[WARNING] Cask 'slack' missing version information, skipping",
          "[WARNING] Cask 'x' missing version information, skipping"}},
        {"empty object", "{}", {}, {"[WARNING] Root object exists but no 'casks' array found. Keys: []", "[INFO] No outdated casks in JSON result"}},
        {"object without casks", R"({"formulae":[]})",
         {},
         {"[WARNING] Root object exists but no 'casks' array found. Keys: [\"formulae\"]", "[INFO] No outdated casks in JSON result"}},
        {"casks not objects", R"({"casks":[1,2],"formulae":[]})",
         {},
         {"[WARNING] Root object exists but no 'casks' array found. Keys: [\"casks\", \"formulae\"]", "[INFO] No outdated casks in JSON result"}},
    };

    // Every row is expected to be read without throwing, including the ones that yield nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        logs->clear();
        // Advancing 10 seconds before each row makes every stamp distinct, so the stamp check
        // below proves this row set it rather than an earlier one.
        clock.advance(10);
        QList<BrewUpdate> result;
        ASSERT_NO_THROW(result = service->parseBrewOutdatedOutput(QString::fromUtf8(c.json), adopted));
        QStringList got;
        for (const auto &u : result) {
            got << QStringLiteral("%1 %2 %3 %4").arg(u.applicationId, u.caskName, u.currentVersion, u.availableVersion);
            // Every produced update must carry the id scheme of application id, '_' and available
            // version, and the cask-update type.
            EXPECT_EQ(u.id, u.applicationId + QLatin1Char('_') + u.availableVersion);
            EXPECT_EQ(u.updateType, BrewUpdate::UpdateType::CaskUpdate);
        }
        EXPECT_EQ(got, c.updates);
        // On failure the whole captured log is printed, to show which line was written instead.
        for (const auto &line : c.lines) EXPECT_TRUE(logs->contains(line)) << line.toStdString() << "\n" << logs->texts().join('\n').toStdString();
        // A successful read stamps the time and leaves exactly the found updates in the cache.
        EXPECT_EQ(service->lastBrewUpdateCheck(), clock.now());
        // The cache holds exactly this row's updates: a row that finds nothing after a row that
        // found two leaves zero entries, so each read replaces the cache rather than adding to it.
        EXPECT_EQ(service->cachedBrewUpdates().size(), result.size());
    }
}

// With two adopted applications sharing one token, the single update goes to the first in list
// order, A, and its bundle identifier is taken from A's record, not from the token.
TEST_F(UpdateServiceTest, OutdatedJsonReaderMapsFieldsAndGivesASharedTokenToTheFirstApplication) {
    const QList<Application> adopted{adoptedApp(QStringLiteral("A"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slack")),
                                     adoptedApp(QStringLiteral("B"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.other"))};
    const auto result = service->parseBrewOutdatedOutput(
        QStringLiteral(R"({"casks":[{"name":"slack","installed_versions":["4.0"],"current_version":"4.1"}]})"), adopted);
    ASSERT_EQ(result.size(), 1);
    BrewUpdate expected;
    expected.id = QStringLiteral("A_4.1");
    expected.applicationId = QStringLiteral("A");
    expected.bundleIdentifier = QStringLiteral("com.tinyspeck.slack");
    expected.caskName = QStringLiteral("slack");
    expected.currentVersion = QStringLiteral("4.0");
    expected.availableVersion = QStringLiteral("4.1");
    expected.updateType = BrewUpdate::UpdateType::CaskUpdate;
    EXPECT_EQ(result.first(), expected);
    EXPECT_EQ(service->cachedBrewUpdates(), QList<BrewUpdate>{expected});
}

TEST_F(UpdateServiceTest, MalformedJsonFallsBackToTheCacheOrThrows) {
    const QList<Application> adopted{adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"))};

    // With nothing cached the read fails and nothing is stamped.
    for (const char *bad : {"{not json", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(bad);
        logs->clear();
        EXPECT_THROW(service->parseBrewOutdatedOutput(QString::fromLatin1(bad), adopted), BrewError);
        EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[ERROR] JSON parsing error: ")));
        EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] JSON parsing failed and no cached data available, will retry on next request")));
        EXPECT_FALSE(service->lastBrewUpdateCheck().has_value());
    }
    logs->clear();
    // Repeats the array-of-numbers input to check the exact description the caller gets and the
    // distinct log line for a root that is neither object nor array.
    try {
        service->parseBrewOutdatedOutput(QStringLiteral("[1, 2]"), adopted);
        ADD_FAILURE() << "an array of numbers is no list of casks";
    } catch (const BrewError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Homebrew command failed: Unexpected JSON structure from brew outdated"));
    }
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Unexpected JSON structure - not an object or array")));

    // With a cached update the read answers from the cache and keeps the old time.
    service->parseBrewOutdatedOutput(QStringLiteral(R"([{"name":"firefox","installed_versions":["1"],"current_version":"2"}])"), adopted);
    const auto stamped = service->lastBrewUpdateCheck();
    // The clock moves 60 seconds so that a broken read which stamped the time would be caught by
    // the comparison at the end.
    clock.advance(60);
    logs->clear();
    // With one update cached, a broken read returns that cached update instead of throwing and
    // reports the cache size in its log line.
    const auto cached = service->parseBrewOutdatedOutput(QStringLiteral("{oops"), adopted);
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.first().availableVersion, QStringLiteral("2"));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] JSON parsing failed, using cached update data (1 updates)")));
    EXPECT_EQ(service->lastBrewUpdateCheck(), stamped);
}

// ---------------------------------------------------------------------------------------------
// The cask check against a fake brew

TEST_F(UpdateServiceTest, CaskCheckRunsOutdatedOnceAndAnswersFromTheCacheFor1800Seconds) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    // `brew outdated` ends with status 1 when it lists something: that is no failure.
    brew->on(QStringLiteral("outdated --cask --greedy --json"),
             FakeExecutable::Response{1, outdatedJson({{QStringLiteral("firefox"), QStringLiteral("120.0"), QStringLiteral("121.0")}}), {}, 0, {}});

    auto first = await(service->checkBrewUpdates({firefox}, false));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().availableVersion, QStringLiteral("121.0"));
    // Exactly one run of brew, with exactly the check's arguments.
    EXPECT_EQ(brew->argumentLists(), QList<QStringList>{kOutdatedCheck});
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Checking updates for 1 Brew-managed applications")));

    // Within the lifetime the cache answers, whatever applications are passed.
    clock.advance(1799);
    logs->clear();
    EXPECT_EQ(await(service->checkBrewUpdates({}, false)), first);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using cached Brew update results")));
    EXPECT_EQ(brew->callCount(), 1);

    // One more second brings the age to 1800, where the cache is stale and brew runs again; the
    // fake gives the same answer, so the result matches.
    clock.advance(1);
    EXPECT_EQ(await(service->checkBrewUpdates({firefox}, false)), first);
    EXPECT_EQ(brew->callCount(), 2);
}

// An application with the adopted flag cleared and one with no cask are both not brew-managed, so
// the check does no brew run and returns nothing, yet it still stamps the check time as now.
TEST_F(UpdateServiceTest, CaskCheckWithoutAdoptedApplicationsRunsNoBrew) {
    auto unadopted = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    unadopted.alreadyAdopted = false;
    auto noCask = adoptedApp(QStringLiteral("B"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slack"));
    noCask.adoptedCask.reset();
    EXPECT_TRUE(await(service->checkBrewUpdates({unadopted, noCask}, true)).isEmpty());
    EXPECT_EQ(brew->callCount(), 0);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] No Brew-managed applications found")));
    EXPECT_EQ(service->lastBrewUpdateCheck(), clock.now());
}

// Even with administrator permission granted, a failing check is reported as a plain command
// failure whose text does not mention administrator rights.
TEST_F(UpdateServiceTest, CaskCheckNeverAsksForAdministratorRightsEvenWhenAllowed) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    brew->on(QStringLiteral("outdated --cask --greedy --json"), FakeExecutable::fail(2, {}, "Error: Network unreachable\n"));

    try {
        await(service->checkBrewUpdates({firefox}, /*hasAdminPermission*/ true));
        FAIL() << "a failing check must fail";
    } catch (const BrewError &e) {
        EXPECT_EQ(e.kind(), BrewError::Kind::CommandFailed);
        EXPECT_FALSE(e.description().contains(QLatin1String("Administrator")));
    }
    // One plain run: no retry with the askpass environment that would raise a password dialog.
    const auto calls = brew->calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().args, kOutdatedCheck);
    EXPECT_FALSE(calls.first().env.contains(QStringLiteral("SUDO_ASKPASS")));
    // A failed check changes neither the cache nor its time.
    EXPECT_FALSE(service->lastBrewUpdateCheck().has_value());
}

// `brew outdated` that ends without its answer (no network, unreadable output) is a failed check:
// it reaches the caller as the check's error, and the last good result and its time stay.
TEST_F(UpdateServiceTest, CaskCheckWithoutAnAnswerFromBrewFailsAndKeepsTheLastResult) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    struct Case {
        const char *label;
        FakeExecutable::Response response;
    };
    // Three runs without a usable answer: status 1 with only an error on standard error, status 1
    // with output that is not valid UTF-8, and status 0 with output that is not valid UTF-8.
    const QList<Case> cases{
        {"status 1, nothing printed", FakeExecutable::fail(1, {}, "Error: Failed to download https://formulae.brew.sh/api/cask.jws.json\n")},
        {"status 1, output not UTF-8", FakeExecutable::fail(1, "{\"casks\":[{\"name\":\"\xff\"}]}")},
        {"status 0, output not UTF-8", FakeExecutable::ok("\xc3\x28")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A new service and fake for every row, so each row starts with an empty cache and no
        // recorded calls.
        service = std::make_unique<UpdateService>(logger, *brewService, *caskService, *sparkleService, *skipService, *masService);
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        fillBrewCache(firefox, QStringLiteral("120.0"), QStringLiteral("121.0"));
        const auto cached = service->cachedBrewUpdates();
        const auto checked = service->lastBrewUpdateCheck();
        // Ageing the cache by its full lifetime makes it stale, so the discovery must run brew
        // instead of answering from the cache.
        clock.advance(UpdateService::kCacheLifetimeSeconds);
        // A fresh fake, so the call count covers only the failing check.
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        brew->on(QStringLiteral("outdated --cask --greedy --json"), c.response);
        logs->clear();

        try {
            // Discovery passes the check's error on to its caller instead of reporting no updates.
            await(service->discoverUpdates({firefox}, false));
            ADD_FAILURE() << "a check without an answer must fail the discovery";
        } catch (const BrewError &e) {
            EXPECT_EQ(e.kind(), BrewError::Kind::CommandFailed);
        }
        EXPECT_EQ(brew->callCount(), 1);
        // The failure must not be mistaken for an empty result.
        EXPECT_FALSE(logs->contains(QStringLiteral("[INFO] No outdated casks found")));
        // The last good result and its stamp survive the failed check unchanged.
        EXPECT_EQ(service->cachedBrewUpdates(), cached);
        EXPECT_EQ(service->lastBrewUpdateCheck(), checked);
    }
}

// ---------------------------------------------------------------------------------------------
// The cask update run

TEST_F(UpdateServiceTest, CaskRunCleansUpgradesVerifiesAndDropsTheCacheEntry) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    fillBrewCache(firefox, QStringLiteral("120.0"), QStringLiteral("121.0"));
    // Forgets the check's call so the recorded list holds only the run's own brew calls.
    brew->clearCalls();
    // The verification step succeeds with empty output, which the run takes to mean the cask is no
    // longer outdated.
    brew->on(QStringLiteral("outdated --cask firefox"), FakeExecutable::ok());
    logs->clear();

    // The run pauses for 0.5 seconds of clock time after the cleanup, so the helper is given the
    // clock and that length to get past the pause.
    awaitPastPause(clock, 0.5, service->updateViaBrew(service->cachedBrewUpdates().first(), true));

    // The run makes three calls in this order: cleanup of the token, the upgrade, and `outdated
    // --cask` of the token alone to verify.
    EXPECT_EQ(brew->argumentLists(), (QList<QStringList>{{QStringLiteral("cleanup"), QStringLiteral("firefox")},
                                                         upgradeArgs(QStringLiteral("firefox")),
                                                         {QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("firefox")}}));
    // A verified upgrade removes the update from the cache.
    EXPECT_TRUE(service->cachedBrewUpdates().isEmpty());
    // The running mark for A is cleared once the run ends.
    EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
    for (const char *line : {"[INFO] Updating application A via Brew", "[INFO] Cleaning up before upgrade for firefox",
                             "[INFO] Cleanup completed for firefox", "[INFO] Upgrading firefox with --force",
                             "[INFO] Verification: firefox is up-to-date", "[INFO] Update verified successful for firefox",
                             "[INFO] Successfully updated firefox", "[INFO] Cleaned up active brew update task for A"})
        EXPECT_TRUE(logs->contains(QString::fromLatin1(line))) << line;
}

TEST_F(UpdateServiceTest, CaskRunThatBrewStillListsAsOutdatedFailsAndKeepsTheUpdate) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    fillBrewCache(firefox, QStringLiteral("120.0"), QStringLiteral("121.0"));
    // Verification exits with status 1 and lists the token on standard output, which the run reads
    // as the upgrade not having taken.
    brew->on(QStringLiteral("outdated --cask firefox"), FakeExecutable::fail(1, "firefox\n"));
    const auto update = service->cachedBrewUpdates().first();

    try {
        awaitPastPause(clock, 0.5, service->updateViaBrew(update, false));
        FAIL() << "an upgrade that did not take must not count as success";
    } catch (const BrewError &e) {
        EXPECT_EQ(e.kind(), BrewError::Kind::CommandFailed);
        EXPECT_TRUE(e.description().contains(QLatin1String("still lists firefox as outdated")));
    }
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Verification: firefox still shows as outdated")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Update may have failed for firefox - version check failed")));
    EXPECT_FALSE(logs->contains(QStringLiteral("[INFO] Successfully updated firefox")));
    // A failed verification keeps the update in the cache, so it is still offered.
    EXPECT_EQ(service->cachedBrewUpdates(), QList<BrewUpdate>{update});
    EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
}

TEST_F(UpdateServiceTest, CaskRunToleratesFailedCleanupAndUnverifiableResult) {
    // A failing cleanup is only warned about; the upgrade still runs.
    brew->on(QStringLiteral("cleanup firefox"), FakeExecutable::fail(1, {}, "Error: cleanup broke\n"));
    // Responses are given out one per call in order: the first run's verification fails outright,
    // the second run's lists a different cask.
    brew->on(QStringLiteral("outdated --cask firefox"),
             {FakeExecutable::fail(2, {}, "Error: no network\n"), FakeExecutable::ok("firefox-nightly\n")});

    // The update is built by hand here, not taken from the cache, and administrator permission is
    // not granted.
    awaitPastPause(clock, 0.5, service->updateViaBrew(brewUpdate(QStringLiteral("A"), QStringLiteral("firefox")), false));
    EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[WARNING] Cleanup failed for firefox, continuing anyway: ")));
    // A verification that cannot run is warned about and the run still counts as verified, so the
    // upgrade is not retried or reported as failed.
    EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[WARNING] Could not verify update status for firefox: ")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update verified successful for firefox")));
    EXPECT_EQ(callsStartingWith(QStringLiteral("upgrade")), 1);

    // Another cask that merely contains the token is no sign that this one is still outdated.
    logs->clear();
    // The second verification output names another cask whose name merely contains the token; only
    // an exact token counts as still outdated, so this run is reported up-to-date.
    awaitPastPause(clock, 0.5, service->updateViaBrew(brewUpdate(QStringLiteral("A"), QStringLiteral("firefox")), false));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Verification: firefox is up-to-date")));
}

TEST_F(UpdateServiceTest, CaskRunFailuresReachTheCallerAndKeepTheCacheEntry) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    fillBrewCache(firefox, QStringLiteral("120.0"), QStringLiteral("121.0"));
    const auto update = service->cachedBrewUpdates().first();

    struct Case {
        const char *label;
        QByteArray stderrText;
        bool admin;
        QString expected; // the description the caller sees
    };
    // With permission granted, a sudo password demand or an "Operation not permitted" on standard
    // error yields the manual-update message; any other error passes through after "Homebrew
    // command failed:" and a blank line, with the trailing newline dropped. Without permission, a
    // sudo password demand yields the privileges message, while "Operation not permitted" gives
    // brew's own text.
    const QList<Case> cases{
        {"sudo password with permission", "sudo: a password is required\n", true,
         QStringLiteral("Homebrew command failed: Zendry cannot update this cask through brew even with Admin Password permission. You "
                        "will need to update manually")},
        {"not permitted with permission", "rm: /Applications/Firefox.app: Operation not permitted\n", true,
         QStringLiteral("Homebrew command failed: Zendry cannot update this cask through brew even with Admin Password permission. You "
                        "will need to update manually")},
        {"other failure with permission", "Error: Download failed\n", true, QStringLiteral("Homebrew command failed:\n\nError: Download failed")},
        // Output that is not UTF-8 is shown with its invalid bytes replaced, never as nothing.
        {"failure told in bytes that are not UTF-8", "Error: Download failed for Caf\xe9 \xff\n", true,
         QStringLiteral("Homebrew command failed:\n\nError: Download failed for Caf\uFFFD \uFFFD")},
        {"any failure without permission", "sudo: a password is required\n", false,
         QStringLiteral("Administrator privileges required but permission not granted")},
        // Without the permission the run never tried with administrator rights: brew's own error.
        {"not permitted without permission", "rm: /Applications/Firefox.app: Operation not permitted\n", false,
         QStringLiteral("Homebrew command failed:\n\nrm: /Applications/Firefox.app: Operation not permitted")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh fake per row so only that row's upgrade failure is registered.
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        brew->on(QStringLiteral("upgrade *"), FakeExecutable::fail(1, {}, c.stderrText));
        logs->clear();
        try {
            awaitPastPause(clock, 0.5, service->updateViaBrew(update, c.admin));
            ADD_FAILURE() << "expected a failure";
        } catch (const BrewError &e) {
            EXPECT_EQ(e.description(), c.expected);
        }
        EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[ERROR] Update failed for firefox: ")));
        // The permission-failure log line appears exactly for the rows whose description mentions
        // the Admin Password, i.e. the first two.
        EXPECT_EQ(logs->contains(QStringLiteral("[ERROR] Permission-related update failure for firefox")),
                  c.expected.contains(QLatin1String("Admin Password")));
        // Every kind of failure leaves the cache entry in place and the application no longer
        // marked as running.
        EXPECT_EQ(service->cachedBrewUpdates(), QList<BrewUpdate>{update});
        EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
        EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleaned up active brew update task for A")));
    }
}

TEST_F(UpdateServiceTest, SecondCaskRunForTheSameApplicationReturnsAtOnce) {
    // The gate holds the upgrade call until the test opens it, keeping the first run in progress.
    const auto *gate = brew->gate(QStringLiteral("upgrade"));
    brew->on(QStringLiteral("upgrade *"), FakeExecutable::heldAt(gate));
    // The first run is started as a separate job; it must already be marked running by the time
    // start returns.
    auto first = async::Job<bool>::start(
        [this](async::CancellationToken) { return service->updateViaBrew(brewUpdate(QStringLiteral("A"), QStringLiteral("firefox")), false); });
    ASSERT_TRUE(service->isBrewUpdateRunning(QStringLiteral("A")));

    // A second run for the same application returns false at once and runs nothing, only logging a
    // warning.
    EXPECT_FALSE(await(service->updateViaBrew(brewUpdate(QStringLiteral("A"), QStringLiteral("firefox")), false))) << "refused: nothing ran";
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Brew update already in progress for application A")));
    // Waits until the first run sits in its post-cleanup pause, then moves the clock past it and
    // waits for the upgrade to arrive at the gate.
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.5);
    ASSERT_TRUE(spinUntil([&] { return gate->arrivals() == 1; }));
    // While the gate is closed the first run cannot finish.
    EXPECT_FALSE(first.isFinished());

    gate->open();
    EXPECT_TRUE(await(first.result()));
    // One cleanup and one upgrade in total prove the refused second run made no brew calls.
    EXPECT_EQ(callsStartingWith(QStringLiteral("upgrade")), 1);
    EXPECT_EQ(callsStartingWith(QStringLiteral("cleanup")), 1);
    EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
}

// A cancel before brew upgrades stops the run there and ends it as cancelled (never as a
// success). Once brew upgrades, a bundle may be half moved: the cancel no longer counts, and the
// run verifies and reports what is on disk.
TEST_F(UpdateServiceTest, CancelledCaskRunStopsBeforeTheUpgradeOrReportsTheUpgrade) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    fillBrewCache(firefox, QStringLiteral("120.0"), QStringLiteral("121.0"));
    const auto update = service->cachedBrewUpdates().first();
    // The three points where the cancel is raised: before the run starts, during the pause after
    // the cleanup, and while brew is inside the upgrade.
    enum class CancelAt { Start, CleanupPause, Upgrade };
    struct Case {
        const char *label;
        CancelAt at;
        QStringList commands; // the first words of the brew calls made
        QString stopLine;
        bool upgraded = false;
    };
    // Each row lists the first words of the brew calls expected, the log line that tells where the
    // run stopped, and whether the run ends as an upgrade.
    const QList<Case> cases{
        {"before the start", CancelAt::Start, {}, QStringLiteral("[INFO] Brew update for application A was cancelled before it started")},
        {"in the pause after the cleanup", CancelAt::CleanupPause, {QStringLiteral("cleanup")},
         QStringLiteral("[INFO] Cancelled update of firefox stopped before the upgrade")},
        {"while brew upgrades", CancelAt::Upgrade, {QStringLiteral("cleanup"), QStringLiteral("upgrade"), QStringLiteral("outdated")},
         QStringLiteral("[INFO] Cancelled update of firefox had already been upgraded by brew"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        const auto *gate = brew->gate(QStringLiteral("upgrade"));
        brew->on(QStringLiteral("upgrade *"), FakeExecutable::heldAt(gate));
        logs->clear();

        const auto cancel = async::CancellationToken::make();
        // Cancelling before the start means the run is refused before any brew call.
        if (c.at == CancelAt::Start) cancel.cancel();
        // The job's own token is ignored; the test's token is passed to the run, captured by
        // reference so the cancel calls below reach it.
        auto run = async::Job<bool>::start([&](async::CancellationToken) { return service->updateViaBrew(update, false, cancel); });
        if (c.at == CancelAt::CleanupPause) {
            // Waiting for the pause timer guarantees the cleanup has already run when the cancel
            // arrives.
            ASSERT_TRUE(clock.waitForTimers());
            cancel.cancel(); // the clock never moves: only the cancel ends the pause
        } else if (c.at == CancelAt::Upgrade) {
            // Gets past the pause, waits until brew sits in the upgrade, cancels, and only then
            // lets the upgrade finish, so the cancel lands while brew is upgrading.
            ASSERT_TRUE(clock.waitForTimers());
            clock.advance(0.5);
            ASSERT_TRUE(spinUntil([&] { return gate->arrivals() == 1; }));
            cancel.cancel();
            gate->open();
        }
        // A run cancelled after brew began upgrading still returns true; earlier cancels end with
        // CancelledError.
        if (c.upgraded) {
            EXPECT_TRUE(await(run.result()));
        } else {
            EXPECT_THROW(await(run.result()), async::CancelledError);
        }

        QStringList commands;
        // Keeps only the first word of each call, which is enough to see which steps ran.
        for (const auto &args : brew->argumentLists()) commands << args.first();
        EXPECT_EQ(commands, c.commands);
        EXPECT_TRUE(logs->contains(c.stopLine));
        EXPECT_EQ(logs->contains(QStringLiteral("[INFO] Successfully updated firefox")), c.upgraded);
        // Only an upgraded run drops the cache entry; cancelled runs leave it for the next
        // attempt.
        EXPECT_EQ(service->cachedBrewUpdates(), c.upgraded ? QList<BrewUpdate>{} : QList<BrewUpdate>{update});
        EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
    }
}

TEST_F(UpdateServiceTest, CaskTokensThatCouldBeOptionsOrPathsNeverReachBrew) {
    // Refused forms include option-like tokens, the empty text, upper case, whitespace, shell
    // characters, a trailing newline, relative and absolute paths, an empty or dash-leading tap
    // segment, a leading dot, a dollar sign and a non-ASCII letter.
    const QStringList refused{QStringLiteral("-rf"), QStringLiteral("--force"), QStringLiteral(""), QStringLiteral("Firefox"),
                              QStringLiteral("fire fox"), QStringLiteral("fire;fox"), QStringLiteral("firefox\n"), QStringLiteral("../x"),
                              QStringLiteral("/etc/passwd"), QStringLiteral("tap//x"), QStringLiteral("user/tap/-x"), QStringLiteral(".hidden"),
                              QStringLiteral("fire$fox"), QStringLiteral("f\u00efrefox")};
    for (const auto &token : refused) {
        SCOPED_TRACE(token.toStdString());
        EXPECT_FALSE(UpdateService::isValidCaskToken(token));
        try {
            // Each run is refused with BrewRefusal before any brew call, even with administrator
            // permission, and leaves nothing marked running.
            awaitPastPause(clock, 0.5, service->updateViaBrew(brewUpdate(QStringLiteral("A"), token), true));
            ADD_FAILURE() << "expected a refusal";
        } catch (const BrewRefusal &e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("is not a valid Homebrew cask name, so Zendry will not pass it to brew")));
        }
        EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
    }
    // No refused token produced any brew call at all.
    EXPECT_EQ(brew->callCount(), 0);

    // Accepted forms include a leading digit, hyphens, a three-part tap path, '@', '_', '+' and an
    // inner dot.
    for (const char *token : {"firefox", "1password", "visual-studio-code", "homebrew/cask/firefox", "font-fira-code", "temurin@17",
                              "libre_office", "c++", "foo.bar"})
        EXPECT_TRUE(UpdateService::isValidCaskToken(QString::fromLatin1(token))) << token;
}

// A tap's token would make brew fetch that tap from the network. Adoption refuses one the
// catalogue does not have, and so does every command an update run builds from a token, saying
// which it was: a catalogue that could not be loaded, or one without that token.
TEST_F(UpdateServiceTest, ATapsTokenReachesBrewOnlyWhenTheCatalogueHasIt) {
    TestHttpServer index;
    // The index lists one token, and only under this path.
    index.setBody(QStringLiteral("/api/cask.json"), R"([{"token":"user/tap/thing","version":"2.0"}])");
    // Builds the refusal text for a token when the index cannot be loaded, which names the load
    // error and the token.
    const auto unconfirmed = [](const char *token) {
        return QStringLiteral("The Homebrew cask index could not be loaded (Connection refused), so Zendry cannot confirm “%1” and will "
                              "not pass it to brew")
            .arg(QLatin1String(token));
    };
    struct Case {
        const char *token;
        bool served; // the index can be loaded
        QString refusal;
    };
    // The cases without the index first: a catalogue once loaded is kept.
    const QList<Case> cases = {
        {"a/b/c", false, unconfirmed("a/b/c")},
        {"homebrew/cask-versions/firefox", false, unconfirmed("homebrew/cask-versions/firefox")},
        {"a/b/c", true, QStringLiteral("“a/b/c” is not in the Homebrew cask index, so Zendry will not pass it to brew")},
    };
    for (const Case &c : cases) {
        const QString tap = QString::fromLatin1(c.token);
        SCOPED_TRACE(tap.toStdString());
        // Only the last row points the index location at the local server; earlier rows run
        // without a reachable index.
        if (c.served) setLocations([&](Locations &l) { l.caskIndexUrl = index.url(QStringLiteral("/api/cask.json")).toString(); });
        // Every token here passes the syntax check, so the refusal comes only from the catalogue
        // lookup.
        EXPECT_TRUE(UpdateService::isValidCaskToken(tap)) << "written as a token";
        logs->clear();
        try {
            awaitPastPause(clock, 0.5, service->updateViaBrew(brewUpdate(QStringLiteral("A"), tap), true));
            ADD_FAILURE() << "expected a refusal";
        } catch (const BrewRefusal &e) {
            EXPECT_EQ(e.description(), c.refusal) << "said as a refusal: no command ran";
        }
        EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Refusing to update via Brew: ") + c.refusal));
        // The cleanup step on its own also refuses the token, but as a logged warning rather than
        // a thrown error.
        awaitPastPause(clock, 0.5, service->cleanupBeforeUpgrade(tap));
        EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Cleanup skipped: ") + c.refusal));
        EXPECT_FALSE(service->isBrewUpdateRunning(QStringLiteral("A")));
    }
    // Across all rows, neither refusal ran any brew command.
    EXPECT_EQ(brew->callCount(), 0) << "no cleanup, upgrade or verification";

    // A tap's token that the catalogue lists goes through every step. (The catalogue is kept from
    // the last case: the run's only pause is the one after the cleanup.)
    EXPECT_EQ(await(caskService->getAllCasks(false)).size(), 1);
    // A listed tap token runs the full sequence and the run returns true.
    EXPECT_TRUE(awaitPastPause(clock, 0.5, service->updateViaBrew(brewUpdate(QStringLiteral("B"), QStringLiteral("user/tap/thing")), false)));
    EXPECT_EQ(brew->argumentLists(), (QList<QStringList>{{"cleanup", "user/tap/thing"},
                                                          upgradeArgs(QStringLiteral("user/tap/thing")),
                                                          {"outdated", "--cask", "user/tap/thing"}}));
}

// ---------------------------------------------------------------------------------------------
// Discovery

TEST_F(UpdateServiceTest, DiscoveryWithStoreSupportOffReturnsCaskUpdatesAndNeverRunsMas) {
    // Store support is not switched on in settings, so the fake mas must never be called.
    FakeExecutable mas(locations.masPaths.first());
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    const auto store = storeApp(QStringLiteral("S"), QStringLiteral("123"), QStringLiteral("Pages"));
    brew->on(QStringLiteral("outdated --cask --greedy --json"),
             FakeExecutable::ok(outdatedJson({{QStringLiteral("firefox"), QStringLiteral("1.0"), QStringLiteral("2.0")}})));

    // Discovery gets both applications; only the adopted one yields an update, and the store
    // record is ignored.
    const auto result = await(service->discoverUpdates({firefox, store}, false));
    ASSERT_EQ(result.brewUpdates.size(), 1);
    EXPECT_EQ(result.brewUpdates.first().caskName, QStringLiteral("firefox"));
    EXPECT_TRUE(result.sparkleUpdates.isEmpty());
    EXPECT_TRUE(result.masUpdates.isEmpty());
    EXPECT_EQ(mas.callCount(), 0);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Starting comprehensive update discovery for 2 applications")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update discovery completed: 1 brew, 0 sparkle, 0 MAS updates")));
}

TEST_F(UpdateServiceTest, DiscoveryOfNothingLogsZeroCounts) {
    // Store support on and no applications: every stage still logs its zero counts, and brew is
    // not run because nothing is brew-managed.
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    const auto result = await(service->discoverUpdates({}, false));
    EXPECT_TRUE(result.brewUpdates.isEmpty() && result.sparkleUpdates.isEmpty() && result.masUpdates.isEmpty());
    for (const char *line : {"[INFO] Filtering 0 Brew updates for skipped versions",
                             "[INFO] Filtered result: 0 updates after removing 0 skipped versions (started with 0)",
                             "[INFO] Filtering 0 Sparkle updates for skipped versions",
                             "[INFO] Filtered result: 0 Sparkle updates after removing 0 skipped versions (started with 0)",
                             "[INFO] No MAS apps found for update checking",
                             "[INFO] Update discovery completed: 0 brew, 0 sparkle, 0 MAS updates"})
        EXPECT_TRUE(logs->contains(QString::fromLatin1(line))) << line;
    EXPECT_EQ(brew->callCount(), 0);
}

TEST_F(UpdateServiceTest, DiscoveryFailsWithTheCaskCheckError) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    // The outdated check prints broken JSON and no cache exists, so the reader throws.
    brew->on(QStringLiteral("outdated --cask --greedy --json"), FakeExecutable::ok("{broken"));
    EXPECT_THROW(await(service->discoverUpdates({firefox}, false)), BrewError);
    // Filtering and the completion log come after the check, so a failed check reaches neither.
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Update discovery completed")));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Filtering")));
}

TEST_F(UpdateServiceTest, SkippedVersionIsHiddenForEveryApplicationWithThatBundleIdentifier) {
    // A and B share one bundle identifier under different tokens; C has its own.
    auto a = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    auto b = adoptedApp(QStringLiteral("B"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"));
    const auto c = adoptedApp(QStringLiteral("C"), QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slack"));
    // The first response offers 2.0 for all three; the second, used after the caches are cleared,
    // offers 2.1 for A and 2.0 for B and nothing for C.
    brew->on(QStringLiteral("outdated --cask --greedy --json"),
             {FakeExecutable::ok(outdatedJson({{QStringLiteral("firefox"), QStringLiteral("1.0"), QStringLiteral("2.0")},
                                               {QStringLiteral("firefox-esr"), QStringLiteral("1.0"), QStringLiteral("2.0")},
                                               {QStringLiteral("slack"), QStringLiteral("1.0"), QStringLiteral("2.0")}})),
              FakeExecutable::ok(outdatedJson({{QStringLiteral("firefox"), QStringLiteral("1.0"), QStringLiteral("2.1")},
                                               {QStringLiteral("firefox-esr"), QStringLiteral("1.0"), QStringLiteral("2.0")}}))});
    EXPECT_EQ(await(service->discoverUpdates({a, b, c}, false)).brewUpdates.size(), 3);

    // The skip is stored by bundle identifier, so it applies to B as well as A.
    await(service->skipBrewUpdate(QStringLiteral("A"), QStringLiteral("2.0"), QStringLiteral("org.mozilla.firefox")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Skipped Brew update version 2.0 for bundle org.mozilla.firefox")));
    // The skip drops A's cache entry; B's survives the cache and falls to the filter.
    logs->clear();
    // Still within the cache lifetime: the cache answers with B and C only, since the skip removed
    // A's entry, and the filter then hides B because it shares the skipped version and bundle
    // identifier.
    auto shown = await(service->discoverUpdates({a, b, c}, false)).brewUpdates;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().applicationId, QStringLiteral("C"));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Filtering 2 Brew updates for skipped versions")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Hiding update for app org.mozilla.firefox version 2.0 - was previously skipped")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update firefox-esr v2.0: shouldShow = false")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Skipping update for firefox-esr v2.0 - version was previously skipped")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update slack v2.0: shouldShow = true")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Filtered result: 1 updates after removing 1 skipped versions (started with 2)")));
    EXPECT_EQ(brew->callCount(), 1);

    // A newer version than the skipped one is shown again.
    await(service->clearAllCaches());
    shown = await(service->discoverUpdates({a, b, c}, false)).brewUpdates;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().applicationId, QStringLiteral("A"));
    EXPECT_EQ(shown.first().availableVersion, QStringLiteral("2.1"));
    EXPECT_EQ(brew->callCount(), 2);
}

TEST_F(UpdateServiceTest, CacheClearingOperations) {
    const auto firefox = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    fillBrewCache(firefox, QStringLiteral("1.0"), QStringLiteral("2.0"));
    const auto stamp = service->lastBrewUpdateCheck();

    // Adoption clearing leaves the update caches alone.
    await(service->clearAdoptionCaches());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleared adoption-related caches")));
    EXPECT_EQ(await(service->checkBrewUpdates({firefox}, false)).size(), 1);
    EXPECT_EQ(brew->callCount(), 1);

    // One application's entry goes, the time stays: the update does not come back from the cache.
    await(service->clearCache(QStringLiteral("A")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleared update cache for application: A")));
    EXPECT_TRUE(await(service->checkBrewUpdates({firefox}, false)).isEmpty());
    EXPECT_EQ(service->lastBrewUpdateCheck(), stamp);
    EXPECT_EQ(brew->callCount(), 1);
    // Clearing an id with no entry raises no error and logs the same line.
    await(service->clearCache(QStringLiteral("unknown")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleared update cache for application: unknown")));

    // Clearing everything makes the next check ask brew again.
    logs->clear();
    // Clearing everything resets both stamps and logs its steps in a fixed order.
    await(service->clearAllCaches());
    EXPECT_FALSE(service->lastBrewUpdateCheck().has_value());
    EXPECT_FALSE(service->lastSparkleUpdateCheck().has_value());
    const QStringList order{QStringLiteral("[INFO] Brew update cache refreshed"), QStringLiteral("[INFO] Sparkle update cache refreshed"),
                            QStringLiteral("[INFO] MAS update cache cleared"), QStringLiteral("[INFO] All update caches cleared")};
    // indexOf gives -1 for a missing line, which fails the comparison, so every line must be
    // present and after the previous one.
    qsizetype previous = -1;
    for (const auto &line : order) {
        const auto at = logs->texts().indexOf(line);
        EXPECT_GT(at, previous) << line.toStdString();
        previous = at;
    }
    // SparkleService is cleared by a job of its own, after the call has returned.
    EXPECT_TRUE(spinUntil([&] { return logs->contains(QStringLiteral("[INFO] Sparkle cache cleared")); }));
    // With the stamp gone, the check runs brew again.
    EXPECT_EQ(await(service->checkBrewUpdates({firefox}, false)).size(), 1);
    EXPECT_EQ(brew->callCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Mac App Store

TEST_F(UpdateServiceTest, StoreUpdatesAreMatchedToApplicationRecords) {
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    FakeExecutable mas(locations.masPaths.first());
    // `mas outdated` lists one update per line as store id, name and the version change in
    // parentheses; only 123 matches an application record.
    mas.on(QStringLiteral("outdated"), FakeExecutable::ok("123 Pages (1.0 -> 1.1)\n999 Keynote (2.0 -> 2.1)\n"));
    const QList<Application> apps{storeApp(QStringLiteral("S"), QStringLiteral("123"), QStringLiteral("Pages")),
                                  storeApp(QStringLiteral("T"), QStringLiteral("456"), QStringLiteral("Numbers"))};

    const auto result = await(service->discoverUpdates(apps, false));
    ASSERT_EQ(result.masUpdates.size(), 1);
    // The update's appId is the store id, not the application record's id.
    EXPECT_EQ(result.masUpdates.first().appId, QStringLiteral("123"));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Checking MAS updates for 2 apps")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Found MAS update for Pages: 1.0 -> 1.1")));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Found MAS update for Keynote")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update discovery completed: 0 brew, 0 sparkle, 1 MAS updates")));
}

TEST_F(UpdateServiceTest, MissingMasIsSkippedButAFailingMasFailsTheDiscovery) {
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    const QList<Application> apps{storeApp(QStringLiteral("S"), QStringLiteral("123"), QStringLiteral("Pages"))};

    // With no mas executable, the store check is skipped with a warning and discovery still
    // succeeds.
    EXPECT_TRUE(await(service->discoverUpdates(apps, false)).masUpdates.isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] MAS CLI not found - skipping MAS update check")));

    FakeExecutable mas(locations.masPaths.first());
    // Once mas exists but fails, the whole discovery fails with MASError, and the logged message
    // keeps mas's trailing newline.
    mas.on(QStringLiteral("outdated"), FakeExecutable::fail(1, "Error: not signed in\n"));
    EXPECT_THROW(await(service->discoverUpdates(apps, false)), MASError);
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Failed to check MAS updates: MAS command failed: Error: not signed in\n")));
}

TEST_F(UpdateServiceTest, StoreUpgradeLogsOutcomeAndPassesFailuresOn) {
    FakeExecutable mas(locations.masPaths.first());
    // The first upgrade of store id 123 succeeds, the second fails.
    mas.on(QStringLiteral("upgrade 123"), {FakeExecutable::ok("Upgraded Pages\n"), FakeExecutable::fail(1, "Error: download failed\n")});
    const MASUpdate update{QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("Pages"), QStringLiteral("1.0"), QStringLiteral("1.1")};

    QList<UpdateState> states;
    // Records each progress state the update reports, in order.
    ProgressCallback record = [&states](UpdateState s) -> QCoro::Task<> {
        states << s;
        co_return;
    };
    await(service->updateMASApp(update, record));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Starting MAS update for app ID: 123")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Successfully updated MAS app: Pages")));
    // A successful store update reports installing and then completed.
    EXPECT_EQ(states, (QList<UpdateState>{UpdateState::installing(), UpdateState::completed()}));

    // Without a progress callback, the failing upgrade is passed on as MASError and logged with
    // the application's name.
    EXPECT_THROW(await(service->updateMASApp(update)), MASError);
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Failed to update MAS app Pages: MAS command failed: Error: download failed\n")));
}

// ---------------------------------------------------------------------------------------------
// Feed updates

TEST_F(UpdateServiceTest, FeedCheckLeavesHomebrewApplicationsOutAndCachesItsResult) {
    const auto adopted = adoptedApp(QStringLiteral("A"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"));
    // An application with an adopted cask is left out of the feed check, so the result is empty,
    // yet the check still stamps the time.
    EXPECT_TRUE(await(service->checkSparkleUpdates({adopted})).isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Discovering Sparkle updates...")));
    EXPECT_EQ(service->lastSparkleUpdateCheck(), clock.now());

    logs->clear();
    // At 1799 seconds the feed result still comes from the cache.
    clock.advance(1799);
    EXPECT_TRUE(await(service->checkSparkleUpdates({})).isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using cached Sparkle update results")));
}

TEST_F(UpdateServiceTest, FeedUpdatesAreFilteredBySkippedVersionAndSkipsDropTheCacheEntry) {
    TestHttpsServer server;
    // The test server's certificate is added to the feed client's trusted set for this test and
    // removed at the end.
    appcast::Updater::setAdditionalCaCertificates({TestHttpsServer::certificate()});
    // The feed offers one item whose version numbers are higher than the bundles' 200 and 2.0, so
    // both applications see an update.
    const QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                            "<channel><title>Feed</title><item><title>v</title><sparkle:version>210</sparkle:version>"
                            "<sparkle:shortVersionString>2.1</sparkle:shortVersionString>"
                            "<enclosure url=\"https://example.invalid/a.zip\" length=\"10\"/></item></channel></rss>";
    server.setBody(QStringLiteral("/feed.xml"), feed);
    const QString feedUrl = server.url(QStringLiteral("/feed.xml")).toString();
    // Builds a real bundle on disk for each application, both sharing one bundle identifier and
    // feed URL, with feed information pointing at the local server.
    auto makeApp = [&](const QString &name) {
        BundleSpec bundleSpec;
        bundleSpec.name = name;
        bundleSpec.bundleIdentifier = QStringLiteral("com.example.shared");
        bundleSpec.shortVersion = QStringLiteral("2.0");
        bundleSpec.bundleVersion = QStringLiteral("200");
        bundleSpec.feedURL = feedUrl;
        Application app;
        app.id = QStringLiteral("id-") + name;
        app.name = app.displayName = name;
        app.bundlePath = buildBundle(locations.applicationsDir, bundleSpec);
        app.bundleIdentifier = *bundleSpec.bundleIdentifier;
        app.shortVersion = *bundleSpec.shortVersion;
        app.bundleVersion = *bundleSpec.bundleVersion;
        app.sparkleInfo = SparkleInfo{feedUrl, std::nullopt, false, std::nullopt, std::nullopt};
        return app;
    };
    const QList<Application> apps{makeApp(QStringLiteral("One")), makeApp(QStringLiteral("Two"))};

    auto found = await(service->discoverUpdates(apps, false)).sparkleUpdates;
    ASSERT_EQ(found.size(), 2);
    // The version is taken from the result rather than written out, so the skip and log checks use
    // whatever form the service reports.
    const QString version = found.first().availableVersion;
    EXPECT_EQ(service->cachedSparkleUpdates().size(), 2);

    // Skipping for One removes One's entry; Two shares the bundle identifier and is filtered.
    await(service->skipSparkleUpdate(QStringLiteral("id-One"), version, QStringLiteral("com.example.shared")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Skipped Sparkle update version %1 for bundle com.example.shared").arg(version)));
    EXPECT_EQ(service->cachedSparkleUpdates().size(), 1);
    logs->clear();
    // Within the lifetime the cache answers with Two's entry, and the filter hides it because it
    // shares the skipped version and bundle identifier.
    EXPECT_TRUE(await(service->discoverUpdates(apps, false)).sparkleUpdates.isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using cached Sparkle update results")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Filtering 1 Sparkle updates for skipped versions")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Update id-Two v%1: shouldShow = false").arg(version)));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Skipping Sparkle update for id-Two v%1 - version was previously skipped").arg(version)));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Filtered result: 0 Sparkle updates after removing 1 skipped versions (started with 1)")));

    // Clearing one application's cache drops only that entry; clearing all makes the feeds asked again.
    await(service->clearCache(QStringLiteral("id-Two")));
    EXPECT_TRUE(service->cachedSparkleUpdates().isEmpty());
    EXPECT_TRUE(service->lastSparkleUpdateCheck().has_value());
    await(service->clearAllCaches());
    // SparkleService clears its cache in a job of its own, so the test waits for its log line
    // before asking again.
    ASSERT_TRUE(spinUntil([&] { return logs->contains(QStringLiteral("[INFO] Sparkle cache cleared")); }));
    logs->clear();
    // The feeds are fetched again and both updates are cached, while the result stays empty
    // because filtering happens after caching.
    EXPECT_TRUE(await(service->discoverUpdates(apps, false)).sparkleUpdates.isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Discovering Sparkle updates...")));
    EXPECT_EQ(service->cachedSparkleUpdates().size(), 2);
    appcast::Updater::setAdditionalCaCertificates({});
}

TEST_F(UpdateServiceTest, FeedUpdateFailureReachesTheCallerAndLeavesNothingRunning) {
    // An application with no feed information and a bundle path that was never built.
    Application plain;
    plain.id = QStringLiteral("P");
    plain.displayName = QStringLiteral("Plain");
    plain.bundlePath = path(QStringLiteral("Applications/Plain.app"));
    // The feed update fails with SparkleError, never reports success, and leaves nothing marked
    // running.
    EXPECT_THROW(await(service->updateViaSparkle(plain, [](UpdateState) {})), SparkleError);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Updating Plain via Sparkle")));
    EXPECT_FALSE(service->isSparkleUpdateRunning(QStringLiteral("P")));
    EXPECT_FALSE(logs->contains(QStringLiteral("[INFO] Successfully updated Plain")));
}

} // namespace
