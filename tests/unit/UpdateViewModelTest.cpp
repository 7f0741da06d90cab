#include "TestHttpsServer.h"
#include "ViewModelHarness.h"

#include "model/Error.h"
#include "platform/appcast/Updater.h"
#include "viewmodels/ApplicationListModel.h"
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
        ServiceHarness::TearDown();
    }

    QString stateName(const QString &id) const {
        const auto &progress = vm->updateProgress();
        if (!progress.contains(id)) return QStringLiteral("-");
        return ApplicationListModel::updateStateName(progress.value(id).kind());
    }

    // An upgrade that takes `seconds` and, when it succeeds, leaves version 1.38.1 on disk.
    FakeExecutable::Response upgrade(double seconds, int exitCode = 0, const QByteArray &err = {}) {
        FakeExecutable::Response r;
        r.exitCode = exitCode;
        r.err = err;
        r.delaySeconds = seconds;
        if (exitCode == 0) r.script = QStringLiteral("sed -i 's/1\\.30/1.38.1/g' '%1'").arg(plist);
        return r;
    }

    int upgradeCalls() const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (args.join(' ') == kUpgrade) ++n;
        return n;
    }

    QString plist;
    Application app;
    BrewUpdate update;
    std::unique_ptr<UpdateViewModel> vm;
    QHash<QString, QStringList> states;
};

} // namespace

TEST_F(UpdateViewModelTest, SuccessfulCaskRunPublishesRereadsAndClearsTwoSecondsLater) {
    brew->on(kUpgrade, upgrade(0));
    std::optional<Application> handedOn;
    vm->setOnApplicationRefreshed([&](Application a) -> QCoro::Task<> {
        handedOn = a;
        co_return;
    });
    QSignalSpy listChanged(vm.get(), &UpdateViewModel::updatesChanged);

    await(vm->updateBrew(update, app));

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

    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains(app.id); }, 3s));
    EXPECT_FALSE(vm->isRecentlyUpdated(app.id));
    EXPECT_TRUE(spinUntil([&] { return logs->contains("[INFO] Cleared update cache for application: " + app.id); }));
}

TEST_F(UpdateViewModelTest, FailuresBecomeErrorStatesThatStay) {
    brew->on(kUpgrade, upgrade(0, 1, "Error: It seems there is already an App at '/Applications/AlDente.app'.\n"));
    auto upgradeRuns = [&] {
        QList<FakeExecutable::Call> runs;
        for (const auto &call : brew->calls())
            if (call.args.join(' ') == kUpgrade) runs << call;
        return runs;
    };

    // Without the permission callback the run may not use administrator rights: no second try.
    await(vm->updateBrew(update, app));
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
    await(vm->updateBrew(update, app));
    EXPECT_EQ(states[app.id], (QStringList{"initializing", "installing", "error"}));
    ASSERT_EQ(upgradeRuns().size(), 3);
    EXPECT_TRUE(upgradeRuns()[2].env.contains("SUDO_ASKPASS"));

    spin(2200ms);
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Error) << "an error has no timed removal";
}

TEST_F(UpdateViewModelTest, SecondUpdateOfOneApplicationIsRefused) {
    brew->on(kUpgrade, upgrade(0.3));
    bool firstDone = false;
    auto first = markWhenDone(vm->updateBrew(update, app), &firstDone);
    ASSERT_TRUE(vm->isUpdating(app.id));
    MASUpdate viaStore{QStringLiteral("409183694"), QStringLiteral("409183694"), QStringLiteral("AlDente"), "1", "2"};
    await(vm->updateMAS(viaStore, app)); // another channel, same application
    await(vm->updateBrew(update, app));
    EXPECT_EQ(logs->count("[WARNING] Update already in progress for application " + app.id), 2);
    EXPECT_FALSE(firstDone);
    EXPECT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_EQ(upgradeCalls(), 1);
}

TEST_F(UpdateViewModelTest, CancelStopsFollowingTheRunAndANewRunKeepsItsProgress) {
    brew->on(kUpgrade, upgrade(0.8));
    FakeExecutable mas(locations.masPaths.first());
    FakeExecutable::Response slow = FakeExecutable::ok("Upgraded AlDente\n");
    slow.delaySeconds = 1.6;
    mas.on(QStringLiteral("upgrade 409183694"), slow);
    MASUpdate viaStore{QStringLiteral("409183694"), QStringLiteral("409183694"), QStringLiteral("AlDente"), "1.30", "1.38.1"};
    vm->setMASUpdates({viaStore});

    bool firstReturned = false;
    auto first = markWhenDone(vm->updateBrew(update, app), &firstReturned);
    ASSERT_TRUE(spinUntil([&] { return vm->updateState(app.id).kind() == UpdateState::Kind::Installing; }));

    vm->cancelUpdate(app.id);
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Cancelling);
    EXPECT_FALSE(vm->isUpdating(app.id)) << "a cancelled application can be updated again at once";
    EXPECT_TRUE(logs->contains("[INFO] Cancelling update for application: " + app.id));

    // A new update of the same application, accepted at once while brew still works for the first.
    bool secondReturned = false;
    auto second = markWhenDone(vm->updateMAS(viaStore, app), &secondReturned);
    ASSERT_TRUE(vm->isUpdating(app.id));
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Initializing);

    // A second after the cancel its clean-up runs, but the entry belongs to the new run now.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Update cancellation completed for application: " + app.id); }, 3s));
    EXPECT_TRUE(vm->updateProgress().contains(app.id)) << "the new run's progress survives the cancel's clean-up";
    EXPECT_TRUE(vm->updateState(app.id).isActive());

    // The cancelled run ends without touching anything, the newer run's task entry included.
    ASSERT_TRUE(spinUntil([&] { return firstReturned; }, 5s));
    EXPECT_EQ(vm->brewUpdates().size(), 1);
    EXPECT_TRUE(vm->isUpdating(app.id));
    EXPECT_TRUE(vm->updateState(app.id).isActive());
    EXPECT_FALSE(logs->contains("[INFO] Successfully updated application via Brew"));

    ASSERT_TRUE(spinUntil([&] { return secondReturned; }, 10s));
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Completed);
    EXPECT_TRUE(vm->masUpdates().isEmpty());
    EXPECT_FALSE(vm->isUpdating(app.id));
    EXPECT_TRUE(logs->contains("[INFO] Successfully updated AlDente via MAS"));
}

TEST_F(UpdateViewModelTest, FinishedRunCleanUpLeavesANewerRunAlone) {
    brew->on(kUpgrade, {upgrade(0), upgrade(2.5)});
    await(vm->updateBrew(update, app));
    ASSERT_TRUE(vm->isRecentlyUpdated(app.id));

    // Within the 2 s after the success the application is updated again, and that run is slow.
    spin(300ms);
    bool secondReturned = false;
    auto second = markWhenDone(vm->updateBrew(update, app), &secondReturned);
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Cleared update cache for application: " + app.id); }, 4s));
    EXPECT_FALSE(vm->isRecentlyUpdated(app.id)) << "the earlier run's mark goes";
    EXPECT_EQ(vm->updateState(app.id).kind(), UpdateState::Kind::Installing) << "the newer run's progress stays";
    ASSERT_TRUE(spinUntil([&] { return secondReturned; }, 10s));
}

TEST_F(UpdateViewModelTest, CancelAllClearsEveryEntryAfterASecond) {
    brew->on(kUpgrade, upgrade(0.6));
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
    EXPECT_TRUE(logs->contains("[INFO] Cancelling all active updates"));

    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] All updates cancelled"); }, 3s));
    EXPECT_TRUE(vm->updateProgress().isEmpty());
    await(std::move(running));
    EXPECT_TRUE(vm->updateProgress().isEmpty()) << "the cancelled run writes nothing when it ends";
    EXPECT_EQ(vm->brewUpdates().size(), 1);
}

TEST_F(UpdateViewModelTest, CancelWithoutJobShowsCancellingForASecond) {
    vm->cancelUpdate(QStringLiteral("nobody"));
    EXPECT_EQ(vm->updateState("nobody").kind(), UpdateState::Kind::Cancelling);
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains("nobody"); }, 3s));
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
    FakeExecutable::Response slow = FakeExecutable::ok("Upgraded AlDente\n");
    slow.delaySeconds = 0.4;
    mas.on(QStringLiteral("upgrade 409183694"), {FakeExecutable::ok("Upgraded AlDente\n"), slow});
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
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains(store.id); }, 3s));

    // Cancelled while `mas` runs: the reports that follow are dropped and nothing comes back.
    vm->setMASUpdates({viaStore});
    states.clear();
    auto run = vm->updateMAS(viaStore, store);
    spin(50ms);
    vm->cancelUpdate(store.id);
    await(std::move(run));
    EXPECT_EQ(vm->updateState(store.id).kind(), UpdateState::Kind::Cancelling);
    ASSERT_TRUE(spinUntil([&] { return !vm->updateProgress().contains(store.id); }, 3s));
    spin(100ms);
    EXPECT_FALSE(vm->updateProgress().contains(store.id));
    EXPECT_EQ(vm->masUpdates().size(), 1);
    EXPECT_FALSE(states[store.id].contains("completed"));
}

TEST_F(UpdateViewModelTest, FeedRunsReportFailuresAndAStopFromElsewhereEndsInNone) {
    TestHttpsServer feeds;
    appcast::Updater::setAdditionalCaCertificates({TestHttpsServer::certificate()});
    TestHttpServer::Response slowFeed;
    slowFeed.body = R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
                    R"(<channel><title>Feed</title><item><title>v</title><sparkle:version>200</sparkle:version>)"
                    R"(<sparkle:shortVersionString>2.0</sparkle:shortVersionString>)"
                    R"(<enclosure url="https://example.invalid/a.zip" length="4096" sparkle:edSignature="c2ln"/></item></channel></rss>)";
    slowFeed.delayMs = 400;
    feeds.setResponse("/slow.xml", slowFeed);

    BundleSpec bundleSpec;
    bundleSpec.name = "Feedy";
    bundleSpec.bundleIdentifier = "com.example.feedy";
    bundleSpec.shortVersion = "1.0";
    bundleSpec.bundleVersion = "100";
    bundleSpec.feedURL = feeds.url("/slow.xml").toString();
    Application feedy;
    feedy.id = "id-feedy";
    feedy.name = feedy.displayName = "Feedy";
    feedy.bundlePath = buildBundle(locations.applicationsDir, bundleSpec);
    feedy.bundleIdentifier = "com.example.feedy";
    feedy.shortVersion = "1.0";
    feedy.bundleVersion = "100";
    feedy.sparkleInfo = SparkleInfo{*bundleSpec.feedURL, std::nullopt, false, std::nullopt, std::nullopt};
    SparkleUpdate update;
    update.id = "id-feedy_2.0 (200)";
    update.applicationId = feedy.id;
    update.bundleIdentifier = feedy.bundleIdentifier;
    update.availableVersion = "2.0 (200)";
    vm->setSparkleUpdates({update});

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
    spin(100ms);
    await(updateService->clearAllCaches());
    await(std::move(run));
    EXPECT_TRUE(spinUntil([&] { return vm->updateState(feedy.id).kind() == UpdateState::Kind::None; }));
    EXPECT_TRUE(vm->updateProgress().contains(feedy.id));
    EXPECT_TRUE(logs->contains("[INFO] Sparkle update cancelled for application id-feedy"));
    EXPECT_FALSE(vm->isUpdating(feedy.id));
    EXPECT_EQ(vm->sparkleUpdates().size(), 1);
    appcast::UpdaterSettings::reset();
}
