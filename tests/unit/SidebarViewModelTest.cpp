/*
 * Tests the sidebar's application list state end to end. Discovery and full refresh run over
 * bundles written to disk, a served cask index and a brew whose answers are scripted per argument
 * line. The list's hooks, filters, dock badge, update-all and QML exposure are tested too. The
 * fixture builds the list and an update state over the harness's coordinator and services and
 * records every discovery progress value. It also installs a recording desktop so the badge and
 * clipboard can be read. installWorld sets up the three-bundle world, and brewCalls counts exact
 * brew argument lines to prove which commands ran and how often. Other tests build applications by
 * hand with plainApp and cask and set the list's callbacks directly. Teardown resets the update
 * state and the list before restoring the desktop and the harness.
 */
#include "ViewModelHarness.h"

#include "app/DependencyContainer.h"
#include "core/OneShot.h"
#include "model/Error.h"
#include "platform/Desktop.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/ExclusionToggle.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"
#include "viewmodels/ViewModelConnections.h"
#include "viewmodels/ViewModelTypes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;

namespace {

// Awaits the task and then sets the flag; the task and the flag pointer live in the frame.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool *done) {
    // The task is taken by value and moved into the await, so the coroutine frame owns it. A test
    // can then start a discovery without awaiting it and see later, through the flag, whether it
    // ended.
    co_await std::move(task);
    *done = true;
}

class SidebarViewModelTest : public ServiceHarness {
protected:
    void SetUp() override {
        ServiceHarness::SetUp();
        platform::Desktop::setCurrent(&desktop);
        list = std::make_unique<SidebarViewModel>(*coordinator, logger);
        updates = std::make_unique<UpdateViewModel>(*updateService, logger, *discoveryService);
        // Each progress notification appends the current value, so progress holds the whole
        // sequence of values.
        QObject::connect(list.get(), &SidebarViewModel::discoveryProgressChanged,
                         [this] { progress << list->discoveryProgress(); });
    }

    void TearDown() override {
        // Resets in reverse order of creation before the desktop is unset, so neither state
        // outlives the desktop it may badge.
        updates.reset();
        list.reset();
        platform::Desktop::setCurrent(nullptr);
        ServiceHarness::TearDown();
    }

    // Three bundles: one managed by an installed cask with an update, one a cask could adopt, one
    // no cask knows.
    void installWorld(std::optional<FakeExecutable::Response> outdated = std::nullopt,
                      std::optional<FakeExecutable::Response> version = std::nullopt) {
        serveSampleIndex();
        bundle(QStringLiteral("AlDente"), QStringLiteral("com.apphousekitchen.aldente-pro"), QStringLiteral("1.30"));
        bundle(QStringLiteral("Rectangle"), QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("0.90"));
        bundle(QStringLiteral("Homemade"), QStringLiteral("com.example.homemade"), QStringLiteral("1.0"));
        // Brew is scripted after the bundles exist. A caller-given outdated or version answer
        // replaces the default one.
        answerBrew(outdated, version);
    }

    void answerBrew(std::optional<FakeExecutable::Response> outdated = std::nullopt,
                    std::optional<FakeExecutable::Response> version = std::nullopt) {
        QList<QPair<QString, FakeExecutable::Response>> rules = {
            {QStringLiteral("list --cask"), FakeExecutable::ok("aldente\n")},
            {QStringLiteral("outdated --cask --greedy --json"),
             outdated.value_or(FakeExecutable::ok(outdatedJson("aldente", "1.30", "1.38.1")))}};
        // Only when a version answer is given is a rule for "--version" added, placed first among
        // the rules.
        if (version) rules.prepend({QStringLiteral("--version"), *version});
        resetBrew(rules);
    }

    int brewCalls(const QString &joined) const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (args.join(' ') == joined) ++n;
        return n;
    }

    std::optional<Application> byName(const QString &displayName) const {
        // Returns the first application with that display name, or nothing; callers assert it was
        // found before using it.
        for (const auto &a : list->applications())
            if (a.displayName == displayName) return a;
        return std::nullopt;
    }

    platform::RecordingDesktop desktop;
    std::unique_ptr<SidebarViewModel> list;
    std::unique_ptr<UpdateViewModel> updates;
    QList<double> progress;
};

// Builds an application with no files on disk. For example, "Beta" gives the path
// /Applications/Beta.app and the identifier com.example.beta, version 1.0. Refresh tests match on
// that path.
Application plainApp(const QString &id, const QString &name) {
    Application a;
    a.id = id;
    a.name = name;
    a.displayName = name;
    a.bundlePath = "/Applications/" + name + ".app";
    a.bundleIdentifier = "com.example." + name.toLower();
    a.shortVersion = "1.0";
    return a;
}

Cask cask(const QString &token, bool manual = false) {
    Cask c;
    // The cask's id is its token prefixed with "cask-", so "beta" gives "cask-beta".
    c.id = "cask-" + token;
    c.name = token;
    c.manualInstaller = manual;
    return c;
}

} // namespace

TEST_F(SidebarViewModelTest, FirstDiscoveryAndFullRefreshRunEndToEnd) {
    installWorld();
    connectListToUpdates(*list, *updates, nullptr);

    // The starting value is seeded by hand, because only changes are notified and the first value
    // would otherwise be missing.
    progress = {list->discoveryProgress()}; // changes alone are notified
    await(list->discoverApplications());
    EXPECT_FALSE(list->isDiscovering());
    ASSERT_EQ(list->applications().size(), 3);
    const auto aldente = byName("AlDente");
    const auto rectangle = byName("Rectangle");
    const auto homemade = byName("Homemade");
    ASSERT_TRUE(aldente && rectangle && homemade);
    EXPECT_TRUE(aldente->alreadyAdopted);
    ASSERT_TRUE(aldente->adoptedCask.has_value());
    EXPECT_EQ(aldente->adoptedCask->name, "aldente");
    EXPECT_FALSE(rectangle->alreadyAdopted);
    EXPECT_EQ(list->adoptableCount(), 1);

    // The updates reached the update state through the connection the main window makes.
    ASSERT_EQ(updates->brewUpdates().size(), 1);
    EXPECT_EQ(updates->brewUpdates().first().applicationId, aldente->id);
    EXPECT_EQ(list->updatesCount(), 1);
    EXPECT_EQ(list->updatableApplicationNames(), QStringList{"AlDente"});
    // The default badge mode counts adoptable applications, which is Rectangle alone here.
    EXPECT_EQ(desktop.badge, "1"); // adoptable applications by default

    // Progress of the first discovery: from 0.0 up to 1.0, never backwards.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_EQ(progress.last(), 1.0);
    for (int i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    // The first discovery checks brew's version once and runs one brew update.
    EXPECT_EQ(brewCalls("--version"), 1);
    EXPECT_EQ(brewCalls("update"), 1);
    EXPECT_TRUE(logs->contains("[INFO] Finished processing 3 apps, 1 brew updates, 0 sparkle updates, and 0 MAS updates"));

    // The rows the view shows, keyed by id; remember where AlDente is.
    ApplicationListModel *model = list->applicationsModel();
    ASSERT_EQ(model->rowCount(), 3);
    // A persistent index follows its row through inserts and removes. It stays valid, with the
    // same id, only if that row is never removed.
    QPersistentModelIndex aldenteRow(model->index(model->rowOf(aldente->id)));
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);

    // Between the passes Rectangle gets a new version and Homemade moves to another folder.
    {
        QFile f(rectangle->bundlePath + "/Contents/Info.plist");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file is read, the version text is replaced, then the file is truncated and
        // rewritten. It is closed when it leaves this block.
        QByteArray xml = f.readAll().replace("0.90", "0.98");
        f.resize(0);
        f.write(xml);
    }
    QDir().mkpath(locations.applicationsDir + "/Tools");
    // Moving the bundle changes its path, and ids are kept by path, so Homemade must come back
    // under a new id.
    ASSERT_TRUE(QDir().rename(homemade->bundlePath, locations.applicationsDir + "/Tools/Homemade.app"));

    list->setSelectedApplicationId(aldente->id);
    progress.clear();
    logs->clear();
    await(list->refreshApplications());

    // A plain refresh starts from no selection, even though AlDente still exists.
    EXPECT_EQ(list->selectedApplicationId(), QString());
    ASSERT_EQ(list->applications().size(), 3);
    const auto aldente2 = byName("AlDente");
    const auto rectangle2 = byName("Rectangle");
    const auto homemade2 = byName("Homemade");
    ASSERT_TRUE(aldente2 && rectangle2 && homemade2);
    EXPECT_EQ(aldente2->id, aldente->id) << "ids are kept by bundle path";
    EXPECT_EQ(rectangle2->id, rectangle->id);
    EXPECT_EQ(rectangle2->shortVersion, "0.98") << "with the facts of the new pass";
    EXPECT_NE(homemade2->id, homemade->id) << "a moved bundle is a new application";

    // 0.0, 0.1, the rediscovery between 0.1 and 0.9, then 0.9 and 1.0.
    ASSERT_GE(progress.size(), 4);
    EXPECT_EQ(progress[0], 0.0);
    EXPECT_EQ(progress[1], 0.1);
    EXPECT_EQ(progress[progress.size() - 2], 0.9);
    EXPECT_EQ(progress.last(), 1.0);
    for (int i = 1; i < progress.size() - 1; ++i) {
        EXPECT_GE(progress[i], 0.1);
        EXPECT_LE(progress[i], 0.9);
        EXPECT_GE(progress[i], progress[i - 1]);
    }

    EXPECT_EQ(brewCalls("--version"), 1) << "a refresh never checks brew itself";
    EXPECT_EQ(brewCalls("update"), 1) << "brew update is throttled";
    EXPECT_TRUE(logs->contains("[INFO] All update caches cleared"));
    EXPECT_TRUE(logs->contains("[INFO] Starting full application rediscovery for refresh (with ID preservation)"));
    EXPECT_TRUE(logs->contains("[INFO] Refreshed 3 applications"));
    EXPECT_TRUE(logs->contains("[INFO] Full refresh completed: 3 apps, 1 brew updates, 0 sparkle updates, and 0 MAS updates"));
    ASSERT_EQ(updates->brewUpdates().size(), 1);
    EXPECT_EQ(updates->brewUpdates().first().applicationId, aldente->id);

    // The unchanged application kept its row: a view's selection and scroll position survive.
    EXPECT_TRUE(aldenteRow.isValid());
    EXPECT_EQ(aldenteRow.data(ApplicationListModel::IdRole).toString(), aldente->id);
    EXPECT_TRUE(aldenteRow.data(ApplicationListModel::HasUpdateRole).toBool());
    EXPECT_EQ(removed.count(), 1) << "only the moved application's old row went";
}

TEST_F(SidebarViewModelTest, AFailedUpdateCheckStillPublishesTheApplications) {
    // Brew's outdated query exits with code 2 and a network error, so discovery succeeds but the
    // update check fails.
    installWorld(FakeExecutable::fail(2, {}, "Error: network down\n"));
    int found = 0;
    // Counts deliveries of found updates. A failed check must deliver none.
    list->setOnUpdatesFound([&](QList<BrewUpdate>, QList<SparkleUpdate>, QList<MASUpdate>) -> QCoro::Task<> {
        ++found;
        co_return;
    });

    await(list->discoverApplications());
    EXPECT_EQ(list->applications().size(), 3) << "the discovered list is kept";
    EXPECT_EQ(coordinator->currentApplications().size(), 3);
    EXPECT_FALSE(list->errorMessage().isEmpty());
    EXPECT_EQ(found, 0) << "unknown updates do not replace the known ones";
    EXPECT_TRUE(logs->containsPrefix("[WARNING] Update check failed after discovery of 3 apps: "));
    EXPECT_FALSE(list->isDiscovering());

    // The next good pass clears the message.
    answerBrew();
    await(list->refreshApplications());
    EXPECT_TRUE(list->errorMessage().isEmpty());
    EXPECT_EQ(found, 1);
}

// An index that cannot be loaded is said beside the list, which still holds the applications on
// disk; the next pass that loads it clears the message.
TEST_F(SidebarViewModelTest, AnIndexThatCannotBeLoadedIsReportedBesideTheApplications) {
    installWorld();
    // The served index address is kept so that it can be restored before the second pass.
    const QString served = locations.caskIndexUrl;
    // The index address is replaced by one that refuses connections, so the fetch fails with
    // "Connection refused".
    setLocations([](Locations &l) { l.caskIndexUrl = TestHttpServer::refusingUrl(QStringLiteral("/api/cask.json")).toString(); });
    connectListToUpdates(*list, *updates, nullptr);

    await(list->discoverApplications());
    EXPECT_EQ(list->applications().size(), 3) << "not an empty list";
    EXPECT_EQ(list->applicationsModel()->rowCount(), 3);
    EXPECT_EQ(list->errorMessage(), "The cask index could not be loaded (Connection refused). No application is matched to a cask "
                                    "until it loads: use Refresh to try again.");
    EXPECT_EQ(list->caskIndexUnavailableMessage(), list->errorMessage()) << "what the cards without a cask say";
    // With no index loaded, nothing is matched to a cask, so even AlDente is not marked adopted.
    EXPECT_FALSE(byName("AlDente")->alreadyAdopted);
    EXPECT_TRUE(logs->contains("[ERROR] Failed to fetch casks, no catalogue to match applications with: Connection refused"));
    EXPECT_FALSE(list->isDiscovering());

    setLocations([&](Locations &l) { l.caskIndexUrl = served; });
    await(list->refreshApplications());
    EXPECT_TRUE(list->errorMessage().isEmpty());
    EXPECT_TRUE(list->caskIndexUnavailableMessage().isEmpty());
    EXPECT_TRUE(byName("AlDente")->alreadyAdopted);
    EXPECT_EQ(list->adoptableCount(), 1);
}

TEST(SidebarViewModelRules, TheIndexFailureSaysWhatTheListWasMatchedWith) {
    // A failure holds the exception and whether an earlier download was kept, and both shape the
    // message.
    const auto failure = [](std::exception_ptr e, bool kept) { return CatalogueFailure{std::move(e), kept}; };
    const auto refused = std::make_exception_ptr(PlatformError(QStringLiteral("Connection refused")));
    // Nothing kept: the message says no application is matched until the index loads.
    EXPECT_EQ(SidebarViewModel::catalogueFailureMessage(failure(refused, false)),
              "The cask index could not be loaded (Connection refused). No application is matched to a cask until it loads: "
              "use Refresh to try again.");
    const auto status = std::make_exception_ptr(BrewError::apiRequestFailed());
    // An earlier download kept: the message says the casks shown come from it instead.
    EXPECT_EQ(SidebarViewModel::catalogueFailureMessage(failure(status, true)),
              "The cask index could not be loaded (Failed to fetch data from Homebrew API). Casks shown are from its last download.");
    const auto dotted = std::make_exception_ptr(PlatformError(QStringLiteral("Read timed out.")));
    // The exception's trailing full stop is dropped inside the brackets, so "Read timed out."
    // becomes "(Read timed out)".
    EXPECT_EQ(SidebarViewModel::catalogueFailureMessage(failure(dotted, true)),
              "The cask index could not be loaded (Read timed out). Casks shown are from its last download.");
}

// The refresh after an adoption keeps the user's place by bundle path: the selection stays, or
// goes with its application, and with nothing selected the given application is selected.
TEST_F(SidebarViewModelTest, ARefreshKeepingThePlaceFindsTheSelectionAgainByBundlePath) {
    installWorld();
    await(list->discoverApplications());
    const Application aldente = *byName("AlDente");
    const Application rectangle = *byName("Rectangle");
    const Application homemade = *byName("Homemade");

    struct Case {
        const char *label;
        QString selected;
        QString fallbackPath;
        QString expected;
    };
    // Cases: a kept selection stays; with none, the fallback path selects AlDente; with no
    // fallback nothing is selected; a selection whose bundle is gone is cleared.
    const QList<Case> cases = {
        {"the selection stays", rectangle.id, aldente.bundlePath, rectangle.id},
        {"nothing selected: the fallback", QString(), aldente.bundlePath, aldente.id},
        {"nothing selected, no fallback", QString(), QString(), QString()},
        {"the selected application is gone", homemade.id, aldente.bundlePath, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Only the last case deletes Homemade's bundle first, so the refresh cannot find it again.
        if (c.selected == homemade.id) ASSERT_TRUE(QDir(homemade.bundlePath).removeRecursively());
        list->setSelectedApplicationId(c.selected);
        QSignalSpy selectionChanges(list.get(), &SidebarViewModel::selectedApplicationIdChanged);
        await(list->refreshApplicationsKeepingSelection(c.fallbackPath));
        EXPECT_EQ(list->selectedApplicationId(), c.expected);
        // When the selection should survive, it never changes at all, not even by clearing and
        // restoring it.
        if (c.expected == c.selected) EXPECT_EQ(selectionChanges.count(), 0) << "never cleared on the way";
    }
    // The plain refresh still starts from no selection.
    list->setSelectedApplicationId(rectangle.id);
    await(list->refreshApplications());
    EXPECT_TRUE(list->selectedApplicationId().isEmpty());
}

TEST_F(SidebarViewModelTest, ABrokenHomebrewBlocksTheFirstDiscovery) {
    // Brew's version check fails, and a failed check before the first discovery blocks it.
    installWorld(std::nullopt, FakeExecutable::fail(1, {}, "Error: broken\n"));
    await(list->discoverApplications());
    EXPECT_TRUE(list->applications().isEmpty());
    EXPECT_FALSE(list->isDiscovering());
    EXPECT_FALSE(list->errorMessage().isEmpty());
    EXPECT_TRUE(logs->containsPrefix("[ERROR] Homebrew configuration issue detected, blocking discovery: "));
    // Blocking happens before any update or cask listing is asked of brew.
    EXPECT_EQ(brewCalls("update"), 0);
    EXPECT_EQ(brewCalls("list --cask"), 0);
    // The stored discovery task is finished, even though the discovery was blocked.
    EXPECT_TRUE(list->discoveryTask().isFinished());
}

TEST_F(SidebarViewModelTest, OnlyOneDiscoveryOrRefreshRunsAtATime) {
    installWorld();
    list->setSelectedApplicationId("kept");
    bool discovered = false;
    // The discovery is started but not awaited, so it is still running while the calls below
    // arrive.
    auto first = markWhenDone(list->discoverApplications(), &discovered);
    ASSERT_TRUE(list->isDiscovering());
    // A refresh during a discovery returns at once without clearing the selection or logging a
    // rediscovery.
    await(list->refreshApplications()); // returns at once
    EXPECT_FALSE(discovered);
    EXPECT_EQ(list->selectedApplicationId(), "kept");
    // A second discovery while one runs does not start another, so brew's version is checked once
    // in all.
    await(list->discoverApplications());
    EXPECT_TRUE(spinUntil([&] { return discovered; }));
    EXPECT_EQ(brewCalls("--version"), 1);
    EXPECT_FALSE(logs->containsPrefix("[INFO] Starting full application rediscovery"));
}

TEST_F(SidebarViewModelTest, ListHooksReplaceAndExcludeSingleApplications) {
    Application a = plainApp("id-a", "Alpha");
    a.caskOptions = {cask("alpha")};
    Application b = plainApp("id-b", "Beta");
    b.alreadyAdopted = true;
    b.adoptedCask = cask("beta");
    b.caskOptions = {cask("beta")};
    b.masApp = MASApp{"42", "Beta", "1.0"};
    // Applications set by hand, with no files on disk, so the tests below depend only on the
    // list's own logic.
    list->setApplications({a, b});
    QSignalSpy changed(list.get(), &SidebarViewModel::applicationsChanged);

    // Re-read with another id but the same path: the list keeps its own id and its own facts.
    Application reread = plainApp("fresh-id", "Beta");
    reread.displayName = "Beta Pro";
    reread.shortVersion = "2.0";
    // The refresh matches by bundle path: the re-read copy shares Beta's path. The list keeps its
    // id, adoption, store record and cask options, and takes the new name and version.
    await(list->refreshApplication(reread));
    const Application replaced = list->applications()[1];
    EXPECT_EQ(replaced.id, "id-b");
    EXPECT_EQ(replaced.displayName, "Beta Pro");
    EXPECT_EQ(replaced.shortVersion, "2.0");
    EXPECT_TRUE(replaced.alreadyAdopted);
    EXPECT_EQ(replaced.masApp, b.masApp);
    EXPECT_EQ(replaced.caskOptions.size(), 1);
    EXPECT_TRUE(logs->contains("[INFO] Refreshed application data for Beta Pro"));
    EXPECT_EQ(changed.count(), 1);

    Application stranger = plainApp("nobody", "Gamma");
    // Gamma's path is in no row, so an error is logged and no change is notified.
    await(list->refreshApplication(stranger));
    EXPECT_TRUE(logs->contains("[ERROR] Application not found for refresh: Gamma at /Applications/Gamma.app"));
    EXPECT_EQ(changed.count(), 1);

    // Excluding a non-adopted application empties its suggestions; an adopted one keeps them;
    // including again brings nothing back.
    await(list->updateExclusionStatus("id-a", true));
    await(list->updateExclusionStatus("id-b", true));
    EXPECT_TRUE(list->applications()[0].excluded);
    EXPECT_TRUE(list->applications()[0].caskOptions.isEmpty());
    EXPECT_EQ(list->applications()[1].caskOptions.size(), 1);
    await(list->updateExclusionStatus("id-a", false));
    EXPECT_FALSE(list->applications()[0].excluded);
    EXPECT_TRUE(list->applications()[0].caskOptions.isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] Updated exclusion status for Alpha: excluded=true"));
    EXPECT_TRUE(logs->contains("[INFO] Updated exclusion status for Alpha: excluded=false"));
    // An unknown id only logs an error.
    await(list->updateExclusionStatus("missing", true));
    EXPECT_TRUE(logs->contains("[ERROR] Application with ID missing not found"));
}

TEST_F(SidebarViewModelTest, UpdateAllStartsOneJobPerApplicationPreferringTheFeed) {
    Application both = plainApp("both", "Both");
    Application caskOnly = plainApp("cask", "CaskOnly");
    Application storeOnly = plainApp("store", "StoreOnly");
    storeOnly.masApp = MASApp{"7", "StoreOnly", "1"};
    Application excluded = plainApp("excl", "Excluded");
    excluded.excluded = true;
    // Both has a brew and a feed update, CaskOnly brew only, StoreOnly a store record only, and
    // Excluded a brew update but is excluded.
    list->setApplications({both, caskOnly, storeOnly, excluded});

    QStringList asked;
    auto brewFor = [](const QString &id) {
        BrewUpdate u;
        u.id = id + "_2";
        u.applicationId = id;
        return u;
    };
    // Every lookup is recorded, so the test can show which lookups an update check makes.
    list->setGetBrewUpdate([&](const QString &id) -> std::optional<BrewUpdate> {
        asked << "brew:" + id;
        if (id == "both" || id == "cask" || id == "excl") return brewFor(id);
        return std::nullopt;
    });
    list->setGetSparkleUpdate([&](const QString &id) -> std::optional<SparkleUpdate> {
        asked << "feed:" + id;
        if (id != "both") return std::nullopt;
        SparkleUpdate s;
        s.id = id + "_3";
        s.applicationId = id;
        return s;
    });
    list->setGetMASUpdate([&](const QString &storeId) -> std::optional<MASUpdate> {
        asked << "mas:" + storeId;
        return MASUpdate{storeId, storeId, "StoreOnly", "1", "2"};
    });
    // The list's update test is routed back to its own hasUpdate, so counts and the badge use the
    // getters above.
    list->setHasUpdates([&](const Application &app) { return list->hasUpdate(app); });

    // Excluded has a brew update, yet it reports none.
    EXPECT_FALSE(list->hasUpdate(excluded));
    asked.clear();
    EXPECT_TRUE(list->hasUpdate(caskOnly));
    EXPECT_EQ(asked, (QStringList{"brew:cask", "feed:cask"})) << "no store lookup without a store record";

    // The dialog's list and count and the toolbar's condition hold exactly what starts: the App
    // Store update counts as an update, but "Update All" does not start it.
    EXPECT_EQ(list->updatesCount(), 3);
    EXPECT_EQ(list->updatableApplicationNames(), (QStringList{"Both", "CaskOnly"}));
    EXPECT_EQ(list->updatableCount(), 2);

    QStringList started;
    QList<std::shared_ptr<bool>> finished;
    // Each started update waits on this until the test fulfils it, so the test can see that the
    // call returns first.
    const async::OneShot<void> release; // the updates end when the test says so
    auto slow = [&](QString what) -> QCoro::Task<> {
        started << what;
        auto flag = std::make_shared<bool>(false);
        finished << flag;
        co_await release.wait();
        *flag = true;
    };
    await(list->updateAllApplications([&](BrewUpdate u, Application) { return slow("brew:" + u.applicationId); },
                                      [&](SparkleUpdate u, Application) { return slow("feed:" + u.applicationId); }));
    // Both is started through its feed update rather than brew, CaskOnly through brew. StoreOnly
    // and Excluded start nothing.
    EXPECT_EQ(started, (QStringList{"feed:both", "brew:cask"}));
    for (const auto &f : finished) EXPECT_FALSE(*f) << "returns before any update has ended";
    release.fulfil();
    EXPECT_TRUE(spinUntil([&] {
        for (const auto &f : finished)
            if (!*f) return false;
        return true;
    }));

    // An application whose update runs, or whose cancelled update has not ended, would be
    // refused: it is neither counted nor started.
    list->setIsUpdating([](const QString &id) { return id == "cask"; });
    list->setGetUpdateState([](const QString &id) { return id == "both" ? UpdateState::cancelling() : UpdateState::none(); });
    EXPECT_TRUE(list->updatableApplicationNames().isEmpty());
    started.clear();
    await(list->updateAllApplications([&](BrewUpdate u, Application) { return slow("brew:" + u.applicationId); },
                                      [&](SparkleUpdate u, Application) { return slow("feed:" + u.applicationId); }));
    EXPECT_TRUE(started.isEmpty());
    list->setIsUpdating({});
    list->setGetUpdateState({});

    // Nothing updatable: nothing starts.
    list->setHasUpdates({});
    started.clear();
    await(list->updateAllApplications([&](BrewUpdate u, Application) { return slow("brew:" + u.applicationId); },
                                      [&](SparkleUpdate u, Application) { return slow("feed:" + u.applicationId); }));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(SidebarViewModelTest, PropertiesNotifyOnlyOnRealChangesAndTheBadgeFollows) {
    QSignalSpy search(list.get(), &SidebarViewModel::searchTextChanged);
    QSignalSpy filter(list.get(), &SidebarViewModel::currentFilterChanged);
    QSignalSpy apps(list.get(), &SidebarViewModel::applicationsChanged);
    QSignalSpy adoptable(list.get(), &SidebarViewModel::adoptableCountChanged);
    QSignalSpy callbacks(list.get(), &SidebarViewModel::callbacksChanged);

    // Keeping the badge current starts with no applications, so the badge is empty.
    list->keepDockBadgeCurrent();
    EXPECT_EQ(desktop.badge, "");

    Application a = plainApp("a", "Alpha");
    a.caskOptions = {cask("alpha")};
    Application b = plainApp("b", "Beta");
    b.adoptedCask = cask("beta");
    Application c = plainApp("c", "Gamma");
    list->setApplications({a, b, c});
    // Setting the same list again changes nothing, so there is one notification each for the
    // applications and the adoptable count.
    list->setApplications({a, b, c});
    EXPECT_EQ(apps.count(), 1);
    EXPECT_EQ(adoptable.count(), 1);
    // In the default mode the badge shows the adoptable count, 2.
    EXPECT_EQ(desktop.badge, "2");

    list->setSearchText("al");
    list->setSearchText("al");
    EXPECT_EQ(search.count(), 1);
    // The search "al" leaves only Alpha.
    EXPECT_EQ(list->filteredCount(), 1);
    list->setCurrentFilterName("Adoptable");
    list->setCurrentFilterName("Adoptable");
    // An unknown filter name is ignored, so the filter stays Adoptable and one notification is
    // counted.
    list->setCurrentFilterName("nonsense");
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(list->currentFilter(), AppFilter::Adoptable);
    EXPECT_EQ(list->adoptableCount(), 2) << "counts ignore search and filter";

    // Assigning a callback always notifies, even the same one.
    list->setHasUpdates({});
    list->setHasUpdates({});
    // Callback setters emit even when given the same empty value, so two calls give two
    // notifications.
    EXPECT_EQ(callbacks.count(), 2);

    // The badge mode comes from the setting; "Updates" counts updates.
    list->setHasUpdates([](const Application &app) { return app.id == "c"; });
    settings->setValue("badgeDisplayMode", "Updates");
    // In "Updates" mode the badge counts apps the callback accepts, only Gamma. Clearing the
    // callback empties the badge, and an unknown mode text falls back to the adoptable count 2.
    EXPECT_EQ(desktop.badge, "1");
    list->setHasUpdates({});
    EXPECT_EQ(desktop.badge, "") << "no updates: the badge goes";
    settings->setValue("badgeDisplayMode", "something else");
    EXPECT_EQ(desktop.badge, "2");

    // "hideMASApps" is read at each evaluation; changing it refreshes the rows.
    list->setSearchText("");
    list->setCurrentFilter(AppFilter::All);
    Application store = plainApp("s", "Store");
    store.masApp = MASApp{"9", "Store", "1"};
    list->setApplications({a, b, c, store});
    // With no search and the All filter, all four rows show. The store application is hidden once
    // "hideMASApps" is true.
    EXPECT_EQ(list->filteredCount(), 4);
    settings->setValue("hideMASApps", true);
    EXPECT_EQ(list->filteredCount(), 3);
}

TEST_F(SidebarViewModelTest, TheContainersStoreSwitchCallbackRefreshesTheListInAJobOfItsOwn) {
    installWorld();
    DependencyContainer container;
    SidebarViewModel &containerList = container.sidebarViewModel();
    // The callback is taken from the container's settings state: the container wires it to the
    // sidebar list.
    const auto callback = container.settingsViewModel().onMASToggled();
    ASSERT_TRUE(bool(callback)) << "set before the container's constructor returns";

    for (bool value : {true, false}) {
        logs->clear();
        // Awaiting the callback returns before the refresh starts, because the refresh runs in a
        // later job.
        await(callback(value));
        EXPECT_FALSE(containerList.isDiscovering()) << "returns before the refresh has started";
        ASSERT_TRUE(spinUntil([&] { return containerList.isDiscovering(); }));
        // A second call while the refresh runs must not start another refresh.
        await(callback(value)); // while that refresh runs: no second one
        ASSERT_TRUE(spinUntil([&] { return !containerList.isDiscovering(); }));
        // The second call's job was queued before the first refresh ended; a refresh it started
        // would be running now.
        ASSERT_TRUE(spinPastQueuedCalls());
        EXPECT_FALSE(containerList.isDiscovering());
        // Exactly one rediscovery per value, and the list still holds all three applications
        // afterwards.
        EXPECT_EQ(logs->count("[INFO] Starting full application rediscovery for refresh (with ID preservation)"), 1);
        EXPECT_EQ(containerList.applications().size(), 3);
    }
}

TEST_F(SidebarViewModelTest, QmlReadsTheListStateAndItsEnumerations) {
    // Registration exposes the ListFilter and BadgeDisplay enumerations to QML under the
    // Zendry.State import.
    registerViewModelTypes();
    Application a = plainApp("a", "Alpha");
    a.caskOptions = {cask("alpha")};
    list->setApplications({a, plainApp("b", "Beta")});
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("list"), list.get());
    QQmlComponent component(&engine);
    // The QML object reads the list's row count, filter and adoptable count, and defines a
    // function that writes the filter back.
    component.setData(R"(import QtQml
import Zendry.State
QtObject {
    property int rows: list.applicationsModel.count
    property bool adoptableFilter: list.currentFilter === ListFilter.Adoptable
    property string filterName: list.currentFilterName
    property int adoptable: list.adoptableCount
    property int updatesMode: BadgeDisplay.Updates
    function chooseUpdates() { list.currentFilter = ListFilter.Updates }
})",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Two rows, and one adoptable application: Alpha, which has cask options.
    EXPECT_EQ(root->property("rows").toInt(), 2);
    EXPECT_EQ(root->property("adoptable").toInt(), 1);
    EXPECT_EQ(root->property("updatesMode").toInt(), int(BadgeDisplayMode::Updates));

    list->setCurrentFilter(AppFilter::Adoptable);
    EXPECT_TRUE(root->property("adoptableFilter").toBool());
    EXPECT_EQ(root->property("filterName").toString(), "Adoptable");
    // A filter set from C++ reaches the QML bindings: only Alpha's row is left.
    EXPECT_EQ(root->property("rows").toInt(), 1);

    // The QML function sets the filter in C++. With no update callback set, the Updates filter
    // leaves no rows.
    QMetaObject::invokeMethod(root.get(), "chooseUpdates");
    EXPECT_EQ(list->currentFilter(), AppFilter::Updates);
    EXPECT_EQ(root->property("rows").toInt(), 0);
}

namespace {
// The parts of the detail pane's state the row toggle uses.
struct DetailStandIn {
    ExclusionService &service;
    std::optional<Application> selected;
    void setSelectedApplication(std::optional<Application> app) { selected = std::move(app); }
    std::optional<Application> selectedApplication() const { return selected; }
    ExclusionService &exclusionService() { return service; }
};

// Adapts the list's exclusion update to the completion's signature, taking the id by value into
// the task.
QCoro::Task<> mirrorInto(SidebarViewModel *list, QString id, bool excluded) { return list->updateExclusionStatus(id, excluded); }
} // namespace

TEST_F(SidebarViewModelTest, TheRowToggleSelectsSavesAndMirrorsTheExclusion) {
    Application a = plainApp("a", "Alpha");
    a.caskOptions = {cask("alpha")};
    Application b = plainApp("b", "Beta");
    list->setApplications({a, b});
    DetailStandIn detail{*exclusionService, b};
    // The completion captures a raw pointer to the list, which the fixture keeps alive for the
    // whole test.
    ExclusionCompletion completion = [l = list.get()](QString id, bool excluded) { return mirrorInto(l, id, excluded); };

    // The toggle makes the row's application the detail pane's selection and saves the exclusion
    // through the service. It then mirrors it into the list, which empties Alpha's suggestions.
    await(toggleApplicationExclusion(a, detail, completion, logger));
    EXPECT_EQ(detail.selected->id, "a") << "the row's application becomes the detail pane's selection";
    EXPECT_TRUE(list->applications()[0].excluded);
    EXPECT_TRUE(list->applications()[0].caskOptions.isEmpty());
    EXPECT_TRUE(await(exclusionService->userExclusions()).contains(a.bundleIdentifier));
    EXPECT_TRUE(settings->stringList("excludedApplications").contains(a.bundleIdentifier));
    // One line comes from the exclusion service and one from the toggle, so the same text appears
    // twice.
    EXPECT_EQ(logs->count("[INFO] Excluded application: Alpha"), 2) << "the service's line and the toggle's";

    // Toggling the list's current, excluded copy includes Alpha again, removes it from the service
    // and logs the include line.
    await(toggleApplicationExclusion(list->applications()[0], detail, completion, logger));
    EXPECT_FALSE(list->applications()[0].excluded);
    EXPECT_FALSE(await(exclusionService->userExclusions()).contains(a.bundleIdentifier));
    EXPECT_TRUE(logs->contains("[INFO] Included application: Alpha"));
}
