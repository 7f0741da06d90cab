#include "BundleBuilder.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "UpdateArchive.h"

#include "core/Async.h"
#include "model/SparkleErrors.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/Updater.h"
#include "services/BundleReader.h"
#include "services/Logger.h"
#include "services/SparkleChannel.h"
#include "services/SparkleService.h"
#include "services/SparkleUpdateCheckerOperation.h"
#include "services/SparkleUpdateOperation.h"

#include <QDir>
#include <QFile>

#include <variant>

using namespace zendry;
using namespace std::chrono_literals;

namespace {

const char *kFeedHead = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                        "<channel><title>Feed</title>";

QByteArray feedWith(const QString &shortVersion, const QString &version, const QString &url = "https://example.invalid/a.zip",
                    const QString &signature = "c2ln", qint64 length = 4096) {
    return QByteArray(kFeedHead) +
           QStringLiteral("<item><title>v</title><pubDate>Tue, 14 Nov 2023 10:00:00 +0000</pubDate><description>Notes %1</description>"
                          "<sparkle:version>%2</sparkle:version><sparkle:shortVersionString>%1</sparkle:shortVersionString>"
                          "<enclosure url=\"%3\" length=\"%4\" sparkle:edSignature=\"%5\"/></item>")
               .arg(shortVersion, version, url)
               .arg(length)
               .arg(signature)
               .toUtf8() +
           "</channel></rss>";
}

appcast::AppcastItem item(const QString &display, const QString &version) {
    appcast::AppcastItem i;
    i.displayVersionString = display;
    i.versionString = version;
    return i;
}

class SparkleServiceTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        clock = std::make_unique<ManualClock>();
        Clock::setCurrent(clock.get());
        server = std::make_unique<test::TestHttpsServer>();
        appcast::Updater::setAdditionalCaCertificates({test::TestHttpsServer::certificate()});
        keys = test::Ed25519KeyPair::generate();
    }
    void TearDown() override {
        appcast::UpdaterSettings::reset();
        server.reset();
        ZendryTest::TearDown();
    }

    // An application on disk and its record, as discovery would make it.
    Application app(const QString &name, const QString &shortVersion, const QString &build, const std::optional<QString> &feed,
                    QVariantMap extra = {}) {
        test::BundleSpec bundleSpec;
        bundleSpec.name = name;
        bundleSpec.bundleIdentifier = "com.example." + name.toLower();
        bundleSpec.shortVersion = shortVersion;
        bundleSpec.bundleVersion = build;
        bundleSpec.feedURL = feed;
        bundleSpec.publicEDKey = keys.publicKeyBase64();
        bundleSpec.extra = extra;
        // Read as discovery reads it, feed settings and the Info.plist's feed entries included.
        const std::optional<Application> read = BundleReader(logger).readApplication(test::buildBundle(locations.applicationsDir, bundleSpec));
        EXPECT_TRUE(read) << name.toStdString();
        Application a = read.value_or(Application{});
        a.id = "id-" + name;
        return a;
    }

    QString feedUrl(const QString &p) const { return server->url(p).toString(); }

    // Serves Foo 1.1 (build 110), signed, as `file` and a feed at "/appcast.xml" that offers it.
    QByteArray serveFooUpdate(const QString &file, test::ArchiveFormat format) {
        const QString staging = path("staging");
        QDir().mkpath(staging);
        test::BundleSpec bundleSpec;
        bundleSpec.name = "Foo";
        bundleSpec.bundleIdentifier = "com.example.foo";
        bundleSpec.shortVersion = "1.1";
        bundleSpec.bundleVersion = "110";
        test::buildBundle(staging, bundleSpec);
        const QByteArray archive = test::makeArchive(test::entriesFromDirectory(staging, QString()), format);
        server->setBody(file, archive);
        server->setBody("/appcast.xml", feedWith("1.1", "110", feedUrl(file), keys.signBase64(archive), archive.size()));
        return archive;
    }

    // An operation whose reports and one result the test reads.
    struct OperationProbe {
        std::shared_ptr<SparkleUpdateOperation> op;
        QList<UpdateState> states;
        int delivered = 0;
        std::exception_ptr failure;
    };
    std::unique_ptr<OperationProbe> probe(const Application &a) {
        auto p = std::make_unique<OperationProbe>();
        p->op = std::make_shared<SparkleUpdateOperation>(a, *a.sparkleInfo, logger);
        OperationProbe *raw = p.get();
        p->op->progressHandler = [raw](const UpdateState &s) { raw->states << s; };
        p->op->completionHandler = [raw](std::exception_ptr e) {
            ++raw->delivered;
            raw->failure = e;
        };
        return p;
    }

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<test::TestHttpsServer> server;
    test::Ed25519KeyPair keys;
    Logger logger;
};

} // namespace

TEST_F(SparkleServiceTest, ChecksEveryUsableFeedAndCachesTheResult) {
    server->setBody("/newer.xml", feedWith("2.1", "210"));
    server->setBody("/same.xml", feedWith("2.0", "200"));
    QList<Application> apps;
    apps << app("Newer", "2.0", "200", feedUrl("/newer.xml"));
    apps << app("Same", "2.0", "200", feedUrl("/same.xml"));
    apps << app("Plain", "1.0", "1", QStringLiteral("http://example.com/appcast.xml"));
    apps << app("Internal", "1.0", "1", QStringLiteral("https://updates.corp.apple.com/appcast.xml"));
    apps << app("Ftp", "1.0", "1", QStringLiteral("ftp://example.com/appcast.xml"));
    apps << app("Shouting", "1.0", "1", QStringLiteral("HTTP://example.com/appcast.xml"));
    apps << app("Schemeless", "1.0", "1", QStringLiteral("example.com/appcast.xml"));
    Application excluded = app("Excluded", "1.0", "1", feedUrl("/newer.xml"));
    excluded.excluded = true;
    apps << excluded;
    // No feed settings in the record, but the Info.plist names a feed: it is tested and then fails.
    apps << app("PlistOnly", "1.0", "1", std::nullopt, {{"SUAppcastURL", feedUrl("/newer.xml")}});
    apps << app("NoFeed", "1.0", "1", std::nullopt);
    apps << app("Unreachable", "1.0", "1", QStringLiteral("https://127.0.0.1:1/appcast.xml"));

    SparkleService service(logger);
    const QList<SparkleUpdate> updates = test::await(service.checkSparkleUpdates(apps));
    ASSERT_EQ(updates.size(), 1);
    const SparkleUpdate &u = updates[0];
    EXPECT_EQ(u.id, "id-Newer_2.1.210");
    EXPECT_EQ(u.applicationId, "id-Newer");
    EXPECT_EQ(u.bundleIdentifier, "com.example.newer");
    EXPECT_EQ(u.feedURL, feedUrl("/newer.xml"));
    EXPECT_EQ(u.currentVersion, "2.0.200");
    EXPECT_EQ(u.availableVersion, "2.1.210");
    EXPECT_EQ(u.releaseNotes, "Notes 2.1");
    EXPECT_EQ(u.downloadURL, "https://example.invalid/a.zip");
    EXPECT_TRUE(u.requiresRestart);
    EXPECT_EQ(u.publishedDate, QDateTime(QDate(2023, 11, 14), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(u.fileSize, 4096);

    EXPECT_TRUE(logs->contains("[INFO] Checking Sparkle updates for 9 apps"));
    EXPECT_TRUE(logs->contains("[WARNING] Skipping Plain - uses HTTP feed (not HTTPS), blocked by ATS policy"));
    EXPECT_TRUE(logs->contains("[WARNING] Skipping Shouting - uses HTTP feed (not HTTPS), blocked by ATS policy"));
    EXPECT_TRUE(logs->contains("[WARNING] Skipping Ftp - update feed is not an HTTPS URL"));
    EXPECT_TRUE(logs->contains("[WARNING] Skipping Schemeless - update feed is not an HTTPS URL"));
    EXPECT_TRUE(logs->contains("[INFO] Skipping Internal - uses internal Apple feed URL"));
    EXPECT_TRUE(logs->contains("[WARNING] Failed to check for Sparkle update for PlistOnly: noSparkleConfiguration"));
    EXPECT_FALSE(logs->containsPrefix("[WARNING] Failed to check for Sparkle update for Unreachable")); // no update, no failure
    EXPECT_FALSE(logs->containsPrefix("[WARNING] Failed to check for Sparkle update for Excluded"));
    EXPECT_EQ(server->requestCount("/newer.xml"), 1); // the excluded application's feed is never read
    EXPECT_EQ(service.sparkleUpdatesCache().keys(), QStringList{"id-Newer"});

    // Within 1800 s the cache answers, whatever is asked; after that the feeds are read again.
    clock->advance(1799);
    logs->clear();
    EXPECT_EQ(test::await(service.checkSparkleUpdates({})), updates);
    EXPECT_TRUE(logs->contains("[INFO] Using cached Sparkle update results"));
    EXPECT_EQ(server->requestCount("/newer.xml"), 1);
    clock->advance(1);
    EXPECT_EQ(test::await(service.checkSparkleUpdates({apps[0]})).size(), 1);
    EXPECT_EQ(server->requestCount("/newer.xml"), 2);
}

// Feeds are checked one after another: while the first server holds its answer back, the next
// feed is not asked; once it answers, the others follow and every update counts.
TEST_F(SparkleServiceTest, FeedsAreCheckedOneAfterAnother) {
    server->setBody("/slow.xml", feedWith("3.0", "300"));
    server->setBody("/a.xml", feedWith("2.1", "210"));
    server->setBody("/b.xml", feedWith("5.0", "500"));
    server->hold("/slow.xml");
    const QList<Application> apps = {app("Slow", "1.0", "100", feedUrl("/slow.xml")), app("A", "2.0", "200", feedUrl("/a.xml")),
                                     app("B", "4.0", "400", feedUrl("/b.xml"))};
    SparkleService service(logger);
    std::optional<QList<SparkleUpdate>> result;
    auto check = [&]() -> QCoro::Task<> { result = co_await service.checkSparkleUpdates(apps); };
    auto running = check();
    ASSERT_TRUE(test::spinUntil([&] { return server->requestCount("/slow.xml") == 1; }, 20s));
    // Give the event loop a few rounds: a check started beside the held one would ask now.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(server->requestCount("/a.xml"), 0);
    EXPECT_EQ(server->requestCount("/b.xml"), 0);
    EXPECT_FALSE(result) << "the check waits for the slow feed";

    server->release("/slow.xml");
    test::await(std::move(running), 20s);
    ASSERT_TRUE(result);
    QStringList found;
    for (const SparkleUpdate &u : *result) found << u.id;
    EXPECT_EQ(found, (QStringList{"id-Slow_3.0.300", "id-A_2.1.210", "id-B_5.0.500"}));
    EXPECT_EQ(service.sparkleUpdatesCache().size(), 3);
}

// A feed server that trickles a byte now and then would never end the check: its deadline does,
// and the feeds after it are checked and reported.
TEST_F(SparkleServiceTest, ATricklingFeedEndsAtItsDeadline) {
    appcast::UpdaterSettings::current().feedDeadline = 1s;
    test::TestHttpServer::Response trickle;
    trickle.body = feedWith("3.0", "300");
    trickle.trickleMs = 20;
    server->setResponse("/trickle.xml", trickle);
    server->hold("/trickle.xml");
    server->setBody("/a.xml", feedWith("2.1", "210"));
    SparkleService service(logger);
    const QList<SparkleUpdate> updates =
        test::await(service.checkSparkleUpdates({app("Trickle", "1.0", "100", feedUrl("/trickle.xml")), app("A", "2.0", "200", feedUrl("/a.xml"))}), 30s);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].applicationId, "id-A");
    EXPECT_EQ(server->requestCount("/trickle.xml"), 1);
    EXPECT_TRUE(service.lastUpdateCheck().has_value());
}

TEST_F(SparkleServiceTest, EmptyOrAllExcludedListStampsTheCacheEmpty) {
    SparkleService service(logger);
    Application excluded = app("Excluded", "1.0", "1", feedUrl("/feed.xml"));
    excluded.excluded = true;
    EXPECT_TRUE(test::await(service.checkSparkleUpdates({excluded})).isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] No applications with SparkleInfo found"));
    EXPECT_TRUE(service.lastUpdateCheck().has_value());
    server->setBody("/feed.xml", feedWith("9.0", "900"));
    EXPECT_TRUE(test::await(service.checkSparkleUpdates({app("Other", "1.0", "1", feedUrl("/feed.xml"))})).isEmpty());
    EXPECT_EQ(server->requestCount("/feed.xml"), 0);
    service.clearCache();
    EXPECT_FALSE(service.lastUpdateCheck().has_value());
    EXPECT_TRUE(logs->contains("[INFO] Sparkle cache cleared"));
    EXPECT_EQ(test::await(service.checkSparkleUpdates({app("Other", "1.0", "1", feedUrl("/feed.xml"))})).size(), 1);
}

// The feed test reads the Info.plist as it is when the check runs, not as discovery saw it: its
// keys in order, the first usable value passing. An application that passes on an
// "SUAppcastURL" alone is checked and fails for want of feed settings; one with feed settings
// passes without a file being read. A missing Info.plist fails quietly, a malformed one with a
// warning.
TEST_F(SparkleServiceTest, TheFeedTestReadsTheInfoPlistAsItIsAtCheckTime) {
    SparkleService service(logger);
    const QByteArray gone = "(gone)";
    struct Case {
        const char *name;
        QVariantMap discovered; // the Info.plist discovery read
        std::variant<QVariantMap, QByteArray> onDisk; // what it holds at check time (keys, or raw bytes)
        bool usable;
    };
    const Case cases[] = {
        {"EmptyThenSPU", {}, QVariantMap{{"SUFeedURL", 42}, {"SUUpdateServer", ""}, {"SPUFeedURL", "https://example.com/a.xml"}}, true},
        {"UpdateServer", {}, QVariantMap{{"SUUpdateServer", "http://example.com/a.xml"}}, true},
        {"AppcastOnly", {}, QVariantMap{{"SUAppcastURL", feedUrl("/feed.xml")}}, true},
        {"FeedSettings", {{"SUFeedURL", "ftp://example.com/a.xml"}}, gone, true}, // checked, then skipped
        {"Removed", {{"SUAppcastURL", "https://example.com/a.xml"}}, gone, false},
        {"Emptied", {{"SPUFeedURL", "https://example.com/a.xml"}}, QVariantMap{}, false},
        {"InternalOnly", {}, QVariantMap{{"SUAppcastURL", "https://devices.apple.com/a.xml"}, {"SPUFeedURL", "https://x.corp.apple.com/a.xml"}}, false},
        {"NotAUrl", {}, QVariantMap{{"SPUFeedURL", "example.com/a.xml"}}, false},
        {"NotAString", {}, QVariantMap{{"SUAppcastURL", 42}, {"SPUFeedURL", QVariantList{"https://example.com/a.xml"}}}, false},
        {"NotADictionary", {}, QByteArray("<plist version=\"1.0\"><array><string>https://example.com/a.xml</string></array></plist>"), false},
        {"Malformed", {}, QByteArray("<plist><dict><key>SUFeedURL</key><string>https://exa"), false},
    };
    QList<Application> apps;
    for (const Case &c : cases) {
        apps << app(c.name, "1.0", "1", std::nullopt, c.discovered);
        const QString plist = apps.last().bundlePath + "/Contents/Info.plist";
        if (const auto *keys = std::get_if<QVariantMap>(&c.onDisk)) {
            QVariantMap info = *keys;
            info.insert("CFBundleIdentifier", apps.last().bundleIdentifier);
            ASSERT_TRUE(test::writePlist(plist, info, false));
        } else if (std::get<QByteArray>(c.onDisk) == gone) {
            ASSERT_TRUE(QFile::remove(plist));
        } else {
            QFile file(plist);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(std::get<QByteArray>(c.onDisk));
        }
    }
    const QString malformedWarning = QStringLiteral("[WARNING] Failed to read Info.plist for Malformed: The data of “%1” isn’t in the correct format.")
                                         .arg(apps.last().bundlePath + "/Contents/Info.plist");
    logs->clear();
    for (qsizetype i = 0; i < apps.size(); ++i) EXPECT_EQ(test::await(service.hasSparkleFeed(apps[i])), cases[i].usable) << cases[i].name;
    EXPECT_EQ(logs->texts(), QStringList{malformedWarning});

    logs->clear();
    EXPECT_TRUE(test::await(service.checkSparkleUpdates(apps)).isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] Checking Sparkle updates for 4 apps"));
    EXPECT_TRUE(logs->contains("[WARNING] Failed to check for Sparkle update for AppcastOnly: noSparkleConfiguration"));
    EXPECT_TRUE(logs->contains("[WARNING] Skipping FeedSettings - update feed is not an HTTPS URL"));
    QStringList readFailures;
    for (const QString &line : logs->texts())
        if (line.startsWith("[WARNING] Failed to read Info.plist")) readFailures << line;
    EXPECT_EQ(readFailures, QStringList{malformedWarning}) << "a missing Info.plist is no failure";
}

TEST_F(SparkleServiceTest, CheckForUpdateFailsWithoutConfigurationOrBundle) {
    SparkleService service(logger);
    Application none = app("None", "1.0", "1", std::nullopt);
    EXPECT_THROW(test::await(service.checkForUpdate(none)), SparkleError);
    Application gone = app("Gone", "1.0", "1", feedUrl("/feed.xml"));
    gone.bundlePath = path("Applications/Gone-moved.app");
    try {
        test::await(service.checkForUpdate(gone));
        FAIL() << "no failure";
    } catch (const SparkleError &e) {
        EXPECT_EQ(e.kind(), SparkleError::Kind::FailedToLoadBundle);
        EXPECT_EQ(e.description(), "Failed to load application bundle");
    }
    // A bundle the updater cannot start for (no identifier) is the checker's failure.
    Application noId = app("NoId", "1.0", "1", feedUrl("/feed.xml"));
    test::writePlist(noId.bundlePath + "/Contents/Info.plist", {{"CFBundleShortVersionString", "1.0"}}, false);
    EXPECT_THROW(test::await(service.checkForUpdate(noId)), appcast::Error);
}

TEST_F(SparkleServiceTest, CheckerComposesVersionsAndDeliversOnce) {
    struct Case {
        const char *shortVersion;
        const char *bundleVersion;
        const char *display;
        const char *version;
        std::optional<QString> available; // none: no update
        const char *current;
    };
    const Case cases[] = {
        {"2.1", "210", "2.2", "220", QString("2.2.220"), "2.1.210"},
        {"1.0.3", "3", "1.0.4", "", QString("1.0.4"), "1.0.3"},      // build inside short version; empty item version
        {"5.0", "5.0", "5.1", "5.1", QString("5.1"), "5.0"},
        {"1.2.10", "10", "1.2.10", "10", std::nullopt, "1.2.10"},     // same version: none
        {"2.0", "", "2.0-beta.1", "199", std::nullopt, "2.0"},        // pre-release of the same numbers: older
        {"2.0-rc.1", "", "2.0", "", QString("2.0"), "2.0-rc.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        Application a;
        a.id = "A";
        a.shortVersion = c.shortVersion;
        a.bundleVersion = c.bundleVersion;
        a.sparkleInfo = SparkleInfo{"https://f", {}, false, {}, {}};
        int delivered = 0;
        SparkleUpdateCheckerOperation::Result result;
        auto checker = std::make_shared<SparkleUpdateCheckerOperation>(a, *a.sparkleInfo, appcast::Bundle(), [&](const auto &r) {
            ++delivered;
            result = r;
        });
        std::optional<appcast::UpdateChoice> reply;
        checker->showUpdateFound(item(c.display, c.version), {}, [&](appcast::UpdateChoice choice) { reply = choice; });
        EXPECT_EQ(reply, appcast::UpdateChoice::Skip);
        EXPECT_EQ(delivered, 1);
        EXPECT_FALSE(result.error);
        ASSERT_EQ(result.update.has_value(), c.available.has_value());
        if (c.available) {
            EXPECT_EQ(result.update->availableVersion, *c.available);
            EXPECT_EQ(result.update->currentVersion, c.current);
            EXPECT_EQ(result.update->id, "A_" + *c.available);
            EXPECT_EQ(result.update->downloadURL, ""); // no file URL
            EXPECT_FALSE(result.update->fileSize);    // length 0
            EXPECT_FALSE(result.update->releaseNotes);
        }
        // Later terminal callbacks are answered but deliver nothing.
        bool acknowledged = false;
        checker->showUpdaterError(appcast::Error::make(appcast::Error::FeedDownloadFailed, "x"), [&] { acknowledged = true; });
        checker->showUpdateNotFound(appcast::Error::make(appcast::Error::NoUpdate, "x"), [] {});
        EXPECT_TRUE(acknowledged);
        EXPECT_EQ(delivered, 1);
    }
}

TEST_F(SparkleServiceTest, CheckerReadsTheLatestItemOfANoUpdateError) {
    Application a;
    a.id = "A";
    a.shortVersion = "1.0";
    a.bundleVersion = "100";
    a.sparkleInfo = SparkleInfo{"https://f", {}, false, {}, {}};
    const auto latestKey = QString::fromLatin1(appcast::kLatestItemKey);
    const auto underlyingKey = QString::fromLatin1(appcast::kUnderlyingErrorKey);
    struct Case {
        const char *name;
        appcast::Error error;
        bool update;
    };
    const Case cases[] = {
        {"newer latest item", appcast::Error::make(appcast::Error::NoUpdate, "x", {{latestKey, QVariant::fromValue(item("1.1", "110"))}}), true},
        {"older latest item", appcast::Error::make(appcast::Error::NoUpdate, "x", {{latestKey, QVariant::fromValue(item("0.9", "90"))}}), false},
        {"with underlying error",
         appcast::Error::make(appcast::Error::NoUpdate, "x",
                              {{latestKey, QVariant::fromValue(item("1.1", "110"))},
                               {underlyingKey, QVariant::fromValue(appcast::UnderlyingError{"N", 1, "d"})}}),
         false},
        {"another kind under the key", appcast::Error::make(appcast::Error::NoUpdate, "x", {{latestKey, QStringLiteral("1.1")}}), false},
        {"no item", appcast::Error::make(appcast::Error::NoUpdate, "x"), false},
        {"another code", appcast::Error::make(appcast::Error::FeedParseFailed, "x", {{latestKey, QVariant::fromValue(item("1.1", "110"))}}), false},
        {"another domain", appcast::Error("Other", appcast::Error::NoUpdate, "x", {{latestKey, QVariant::fromValue(item("1.1", "110"))}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SparkleUpdateCheckerOperation::Result> result;
        auto checker = std::make_shared<SparkleUpdateCheckerOperation>(a, *a.sparkleInfo, appcast::Bundle(), [&](const auto &r) { result = r; });
        bool acknowledged = false;
        checker->showUpdateNotFound(c.error, [&] { acknowledged = true; });
        EXPECT_TRUE(acknowledged);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->error);
        EXPECT_EQ(result->update.has_value(), c.update);
    }
    // An updater error is "no update", never a failure; the feed question answers the record's feed.
    std::optional<SparkleUpdateCheckerOperation::Result> result;
    auto checker = std::make_shared<SparkleUpdateCheckerOperation>(a, *a.sparkleInfo, appcast::Bundle(), [&](const auto &r) { result = r; });
    checker->showUpdaterError(appcast::Error::make(appcast::Error::FeedParseFailed, "x"), [] {});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error);
    EXPECT_FALSE(result->update);
    std::optional<appcast::PermissionResponse> permission;
    checker->showUpdatePermissionRequest({}, [&](appcast::PermissionResponse r) { permission = r; });
    ASSERT_TRUE(permission);
    EXPECT_FALSE(permission->automaticUpdateChecks);
    EXPECT_FALSE(permission->sendSystemProfile);
}

TEST_F(SparkleServiceTest, OperationTurnsCallbacksIntoProgressStates) {
    Application a = app("Op", "1.0", "1", feedUrl("/feed.xml"));
    auto op = std::make_shared<SparkleUpdateOperation>(a, *a.sparkleInfo, logger);
    QList<UpdateState> states;
    int delivered = 0;
    std::exception_ptr failure;
    op->progressHandler = [&](const UpdateState &s) { states << s; };
    op->completionHandler = [&](std::exception_ptr e) {
        ++delivered;
        failure = e;
    };
    op->showUserInitiatedUpdateCheck([] {});
    op->showDownloadDidReceiveExpectedContentLength(1000);
    op->showDownloadDidReceiveData(600);
    op->showDownloadDidReceiveData(600);
    op->showDownloadDidReceiveExpectedContentLength(50); // a new length starts the count again
    op->showDownloadDidReceiveData(10);
    op->showDownloadDidStartExtractingUpdate();
    op->showExtractionReceivedProgress(0.5);
    std::optional<appcast::UpdateChoice> found, ready;
    op->showUpdateFound({}, {}, [&](appcast::UpdateChoice c) { found = c; });
    op->showReadyToInstallAndRelaunch([&](appcast::UpdateChoice c) { ready = c; });
    op->showInstallingUpdate(false, [] {});
    int acks = 0;
    op->showUpdateInstalledAndRelaunched(false, [&] { ++acks; });
    op->showUpdateInstalledAndRelaunched(false, [&] { ++acks; });
    EXPECT_EQ(found, appcast::UpdateChoice::Install);
    EXPECT_EQ(ready, appcast::UpdateChoice::Install);
    EXPECT_EQ(acks, 2);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(failure);
    EXPECT_EQ(states, (QList<UpdateState>{UpdateState::initializing(), UpdateState::downloading(0, 1000), UpdateState::downloading(600, 1000),
                                          UpdateState::downloading(1200, 1200), UpdateState::downloading(0, 50), UpdateState::downloading(10, 50),
                                          UpdateState::extracting(0.0), UpdateState::extracting(0.5), UpdateState::installing(),
                                          UpdateState::completed()}));
    // A later failure changes nothing.
    op->showUpdaterError(appcast::Error::make(appcast::Error::DownloadFailed, "late"), [] {});
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(op->progressState(), UpdateState::completed());
}

TEST_F(SparkleServiceTest, OperationCancelStopsListeningAndFinishesWithACancellation) {
    Application a = app("Op", "1.0", "1", feedUrl("/feed.xml"));
    auto op = std::make_shared<SparkleUpdateOperation>(a, *a.sparkleInfo, logger);
    QList<UpdateState> states;
    int delivered = 0;
    std::exception_ptr failure;
    op->progressHandler = [&](const UpdateState &s) { states << s; };
    op->completionHandler = [&](std::exception_ptr e) {
        ++delivered;
        failure = e;
    };
    int downloadBlockCalls = 0;
    op->showDownloadInitiated([&] { ++downloadBlockCalls; });
    op->showDownloadDidReceiveExpectedContentLength(1000);
    op->cancel();
    EXPECT_EQ(downloadBlockCalls, 1);
    EXPECT_EQ(delivered, 1);
    EXPECT_THROW(std::rethrow_exception(failure), async::CancelledError);
    EXPECT_EQ(op->progressState(), UpdateState::none());
    op->showDownloadDidReceiveData(500);
    op->showInstallingUpdate(false, [] {});
    EXPECT_EQ(states, (QList<UpdateState>{UpdateState::downloading(0, 1000)})); // neither cancelling nor none was reported
    std::optional<appcast::UpdateChoice> ready;
    op->showReadyToInstallAndRelaunch([&](appcast::UpdateChoice c) { ready = c; });
    EXPECT_EQ(ready, appcast::UpdateChoice::Dismiss);
    int checkBlockCalls = 0;
    op->showUserInitiatedUpdateCheck([&] { ++checkBlockCalls; });
    EXPECT_EQ(checkBlockCalls, 1); // handed over after the cancel: called at once
    op->showUpdaterError(appcast::Error::make(appcast::Error::Cancelled, "x"), [] {});
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(logs->contains("[INFO] Cancelling Sparkle update for Op"));
    EXPECT_TRUE(logs->contains("[INFO] Sparkle update cancelled for Op"));

    // Cancelled before the posted part of start() runs: that part finishes again and delivers nothing.
    auto early = std::make_shared<SparkleUpdateOperation>(a, *a.sparkleInfo, logger);
    int earlyDelivered = 0;
    early->completionHandler = [&](std::exception_ptr) { ++earlyDelivered; };
    early->start();
    early->cancel();
    ASSERT_TRUE(test::spinPastQueuedCalls());
    EXPECT_EQ(earlyDelivered, 1);
    EXPECT_FALSE(early->updater());
}

// Once the updater swaps the new version into place a cancel cannot undo it: the run reports
// what the swap did, never "cancelled".
TEST_F(SparkleServiceTest, OperationCancelledWhileInstallingReportsTheInstallationsOutcome) {
    Application a = app("Op", "1.0", "1", feedUrl("/feed.xml"));
    struct Case {
        const char *what;
        std::function<void(SparkleUpdateOperation &)> end; // the updater's terminal callback
        UpdateState::Kind last;
        bool succeeds;
    };
    const QList<Case> cases = {
        {"installed", [](SparkleUpdateOperation &op) { op.showUpdateInstalledAndRelaunched(false, [] {}); }, UpdateState::Kind::Completed, true},
        {"swap failed and the old version was kept",
         [](SparkleUpdateOperation &op) {
             op.showUpdaterError(appcast::Error::make(appcast::Error::InstallationFailed, "The update could not be put in place."), [] {});
         },
         UpdateState::Kind::Error, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = probe(a);
        int cancelBlockCalls = 0;
        p->op->showDownloadInitiated([&] { ++cancelBlockCalls; });
        p->op->showInstallingUpdate(false, [] {});
        p->op->cancel();
        EXPECT_EQ(p->delivered, 0) << "the installation goes on";
        EXPECT_EQ(cancelBlockCalls, 0);
        c.end(*p->op);
        EXPECT_EQ(p->delivered, 1);
        EXPECT_EQ(bool(p->failure), !c.succeeds);
        if (p->failure) EXPECT_THROW(std::rethrow_exception(p->failure), appcast::Error);
        ASSERT_FALSE(p->states.isEmpty());
        EXPECT_EQ(p->states.last().kind(), c.last);
    }
}

TEST_F(SparkleServiceTest, ClearingTheCacheDuringTheInstallStepReportsTheInstalledUpdate) {
    Application a = app("Foo", "1.0", "100", feedUrl("/appcast.xml"));
    serveFooUpdate("/Foo.zip", test::ArchiveFormat::Zip);

    SparkleService service(logger);
    QList<UpdateState> states;
    EXPECT_NO_THROW(test::await(service.updateViaSparkle(a,
                                                         [&](const UpdateState &s) {
                                                             states << s;
                                                             if (s.kind() == UpdateState::Kind::Installing) service.clearCache();
                                                         }),
                                20s));
    EXPECT_EQ(appcast::Bundle::load(a.bundlePath)->shortVersion(), "1.1");
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last(), UpdateState::completed());
    EXPECT_FALSE(logs->contains("[INFO] Sparkle update cancelled for Foo"));
}

// An update file that trickles in would keep its download going for minutes: the run's cancel
// stops it at once, the server sees the connection closed, and nothing is installed. Once the new
// version is being swapped into place the cancel no longer counts.
TEST_F(SparkleServiceTest, ACancelStopsTheDownloadButNotTheSwap) {
    Application a = app("Foo", "1.0", "100", feedUrl("/appcast.xml"));
    const QByteArray archive = serveFooUpdate("/Foo.zip", test::ArchiveFormat::Zip);
    test::TestHttpServer::Response trickle;
    trickle.body = archive;
    trickle.trickleMs = 20;
    server->setResponse("/Foo.zip", trickle);
    server->hold("/Foo.zip");

    SparkleService service(logger);
    QList<UpdateState> states;
    const auto cancel = async::CancellationToken::make();
    auto run = async::Job<void>::start([&](async::CancellationToken) {
        return service.updateViaSparkle(a, [&](const UpdateState &s) { states << s; }, cancel);
    });
    ASSERT_TRUE(test::spinUntil([&] { return !states.isEmpty() && states.last().kind() == UpdateState::Kind::Downloading &&
                                             states.last().loadedSize() > 0; }));
    cancel.cancel();
    EXPECT_THROW(test::await(run.result(), 5s), async::CancelledError);
    EXPECT_TRUE(test::spinUntil([&] { return server->abandonedCount("/Foo.zip") == 1; }));
    const qint64 sent = server->bytesSent("/Foo.zip");
    // That connection is closed: more bytes could only come from a new request. The updater's
    // session removes its work folder as it ends, and after that nothing of the run is left to ask.
    EXPECT_TRUE(test::spinUntil([&] { return QDir(locations.tempDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }));
    EXPECT_EQ(server->bytesSent("/Foo.zip"), sent) << "no more bytes served";
    EXPECT_LT(sent, archive.size());
    EXPECT_EQ(appcast::Bundle::load(a.bundlePath)->shortVersion(), "1.0");
    EXPECT_FALSE(service.hasActiveUpdateOperation(a.id));

    // Cancelled while the new version is swapped into place: the run reports the installation.
    server->release("/Foo.zip");
    server->setBody("/Foo.zip", archive);
    const auto late = async::CancellationToken::make();
    states.clear();
    EXPECT_NO_THROW(test::await(service.updateViaSparkle(a,
                                                         [&](const UpdateState &s) {
                                                             states << s;
                                                             if (s.kind() == UpdateState::Kind::Installing) late.cancel();
                                                         },
                                                         late),
                                20s));
    EXPECT_TRUE(late.isCancelled());
    EXPECT_EQ(appcast::Bundle::load(a.bundlePath)->shortVersion(), "1.1");
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last(), UpdateState::completed());
}

TEST_F(SparkleServiceTest, UpdateRunInstallsAndReportsProgress) {
    Application a = app("Foo", "1.0", "100", feedUrl("/appcast.xml"));
    const QByteArray zip = serveFooUpdate("/Foo.tar.gz", test::ArchiveFormat::TarGz);

    SparkleService service(logger);
    QList<UpdateState> states;
    auto run = service.updateViaSparkle(a, [&](const UpdateState &s) { states << s; });
    EXPECT_TRUE(service.hasActiveUpdateOperation(a.id));
    // A second run of the same application is refused while the first is registered.
    try {
        test::await(service.updateViaSparkle(a, {}));
        ADD_FAILURE() << "second run accepted";
    } catch (const SparkleError &e) {
        EXPECT_EQ(e.kind(), SparkleError::Kind::UpdateAlreadyInProgress);
    }
    test::await(std::move(run), 20s);
    EXPECT_FALSE(service.hasActiveUpdateOperation(a.id));
    EXPECT_EQ(appcast::Bundle::load(a.bundlePath)->shortVersion(), "1.1");

    QList<UpdateState::Kind> kinds;
    for (const UpdateState &s : states)
        if (kinds.isEmpty() || kinds.last() != s.kind()) kinds << s.kind();
    EXPECT_EQ(kinds, (QList<UpdateState::Kind>{UpdateState::Kind::Initializing, UpdateState::Kind::Downloading, UpdateState::Kind::Extracting,
                                               UpdateState::Kind::Installing, UpdateState::Kind::Completed}));
    const auto lastDownload = std::find_if(states.rbegin(), states.rend(), [](const UpdateState &s) { return s.kind() == UpdateState::Kind::Downloading; });
    EXPECT_EQ(*lastDownload, UpdateState::downloading(zip.size(), zip.size()));
    EXPECT_EQ(logs->count("[INFO] Starting Sparkle update for Foo"), 2);

    // Nothing newer any more: the run fails with the updater's no-update error.
    states.clear();
    Application updated = a;
    updated.shortVersion = "1.1";
    updated.bundleVersion = "110";
    EXPECT_THROW(test::await(service.updateViaSparkle(updated, [&](const UpdateState &s) { states << s; })), appcast::Error);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().kind(), UpdateState::Kind::Error);
}

TEST_F(SparkleServiceTest, UpdateRunFailuresAndCancellationByClearingTheCache) {
    SparkleService service(logger);
    Application none = app("None", "1.0", "1", std::nullopt);
    try {
        test::await(service.updateViaSparkle(none, {}));
        ADD_FAILURE() << "ran without a feed";
    } catch (const SparkleError &e) {
        EXPECT_EQ(e.kind(), SparkleError::Kind::NoSparkleConfiguration);
    }

    Application gone = app("Gone", "1.0", "1", feedUrl("/appcast.xml"));
    gone.bundlePath = path("Applications/Moved.app");
    QList<UpdateState> states;
    try {
        test::await(service.updateViaSparkle(gone, [&](const UpdateState &s) { states << s; }));
        ADD_FAILURE() << "ran without a bundle";
    } catch (const SparkleUpdateError &e) {
        EXPECT_EQ(e.description(), "Sparkle update failed: Could not load app bundle");
    }
    EXPECT_EQ(states, (QList<UpdateState>{UpdateState::initializing(), UpdateState::error("Sparkle update failed: Could not load app bundle")}));
    EXPECT_EQ(service.activeUpdateOperationCount(), 0);

    // The feed does not answer before the cache is cleared, which cancels the run.
    Application slow = app("Slow", "1.0", "1", feedUrl("/slow.xml"));
    test::TestHttpServer::Response r;
    r.body = feedWith("2.0", "200");
    r.delayMs = 600'000; // far beyond any test: the clearing comes first
    server->setResponse("/slow.xml", r);
    states.clear();
    auto run = service.updateViaSparkle(slow, [&](const UpdateState &s) { states << s; });
    ASSERT_TRUE(test::spinUntil([&] { return states.size() >= 2; }));
    service.clearCache();
    EXPECT_EQ(service.activeUpdateOperationCount(), 0);
    EXPECT_THROW(test::await(std::move(run)), async::CancelledError);
    EXPECT_EQ(states, (QList<UpdateState>{UpdateState::initializing(), UpdateState::initializing()}));
    EXPECT_EQ(appcast::Bundle::load(slow.bundlePath)->shortVersion(), "1.0");
}

TEST(SparkleErrors, DescriptionsAndCaseNames) {
    EXPECT_EQ(SparkleError::networkError("down").description(), "Network error: down");
    EXPECT_EQ(SparkleError::noSparkleConfiguration().description(), "Application does not have Sparkle configuration");
    EXPECT_EQ(SparkleError::invalidFeedURL().description(), "Invalid update feed URL");
    EXPECT_EQ(SparkleError::feedNotAccessible().description(), "Could not access update feed");
    EXPECT_EQ(SparkleError::feedParsingFailed().description(), "Failed to parse update feed");
    EXPECT_EQ(SparkleError::unsupportedFeedFormat().description(), "Unsupported feed format");
    EXPECT_EQ(SparkleError::failedToLoadBundle().description(), "Failed to load application bundle");
    EXPECT_EQ(SparkleError::insecureFeedURL().description(), "Update feed uses HTTP instead of HTTPS");
    EXPECT_EQ(SparkleError::hostNotFound().description(), "Update server not reachable");
    EXPECT_EQ(SparkleError::updateAlreadyInProgress().description(), "Update is already in progress");
    EXPECT_EQ(SparkleError::noSparkleConfiguration().debugText(), "noSparkleConfiguration");
    EXPECT_EQ(SparkleUpdateError::updateFailed("Could not load app bundle").description(), "Sparkle update failed: Could not load app bundle");
}

TEST_F(SparkleServiceTest, UpdateServiceChannelKeepsItsOwnCacheAndOneRunPerApplication) {
    SparkleService service(logger);
    SparkleChannel channel(logger, service);
    serveFooUpdate("/Foo.zip", test::ArchiveFormat::Zip);
    server->setBody("/other.xml", feedWith("9.0", "900"));
    Application foo = app("Foo", "1.0", "100", feedUrl("/appcast.xml"));
    Application adopted = app("Adopted", "1.0", "1", feedUrl("/other.xml"));
    adopted.alreadyAdopted = true;

    const QList<SparkleUpdate> found = test::await(channel.checkSparkleUpdates({foo, adopted}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].applicationId, foo.id);
    EXPECT_EQ(server->requestCount("/other.xml"), 0); // Homebrew manages it
    EXPECT_TRUE(logs->contains("[INFO] Discovering Sparkle updates..."));
    logs->clear();
    EXPECT_EQ(test::await(channel.checkSparkleUpdates({})), found);
    EXPECT_TRUE(logs->contains("[INFO] Using cached Sparkle update results"));

    // A failed run keeps the cached entry; a second start while one runs returns at once.
    Application broken = foo;
    broken.bundlePath = path("Applications/Elsewhere.app");
    EXPECT_THROW(test::await(channel.updateViaSparkle(broken, {})), SparkleUpdateError);
    EXPECT_TRUE(channel.sparkleUpdatesCache().contains(foo.id));
    EXPECT_FALSE(channel.isUpdating(foo.id));

    auto run = channel.updateViaSparkle(foo, {});
    EXPECT_TRUE(channel.isUpdating(foo.id));
    test::await(channel.updateViaSparkle(foo, {}));
    EXPECT_TRUE(logs->contains("[WARNING] Sparkle update already in progress for application id-Foo"));
    test::await(std::move(run), 20s);
    EXPECT_FALSE(channel.isUpdating(foo.id));
    EXPECT_FALSE(channel.sparkleUpdatesCache().contains(foo.id));
    EXPECT_TRUE(channel.lastSparkleUpdateCheck().has_value());
    EXPECT_TRUE(logs->contains("[INFO] Updating Foo via Sparkle"));
    EXPECT_TRUE(logs->contains("[INFO] Successfully updated Foo"));
    EXPECT_EQ(appcast::Bundle::load(foo.bundlePath)->shortVersion(), "1.1");
    channel.clearCache();
    EXPECT_FALSE(channel.lastSparkleUpdateCheck().has_value());
}
