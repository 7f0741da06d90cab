// Every service deleted while a piece of its work is held, then the hold let go: the work that
// waited there must never resume into the freed service. Under AddressSanitizer a resumption is a
// heap-use-after-free; in any build it shows as work that finished or a line logged afterwards.
#include "TestHttpsServer.h"
#include "ViewModelHarness.h"

#include "core/OneShot.h"
#include "platform/appcast/Updater.h"

#include <QSemaphore>
#include <QThreadPool>

using namespace zendry;
using namespace zendry::test;

namespace {

const QByteArray kIndex = R"([{"token":"alpha","name":["Alpha"],"desc":"Alpha app","version":"2.0","artifacts":[{"app":["Alpha.app"]}]}])";
const QString kIndexPath = QStringLiteral("/api/cask.json");
const QString kFeedPath = QStringLiteral("/appcast.xml");
// A feed whose one item is no newer than the applications that read it.
const QByteArray kFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                         "<channel><title>Feed</title><item><title>v</title><sparkle:version>100</sparkle:version>"
                         "<sparkle:shortVersionString>1.0</sparkle:shortVersionString>"
                         "<enclosure url=\"https://example.invalid/a.zip\" length=\"10\"/></item></channel></rss>";

// Keeps the thread pool's one thread busy until release(): pool work handed over meanwhile waits
// in the queue, behind it.
class PoolHold {
public:
    PoolHold() : m_size(1) {}
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void hold() {
        release();
        m_open = std::make_shared<QSemaphore>();
        QThreadPool::globalInstance()->start([open = m_open] { open->acquire(); });
    }
    void release() {
        if (m_open) std::exchange(m_open, nullptr)->release();
    }

private:
    ScopedPoolSize m_size;
    std::shared_ptr<QSemaphore> m_open;
};

// Starts the work and answers, when asked, whether it has finished.
template<typename T>
std::function<bool()> started(QCoro::Task<T> task) {
    auto job = async::Job<T>::start([t = std::move(task)](async::CancellationToken) mutable { return std::move(t); });
    return [job] { return job.isFinished(); };
}

// Lets what a released step set going run its course a few turns deep: pool work, then the calls
// and zero-time timers queued by then (a coroutine takes one of each to come back from the pool).
bool settle() {
    for (int round = 0; round < 3; ++round) {
        if (!poolWorkReturned()) return false;
        bool turned = false;
        QTimer marker;
        marker.setSingleShot(true);
        marker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&marker, &QTimer::timeout, [&turned] { turned = true; });
        marker.start(0);
        if (!spinUntil([&] { return turned; }) || !spinPastQueuedCalls()) return false;
    }
    return true;
}

class ServiceEndTest : public ServiceHarness {
protected:
    void SetUp() override {
        ServiceHarness::SetUp();
        Clock::setCurrent(&clock);
        feeds = std::make_unique<TestHttpsServer>();
        appcast::Updater::setAdditionalCaCertificates({TestHttpsServer::certificate()});
    }
    void TearDown() override {
        ServiceHarness::TearDown();
        appcast::Updater::setAdditionalCaCertificates({});
        appcast::UpdaterSettings::reset();
        feeds.reset();
    }

    // A fresh start for one row: new services, tools and answers.
    void beginRow() {
        ASSERT_TRUE(poolWorkReturned());
        dropServices();
        resetBrew();
        mas = std::make_unique<FakeExecutable>(locations.masPaths.first());
        server->setBody(kIndexPath, kIndex);
        feeds->release(kFeedPath);
        feeds->setBody(kFeedPath, kFeed);
        makeServices();
        // The exclusions' first load runs on the pool as the service is made.
        ASSERT_TRUE(poolWorkReturned());
        logs->clear();
    }

    // The index as it is downloaded once the download thread has taken in every answer sent so
    // far: a later download on the same thread is handed over after them.
    bool laterDownloadEnded() {
        try {
            await(brewService->fetchCaskIndexData());
            return true;
        } catch (...) {
            return false;
        }
    }

    Application adopted() const {
        Application app = makeApp(QDir(locations.applicationsDir).filePath(QStringLiteral("Alpha.app")), QStringLiteral("Alpha"));
        app.id = QStringLiteral("id-alpha");
        Cask cask = makeCask(QStringLiteral("alpha"));
        app.adoptedCask = cask;
        app.alreadyAdopted = true;
        return app;
    }
    static BrewUpdate alphaUpgrade() {
        BrewUpdate update;
        update.id = QStringLiteral("id-alpha_2.0");
        update.applicationId = QStringLiteral("id-alpha");
        update.bundleIdentifier = QStringLiteral("com.example.alpha");
        update.caskName = QStringLiteral("alpha");
        update.currentVersion = QStringLiteral("1.0");
        update.availableVersion = QStringLiteral("2.0");
        return update;
    }
    // An application whose bundle names the held feed.
    Application withFeed() {
        BundleSpec fed;
        fed.name = QStringLiteral("Fed");
        fed.bundleIdentifier = QStringLiteral("com.example.fed");
        fed.shortVersion = QStringLiteral("1.0");
        fed.bundleVersion = QStringLiteral("100");
        fed.feedURL = feeds->url(kFeedPath).toString();
        std::optional<Application> app = BundleReader(logger).readApplication(buildBundle(locations.applicationsDir, fed));
        EXPECT_TRUE(app.has_value());
        return app.value_or(Application{});
    }
    // A bundle without Info.plist: reading it logs a warning.
    QString bareBundle() const {
        const QString bundlePath = QDir(locations.applicationsDir).filePath(QStringLiteral("Bare.app"));
        QDir().mkpath(bundlePath + QStringLiteral("/Contents/MacOS"));
        return bundlePath;
    }
    // A bundle whose Info.plist cannot be read: a feed test of it logs a warning.
    Application unreadable() const {
        const QString bundlePath = QDir(locations.applicationsDir).filePath(QStringLiteral("Broken.app"));
        QDir().mkpath(bundlePath + QStringLiteral("/Contents"));
        QFile plist(bundlePath + QStringLiteral("/Contents/Info.plist"));
        EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write("not a property list");
        return makeApp(bundlePath, QStringLiteral("Broken"));
    }

    ManualClock clock;
    std::unique_ptr<TestHttpsServer> feeds;
    std::unique_ptr<FakeExecutable> mas;
};

// What the brew runner, which outlives every service here, logs as a held run ends.
const QStringList kRunnerLines = {QStringLiteral("[INFO] Brew process completed"), QStringLiteral("[INFO] Brew command completed successfully")};

struct Row {
    const char *what;
    // Sets the hold, starts the work and lets it reach the hold; answers whether it has finished.
    std::function<std::function<bool()>()> start;
    // Deletes the service.
    std::function<void()> end;
    // Lets the held step end and waits until it has ended.
    std::function<bool()> release;
    // Lines the released step itself writes, as prefixes: a read on the pool, a feed update.
    QStringList itsOwnLines = {};
};

} // namespace

TEST_F(ServiceEndTest, WorkHeldWhenItsServiceGoesNeverResumesIntoIt) {
    PoolHold pool;
    std::optional<FakeExecutable::HeldRun> run;
    async::OneShot<void> report;
    QList<double> progress;
    QList<UpdateState> states;
    std::function<bool()> queued;
    int feedRequestsBefore = 0;
    int indexRequestsBefore = 0;

    // The tool run held at a gate, and its release.
    const auto holdBrew = [&](const QString &pattern, const QByteArray &out = {}) {
        resetBrew({}, [&](FakeExecutable &tool) { run = tool.holdRun(pattern, FakeExecutable::ok(out)); });
    };
    const auto held = [&] { return spinUntil([&] { return run->gate()->arrivals() == 1; }); };
    // Holds brew at the run matching `pattern`, starts the work and waits until brew is held there.
    const auto startWithBrewHeld = [&](const QString &pattern, const std::function<std::function<bool()>()> &start, const QByteArray &out = {}) {
        holdBrew(pattern, out);
        auto work = start();
        EXPECT_TRUE(held());
        return work;
    };
    const auto releaseRun = [&] { return run->releaseAndWaitForEnd() && settle(); };
    const auto releasePool = [&] {
        pool.release();
        return settle();
    };
    const auto releaseFeed = [&](const std::function<bool()> &ended) {
        feeds->release(kFeedPath);
        return spinUntil(ended) && settle();
    };
    // The first request of the row reached the server.
    const auto feedAsked = [&] { return spinUntil([&] { return feeds->requestCount(kFeedPath) == feedRequestsBefore + 1; }); };
    const auto indexAsked = [&] { return spinUntil([&] { return server->requestCount(kIndexPath) == indexRequestsBefore + 1; }); };

    const QList<Row> rows = {
        // --- Casks
        {"cask: installed casks, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("list --cask"), [&] { return started(caskService->getInstalledCasks()); }, "alpha\n"); },
         [&] { caskService.reset(); }, releaseRun},
        {"cask: adoption, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("install --cask --adopt alpha"),
                                        [&] { return started(caskService->adoptCask(makeCask(QStringLiteral("alpha")), false, {}, false)); }); },
         [&] { caskService.reset(); }, releaseRun},
        {"cask: forced install, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("install --cask --force alpha"),
                                        [&] { return started(caskService->forceInstallCask(makeCask(QStringLiteral("alpha")), false, {}, false)); }); },
         [&] { caskService.reset(); }, releaseRun},
        {"cask: index download, answer held",
         [&] {
             server->hold(kIndexPath);
             auto work = started(caskService->getAllCasks(true));
             EXPECT_TRUE(indexAsked());
             return work;
         },
         [&] { caskService.reset(); },
         [&] {
             server->release(kIndexPath);
             return laterDownloadEnded() && settle();
         },
         {QStringLiteral("[INFO] Fetching casks from Homebrew API")}},
        {"cask: index read on the pool, pool held",
         [&] {
             server->hold(kIndexPath);
             auto work = started(caskService->getAllCasks(false));
             EXPECT_TRUE(indexAsked());
             pool.hold();
             server->release(kIndexPath);
             EXPECT_TRUE(laterDownloadEnded());
             return work;
         },
         [&] { caskService.reset(); }, releasePool},
        {"cask: suggestions' matching data on the pool, pool held",
         [&] {
             pool.hold();
             return started(caskService->findCaskOptions(QList<Application>{adopted()}, QList<Cask>{makeCask(QStringLiteral("alpha"))}));
         },
         [&] { caskService.reset(); }, releasePool},
        {"cask: installed-cask index on the pool, pool held",
         [&] {
             pool.hold();
             return started(caskService->findBestMatches(QList<Application>{adopted()}, QStringList{QStringLiteral("alpha")},
                                                         QList<Cask>{makeCask(QStringLiteral("alpha"))}));
         },
         [&] { caskService.reset(); }, releasePool},

        // --- Discovery
        {"discovery: scan on the pool, pool held",
         [&] {
             pool.hold();
             return started(discoveryService->discoverApplications());
         },
         [&] { discoveryService.reset(); }, releasePool, {QStringLiteral("[INFO] Parsed 1 casks from API")}},
        {"discovery: bundle reads on the pool, pool held",
         [&] {
             bareBundle();
             progress.clear();
             // Once the scan is reported, the reads are handed to the pool: it is held just before.
             DiscoveryProgressHandler onProgress = [&](double value) -> QCoro::Task<> {
                 progress << value;
                 if (value == 0.1) pool.hold();
                 co_return;
             };
             auto work = started(discoveryService->discoverApplications(onProgress));
             EXPECT_TRUE(spinUntil([&] { return progress.contains(0.1); }));
             return work;
         },
         [&] { discoveryService.reset(); }, releasePool, {QStringLiteral("[WARNING] No Info.plist found at "), QStringLiteral("[INFO] Parsed 1 casks from API")}},
        {"discovery: installed casks of a pass, brew held",
         [&] {
             holdBrew(QStringLiteral("list --cask"), "alpha\n");
             auto work = started(discoveryService->discoverApplications());
             EXPECT_TRUE(held());
             EXPECT_TRUE(spinUntil([&] { return logs->containsPrefix(QStringLiteral("[INFO] Loaded exclusions in ")); }));
             return work;
         },
         [&] { discoveryService.reset(); }, releaseRun, {QStringLiteral("[INFO] Found 1 installed casks"), QStringLiteral("[INFO] Parsed 1 casks from API")}},
        {"discovery: a refreshed application's read on the pool, pool held",
         [&] {
             pool.hold();
             return started(discoveryService->refreshApplication(makeApp(bareBundle())));
         },
         [&] { discoveryService.reset(); }, releasePool, {QStringLiteral("[WARNING] No Info.plist found at ")}},
        {"discovery: a refreshed adoption's check, brew held",
         [&] {
             bundle(QStringLiteral("Alpha"), QStringLiteral("com.example.alpha"), QStringLiteral("1.0"));
             holdBrew(QStringLiteral("list --cask"), "alpha\n");
             auto work = started(discoveryService->refreshApplication(adopted()));
             EXPECT_TRUE(held());
             return work;
         },
         [&] { discoveryService.reset(); }, releaseRun, {QStringLiteral("[INFO] Found 1 installed casks")}},

        // --- Updates
        {"update: cask check, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("outdated --cask --greedy --json"), [&] { return started(updateService->checkBrewUpdates({adopted()}, false)); }, "[]"); },
         [&] { updateService.reset(); }, releaseRun},
        {"update: feed check's list made on the pool, pool held",
         [&] {
             pool.hold();
             return started(updateService->checkSparkleUpdates({adopted()}));
         },
         [&] { updateService.reset(); }, releasePool},
        {"update: feed check through the feed service, feed held",
         [&] {
             feeds->hold(kFeedPath);
             auto work = started(updateService->checkSparkleUpdates({withFeed()}));
             EXPECT_TRUE(feedAsked());
             return work;
         },
         [&] { updateService.reset(); }, [&] { return releaseFeed([&] { return sparkleService->lastUpdateCheck().has_value(); }); }},
        {"update: feed update run, feed held",
         [&] {
             feeds->hold(kFeedPath);
             auto work = started(updateService->updateViaSparkle(withFeed(), {}));
             EXPECT_TRUE(feedAsked());
             return work;
         },
         [&] { updateService.reset(); }, [&] { return releaseFeed([&] { return sparkleService->activeUpdateOperationCount() == 0; }); }},
        {"update: cask upgrade's cleanup, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("cleanup alpha"), [&] { return started(updateService->updateViaBrew(alphaUpgrade(), false)); }); },
         [&] { updateService.reset(); }, releaseRun},
        {"update: the pause after the cleanup, clock held",
         [&] {
             auto work = started(updateService->updateViaBrew(alphaUpgrade(), false));
             EXPECT_TRUE(clock.waitForTimers());
             return work;
         },
         [&] { updateService.reset(); },
         [&] {
             clock.advance(5);
             return settle();
         }},
        {"update: cask upgrade, brew held",
         [&] {
             holdBrew(QStringLiteral("upgrade --cask --force alpha --no-quarantine"));
             auto work = started(updateService->updateViaBrew(alphaUpgrade(), false));
             EXPECT_TRUE(clock.waitForTimers());
             clock.advance(5);
             EXPECT_TRUE(held());
             return work;
         },
         [&] { updateService.reset(); }, releaseRun},
        {"update: App Store upgrade, mas held",
         [&] {
             run = mas->holdRun(QStringLiteral("upgrade 123"));
             auto work = started(updateService->updateMASApp(MASUpdate{QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("Pages"),
                                                                       QStringLiteral("1.0"), QStringLiteral("1.1")}));
             EXPECT_TRUE(held());
             return work;
         },
         [&] { updateService.reset(); }, releaseRun, {QStringLiteral("[INFO] Successfully updated MAS app 123:"), QStringLiteral("[INFO] Cleared MAS caches")}},

        // --- App Store
        {"App Store: upgrade, mas held",
         [&] {
             run = mas->holdRun(QStringLiteral("upgrade 123"));
             auto work = started(masService->upgradeApp(QStringLiteral("123")));
             EXPECT_TRUE(held());
             return work;
         },
         [&] { masService.reset(); }, releaseRun},
        {"App Store: upgrade's first report, report held",
         [&] {
             report = async::OneShot<void>();
             MASProgressHandler onProgress = [&](UpdateState) { return report.wait(); };
             return started(masService->upgradeApp(QStringLiteral("123"), onProgress));
         },
         [&] { masService.reset(); },
         [&] {
             report.fulfil();
             return settle();
         }},
        {"App Store: a listing whose turn comes as the service goes",
         [&] {
             // The upgrade ahead of the listing hands its turn on and then, in its last report,
             // deletes the service before the listing is woken.
             run = mas->holdRun(QStringLiteral("upgrade 123"));
             MASProgressHandler onProgress = [&](UpdateState state) -> QCoro::Task<> {
                 if (state.kind() == UpdateState::Kind::Completed) masService.reset();
                 co_return;
             };
             queued = started(masService->upgradeApp(QStringLiteral("123"), onProgress));
             EXPECT_TRUE(held());
             return started(masService->getInstalledApps());
         },
         [] {}, // the upgrade's last report deletes it
         [&] { return releaseRun() && masService == nullptr && queued(); }, {QStringLiteral("[INFO] Successfully updated MAS app 123:"), QStringLiteral("[INFO] Cleared MAS caches")}},

        // --- Feeds
        {"feed service: update check, feed held",
         [&] {
             feeds->hold(kFeedPath);
             auto work = started(sparkleService->checkSparkleUpdates({withFeed()}));
             EXPECT_TRUE(feedAsked());
             return work;
         },
         [&] { sparkleService.reset(); },
         [&] {
             // The feed's answer has been taken in once a later check of the same feed has ended.
             feeds->release(kFeedPath);
             SparkleService later(logger);
             const auto check = started(later.checkSparkleUpdates({withFeed()}));
             return spinUntil(check) && settle();
         },
         {QStringLiteral("[INFO] Checking Sparkle updates for 1 apps")}},
        {"feed service: Info.plist feed tests on the pool, pool held",
         [&] {
             pool.hold();
             return started(sparkleService->checkSparkleUpdates({unreadable()}));
         },
         [&] { sparkleService.reset(); }, releasePool},
        {"feed service: one application's feed test on the pool, pool held",
         [&] {
             pool.hold();
             return started(sparkleService->hasSparkleFeed(unreadable()));
         },
         [&] { sparkleService.reset(); }, releasePool},
        {"feed service: update run's start, posted start held",
         [&] {
             // The start is posted to the event loop: it waits until the test spins it.
             states.clear();
             return started(sparkleService->updateViaSparkle(withFeed(), [&](const UpdateState &s) { states << s; }));
         },
         [&] { sparkleService.reset(); },
         [&] {
             return spinUntil([&] { return !states.isEmpty() && states.last().kind() == UpdateState::Kind::Error; }) && settle();
         },
         {QStringLiteral("[INFO] Starting Sparkle update for Fed")}},

        // --- Coordinator
        {"coordinator: Homebrew check, brew held",
         [&] { return startWithBrewHeld(QStringLiteral("--version"), [&] { return started(coordinator->discoverApplications({})); }, "Homebrew 4.4.0\n"); },
         [&] { coordinator.reset(); }, releaseRun},
        {"coordinator: full refresh's brew update, brew held",
         [&] {
             holdBrew(QStringLiteral("update"));
             struct Ignored : DiscoveryProgressTarget {
                 void setDiscoveryProgress(double) override {}
             };
             static Ignored target;
             auto work = started(coordinator->performFullRefresh(target));
             EXPECT_TRUE(held());
             return work;
         },
         [&] { coordinator.reset(); }, releaseRun, {QStringLiteral("[INFO] brew update completed successfully")}},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        beginRow();
        feedRequestsBefore = feeds->requestCount(kFeedPath);
        indexRequestsBefore = server->requestCount(kIndexPath);
        const std::function<bool()> finished = row.start();
        ASSERT_FALSE(finished()) << "the work was held";
        row.end();
        const qsizetype linesBefore = logs->texts().size();

        ASSERT_TRUE(row.release()) << "the held step ended";

        EXPECT_FALSE(finished()) << "the work never resumed into the gone service";
        QStringList after = logs->texts().mid(linesBefore);
        const QStringList own = row.itsOwnLines + kRunnerLines;
        after.removeIf([&](const QString &line) {
            return std::any_of(own.cbegin(), own.cend(), [&](const QString &prefix) { return line.startsWith(prefix); });
        });
        EXPECT_TRUE(after.isEmpty()) << "logged for the service after it went:\n" << after.join(QLatin1Char('\n')).toStdString();
        pool.release();
    }
}
