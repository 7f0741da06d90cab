#include "TestHttpsServer.h"
#include "ViewModelHarness.h"

#include "model/Error.h"
#include "platform/appcast/Updater.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/RecordMaps.h"
#include "viewmodels/UpdateViewModel.h"

#include <QFile>
#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;
using namespace std::chrono_literals;

namespace {

// Awaits the task and then sets the flag; the task and the flag pointer live in the frame.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool *done) {
    co_await std::move(task);
    *done = true;
}

const QString kUpgrade = QStringLiteral("upgrade --cask --force aldente --no-quarantine");

class UpdateViewModelTest : public ServiceHarness {
protected:
    void SetUp() override {
        ServiceHarness::SetUp();
        // The pauses of the runs and clean-ups end when a test moves this clock.
        Clock::setCurrent(&clock);
        serveSampleIndex();
        resetBrew({{QStringLiteral("list --cask"), FakeExecutable::ok("aldente\n")},
                   {QStringLiteral("cleanup aldente"), FakeExecutable::ok()},
                   {QStringLiteral("outdated --cask aldente"), FakeExecutable::ok()}});
        plist = bundle(QStringLiteral("AlDente"), QStringLiteral("com.apphousekitchen.aldente-pro"), QStringLiteral("1.30")) +
                QStringLiteral("/Contents/Info.plist");

        app.id = QStringLiteral("11111111-aaaa-bbbb-cccc-000000000001");
        app.name = QStringLiteral("AlDente");
        app.displayName = QStringLiteral("AlDente");
        app.bundlePath = locations.applicationsDir + QStringLiteral("/AlDente.app");
        app.bundleIdentifier = QStringLiteral("com.apphousekitchen.aldente-pro");
        app.shortVersion = QStringLiteral("1.30");
        app.bundleVersion = QStringLiteral("1.30");
        Cask c;
        c.id = QStringLiteral("cask-aldente");
        c.name = QStringLiteral("aldente");
        app.adoptedCask = c;
        app.alreadyAdopted = true;

        update.id = app.id + QStringLiteral("_1.38.1");
        update.applicationId = app.id;
        update.bundleIdentifier = app.bundleIdentifier;
        update.caskName = QStringLiteral("aldente");
        update.currentVersion = QStringLiteral("1.30");
        update.availableVersion = QStringLiteral("1.38.1");

        vm = std::make_unique<UpdateViewModel>(*updateService, logger, *discoveryService);
        vm->setBrewUpdates({update});
        QObject::connect(vm.get(), &UpdateViewModel::applicationUpdateStateChanged, [this](const QString &id) {
            const QString state = stateName(id);
            auto &seen = states[id];
            if (seen.isEmpty() || seen.last() != state) seen << state;
        });
        logs->clear();
    }

    void TearDown() override {
        vm.reset();
        if (feeds) {
            feeds.reset();
            appcast::UpdaterSettings::reset();
        }
        ServiceHarness::TearDown();
    }

    struct FeedApplication {
        Application application;
        SparkleUpdate update; // also in the feed update list
    };

    // An application whose appcast feed (on a local HTTPS server) is asked for but never answers
    // by itself: its feed update runs until something stops it.
    FeedApplication heldFeed() {
        feeds = std::make_unique<TestHttpsServer>();
        appcast::Updater::setAdditionalCaCertificates({TestHttpsServer::certificate()});
        TestHttpServer::Response held;
        held.body = R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
                    R"(<channel><title>Feed</title><item><title>v</title><sparkle:version>200</sparkle:version>)"
                    R"(<sparkle:shortVersionString>2.0</sparkle:shortVersionString>)"
                    R"(<enclosure url="https://example.invalid/a.zip" length="4096" sparkle:edSignature="c2ln"/></item></channel></rss>)";
        held.delayMs = 600'000; // far beyond any test: the test stops the update first
        feeds->setResponse("/slow.xml", held);

        BundleSpec bundleSpec;
        bundleSpec.name = "Feedy";
        bundleSpec.bundleIdentifier = "com.example.feedy";
        bundleSpec.shortVersion = "1.0";
        bundleSpec.bundleVersion = "100";
        bundleSpec.feedURL = feeds->url("/slow.xml").toString();
        FeedApplication feed;
        Application &feedy = feed.application;
        feedy.id = "id-feedy";
        feedy.name = feedy.displayName = "Feedy";
        feedy.bundlePath = buildBundle(locations.applicationsDir, bundleSpec);
        feedy.bundleIdentifier = "com.example.feedy";
        feedy.shortVersion = "1.0";
        feedy.bundleVersion = "100";
        feedy.sparkleInfo = SparkleInfo{*bundleSpec.feedURL, std::nullopt, false, std::nullopt, std::nullopt};
        feed.update.id = "id-feedy_2.0 (200)";
        feed.update.applicationId = feedy.id;
        feed.update.bundleIdentifier = feedy.bundleIdentifier;
        feed.update.availableVersion = "2.0 (200)";
        vm->setSparkleUpdates({feed.update});
        return feed;
    }

    QString stateName(const QString &id) const {
        const auto &progress = vm->updateProgress();
        if (!progress.contains(id)) return QStringLiteral("-");
        return ApplicationListModel::updateStateName(progress.value(id).kind());
    }

    // An upgrade that, when it succeeds, leaves version 1.38.1 on disk.
    FakeExecutable::Response upgrade(int exitCode = 0, const QByteArray &err = {}) {
        FakeExecutable::Response r;
        r.exitCode = exitCode;
        r.err = err;
        if (exitCode == 0) r.script = QStringLiteral("sed -i 's/1\\.30/1.38.1/g' '%1'").arg(plist);
        return r;
    }

    // A cask run from its start until brew's upgrade waits at `gate`: past the half-second pause
    // after the cleanup.
    void runToUpgrade(const FakeExecutable::Gate *gate) {
        ASSERT_TRUE(clock.waitForTimers());
        clock.advance(0.5);
        ASSERT_TRUE(spinUntil([&] { return gate->arrivals() == 1; }));
    }

    int upgradeCalls() const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (args.join(' ') == kUpgrade) ++n;
        return n;
    }

    ManualClock clock;
    std::unique_ptr<TestHttpsServer> feeds;
    QString plist;
    Application app;
    BrewUpdate update;
    std::unique_ptr<UpdateViewModel> vm;
    QHash<QString, QStringList> states;
};

} // namespace

TEST_F(UpdateViewModelTest, SuccessfulCaskRunPublishesRereadsAndClearsTwoSecondsLater) {
    brew->on(kUpgrade, upgrade());
    std::optional<Application> handedOn;
    vm->setOnApplicationRefreshed([&](Application a) -> QCoro::Task<> {
        handedOn = a;
        co_return;
    });
    QSignalSpy listChanged(vm.get(), &UpdateViewModel::updatesChanged);

    awaitPastPause(clock, 0.5, vm->updateBrew(update, app));

    EXPECT_EQ(states[app.id], (QStringList{"initializing", "installing", "completed"}));
    EXPECT_TRUE(vm->brewUpdates().isEmpty());
    EXPECT_EQ(listChanged.count(), 1);
    ASSERT_TRUE(handedOn.has_value());
    EXPECT_EQ(handedOn->id, app.id);
    EXPECT_EQ(handedOn->shortVersion, "1.38.1") << "the application is read again from disk";
    EXPECT_TRUE(vm->isRecentlyUpdated(app.id));
    EXPECT_FALSE(vm->isUpdating(app.id));
    EXPECT_TRUE(logs->contains("[INFO] Successfully updated application via Brew"));
    // The adoption caches go before the application is read again.
    const QStringList texts = logs->texts();
    const auto cleared = texts.indexOf("[INFO] Cleared adoption-related caches");
    const auto reread = texts.indexOf(QStringLiteral("[INFO] Refreshed application bundle info for AlDente"));
    EXPECT_GE(cleared, 0);
    EXPECT_GT(reread, cleared);

    ASSERT_EQ(clock.pendingTimers(), 1) << "the clean-up waits";
    clock.advance(1.999);
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains(app.id); }));
    EXPECT_FALSE(vm->isRecentlyUpdated(app.id));
    EXPECT_TRUE(spinUntil([&] { return logs->contains("[INFO] Cleared update cache for application: " + app.id); }));
}

TEST_F(UpdateViewModelTest, FailuresBecomeErrorStatesThatStay) {
    brew->on(kUpgrade, upgrade(1, "Error: It seems there is already an App at '/Applications/AlDente.app'.\n"));
    auto upgradeRuns = [&] {
        QList<FakeExecutable::Call> runs;
        for (const auto &call : brew->calls())
            if (call.args.join(' ') == kUpgrade) runs << call;
        return runs;
    };

    // Without the permission callback the run may not use administrator rights: no second try.
    awaitPastPause(clock, 0.5, vm->updateBrew(update, app));
    EXPECT_EQ(states[app.id], (QStringList{"initializing", "installing", "error"}));
    EXPECT_TRUE(vm->updateState(app.id).message().contains("already an App")) << vm->updateState(app.id).message().toStdString();
    ASSERT_EQ(upgradeRuns().size(), 1);
    EXPECT_FALSE(upgradeRuns()[0].env.contains("SUDO_ASKPASS"));
    EXPECT_EQ(vm->brewUpdates().size(), 1) << "a failed update stays in its list";
    EXPECT_FALSE(vm->isUpdating(app.id));

    // With the permission the failed upgrade is tried once more as an administrator; the next
    // accepted run replaces the error entry first.
    vm->setHasAdminPermission([] { return true; });
    states.clear();
    awaitPastPause(clock, 0.5, vm->updateBrew(update, app));
    EXPECT_EQ(states[app.id], (QStringList{"initializing", "installing", "error"}));
    ASSERT_EQ(upgradeRuns().size(), 3);
    EXPECT_TRUE(upgradeRuns()[2].env.contains("SUDO_ASKPASS"));

    EXPECT_EQ(clock.pendingTimers(), 0) << "an error has no timed removal";
    clock.advance(60);
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Error);
}

TEST_F(UpdateViewModelTest, SecondUpdateOfOneApplicationIsRefused) {
    const auto *gate = brew->gate(QStringLiteral("upgrade"));
    brew->on(kUpgrade, FakeExecutable::heldAt(gate, upgrade()));
    bool firstDone = false;
    auto first = markWhenDone(vm->updateBrew(update, app), &firstDone);
    ASSERT_TRUE(vm->isUpdating(app.id));
    MASUpdate viaStore{QStringLiteral("409183694"), QStringLiteral("409183694"), QStringLiteral("AlDente"), "1", "2"};
    await(vm->updateMAS(viaStore, app)); // another channel, same application
    await(vm->updateBrew(update, app));
    EXPECT_EQ(logs->count("[WARNING] Update already in progress for application " + app.id), 2);
    runToUpgrade(gate);
    EXPECT_FALSE(firstDone);
    gate->open();
    EXPECT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_EQ(upgradeCalls(), 1);
}

// brew cannot be stopped while it moves a bundle: a cancel shows until brew has ended, a new
// update meanwhile is refused where the user sees it, and then the application is read again, so
// the upgrade brew finished all the same shows as it is on disk.
TEST_F(UpdateViewModelTest, ACancelledUpgradeShowsCancellingUntilBrewEndsThenTheApplicationIsReadAgain) {
    const auto *upgrading = brew->gate(QStringLiteral("upgrade"));
    brew->on(kUpgrade, FakeExecutable::heldAt(upgrading, upgrade()));
    FakeExecutable mas(locations.masPaths.first());
    const auto *storeUpgrading = mas.gate(QStringLiteral("upgrade"));
    mas.on(QStringLiteral("upgrade 409183694"), FakeExecutable::heldAt(storeUpgrading, FakeExecutable::ok("Upgraded AlDente\n")));
    MASUpdate viaStore{QStringLiteral("409183694"), QStringLiteral("409183694"), QStringLiteral("AlDente"), "1.30", "1.38.1"};
    vm->setMASUpdates({viaStore});
    QList<Application> reread;
    vm->setOnApplicationRefreshed([&](Application a) -> QCoro::Task<> {
        reread << a;
        co_return;
    });

    bool firstReturned = false;
    auto first = markWhenDone(vm->updateBrew(update, app), &firstReturned);
    runToUpgrade(upgrading);
    vm->cancelUpdate(app.id);
    EXPECT_EQ(vm->updateState(app.id), UpdateState::cancelling());
    EXPECT_FALSE(vm->isUpdating(app.id));
    EXPECT_TRUE(vm->isCancelling(app.id));
    EXPECT_TRUE(logs->contains("[INFO] Cancelling update for application: " + app.id));
    EXPECT_EQ(clock.pendingTimers(), 0) << "no timed clean-up: the cancel lasts as long as brew";

    // Through any channel, a new update is refused and the cancelling entry says why.
    await(vm->updateMAS(viaStore, app));
    await(vm->updateBrew(update, app));
    EXPECT_EQ(logs->count("[WARNING] Update already in progress for application " + app.id +
                          ": its cancelled update has not ended yet"),
              2);
    EXPECT_EQ(vm->updateState(app.id), UpdateState::cancelling(UpdateState::stillCancellingNotice()));
    EXPECT_EQ(toVariant(vm->updateState(app.id)).value("message").toString(), "Cancelling... try again when done");
    EXPECT_FALSE(vm->isUpdating(app.id));
    EXPECT_EQ(storeUpgrading->arrivals(), 0);
    EXPECT_FALSE(firstReturned);

    // brew ends: its upgrade is verified, the update leaves the list and the application is
    // read again; no success is claimed and the entry goes.
    upgrading->open();
    ASSERT_TRUE(spinUntil([&] { return firstReturned; }));
    EXPECT_TRUE(brew->argumentLists().contains(QStringList{"outdated", "--cask", "aldente"}));
    EXPECT_TRUE(vm->brewUpdates().isEmpty());
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread.first().shortVersion, "1.38.1");
    EXPECT_FALSE(vm->updateProgress().contains(app.id));
    EXPECT_FALSE(vm->isCancelling(app.id));
    EXPECT_FALSE(vm->isRecentlyUpdated(app.id));
    EXPECT_FALSE(states[app.id].contains("completed"));
    EXPECT_TRUE(logs->contains("[INFO] The cancelled update of application " + app.id + " had already been installed"));
    EXPECT_TRUE(logs->contains("[INFO] Update cancellation completed for application: " + app.id));
    EXPECT_FALSE(logs->contains("[INFO] Successfully updated application via Brew"));
    EXPECT_EQ(upgradeCalls(), 1);

    // From now on the application can be updated again.
    bool secondReturned = false;
    auto second = markWhenDone(vm->updateMAS(viaStore, app), &secondReturned);
    EXPECT_TRUE(vm->isUpdating(app.id));
    storeUpgrading->open();
    ASSERT_TRUE(spinUntil([&] { return secondReturned; }));
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Completed);
    EXPECT_TRUE(logs->contains("[INFO] Successfully updated AlDente via MAS"));
}

// Cancelled before brew upgrades, the run stops there: nothing was installed, so the update stays
// listed; the cancel still lasts until the run has ended. A run the engine refuses is no success.
TEST_F(UpdateViewModelTest, ACancelBeforeTheUpgradeKeepsTheUpdateAndARefusedRunChangesNothing) {
    resetBrew();
    const auto *cleaning = brew->gate(QStringLiteral("cleanup"));
    brew->on(QStringLiteral("list --cask"), FakeExecutable::ok("aldente\n"));
    brew->on(QStringLiteral("cleanup aldente"), FakeExecutable::heldAt(cleaning)); // stays open once opened
    brew->on(QStringLiteral("outdated --cask aldente"), FakeExecutable::ok());
    brew->on(kUpgrade, upgrade());
    int rereads = 0;
    vm->setOnApplicationRefreshed([&](Application) -> QCoro::Task<> {
        ++rereads;
        co_return;
    });
    bool firstReturned = false;
    auto first = markWhenDone(vm->updateBrew(update, app), &firstReturned);
    ASSERT_TRUE(spinUntil([&] { return cleaning->arrivals() == 1; }));
    vm->cancelUpdate(app.id);
    clock.advance(1);
    await(vm->updateBrew(update, app));
    EXPECT_EQ(vm->updateState(app.id), UpdateState::cancelling(UpdateState::stillCancellingNotice()));

    cleaning->open();
    ASSERT_TRUE(spinUntil([&] { return firstReturned; }));
    EXPECT_TRUE(logs->contains("[INFO] Cancelled update of aldente stopped before the upgrade"));
    EXPECT_EQ(upgradeCalls(), 0);
    EXPECT_EQ(vm->brewUpdates(), QList<BrewUpdate>{update});
    EXPECT_EQ(rereads, 1);
    EXPECT_FALSE(vm->updateProgress().contains(app.id));
    EXPECT_FALSE(states[app.id].contains("completed"));
    EXPECT_TRUE(logs->contains("[INFO] Update cancellation completed for application: " + app.id));

    // Should the engine refuse a run the state had accepted (another caller started one first),
    // that run is no success either: its own marks go and the update stays.
    states.clear();
    bool acceptedReturned = false;
    auto accepted = markWhenDone(vm->updateBrew(update, app), &acceptedReturned);
    ASSERT_TRUE(vm->isUpdating(app.id));
    auto direct = async::Job<bool>::start([this](async::CancellationToken) { return updateService->updateViaBrew(update, false); });
    ASSERT_TRUE(spinUntil([&] { return acceptedReturned; }));
    EXPECT_EQ(logs->count("[WARNING] Brew update already in progress for application " + app.id), 1);
    EXPECT_EQ(states[app.id], (QStringList{"initializing", "installing", "-"}));
    EXPECT_FALSE(vm->isUpdating(app.id));
    EXPECT_EQ(vm->brewUpdates(), QList<BrewUpdate>{update});
    EXPECT_FALSE(logs->contains("[INFO] Successfully updated application via Brew"));
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.5);
    EXPECT_TRUE(await(direct.result()));
}

TEST_F(UpdateViewModelTest, FinishedRunCleanUpLeavesANewerRunAlone) {
    const auto *upgrading = brew->gate(QStringLiteral("upgrade"));
    brew->on(kUpgrade, {upgrade(), FakeExecutable::heldAt(upgrading, upgrade())});
    awaitPastPause(clock, 0.5, vm->updateBrew(update, app));
    ASSERT_TRUE(vm->isRecentlyUpdated(app.id));

    // Within the 2 s after the success the application is updated again, and that run is slow.
    clock.advance(0.3);
    bool secondReturned = false;
    auto second = markWhenDone(vm->updateBrew(update, app), &secondReturned);
    ASSERT_TRUE(clock.waitForTimers(2));
    clock.advance(0.5);
    ASSERT_TRUE(spinUntil([&] { return upgrading->arrivals() == 1; }));

    clock.advance(1.2); // 2 s after the first run's success
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Cleared update cache for application: " + app.id); }));
    EXPECT_FALSE(vm->isRecentlyUpdated(app.id)) << "the earlier run's mark goes";
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Installing) << "the newer run's progress stays";
    upgrading->open();
    ASSERT_TRUE(spinUntil([&] { return secondReturned; }));
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Completed);
}

TEST_F(UpdateViewModelTest, CancelAllClearsEveryEntryAfterASecond) {
    brew->on(kUpgrade, upgrade());
    // An earlier failure of another application stays as an error until cancel-all clears it.
    Application other = app;
    other.id = QStringLiteral("22222222-aaaa-bbbb-cccc-000000000002");
    BrewUpdate otherUpdate = update;
    otherUpdate.applicationId = other.id;
    otherUpdate.caskName = QStringLiteral("not a token");
    await(vm->updateBrew(otherUpdate, other));
    ASSERT_EQ(vm->updateState(other.id).kind(), UpdateState::Kind::Error);

    auto running = vm->updateBrew(update, app);
    ASSERT_TRUE(vm->isUpdating(app.id));
    vm->cancelAllUpdates();
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Cancelling);
    EXPECT_EQ(vm->updateState(other.id).kind(), UpdateState::Kind::Error);
    EXPECT_TRUE(vm->activeUpdateTasks().isEmpty());
    EXPECT_TRUE(vm->isCancelling(app.id));
    EXPECT_TRUE(logs->contains("[INFO] Cancelling all active updates"));

    // The cancelled run's entry goes when the run has ended, the others a second after the cancel.
    await(std::move(running));
    EXPECT_FALSE(vm->updateProgress().contains(app.id)) << "the cancelled run writes nothing but its end";
    EXPECT_FALSE(vm->isCancelling(app.id));
    EXPECT_EQ(vm->updateState(other.id).kind(), UpdateState::Kind::Error);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] All updates cancelled"); }));
    EXPECT_TRUE(vm->updateProgress().isEmpty());
    EXPECT_EQ(vm->brewUpdates().size(), 1);
    EXPECT_EQ(upgradeCalls(), 0) << "cancelled before its first step, the run never upgrades";
}

TEST_F(UpdateViewModelTest, CancelWithoutJobShowsCancellingForASecond) {
    vm->cancelUpdate(QStringLiteral("nobody"));
    EXPECT_EQ(vm->updateState("nobody").kind(), UpdateState::Kind::Cancelling);
    clock.advance(0.999);
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains("nobody"); }));
    EXPECT_TRUE(logs->contains("[INFO] Update cancellation completed for application: nobody"));
}

TEST_F(UpdateViewModelTest, SkipsRecordTheVersionAndDropTheListElement) {
    BrewUpdate twin = update; // two elements with one id both go
    vm->setBrewUpdates({update, twin});
    await(vm->skipBrewUpdate(update));
    EXPECT_TRUE(vm->brewUpdates().isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] Skipped Brew update for aldente version 1.38.1"));
    EXPECT_TRUE(skipService->isVersionSkipped(update.bundleIdentifier, update.availableVersion));

    // A skip whose update is no longer listed is still recorded and logged.
    SparkleUpdate feed;
    feed.id = app.id + "_2.0";
    feed.applicationId = app.id;
    feed.bundleIdentifier = app.bundleIdentifier;
    feed.availableVersion = "2.0";
    await(vm->skipSparkleUpdate(feed));
    EXPECT_TRUE(logs->contains("[INFO] Skipped Sparkle update for application " + app.id + " version 2.0"));
    EXPECT_TRUE(skipService->isVersionSkipped(update.bundleIdentifier, "2.0"));
}

TEST_F(UpdateViewModelTest, StoreRunMirrorsReportedProgressAndDropsReportsAfterACancel) {
    FakeExecutable mas(locations.masPaths.first());
    const auto *upgrading = mas.gate(QStringLiteral("upgrade"));
    mas.on(QStringLiteral("upgrade 409183694"),
           {FakeExecutable::ok("Upgraded AlDente\n"), FakeExecutable::heldAt(upgrading, FakeExecutable::ok("Upgraded AlDente\n"))});
    Application store = app;
    store.adoptedCask.reset();
    store.alreadyAdopted = false;
    store.masApp = MASApp{QStringLiteral("409183694"), QStringLiteral("AlDente"), QStringLiteral("1.30")};
    MASUpdate viaStore{QStringLiteral("409183694"), QStringLiteral("409183694"), QStringLiteral("AlDente"), "1.30", "1.38.1"};
    vm->setMASUpdates({viaStore});

    await(vm->updateMAS(viaStore, store));
    EXPECT_EQ(states[store.id], (QStringList{"initializing", "installing", "completed"}));
    EXPECT_TRUE(vm->masUpdates().isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] Successfully updated AlDente via MAS"));
    clock.advance(2);
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains(store.id); }));

    // Cancelled while `mas` runs: the reports that follow are dropped, the entry says cancelling
    // until `mas` has ended, and the update it installed all the same leaves the list.
    vm->setMASUpdates({viaStore});
    states.clear();
    auto run = vm->updateMAS(viaStore, store);
    ASSERT_TRUE(spinUntil([&] { return upgrading->arrivals() == 1; }));
    vm->cancelUpdate(store.id);
    clock.advance(1);
    await(async::yieldToEventLoop());
    EXPECT_EQ(vm->updateState(store.id).kind(), UpdateState::Kind::Cancelling);
    upgrading->open();
    await(std::move(run));
    EXPECT_FALSE(vm->updateProgress().contains(store.id));
    EXPECT_TRUE(vm->masUpdates().isEmpty());
    EXPECT_FALSE(states[store.id].contains("completed"));
}

TEST_F(UpdateViewModelTest, FeedRunsReportFailuresAndAStopFromElsewhereEndsInNone) {
    const FeedApplication feed = heldFeed();
    const Application &feedy = feed.application;
    const SparkleUpdate &update = feed.update;

    // A bundle that is gone: the failure's message becomes the error state.
    Application gone = feedy;
    gone.id = "id-gone";
    gone.bundlePath = locations.applicationsDir + "/Gone.app";
    SparkleUpdate goneUpdate = update;
    goneUpdate.applicationId = gone.id;
    await(vm->updateSparkle(goneUpdate, gone));
    EXPECT_EQ(vm->updateState(gone.id).kind(), UpdateState::Kind::Error);
    EXPECT_TRUE(vm->updateState(gone.id).message().startsWith("Sparkle update failed")) << vm->updateState(gone.id).message().toStdString();

    // A refresh clears the update caches, which stops running feed updates: the run was not
    // cancelled here, so it ends in none, says so, and keeps its update in the list.
    auto run = vm->updateSparkle(update, feedy);
    ASSERT_TRUE(vm->isUpdating(feedy.id));
    ASSERT_TRUE(spinUntil([&] { return feeds->requestCount("/slow.xml") == 1; }));
    await(updateService->clearAllCaches());
    await(std::move(run));
    EXPECT_TRUE(spinUntil([&] { return vm->updateState(feedy.id).kind() == UpdateState::Kind::None; }));
    EXPECT_TRUE(vm->updateProgress().contains(feedy.id));
    EXPECT_TRUE(logs->contains("[INFO] Sparkle update cancelled for application id-feedy"));
    EXPECT_FALSE(vm->isUpdating(feedy.id));
    EXPECT_EQ(vm->sparkleUpdates().size(), 1);
}

// A feed update is only a download until its new version is swapped into place: a cancel stops
// it at once (the server sees the connection closed), and a start in that moment is refused.
TEST_F(UpdateViewModelTest, ACancelStopsAFeedUpdateAtOnce) {
    const FeedApplication feed = heldFeed();
    bool firstReturned = false;
    auto first = markWhenDone(vm->updateSparkle(feed.update, feed.application), &firstReturned);
    ASSERT_TRUE(spinUntil([&] { return feeds->requestCount("/slow.xml") == 1; }));
    vm->cancelUpdate(feed.application.id);
    await(vm->updateSparkle(feed.update, feed.application));
    EXPECT_EQ(vm->updateState(feed.application.id), UpdateState::cancelling(UpdateState::stillCancellingNotice()));

    ASSERT_TRUE(spinUntil([&] { return firstReturned; }));
    EXPECT_TRUE(spinUntil([&] { return feeds->abandonedCount("/slow.xml") == 1; }));
    EXPECT_FALSE(vm->updateProgress().contains(feed.application.id));
    EXPECT_FALSE(states[feed.application.id].contains("completed"));
    EXPECT_EQ(vm->sparkleUpdates(), QList<SparkleUpdate>{feed.update});
    EXPECT_FALSE(updateService->isSparkleUpdateRunning(feed.application.id));

    // Cancelled before its hand-off, a run never reaches the updater.
    auto cancelled = vm->updateSparkle(feed.update, feed.application);
    vm->cancelUpdate(feed.application.id);
    await(std::move(cancelled));
    EXPECT_TRUE(logs->contains("[INFO] Sparkle update for application " + feed.application.id + " was cancelled before it started"));
    EXPECT_EQ(feeds->requestCount("/slow.xml"), 1);
    EXPECT_FALSE(updateService->isSparkleUpdateRunning(feed.application.id));
    EXPECT_EQ(vm->sparkleUpdates(), QList<SparkleUpdate>{feed.update});
}
