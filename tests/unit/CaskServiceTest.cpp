/*
 * Drives CaskService and the BrewService beneath it against a local HTTP server that serves a cask
 * index and a fake brew executable that records its calls. A manual clock steps across the
 * catalogue's 1800-second lifetime and the installed list's 300-second lifetime. The fixture
 * clears askpass variables, installs the clock, serves the index and points the locations at it
 * before building AskpassService, then BrewService, then CaskService, each on the one before. The
 * tests cover caching and failed downloads, the list with deprecated casks, lookup tables,
 * adoption command lines and error mapping, token checks, custom cask validation, and matching.
 */
#include "CaskTestData.h"
#include "FakeExecutable.h"
#include "FullSizeIndex.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include "model/CaskAdoptionError.h"
#include "model/CaskError.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskMatcher.h"
#include "services/CaskService.h"
#include "services/Logger.h"

#include <QSet>

using namespace zendry;
using test::FakeExecutable;
using test::makeApp;

namespace {

// Seven casks. "old-thing" is deprecated, so the plain catalogue holds six. "Abc" and "abc" differ
// only in letter case, and "pkgtool" ships only a pkg artifact.
const QByteArray kIndex = R"([
{"token":"firefox","version":"120.0","name":["Firefox"],"desc":"Web browser","artifacts":[{"app":["Firefox.app"]}]},
{"token":"old-thing","version":"1.0","deprecated":true,"name":["Old Thing"],"artifacts":[{"app":["Old Thing.app"]}]},
{"token":"visual-studio-code","version":"1.85","name":["Microsoft Visual Studio Code"],"artifacts":[{"app":["Visual Studio Code.app"]}]},
{"token":"Abc","version":"1"},
{"token":"abc","version":"2"},
{"token":"foo-bar","version":"1","name":["Foo Bar"]},
{"token":"pkgtool","version":"2.0","artifacts":[{"pkg":["PkgTool.pkg"]}]}
])";

// The server path of the index; downloads() counts the requests made to it.
const QString kIndexPath = QStringLiteral("/api/cask.json");

// Tokens in list order, so lists can be compared by token alone; ids and versions are ignored.
QStringList tokens(const QList<Cask> &casks) {
    QStringList out;
    for (const Cask &c : casks) out << c.name;
    return out;
}

class CaskServiceTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // Removes any askpass settings inherited from the environment that runs the tests, so the
        // environments the fake brew records show only what the services add.
        for (const char *v : {"SUDO_ASKPASS", "SSH_ASKPASS", "SSH_ASKPASS_REQUIRE", "HOMEBREW_SUDO_ASKPASS"}) qunsetenv(v);
        // The services read time from this manual clock, so clock.advance crosses a cache lifetime
        // to the second.
        Clock::setCurrent(&clock);
        server.setBody(kIndexPath, kIndex);
        // The locations name the server's URL before any service exists, and the services are
        // built after it.
        setLocations([this](Locations &l) { l.caskIndexUrl = server.url(kIndexPath).toString(); });
        askpass = std::make_unique<AskpassService>(logger);
        brew = std::make_unique<BrewService>(logger, *askpass);
        casks = std::make_unique<CaskService>(logger, *brew);
    }
    void TearDown() override {
        // Destroyed in reverse order of creation, because CaskService holds a reference to
        // BrewService and BrewService holds one to AskpassService. The clock is unset only after
        // all three are gone.
        casks.reset();
        brew.reset();
        askpass.reset();
        Clock::setCurrent(nullptr);
        ZendryTest::TearDown();
    }

    int downloads() const { return server.requestCount(kIndexPath); }
    // Awaits the asynchronous catalogue request. With includeDeprecated set, the list comes
    // straight from a fresh download.
    QList<Cask> all(bool includeDeprecated = false) { return test::await(casks->getAllCasks(includeDeprecated)); }
    // The fake answers at the first brew path of the locations, where the services look for brew.
    FakeExecutable fakeBrew() { return FakeExecutable(locations.brewPaths[0]); }

    // The outcome of a validation as a word.
    QString validate(const QString &token, const QList<Application> &apps = {}) {
        // Maps each result kind to one word (a valid cask also gives its token) and any
        // ZendryError to its debug text, so each check compares a single string.
        try {
            const auto r = test::await(casks->validateCustomCask(token, apps));
            switch (r.kind) {
            case CustomCaskValidationResult::Kind::Valid: return QStringLiteral("valid:") + r.cask->name;
            case CustomCaskValidationResult::Kind::AlreadyInUse: return QStringLiteral("inUse");
            case CustomCaskValidationResult::Kind::NotFound: return QStringLiteral("notFound");
            case CustomCaskValidationResult::Kind::AlreadyInstalled: return QStringLiteral("installed");
            case CustomCaskValidationResult::Kind::InvalidToken: return QStringLiteral("invalid");
            }
        } catch (const ZendryError &e) {
            return e.debugText();
        }
        return {};
    }

    // Adopts (or force-installs) and returns "ok" or the error's plain form.
    QString adopt(const Cask &cask, bool noQuarantine, bool hasAdmin, bool force = false) {
        // force selects forceInstallCask in place of adoptCask, and hasAdmin is passed through
        // unchanged. Success is the fixed word "ok".
        try {
            if (force) test::await(casks->forceInstallCask(cask, noQuarantine, {}, hasAdmin));
            else test::await(casks->adoptCask(cask, noQuarantine, {}, hasAdmin));
            return QStringLiteral("ok");
        } catch (const ZendryError &e) {
            return e.debugText();
        }
    }

    ManualClock clock;
    test::TestHttpServer server;
    Logger logger;
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brew;
    std::unique_ptr<CaskService> casks;
};

} // namespace

TEST_F(CaskServiceTest, TheCatalogueIsCachedFor1800Seconds) {
    // The first load downloads and parses; the deprecated "old-thing" is left out, leaving six
    // casks.
    const QList<Cask> first = all();
    EXPECT_EQ(tokens(first), (QStringList{"firefox", "visual-studio-code", "Abc", "abc", "foo-bar", "pkgtool"}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Parsed 6 casks from API")));
    // At 1799 seconds the stored list comes back, ids included, with no new download. At 1800
    // seconds the catalogue has expired: a second download runs and its fresh parse makes new ids.
    clock.advance(1799);
    EXPECT_EQ(all(), first) << "the same casks, ids included";
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using cached casks (6 items)")));
    EXPECT_EQ(downloads(), 1);

    clock.advance(1);
    const QList<Cask> second = all();
    EXPECT_EQ(downloads(), 2);
    EXPECT_NE(second.first().id, first.first().id);
}

// Each request with deprecated casks downloads and parses anew and stores nothing. A plain request
// then downloads (download 3) and stores the catalogue without "old-thing".
TEST_F(CaskServiceTest, TheListWithDeprecatedCasksIsDownloadedAndParsedOnEveryRequestAndNeverKept) {
    const QList<Cask> a = all(true);
    EXPECT_EQ(tokens(a), (QStringList{"firefox", "old-thing", "visual-studio-code", "Abc", "abc", "foo-bar", "pkgtool"}))
        << "index order, deprecated casks in their places";
    EXPECT_EQ(downloads(), 1);
    EXPECT_FALSE(casks->lastCacheUpdate()) << "nothing is stored";
    EXPECT_FALSE(casks->caskNameLookup(QStringLiteral("firefox"))) << "the tables are left alone";

    const QList<Cask> b = all(true);
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(tokens(b), tokens(a));
    EXPECT_NE(a.first().id, b.first().id) << "every parse makes new ids";
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Parsed 7 casks from API (including deprecated)")), 2);

    const QList<Cask> plain = all(false);
    EXPECT_EQ(downloads(), 3);
    EXPECT_FALSE(tokens(plain).contains(QStringLiteral("old-thing")));
    EXPECT_FALSE(casks->caskNameLookup(QStringLiteral("old-thing")));

    // A fresh catalogue without deprecated casks does not spare the list with them a download:
    // it shows the index as it is now, while the stored catalogue stays as it was.
    server.setBody(kIndexPath, R"([{"token":"firefox","version":"121.0"},{"token":"gone","version":"1","disabled":true}])");
    // Sixty seconds later the catalogue is still fresh, yet the deprecated list downloads the
    // changed index (download 4) and shows firefox 121.0. The plain list and the lookup tables
    // still hold 120.0.
    clock.advance(60);
    const QList<Cask> now = all(true);
    EXPECT_EQ(downloads(), 4);
    EXPECT_EQ(tokens(now), (QStringList{"firefox", "gone"}));
    EXPECT_EQ(now.first().version, QStringLiteral("121.0"));
    EXPECT_EQ(all(false), plain) << "still the stored catalogue";
    EXPECT_EQ(downloads(), 4);
    EXPECT_EQ(casks->caskNameLookup(QStringLiteral("firefox"))->version, QStringLiteral("120.0"));
}

// The server holds back its answers so all three requests are in flight together: each starts its
// own download. The two plain ones each parse and store, and the last to store leaves a catalogue
// that the later all(false) serves with no fourth download.
TEST_F(CaskServiceTest, ConcurrentRequestsEachDownload) {
    server.hold(kIndexPath);
    auto plain = casks->getAllCasks(false);
    auto full = casks->getAllCasks(true);
    auto again = casks->getAllCasks(false);
    EXPECT_TRUE(test::spinUntil([this] { return downloads() == 3; })) << "no request waits for another's download";
    server.release(kIndexPath);
    EXPECT_EQ(test::await(std::move(plain)).size(), 6);
    EXPECT_EQ(test::await(std::move(full)).size(), 7);
    EXPECT_EQ(test::await(std::move(again)).size(), 6);
    EXPECT_EQ(downloads(), 3);
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Parsed 6 casks from API")), 2) << "each cold request parses and stores";
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Parsed 7 casks from API (including deprecated)")), 1);

    all(false);
    EXPECT_EQ(downloads(), 3) << "stored by the last to finish";
}

// An empty catalogue counts as stored: the second request logs a cache hit with 0 items and
// downloads nothing.
TEST_F(CaskServiceTest, AnEmptyIndexIsCachedToo) {
    server.setBody(kIndexPath, "[]");
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using cached casks (0 items)")));
    EXPECT_EQ(downloads(), 1);
}

// Download count: 1 initial load, 2 failed with status 500, 3 that do not parse, and 1 final
// success, 7 in all. None of the failures replaces the stored tables.
TEST_F(CaskServiceTest, FailuresReachTheCallerAndNothingStaleIsReturned) {
    all();
    clock.advance(1800);
    server.setBody(kIndexPath, "gone", 500);
    EXPECT_THROW(all(), BrewError);
    EXPECT_THROW(all(), BrewError) << "the next request tries again";
    EXPECT_EQ(downloads(), 3);
    EXPECT_TRUE(casks->caskNameLookup(QStringLiteral("firefox"))) << "the tables stay as they were";

    // Bytes that do not parse are not kept: the next request downloads again.
    server.setBody(kIndexPath, "{\"token\":\"x\"}");
    // A JSON object where an array belongs fails as CaskError; a truncated array fails as
    // JsonReadError, with deprecated casks included too.
    EXPECT_THROW(all(), CaskError);
    server.setBody(kIndexPath, "[{\"token\":");
    EXPECT_THROW(all(true), JsonReadError);
    {
        // Read in slices side by side: the slice's own error, not the thread pool's wrapper.
        const test::ScopedPoolSize pool(4);
        // 1100 empty objects followed by a malformed one. The array is parsed in slices on a pool
        // of four threads, and the broken last slice's JsonReadError reaches the caller.
        server.setBody(kIndexPath, "[" + QByteArrayList(1100, "{}").join(',') + R"(,{"a"}])");
        EXPECT_THROW(all(), JsonReadError);
    }
    server.setBody(kIndexPath, kIndex);
    EXPECT_EQ(all().size(), 6);
    EXPECT_EQ(downloads(), 7);
}

// A download its limits stopped (here an answer that never ends) fails with a description that
// says so; the catalogue and its tables stay as they were, and the next request downloads again.
TEST_F(CaskServiceTest, AStoppedIndexDownloadKeepsThePreviousCatalogue) {
    const QList<Cask> before = all();
    clock.advance(1800);
    BrewService::IndexDownloadLimits limits;
    // 256 × 1024 bytes is the cap the failure text reports as "256 kB". The endless answer sends
    // 16 KiB bodies without end until the cap stops it.
    limits.maxBytes = 256 * 1024;
    brew->setIndexDownloadLimits(limits);
    test::TestHttpServer::Response endless;
    endless.body = QByteArray(16 * 1024, ' ');
    endless.endless = true;
    server.setResponse(kIndexPath, endless);
    QString failure;
    try {
        all();
    } catch (const PlatformError &e) {
        failure = e.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Downloading the Homebrew cask index was stopped: the answer grew past 256 kB"));
    EXPECT_EQ(casks->caskNameLookup(QStringLiteral("firefox")), before.first()) << "the tables stay as they were";
    EXPECT_EQ(casks->lastCacheUpdate(), clock.now().addSecs(-1800));
    EXPECT_TRUE(test::spinUntil([&] { return server.abandonedCount(kIndexPath) == 1; })) << "the connection is dropped, not drained";

    server.setBody(kIndexPath, kIndex);
    EXPECT_EQ(tokens(all()), tokens(before));
    EXPECT_EQ(downloads(), 3);
}

TEST_F(CaskServiceTest, LookupTablesFollowTheStoredCatalogue) {
    // Before any load the tables are empty.
    EXPECT_FALSE(casks->caskNameLookup(QStringLiteral("abc")));
    all();
    // "Abc" and "abc" share one key; the cask later in index order ("abc", version 2) holds it.
    // The transformed-name table keeps every cask under a key, so the same cask can appear more
    // than once, as "foo-bar" does.
    EXPECT_EQ(casks->caskNameLookup(QStringLiteral("abc"))->version, QStringLiteral("2")) << "the later cask keeps the shared key";
    EXPECT_EQ(tokens(casks->transformedNameLookup(QStringLiteral("abc"))), (QStringList{"Abc", "abc"}));
    EXPECT_EQ(tokens(casks->transformedNameLookup(QStringLiteral("foo-bar"))), (QStringList{"foo-bar", "foo-bar"}));
    // The official-name table is keyed by the lowered name: "Microsoft Visual Studio Code" is
    // found under "microsoft visual studio code".
    EXPECT_EQ(tokens(casks->officialNameLookup(QStringLiteral("microsoft visual studio code"))), QStringList{"visual-studio-code"});
}

// findCask compares tokens with exact letter case: "Firefox" misses, "Abc" finds version 1 rather
// than the later "abc", and deprecated casks are skipped. All four lookups share one download.
TEST_F(CaskServiceTest, FindCaskIsExactAndSkipsDeprecatedCasks) {
    EXPECT_EQ(test::await(casks->findCask(QStringLiteral("firefox")))->name, QStringLiteral("firefox"));
    EXPECT_FALSE(test::await(casks->findCask(QStringLiteral("Firefox"))));
    EXPECT_FALSE(test::await(casks->findCask(QStringLiteral("old-thing"))));
    EXPECT_EQ(test::await(casks->findCask(QStringLiteral("Abc")))->version, QStringLiteral("1"));
    EXPECT_EQ(downloads(), 1);
}

TEST_F(CaskServiceTest, InstalledCasksAreTrimmedCachedAndListedWithoutAdministratorRights) {
    auto fake = fakeBrew();
    // Each line is trimmed, blank lines are dropped and duplicates stay, so the output yields
    // three entries.
    fake.on(QStringLiteral("list --cask"), FakeExecutable::ok("firefox  \n\n  visual-studio-code\r\n\nfirefox\n"));
    EXPECT_EQ(test::await(casks->getInstalledCasks()), (QStringList{"firefox", "visual-studio-code", "firefox"}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Found 3 installed casks")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Admin required: false, Admin permission granted: false")));
    // The installed list is kept for 300 seconds: at 299 brew does not run again, at 300 it does.
    // Clearing the cache removes both the list and its date, so the next request runs brew once
    // more.
    clock.advance(299);
    test::await(casks->getInstalledCasks());
    EXPECT_EQ(fake.callCount(), 1);
    clock.advance(1);
    test::await(casks->getInstalledCasks());
    EXPECT_EQ(fake.callCount(), 2);

    test::await(casks->clearInstalledCasksCache());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleared installed casks cache")));
    EXPECT_FALSE(casks->cachedInstalledCasks());
    EXPECT_FALSE(casks->lastInstalledCacheUpdate());
    test::await(casks->getInstalledCasks());
    EXPECT_EQ(fake.callCount(), 3);
    EXPECT_EQ(fake.calls().last().args, (QStringList{"list", "--cask"}));
}

// The failed second run reaches the caller as BrewError. It is not repeated with the askpass
// environment, and the list from the first run stays cached.
TEST_F(CaskServiceTest, AFailedListingReachesTheCallerWithoutAPasswordPromptAndKeepsTheCache) {
    auto fake = fakeBrew();
    fake.on(QStringLiteral("list --cask"), QList<FakeExecutable::Response>{FakeExecutable::ok("firefox"), FakeExecutable::fail(1, {}, "Error: broken")});
    test::await(casks->getInstalledCasks());
    clock.advance(300);
    EXPECT_THROW(test::await(casks->getInstalledCasks()), BrewError);
    EXPECT_EQ(fake.callCount(), 2) << "no retry with administrator rights";
    for (const auto &call : fake.calls()) EXPECT_FALSE(call.env.contains(QStringLiteral("SUDO_ASKPASS")));
    EXPECT_EQ(casks->cachedInstalledCasks(), QStringList{"firefox"});
}

// Arguments come in a fixed order, with "--no-quarantine" last when asked for. For a
// manual-installer cask with permission, adoption adds SUDO_ASKPASS to brew's environment; the
// forced install does not.
TEST_F(CaskServiceTest, AdoptionCommandLinesAndAdministratorRights) {
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok());
    Cask plain = test::makeCask(QStringLiteral("firefox"));
    Cask manual = test::makeCask(QStringLiteral("pkgtool"));
    manual.manualInstaller = true;

    EXPECT_EQ(adopt(plain, false, false), QStringLiteral("ok"));
    EXPECT_EQ(fake.calls().last().args, (QStringList{"install", "--cask", "--adopt", "firefox"}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Adopting existing app to cask: firefox")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Successfully adopted cask: firefox")));
    EXPECT_EQ(adopt(plain, true, false), QStringLiteral("ok"));
    EXPECT_EQ(fake.calls().last().args, (QStringList{"install", "--cask", "--adopt", "firefox", "--no-quarantine"}));

    // A package cask needs root for adoption (the askpass environment), not for the forced install.
    EXPECT_EQ(adopt(manual, true, true), QStringLiteral("ok"));
    EXPECT_TRUE(fake.calls().last().env.contains(QStringLiteral("SUDO_ASKPASS")));
    EXPECT_EQ(adopt(manual, true, true, true), QStringLiteral("ok"));
    EXPECT_EQ(fake.calls().last().args, (QStringList{"install", "--cask", "--force", "pkgtool", "--no-quarantine"}));
    EXPECT_FALSE(fake.calls().last().env.contains(QStringLiteral("SUDO_ASKPASS")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Force installing cask (will replace existing app): pkgtool")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Successfully force-installed cask: pkgtool")));

    // Without the permission a failed run of the package cask asks for it.
    fake.setDefault(FakeExecutable::fail(1, {}, "Error: sudo failed"));
    const int before = fake.callCount();
    EXPECT_EQ(adopt(manual, true, false), QStringLiteral("CaskAdoptionError.adminPermissionRequired"));
    EXPECT_EQ(fake.callCount(), before + 1);
}

// The mismatch text "is 121.0 but is 119.0.1" yields caskVersion 121.0 and installedVersion
// 119.0.1. The phrase with no versions yields "unknown" for both. Standard output is searched when
// standard error is empty. A forced install leaves the mismatch text unmapped but still maps the
// sudo password message.
TEST_F(CaskServiceTest, AdoptionFailuresAreMapped) {
    auto fake = fakeBrew();
    const Cask cask = test::makeCask(QStringLiteral("firefox"));
    const QByteArray mismatch = "Error: It seems the existing App is different from the one being installed.\n"
                                "The bundle short version is 121.0 but is 119.0.1 for Firefox.app";
    struct Case {
        const char *label;
        FakeExecutable::Response response;
        bool force;
        QString outcome;
    };
    const QList<Case> cases = {
        {"version mismatch", FakeExecutable::fail(1, {}, mismatch), false,
         "CaskAdoptionError.versionMismatch(installedVersion: \"119.0.1\", caskVersion: \"121.0\", caskName: \"firefox\")"},
        {"phrase without versions", FakeExecutable::fail(1, {}, "Error: bundle short version differs"), false,
         "CaskAdoptionError.versionMismatch(installedVersion: \"unknown\", caskVersion: \"unknown\", caskName: \"firefox\")"},
        {"phrase in standard output when standard error is empty", FakeExecutable::fail(1, mismatch, {}), false,
         "CaskAdoptionError.versionMismatch(installedVersion: \"119.0.1\", caskVersion: \"121.0\", caskName: \"firefox\")"},
        {"other failure passes unchanged", FakeExecutable::fail(1, {}, "Error: Download failed"), false,
         "BrewError.commandFailed(message: \"\", stderr: Optional(\"Error: Download failed\"))"},
        {"forced install never maps the phrases", FakeExecutable::fail(1, {}, mismatch), true,
         QStringLiteral("BrewError.commandFailed(message: \"\", stderr: Optional(%1))").arg(debugQuoted(QString::fromUtf8(mismatch)))},
        {"sudo asked for a password", FakeExecutable::fail(1, {}, "sudo: a password is required"), true,
         "CaskAdoptionError.adminPermissionRequired"},
    };
    for (const Case &c : cases) {
        fake.setDefault(c.response);
        EXPECT_EQ(adopt(cask, true, false, c.force), c.outcome) << c.label;
    }
}

// The suggestion treats 1.10 as newer than 1.9, so versions are not compared as plain text, where
// "1.9" would sort after "1.10". Two errors built from the same three strings compare equal.
TEST_F(CaskServiceTest, AdoptionErrorTexts) {
    const auto older = CaskAdoptionError::versionMismatch(QStringLiteral("1.9"), QStringLiteral("1.10"), QStringLiteral("foo"));
    EXPECT_EQ(older.description(), QStringLiteral("Version mismatch for foo: You have 1.9 installed, but Homebrew cask is 1.10"));
    EXPECT_TRUE(older.recoverySuggestion().startsWith(QStringLiteral("The Homebrew cask (1.10) is newer than your version (1.9).")));
    const auto newer = CaskAdoptionError::versionMismatch(QStringLiteral("2.0"), QStringLiteral("1.10"), QStringLiteral("foo"));
    EXPECT_TRUE(newer.recoverySuggestion().startsWith(QStringLiteral("Your version (2.0) is newer than the Homebrew cask (1.10).")));
    const auto unknown = CaskAdoptionError::versionMismatch(QStringLiteral("unknown"), QStringLiteral("unknown"), QStringLiteral("foo"));
    EXPECT_TRUE(unknown.recoverySuggestion().startsWith(QStringLiteral("The Homebrew cask (unknown)")));
    EXPECT_EQ(CaskAdoptionError::adminPermissionRequired().description(), QStringLiteral("Administrator privileges required but permission not granted"));
    EXPECT_EQ(CaskAdoptionError::adminPermissionRequired().recoverySuggestion(),
              QStringLiteral("Go to Settings → Permissions and enable 'Admin Password' to allow Homebrew to request administrator privileges when needed."));
    EXPECT_EQ(older, CaskAdoptionError::versionMismatch(QStringLiteral("1.9"), QStringLiteral("1.10"), QStringLiteral("foo")));
    EXPECT_FALSE(older == newer);
}

// Calls: list, adopt, list, so 3. A successful adoption empties the installed list but keeps its
// date, and the next request runs brew again.
TEST_F(CaskServiceTest, AnAdoptionEmptiesTheInstalledCasksCache) {
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok("firefox"));
    test::await(casks->getInstalledCasks());
    const QDateTime listedAt = *casks->lastInstalledCacheUpdate();
    EXPECT_EQ(adopt(test::makeCask(QStringLiteral("firefox")), true, false), QStringLiteral("ok"));
    EXPECT_FALSE(casks->cachedInstalledCasks());
    EXPECT_EQ(casks->lastInstalledCacheUpdate(), listedAt) << "the date stays";
    test::await(casks->getInstalledCasks());
    EXPECT_EQ(fake.callCount(), 3);

    // A failed adoption leaves the cache alone.
    fake.setDefault(FakeExecutable::fail(1, {}, "Error"));
    EXPECT_NE(adopt(test::makeCask(QStringLiteral("firefox")), true, false), QStringLiteral("ok"));
    EXPECT_TRUE(casks->cachedInstalledCasks());
}

// Every bad token fails isValidToken. Validation reports it as not found, and both adoption and
// forced install refuse it as invalidToken before brew runs.
TEST_F(CaskServiceTest, TokensThatBrewWouldReadAsOptionsOrPathsNeverReachIt) {
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok());
    const QStringList bad = {"--force", "-v", "", "Firefox", "fire fox", "foo;rm", "../foo", "/tmp/evil.rb", "a/b", "user/tap/-x",
                             "user/.tap/x", "evil.rb", "cask.json", "über"};
    for (const QString &token : bad) {
        EXPECT_FALSE(CaskService::isValidToken(token)) << token.toStdString();
        // Typed, such a token is looked up like any other: the catalogue does not have it.
        EXPECT_EQ(validate(token), QStringLiteral("notFound")) << token.toStdString();
        EXPECT_EQ(adopt(test::makeCask(token), true, true), QStringLiteral("CaskAdoptionError.invalidToken(token: %1)").arg(debugQuoted(token)));
        EXPECT_EQ(adopt(test::makeCask(token), true, true, true), QStringLiteral("CaskAdoptionError.invalidToken(token: %1)").arg(debugQuoted(token)));
    }
    // A tap's token would make brew fetch that tap: it reaches brew only when the catalogue has it.
    for (const QString &tap : {QStringLiteral("a/b/c"), QStringLiteral("homebrew/cask-versions/firefox")}) {
        EXPECT_TRUE(CaskService::isValidToken(tap));
        EXPECT_EQ(validate(tap), QStringLiteral("notFound"));
    }
    // Brew's only call is one installed-casks listing, made by the first validation and served
    // from the cache afterwards.
    EXPECT_EQ(fake.argumentLists(), (QList<QStringList>{{"list", "--cask"}})) << "brew only listed the installed casks";
    for (const char *token : {"firefox", "visual-studio-code", "firefox@developer-edition", "font-3270-nerd-font", "foo_bar+baz.app",
                                 "homebrew/cask-versions/firefox"})
        EXPECT_TRUE(CaskService::isValidToken(QString::fromUtf8(token))) << token;
    EXPECT_TRUE(CustomCaskValidationResult::invalidTokenMessage(QStringLiteral("--force")).contains(QStringLiteral("never start with “-”")));
}

// An adoption or forced install refused before brew runs says why, as an upgrade does: a name brew
// would misread is not a valid cask name; a valid tap's token is not in the index, or cannot be
// confirmed while the index cannot be loaded.
TEST_F(CaskServiceTest, ARefusedAdoptionOrForcedInstallSaysWhy) {
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok());
    const auto refused = [](const QString &reason) { return QStringLiteral("BrewRefusal(reason: %1)").arg(debugQuoted(reason)); };
    const auto notInIndex = [&](const QString &token) {
        return refused(QStringLiteral("“%1” is not in the Homebrew cask index, so Zendry will not pass it to brew").arg(token));
    };
    struct Case {
        const char *label;
        QString token;
        bool indexLoads;
        QString outcome;
    };
    const QList<Case> cases = {
        {"a tap the index does not have", QStringLiteral("a/b/c"), true, notInIndex(QStringLiteral("a/b/c"))},
        {"a tap's name for a cask the index has under its own", QStringLiteral("homebrew/cask/firefox"), true,
         notInIndex(QStringLiteral("homebrew/cask/firefox"))},
        {"an invalid name", QStringLiteral("--force"), true, QStringLiteral("CaskAdoptionError.invalidToken(token: \"--force\")")},
        {"an invalid name while the index cannot load", QStringLiteral("a/b/-c"), false,
         QStringLiteral("CaskAdoptionError.invalidToken(token: \"a/b/-c\")")},
        {"a tap while the index cannot load", QStringLiteral("a/b/c"), false,
         refused(QStringLiteral("The Homebrew cask index could not be loaded (Failed to fetch data from Homebrew API), so Zendry cannot "
                                "confirm “a/b/c” and will not pass it to brew"))},
    };
    for (const bool force : {false, true}) {
        for (const Case &c : cases) {
            server.setBody(kIndexPath, c.indexLoads ? kIndex : QByteArray("busy"), c.indexLoads ? 200 : 500);
            // Moves past the catalogue's lifetime so the next call downloads and sees this case's
            // status.
            clock.advance(CaskService::catalogueLifetime); // each case asks the server
            EXPECT_EQ(adopt(test::makeCask(c.token), true, true, force), c.outcome) << c.label << (force ? " (forced)" : "");
        }
    }
    EXPECT_EQ(fake.callCount(), 0) << "brew never ran";
}

// Being in the catalogue is not enough: "--force" and "Mixed" fail the token check and are
// reported invalid. "mixed" is not found because lookup is exact. Only "user/tap/thing" reaches
// brew's install.
TEST_F(CaskServiceTest, ACatalogueTokenIsValidatedAndAdoptedOnlyWhenBrewReadsItAsAToken) {
    server.setBody(kIndexPath, R"([{"token":"--force","version":"1"},{"token":"user/tap/thing","version":"1"},{"token":"Mixed","version":"1"}])");
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok());
    EXPECT_EQ(validate(QStringLiteral("--force")), QStringLiteral("invalid"));
    EXPECT_EQ(validate(QStringLiteral("Mixed")), QStringLiteral("invalid"));
    EXPECT_EQ(validate(QStringLiteral("mixed")), QStringLiteral("notFound"));
    EXPECT_EQ(validate(QStringLiteral("user/tap/thing")), QStringLiteral("valid:user/tap/thing"));
    EXPECT_EQ(adopt(test::makeCask(QStringLiteral("--force")), true, true), QStringLiteral("CaskAdoptionError.invalidToken(token: \"--force\")"));
    EXPECT_EQ(adopt(test::makeCask(QStringLiteral("user/tap/thing")), false, true), QStringLiteral("ok"));
    EXPECT_EQ(fake.argumentLists(), (QList<QStringList>{{"list", "--cask"}, {"install", "--cask", "--adopt", "user/tap/thing"}}));
}

// Validation order: in use comes first, taken from an app's adopted cask or its cask options, and
// needs no brew run and no download. Then comes the installed list, then an exact catalogue lookup
// that skips deprecated casks.
TEST_F(CaskServiceTest, CustomCaskValidation) {
    auto fake = fakeBrew();
    fake.on(QStringLiteral("list --cask"),
            QList<FakeExecutable::Response>{FakeExecutable::ok("firefox\nsomething-else\n"), FakeExecutable::fail(1, {}, "Error: broken")});
    Application owner = makeApp(QStringLiteral("/Applications/Firefox.app"));
    owner.adoptedCask = test::makeCask(QStringLiteral("firefox"));
    Application other = makeApp(QStringLiteral("/Applications/Code.app"));
    other.caskOptions = {test::makeCask(QStringLiteral("foo-bar")), test::makeCask(QStringLiteral("visual-studio-code"))};
    const QList<Application> apps = {owner, other};

    EXPECT_EQ(validate(QStringLiteral("firefox"), apps), QStringLiteral("inUse")) << "in use comes before installed";
    EXPECT_EQ(validate(QStringLiteral("visual-studio-code"), apps), QStringLiteral("inUse"));
    EXPECT_EQ(fake.callCount(), 0) << "no command for the in-use test";
    EXPECT_EQ(downloads(), 0);

    EXPECT_EQ(validate(QStringLiteral("something-else"), apps), QStringLiteral("installed"));
    EXPECT_EQ(validate(QStringLiteral("firefox")), QStringLiteral("installed"));
    EXPECT_EQ(validate(QStringLiteral("nothing-here")), QStringLiteral("notFound"));
    EXPECT_EQ(validate(QStringLiteral("old-thing")), QStringLiteral("notFound")) << "deprecated";
    EXPECT_EQ(validate(QStringLiteral("Firefox")), QStringLiteral("notFound")) << "letter case counts";
    EXPECT_EQ(validate(QStringLiteral("FOO-BAR")), QStringLiteral("notFound"));
    EXPECT_EQ(validate(QStringLiteral("pkgtool")), QStringLiteral("valid:pkgtool"));
    EXPECT_EQ(validate(QStringLiteral("abc")), QStringLiteral("valid:abc"));
    const auto valid = test::await(casks->validateCustomCask(QStringLiteral("firefox-x"), {}));
    EXPECT_EQ(valid.kind, CustomCaskValidationResult::Kind::NotFound);
    const auto found = test::await(casks->validateCustomCask(QStringLiteral("visual-studio-code"), {}));
    // A valid result is the catalogue's own cask, carrying confidence 0.8.
    ASSERT_EQ(found.kind, CustomCaskValidationResult::Kind::Valid);
    EXPECT_EQ(*found.cask, *casks->caskNameLookup(QStringLiteral("visual-studio-code"))) << "the catalogue's own cask";
    EXPECT_EQ(found.cask->confidence, 0.8);

    // With both caches fresh nothing runs and nothing is downloaded.
    EXPECT_EQ(fake.callCount(), 1);
    EXPECT_EQ(downloads(), 1);

    // Past 300 seconds the installed list is fetched again, and its failure stops validation
    // before the catalogue lookup.
    clock.advance(300);
    EXPECT_EQ(validate(QStringLiteral("pkgtool")), QStringLiteral("BrewError.commandFailed(message: \"\", stderr: Optional(\"Error: broken\"))"));
}

// Firefox.app matches the installer path exactly and gets confidence 1.0. "Old Thing" finds
// nothing because the catalogue passed in has no deprecated casks. The batch and single-app calls
// give the same options.
TEST_F(CaskServiceTest, SuggestionsAndBestMatchRunOnTheStoredCatalogue) {
    const QList<Cask> catalogue = all();
    const QList<Cask> withDeprecated = all(true);
    const QList<Application> apps = {makeApp(QStringLiteral("/Applications/Firefox.app")),
                                     makeApp(QStringLiteral("/Applications/Visual Studio Code.app")),
                                     makeApp(QStringLiteral("/Applications/Old Thing.app")), makeApp(QStringLiteral("/Applications/Zzz.app"))};
    const QList<QList<Cask>> options = test::await(casks->findCaskOptions(apps, catalogue));
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(tokens(options[0]), QStringList{"firefox"});
    EXPECT_EQ(options[0][0].confidence, 1.0);
    EXPECT_EQ(tokens(options[1]), QStringList{"visual-studio-code"});
    EXPECT_TRUE(options[2].isEmpty()) << "deprecated casks are not in the catalogue given";
    EXPECT_TRUE(options[3].isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] ✗ Zzz → no cask options found")));
    for (int i = 0; i < apps.size(); ++i) EXPECT_EQ(test::await(casks->findCaskOptions(apps[i], catalogue)), options[i]);
    EXPECT_EQ(tokens(casks->findCandidates(apps[0], catalogue)), QStringList{"firefox"});

    const QStringList installed = {"old-thing", "firefox"};
    // Best matches come only from installed tokens and are casks of the list passed in, with its
    // ids. Visual Studio Code is not installed, so it gets none, and an empty installed list gives
    // no match.
    const QList<std::optional<Cask>> best = test::await(casks->findBestMatches(apps, installed, withDeprecated));
    ASSERT_EQ(best.size(), 4);
    EXPECT_EQ(best[0]->name, QStringLiteral("firefox"));
    EXPECT_EQ(best[0]->id, withDeprecated[0].id) << "a cask of the list given";
    EXPECT_FALSE(best[1]);
    EXPECT_EQ(best[2]->name, QStringLiteral("old-thing"));
    EXPECT_EQ(test::await(casks->findBestMatch(apps[2], installed, withDeprecated)), best[2]);
    EXPECT_FALSE(test::await(casks->findBestMatch(apps[0], {}, withDeprecated)));

    // A list other than the stored catalogue works as well: the tables still come from the catalogue.
    const QList<Cask> other = {test::makeCask(QStringLiteral("zzztool-pro"), {}, {QStringLiteral("/Applications/Zzztool.app")})};
    EXPECT_EQ(tokens(test::await(casks->findCaskOptions(makeApp(QStringLiteral("/Applications/Zzztool.app")), other))), QStringList{"zzztool-pro"});
    EXPECT_EQ(tokens(test::await(casks->findCaskOptions(makeApp(QStringLiteral("/Applications/Firefox.app")), other))), QStringList{"firefox"})
        << "the tables of the stored catalogue still count";
}

// The real index holds about 7,500 casks: a list of that size that is not the stored catalogue
// (the list with deprecated casks, as a discovery pass gives it) is matched on the pool side by
// side with other requests and with a rebuild of the catalogue once its lifetime is over. Every
// answer equals the plain matcher's on the same lists.
TEST_F(CaskServiceTest, AFullSizeListOtherThanTheCatalogueIsMatchedSideBySideWithOtherRequests) {
    const QByteArray full = test::fullSizeIndex(test::sampleIndex());
    ASSERT_FALSE(full.isEmpty());
    server.setBody(kIndexPath, full);
    const QList<Cask> catalogue = all();
    const QList<Cask> withDeprecated = all(true);
    ASSERT_GE(withDeprecated.size(), 7000);
    ASSERT_GT(withDeprecated.size(), catalogue.size());

    // Applications named after casks all over the list (and a few unknown ones); every third
    // cask is installed.
    QList<Application> apps;
    QStringList installed;
    // Every eighth cask gives one application, named after its first app installer's file name.
    for (qsizetype i = 0; i < withDeprecated.size(); i += 8) {
        for (const Cask::Installer &installer : withDeprecated[i].installers) {
            if (installer.type != Cask::InstallerType::App || !installer.path.endsWith(QLatin1String(".app"))) continue;
            apps << makeApp(QStringLiteral("/Applications/") + installer.path.section(QLatin1Char('/'), -1));
            // Checked after the append, so the casks of the 3rd, 6th, 9th and later applications
            // are marked installed.
            if (apps.size() % 3 == 0) installed << withDeprecated[i].name;
            break;
        }
    }
    // Twenty applications no cask names, which should get empty options.
    for (int i = 0; i < 20; ++i) apps << makeApp(QStringLiteral("/Applications/Zq%1 Helper.app").arg(i));
    ASSERT_GE(apps.size(), 500);

    const auto tables = caskmatch::CaskCatalogue::make(catalogue);
    const auto list = caskmatch::PreparedCasks::make(withDeprecated);
    const auto index = caskmatch::InstalledCaskIndex::make(withDeprecated, installed);
    // Answers in a form to compare: the catalogue is built anew on the way, with new ids, so
    // suggestions are told by token and confidence (best matches are casks of the list given).
    const auto optionsText = [](const QList<QList<Cask>> &all) {
        QStringList out;
        for (const QList<Cask> &options : all) {
            QStringList one;
            // Options are compared as "token@confidence", because a rebuilt catalogue gives its
            // casks new ids.
            for (const Cask &c : options) one << QStringLiteral("%1@%2").arg(c.name).arg(c.confidence);
            out << one.join(QLatin1Char(' '));
        }
        return out;
    };
    const auto bestText = [](const QList<std::optional<Cask>> &all) {
        QStringList out;
        // Best matches keep the given list's ids, so name and id are compared; an empty string
        // stands for no match.
        for (const auto &best : all) out << (best ? best->name + QLatin1Char(' ') + best->id : QString());
        return out;
    };
    QList<QList<Cask>> plainOptions;
    QList<std::optional<Cask>> plainBest;
    for (const Application &app : apps) {
        const caskmatch::AppKeys keys = caskmatch::AppKeys::make(app, locations.homeDir);
        plainOptions << caskmatch::findCaskOptions(keys, app.displayName, tables.get(), *list, {});
        plainBest << index->findBestMatch(keys);
    }
    const QStringList expectedOptions = optionsText(plainOptions), expectedBest = bestText(plainBest);
    const QString typed = catalogue.first().name;

    struct Answers {
        QList<QList<Cask>> options, optionsAgain;
        QList<std::optional<Cask>> best;
        QString validation;
    };
    auto sideBySide = [&]() -> QCoro::Task<Answers> {
        auto options = casks->findCaskOptions(apps, withDeprecated);
        auto best = casks->findBestMatches(apps, installed, withDeprecated);
        auto optionsAgain = casks->findCaskOptions(apps, withDeprecated);
        // A typed cask looked up after the catalogue's lifetime downloads and builds it again
        // while the matching runs.
        clock.advance(1800);
        auto validation = casks->validateCustomCask(typed, {});
        Answers a;
        a.options = co_await std::move(options);
        a.best = co_await std::move(best);
        a.optionsAgain = co_await std::move(optionsAgain);
        const CustomCaskValidationResult v = co_await std::move(validation);
        a.validation = v.cask ? v.cask->name : QString();
        co_return a;
    };
    auto fake = fakeBrew();
    fake.setDefault(FakeExecutable::ok());
    // Each round advances the clock once more, so each round rebuilds the catalogue once and must
    // still give the plain matcher's answers.
    for (int round = 0; round < 2; ++round) {
        const Answers a = test::await(sideBySide());
        EXPECT_EQ(optionsText(a.options), expectedOptions) << "round " << round;
        EXPECT_EQ(optionsText(a.optionsAgain), expectedOptions) << "round " << round;
        EXPECT_EQ(bestText(a.best), expectedBest) << "round " << round;
        EXPECT_EQ(a.validation, typed);
    }
    qsizetype suggested = 0, matched = 0;
    for (const auto &o : plainOptions) suggested += o.isEmpty() ? 0 : 1;
    for (const auto &b : plainBest) matched += b ? 1 : 0;
    // Keeps the comparison meaningful: more than half of the applications get options and over 100
    // get a best match.
    EXPECT_GT(suggested, apps.size() / 2) << "the applications are known to the index";
    EXPECT_GT(matched, 100);
    // Two downloads for the initial lists, then one catalogue rebuild in each of the two rounds.
    EXPECT_EQ(downloads(), 4) << "each list once, then the catalogue once per round";
}
