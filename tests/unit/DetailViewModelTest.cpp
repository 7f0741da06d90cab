/*
 * Checks DetailViewModel in two layers. The first is its static rules: the display state, whether
 * cask suggestions show, and the progress text for a feed update. Each is driven by a table and by
 * the hideMASAppCaskSuggestions setting, which the rules read at call time. The second is a
 * harness fixture that builds update, cask and detail view models over shared services. It links
 * them with configure or connectToAdoption, selects an application from a list, and then checks
 * signals, lookups, update actions and the refresh after an adoption. Lookups and derived
 * properties need both a selection and that link.
 */
#include "AdoptionTestData.h"
#include "ViewModelHarness.h"

#include "app/AppState.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace zendry;
using namespace zendry::test;
using namespace std::chrono_literals;

namespace {

using DisplayKind = ApplicationDisplayState::Kind;

// Short wrapper so the tables below can name casks by token alone.
Cask cask(const QString &token) { return namedCask(token); }

// The default display name is the one the detail pane's log lines and selection checks expect, so
// most callers pass only an id.
Application app(const QString &id, const QString &name = QStringLiteral("AlDente")) { return namedApp(id, name); }

// Store record with a fixed name and version; only its id is ever compared by the tests.
MASApp store(const QString &id) { return MASApp{id, QStringLiteral("Store app"), QStringLiteral("1.0")}; }

// Plain fixture for the static rules; it needs only the settings store that ZendryTest provides.
class DetailRules : public ZendryTest {};

// The precedence the table pins down: an adopted cask that is also marked alreadyAdopted gives
// BrewManaged even when excluded. Exclusion wins next. Options show unless the application is a
// store app with the hide setting on. An adopted cask without alreadyAdopted still counts as
// having options (third row, zero suggestions).
TEST_F(DetailRules, DisplayStateTable) {
    struct Case {
        bool adopted;      // has an adopted cask
        bool already;      // alreadyAdopted
        int options;       // number of suggestions
        bool masApp;
        bool excluded;
        bool hideSetting;
        DisplayKind expected;
    };
    // Rows six and eight differ only in masApp, so the hide setting turns two suggestions into
    // NoCasksDiscovered only for a store application.
    const QList<Case> cases = {
        {true, true, 0, false, false, false, DisplayKind::BrewManaged},
        {true, true, 0, false, true, false, DisplayKind::BrewManaged}, // also when excluded
        {true, false, 0, false, false, false, DisplayKind::CaskOptionsAvailable},
        {false, false, 0, false, true, false, DisplayKind::Excluded},
        {false, false, 0, false, false, false, DisplayKind::NoCasksDiscovered},
        {false, false, 2, false, false, true, DisplayKind::CaskOptionsAvailable},
        {false, false, 2, true, false, false, DisplayKind::CaskOptionsAvailable},
        {false, false, 2, true, false, true, DisplayKind::NoCasksDiscovered},
        {false, false, 2, true, true, true, DisplayKind::Excluded},
    };
    // Each row builds its application afresh, so no field from an earlier row leaks into the next.
    for (const Case &c : cases) {
        Application a = app("a");
        if (c.adopted) a.adoptedCask = cask("aldente");
        a.alreadyAdopted = c.already;
        for (int i = 0; i < c.options; ++i) a.caskOptions << cask(QStringLiteral("option-%1").arg(i));
        if (c.masApp) a.masApp = store("409183694");
        a.excluded = c.excluded;
        // Written per row because displayState reads the setting on each call rather than once.
        settings->setValue("hideMASAppCaskSuggestions", c.hideSetting);
        const ApplicationDisplayState state = DetailViewModel::displayState(a);
        // The streamed fields label the failing row in the test output.
        EXPECT_EQ(state.kind, c.expected) << c.adopted << c.already << c.options << c.masApp << c.excluded << c.hideSetting;
        // The state carries a cask only for BrewManaged: in the third row adoptedCask is set, yet
        // the state has none.
        EXPECT_EQ(state.cask.has_value(), c.expected == DisplayKind::BrewManaged);
        if (state.cask) EXPECT_EQ(state.cask->name, "aldente");
    }
}

// Suggestions are off for an adopted or excluded application; for a store application they are
// also off when the hide setting is on. The first two rows show that the setting has no effect on
// the others.
TEST_F(DetailRules, ShowsCaskSuggestionsTable) {
    struct Case {
        bool already;
        bool excluded;
        bool masApp;
        bool hideSetting;
        bool expected;
    };
    const QList<Case> cases = {
        {false, false, false, false, true}, {false, false, false, true, true}, // no effect on other applications
        {true, false, false, false, false}, {false, true, false, false, false}, {true, false, true, false, false},
        {false, true, true, false, false},  {false, false, true, false, true},  {false, false, true, true, false},
    };
    for (const Case &c : cases) {
        Application a = app("a");
        a.alreadyAdopted = c.already;
        a.excluded = c.excluded;
        if (c.masApp) a.masApp = store("1");
        settings->setValue("hideMASAppCaskSuggestions", c.hideSetting);
        EXPECT_EQ(DetailViewModel::showsCaskSuggestions(a), c.expected) << c.already << c.excluded << c.masApp << c.hideSetting;
    }
}

// Download text is loaded*100/total truncated toward zero, so 1023/1024 gives 99 and 1/3 gives 33.
// A total of zero or below gives the bare "Downloading..." text, and results above 100 or below
// zero are passed through as they are. Extraction multiplies the fraction by 100 and truncates, so
// 0.999 gives 99 and -0.004 gives 0. Non-finite fractions give the bare text, and a huge negative
// one ends at the 64-bit minimum.
TEST_F(DetailRules, SparkleProgressTextTable) {
    const Application plain = app("a");
    SparkleUpdate feed;
    feed.applicationId = "a";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With loaded at this maximum and total 1, the percentage would overflow 64 bits; the expected
    // text shows it held at the maximum instead.
    const qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        UpdateState state;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {UpdateState::downloading(512, 1024), QStringLiteral("Downloading 50%")},
        {UpdateState::downloading(1023, 1024), QStringLiteral("Downloading 99%")},
        {UpdateState::downloading(1, 3), QStringLiteral("Downloading 33%")},
        {UpdateState::downloading(0, 0), QStringLiteral("Downloading...")},
        {UpdateState::downloading(10, -5), QStringLiteral("Downloading...")},
        {UpdateState::downloading(2048, 1024), QStringLiteral("Downloading 200%")},
        {UpdateState::downloading(-512, 1024), QStringLiteral("Downloading -50%")},
        {UpdateState::downloading(big, 1), QStringLiteral("Downloading 9223372036854775807%")}, // held at the 64-bit end
        {UpdateState::downloading(big, big), QStringLiteral("Downloading 100%")},
        {UpdateState::extracting(0.999), QStringLiteral("Extracting 99%")},
        {UpdateState::extracting(0.0), QStringLiteral("Extracting 0%")},
        {UpdateState::extracting(-0.004), QStringLiteral("Extracting 0%")},
        {UpdateState::extracting(1.0), QStringLiteral("Extracting 100%")},
        {UpdateState::extracting(nan), QStringLiteral("Extracting...")},
        {UpdateState::extracting(inf), QStringLiteral("Extracting...")},
        {UpdateState::extracting(-1e300), QStringLiteral("Extracting -9223372036854775808%")},
        {UpdateState::error("disk full"), QStringLiteral("Failed: disk full")},
        {UpdateState::error(QString()), QStringLiteral("Failed: ")},
        {UpdateState::initializing(), QStringLiteral("Preparing...")},
        {UpdateState::installing(), QStringLiteral("Installing...")},
        {UpdateState::none(), std::nullopt},
        {UpdateState::pending(), std::nullopt},
        {UpdateState::completed(), std::nullopt},
        {UpdateState::cancelling(), std::nullopt},
    };
    // The kind and the loaded size identify which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(DetailViewModel::sparkleProgressText(plain, feed, c.state), c.expected) << int(c.state.kind()) << " " << c.state.loadedSize();

    // No text without a feed update, nor for an adopted or store application, whatever the state.
    Application adopted = plain;
    // Marked adopted, the application gets no feed text even when a feed update exists.
    adopted.alreadyAdopted = true;
    Application storeApp = plain;
    storeApp.masApp = store("1");
    // Both states produce text for the plain application above, so any missing text here comes
    // from the missing feed or from the application itself.
    for (const UpdateState &s : {UpdateState::installing(), UpdateState::downloading(1, 2)}) {
        EXPECT_EQ(DetailViewModel::sparkleProgressText(plain, std::nullopt, s), std::nullopt);
        EXPECT_EQ(DetailViewModel::sparkleProgressText(adopted, feed, s), std::nullopt);
        EXPECT_EQ(DetailViewModel::sparkleProgressText(storeApp, feed, s), std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------

class DetailViewModelTest : public ServiceHarness {
protected:
    // Services come from the harness first; the update view model also needs the discovery
    // service. The detail view model starts unlinked and gets its links only through configure or
    // connectToAdoption in each test. Application a carries a store record and both update records
    // are keyed to a's id, while b has neither.
    void SetUp() override {
        ServiceHarness::SetUp();
        updates = std::make_unique<UpdateViewModel>(*updateService, logger, *discoveryService);
        casks = std::make_unique<CaskViewModel>(*caskService, logger);
        detail = std::make_unique<DetailViewModel>(*exclusionService, logger);
        a = app("app-a", "AlDente");
        a.masApp = store("409183694");
        b = app("app-b", "Alcove");
        brewUpdate = BrewUpdate{"bu", a.id, a.bundleIdentifier, "aldente", "1.0", "2.0", BrewUpdate::UpdateType::CaskUpdate};
        sparkleUpdate.id = "su";
        sparkleUpdate.applicationId = a.id;
        sparkleUpdate.availableVersion = "3.0";
        // The store update's first two fields equal a's store id, which is what a store lookup
        // matches on (see the lookup test).
        masUpdate = MASUpdate{"409183694", "409183694", "AlDente", "1.0", "4.0"};
    }
    // The detail view model is given raw pointers to the other view models, so it is destroyed
    // first, then they, then the harness services they were built on.
    void TearDown() override {
        detail.reset();
        casks.reset();
        updates.reset();
        ServiceHarness::TearDown();
    }

    Application a, b;
    BrewUpdate brewUpdate;
    SparkleUpdate sparkleUpdate;
    MASUpdate masUpdate;
    std::unique_ptr<UpdateViewModel> updates;
    std::unique_ptr<CaskViewModel> casks;
    std::unique_ptr<DetailViewModel> detail;
};

} // namespace

// Counts: the first selection signals (1); selecting again with equal data does not; changed data
// signals (2). An unknown id clears the selection and signals (3), and an empty list, which also
// finds nothing, adds no further signal. With two entries sharing an id, the first in list order
// is taken.
TEST_F(DetailViewModelTest, SelectionNotifiesOnlyOnRealChanges) {
    QSignalSpy spy(detail.get(), &DetailViewModel::selectedApplicationChanged);
    Application twin = b;
    twin.displayName = "Second with the same id";
    twin.id = a.id;
    detail->selectApplication(a.id, QList<Application>{a, twin, b});
    detail->selectApplication(a.id, QList<Application>{a, twin, b});
    EXPECT_EQ(spy.count(), 1);
    // The twin shares a's id but has another display name, so this name shows which entry was
    // taken.
    EXPECT_EQ(detail->selectedApplication()->displayName, "AlDente") << "the first in list order";

    Application changed = a;
    changed.shortVersion = "2.0";
    detail->selectApplication(a.id, QList<Application>{changed});
    // Only the version differs, yet that is enough for the selected value to be replaced and
    // announced.
    EXPECT_EQ(spy.count(), 2) << "changed data replaces the value";

    detail->selectApplication("unknown", QList<Application>{a});
    EXPECT_FALSE(detail->hasSelection());
    detail->selectApplication(a.id, QList<Application>{});
    EXPECT_EQ(spy.count(), 3);
}

// Lookups give nothing until configure links the update and cask view models, even with a
// selection in place. After that, brew and feed updates are found by application id. A store
// update is found only when its app id is the selected application's store id.
TEST_F(DetailViewModelTest, LookupsNeedASelectionAndTheLinks) {
    updates->setBrewUpdates({brewUpdate});
    updates->setSparkleUpdates({sparkleUpdate});
    MASUpdate byApplicationId = masUpdate;
    byApplicationId.appId = a.id; // keyed by the application id: never found
    updates->setMASUpdates({byApplicationId});
    detail->selectApplication(a.id, QList<Application>{a, b});
    EXPECT_FALSE(detail->selectedBrewUpdate()) << "no link yet";
    EXPECT_FALSE(detail->isUpdatingSelectedApplication());
    EXPECT_FALSE(detail->selectedMainCaskAdoptionProgress());

    QSignalSpy links(detail.get(), &DetailViewModel::updateViewModelChanged);
    // Called twice with the same pointers to show that no equality check suppresses the signal.
    detail->configure(updates.get(), casks.get());
    detail->configure(updates.get(), casks.get());
    EXPECT_EQ(links.count(), 2) << "every assignment of a link notifies";
    EXPECT_EQ(detail->selectedBrewUpdate()->id, "bu");
    EXPECT_EQ(detail->selectedSparkleUpdate()->id, "su");
    EXPECT_FALSE(detail->selectedMASUpdate());
    // Replacing the store list is seen at once by the next lookup, with no reselection.
    updates->setMASUpdates({masUpdate});
    EXPECT_EQ(detail->selectedMASUpdate()->availableVersion, "4.0");
    EXPECT_EQ(detail->selectedMASUpdateVersion(), "4.0");
    EXPECT_FALSE(detail->selectedUpdateProgress());

    // Selecting b, which has no update records and no store record, empties every lookup.
    detail->selectApplication(b.id, QList<Application>{a, b});
    EXPECT_FALSE(detail->selectedBrewUpdate());
    EXPECT_FALSE(detail->selectedMASUpdate()) << "an application without a store record has none";
}

// performUpdate takes one channel per call, the feed update before the cask update, and skipUpdate
// removes only that channel's entry. performBrewUpdate always runs brew. A store update is run by
// performUpdate but is left alone by skipUpdate.
TEST_F(DetailViewModelTest, ActionsPickOneChannelPerCall) {
    // The fake store tool answers only the upgrade of a's store id.
    FakeExecutable mas(locations.masPaths.first());
    mas.on(QStringLiteral("upgrade 409183694"), FakeExecutable::ok("Upgraded\n"));
    // The upgrade is made to fail on purpose: only whether brew was run is checked, not whether it
    // succeeded.
    resetBrew({{QStringLiteral("cleanup *"), FakeExecutable::ok()}, {QStringLiteral("upgrade *"), FakeExecutable::fail(1, {}, "no\n")}});
    detail->configure(updates.get(), casks.get());
    updates->setBrewUpdates({brewUpdate});
    updates->setSparkleUpdates({sparkleUpdate});
    detail->selectApplication(a.id, QList<Application>{a});

    // A feed update wins over a cask update.
    await(detail->performUpdate());
    EXPECT_TRUE(logs->contains("[INFO] Updating AlDente via Sparkle"));
    EXPECT_EQ(brew->callCount(), 0);
    await(detail->skipUpdate());
    EXPECT_TRUE(updates->sparkleUpdates().isEmpty());
    EXPECT_EQ(updates->brewUpdates().size(), 1) << "one skip, one channel";

    // The brew card's action always takes the cask update.
    updates->setSparkleUpdates({sparkleUpdate});
    await(detail->performBrewUpdate());
    EXPECT_GE(brew->callCount(), 1);
    EXPECT_EQ(mas.callCount(), 0);

    // Only a store update: it is started, and never skipped here.
    updates->setBrewUpdates({});
    updates->setSparkleUpdates({});
    updates->setMASUpdates({masUpdate});
    // Skip is tried first, so the unchanged store list shows that skipping never touches the store
    // channel.
    await(detail->skipUpdate());
    EXPECT_EQ(updates->masUpdates().size(), 1);
    await(detail->performUpdate());
    EXPECT_EQ(mas.callCount(), 1);
}

// Display state, managing cask and adoption progress are derived from the selected application
// alone. An adoption event for another application changes nothing, and cancelling the selected
// one's adoption changes the adoption state without a display-state signal.
TEST_F(DetailViewModelTest, DerivedPropertiesFollowOnlyTheSelectedApplication) {
    detail->configure(updates.get(), casks.get());
    Application managed = a;
    managed.adoptedCask = cask("aldente");
    managed.alreadyAdopted = true;
    detail->selectApplication(a.id, QList<Application>{managed, b});
    EXPECT_EQ(detail->displayStateName(), "brewManaged");
    EXPECT_EQ(detail->managingCaskName(), "aldente");
    EXPECT_FALSE(detail->selectedShowsCaskSuggestions());

    QSignalSpy adoption(detail.get(), &DetailViewModel::selectedMainCaskAdoptionStateChanged);
    QSignalSpy display(detail.get(), &DetailViewModel::displayStateChanged);
    casks->cancelMainCaskAdoption(b.id); // another application
    EXPECT_EQ(adoption.count(), 0);
    casks->cancelMainCaskAdoption(a.id);
    // Exactly one signal, for the selected application only.
    EXPECT_EQ(adoption.count(), 1);
    EXPECT_EQ(detail->selectedMainCaskAdoptionStateName(), "cancelling");
    EXPECT_EQ(detail->selectedMainCaskAdoptionProgress()->kind(), UpdateState::Kind::Cancelling);
    EXPECT_EQ(display.count(), 0);

    // The setting is part of the decision: a change of it is seen at once.
    Application storeApp = b;
    storeApp.masApp = store("7");
    storeApp.caskOptions = {cask("alcove")};
    // A store application with one option shows options while the hide setting is off.
    detail->selectApplication(b.id, QList<Application>{storeApp});
    EXPECT_EQ(detail->displayStateName(), "caskOptionsAvailable");
    // No reselection follows: the next read applies the new setting.
    settings->setValue("hideMASAppCaskSuggestions", true);
    EXPECT_EQ(detail->displayStateName(), "noCasksDiscovered");
    EXPECT_FALSE(detail->selectedShowsCaskSuggestions());
}

// After a sidebar pass finds one bundle, an adoption through the detail pane clears that
// application's update cache and refreshes the list. It then selects the adopted application again
// under the same id, even though nothing was selected in the list before.
TEST_F(DetailViewModelTest, AnAdoptionThroughTheDetailPaneRefreshesTheListAndSelectsAgain) {
    serveSampleIndex();
    // Brew reports no installed casks and accepts the adopting install, so the pass finds the
    // bundle unadopted.
    resetBrew({{QStringLiteral("list --cask"), FakeExecutable::ok("")},
               {QStringLiteral("install --cask --adopt alcove --no-quarantine"), FakeExecutable::ok()}});
    bundle(QStringLiteral("Alcove"), QStringLiteral("com.henrikruscon.Alcove"), QStringLiteral("1.0"));
    SidebarViewModel list(*coordinator, logger);
    await(list.discoverApplications());
    ASSERT_EQ(list.applications().size(), 1);
    const Application found = list.applications()[0];
    AppState appState(*brewService, logger);

    detail->connectToAdoption(updates.get(), casks.get(), &list, &appState);
    EXPECT_EQ(detail->updateViewModel(), updates.get());
    // hasAdminPermission returns a callable that is evaluated on each call, so setting the
    // app-wide flag afterwards is seen.
    EXPECT_FALSE(casks->hasAdminPermission()()) << "the permission follows the app-wide state";
    appState.setHasAdminPasswordPermission(true);
    EXPECT_TRUE(casks->hasAdminPermission()());
    detail->selectApplication(found.id, &list);
    // Cleared so the checks below see only the lines the adoption produces.
    logs->clear();

    Cask alcove = cask("alcove");
    await(casks->adoptCask(alcove, found));
    // The refresh runs asynchronously after the adoption returns, so the test spins the event loop
    // for up to 30 seconds.
    ASSERT_TRUE(spinUntil([&] { return logs->containsPrefix("[INFO] Refreshed 1 applications"); }, 30s));
    ASSERT_TRUE(spinUntil([&] { return detail->hasSelection() && !list.isDiscovering(); }, 30s));
    EXPECT_EQ(detail->selectedApplicationId(), found.id) << "ids are kept by bundle path";
    EXPECT_EQ(list.selectedApplicationId(), found.id) << "nothing was selected in the list: the adopted application is";
    EXPECT_TRUE(logs->contains("[INFO] Cleared update cache for application: " + found.id));
    const QStringList texts = logs->texts();
    // The cache must be cleared before the refresh is logged; the regular expression matches the
    // refresh line whatever its timing suffix.
    EXPECT_LT(texts.indexOf("[INFO] Cleared update cache for application: " + found.id),
              texts.indexOf(QRegularExpression(QStringLiteral("^\\[INFO\\] Refreshed 1 applications"))));
}

// While an adoption runs the user moves on to another application and types a cask for it; the
// refresh after the adoption keeps that place and that text, and the adopted application is
// seen adopted.
TEST_F(DetailViewModelTest, TheRefreshAfterAnAdoptionKeepsTheUsersPlaceAndTheirTypedCask) {
    // Brew's cask listing answers empty for the first pass and then lists the adopted cask, so the
    // refresh sees it installed. The install is held at a gate until the test opens it.
    serveSampleIndex();
    resetBrew();
    brew->on(QStringLiteral("list --cask"), QList<FakeExecutable::Response>{FakeExecutable::ok(""), FakeExecutable::ok("alcove\n")});
    FakeExecutable::Gate *adopting = brew->gate(QStringLiteral("adopt"));
    brew->on(QStringLiteral("install --cask --adopt alcove --no-quarantine"), FakeExecutable::heldAt(adopting));
    bundle(QStringLiteral("Alcove"), QStringLiteral("com.henrikruscon.Alcove"), QStringLiteral("1.0"));
    bundle(QStringLiteral("Homemade"), QStringLiteral("com.example.homemade"), QStringLiteral("1.0"));
    SidebarViewModel list(*coordinator, logger);
    await(list.discoverApplications());
    ASSERT_EQ(list.applications().size(), 2);
    // Gives a null string when no application has the name, which makes the later checks fail.
    const auto idOf = [&](const QString &name) {
        for (const Application &a : list.applications())
            if (a.displayName == name) return a.id;
        return QString();
    };
    const QString alcoveId = idOf(QStringLiteral("Alcove"));
    const QString homemadeId = idOf(QStringLiteral("Homemade"));
    // No app-wide state is passed; the adoption and the refresh still run.
    detail->connectToAdoption(updates.get(), casks.get(), &list, nullptr);
    list.setSelectedApplicationId(alcoveId);
    detail->selectApplication(alcoveId, &list);

    const Application alcove = *list.application(alcoveId);
    // Started as a job so the test thread can act while the install is held.
    auto adoption = async::Job<void>::start([&](async::CancellationToken) { return casks->adoptCask(cask("alcove"), alcove); });
    // Waits until the install has reached the gate, so everything below happens mid-adoption.
    ASSERT_TRUE(spinUntil([&] { return adopting->arrivals() == 1; }));
    list.setSelectedApplicationId(homemadeId);
    detail->selectApplication(homemadeId, &list);
    // The custom entry is reset and then filled for the new application, as a user typing a cask
    // name for it would.
    casks->resetCustomCaskEntry(homemadeId);
    casks->validateCustomCask(QStringLiteral("my-tool"), list.applications());
    // Cleared so the refresh line waited for below can only come from the refresh that follows the
    // adoption.
    logs->clear();

    // Releasing the held install lets the adoption finish and trigger the refresh.
    adopting->open();
    ASSERT_TRUE(spinUntil([&] { return logs->containsPrefix("[INFO] Refreshed 2 applications") && !list.isDiscovering(); }, 30s));
    EXPECT_EQ(list.selectedApplicationId(), homemadeId);
    EXPECT_EQ(detail->selectedApplicationId(), homemadeId);
    EXPECT_EQ(casks->customCaskName(), QStringLiteral("my-tool"));
    EXPECT_EQ(casks->customCaskEntryApplicationId(), homemadeId);
    ASSERT_TRUE(list.application(alcoveId));
    EXPECT_TRUE(list.application(alcoveId)->alreadyAdopted) << "the adopted application is seen adopted";
    // The job itself must still end once the refresh is done.
    EXPECT_TRUE(spinUntil([&] { return adoption.isFinished(); }));
}
