/*
 * Tests AppState: permission flags that start from the settings store and write back to it, the
 * Homebrew check's state transitions, and the actions that open a web page or System Settings pane
 * through platform::Desktop. The fixture builds a real Logger, AskpassService and BrewService for
 * each test. It installs a RecordingDesktop as the current desktop for the test's duration, so
 * opens are recorded instead of performed. Interface entry points are called by name through
 * QMetaObject, the way the interface reaches them.
 */
#include "FakeExecutable.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "platform/Desktop.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/Logger.h"

#include <QSignalSpy>

using namespace zendry;
using Env = AppState::EnvironmentState;

namespace {

class AppStateTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // The recording desktop notes every URL and settings pane it is asked to open and answers
        // as its flags say.
        platform::Desktop::setCurrent(&desktop);
    }
    void TearDown() override {
        // Cleared before the base teardown so no global pointer to this fixture's member outlives
        // it.
        platform::Desktop::setCurrent(nullptr);
        ZendryTest::TearDown();
    }

    // The members are constructed in declaration order, so the logger and askpass service exist
    // before BrewService takes references to them.
    Logger logger;
    AskpassService askpass{logger};
    BrewService brew{logger, askpass};
    platform::RecordingDesktop desktop;
};

TEST_F(AppStateTest, PermissionsStartFromTheStoreWithoutWritingIt) {
    {
        // The scope destroys this AppState before the checks below, so its destruction is covered
        // by them too.
        AppState state(brew, logger);
        EXPECT_FALSE(state.hasAppManagementPermission());
        EXPECT_FALSE(state.hasAdminPasswordPermission());
        EXPECT_EQ(state.environmentState(), Env::Loading);
        EXPECT_FALSE(state.isCheckingHomebrew());
        EXPECT_FALSE(state.showingError());
        EXPECT_TRUE(state.errorMessage().isEmpty());
    }
    // Neither construction nor destruction wrote a setting or logged a line.
    EXPECT_EQ(settings->writeCount(), 0);
    EXPECT_TRUE(logs->texts().isEmpty());

    // With both keys stored, a new AppState starts from the stored values.
    settings->setValue(QStringLiteral("hasAppManagementPermission"), true);
    settings->setValue(QStringLiteral("hasAdminPasswordPermission"), false);
    AppState state(brew, logger);
    EXPECT_TRUE(state.hasAppManagementPermission());
    EXPECT_FALSE(state.hasAdminPasswordPermission());
}

TEST_F(AppStateTest, PermissionSettersWriteAndLogEveryTimeButNotifyOnlyOnChange) {
    AppState state(brew, logger);
    struct Case {
        const char *what;
        // Pointers to members let one loop body drive both permissions' setter, getter and change
        // signal.
        void (AppState::*set)(bool);
        bool (AppState::*get)() const;
        void (AppState::*changed)();
        QString key;
        QString line;
    };
    const QList<Case> cases = {
        {"app management", &AppState::setHasAppManagementPermission, &AppState::hasAppManagementPermission,
         &AppState::hasAppManagementPermissionChanged, QStringLiteral("hasAppManagementPermission"),
         QStringLiteral("[INFO] App Management permission toggle set to: ")},
        {"admin password", &AppState::setHasAdminPasswordPermission, &AppState::hasAdminPasswordPermission,
         &AppState::hasAdminPasswordPermissionChanged, QStringLiteral("hasAdminPasswordPermission"),
         QStringLiteral("[INFO] Admin Password permission toggle set to: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh spy, write count and log for each case, so the counts below belong to this
        // permission alone.
        QSignalSpy spy(&state, c.changed);
        const int writes = settings->writeCount();
        logs->clear();
        // true, true, false: the repeated true changes nothing, so there are 2 notifications but 3
        // writes and 3 log lines.
        for (bool v : {true, true, false}) (state.*c.set)(v);
        EXPECT_EQ(spy.count(), 2);
        EXPECT_FALSE((state.*c.get)());
        EXPECT_EQ(settings->writeCount(), writes + 3);
        // The last value written, false, is the one left in the store.
        EXPECT_EQ(settings->value(c.key), QVariant(false));
        EXPECT_EQ(logs->texts(), (QStringList{c.line + QStringLiteral("true"), c.line + QStringLiteral("true"), c.line + QStringLiteral("false")}));
    }
    // The QML property writes through the same setter.
    state.setProperty("hasAdminPasswordPermission", true);
    // The property write reached the setter, as the stored value shows.
    EXPECT_EQ(settings->value(QStringLiteral("hasAdminPasswordPermission")), QVariant(true));
}

TEST_F(AppStateTest, EveryCheckPassesThroughLoadingAndSettlesOnTheAnswer) {
    AppState state(brew, logger);
    QList<Env> seen;
    QList<bool> checking;
    // Records the state seen at each change signal, which gives the exact sequence of transitions.
    QObject::connect(&state, &AppState::environmentStateChanged, [&] { seen << state.environmentState(); });
    QObject::connect(&state, &AppState::isCheckingHomebrewChanged, [&] { checking << state.isCheckingHomebrew(); });

    test::await(state.checkHomebrew());
    EXPECT_EQ(state.environmentState(), Env::HomebrewNotInstalled);
    // The state starts in Loading, so entering Loading for the first check emits nothing and only
    // the final answer is reported.
    EXPECT_EQ(seen, QList<Env>{Env::HomebrewNotInstalled}); // already loading: no change to report
    EXPECT_EQ(checking, (QList<bool>{true, false}));
    EXPECT_EQ(logs->lines().last().text, QStringLiteral("[WARNING] Homebrew not found - showing installation prompt"));
    // The "not found" warning is sent to the system log with the Error type.
    EXPECT_EQ(logs->lines().last().type, platform::SystemLogType::Error);

    // The second searched location: detection looks at more than the first path.
    test::FakeExecutable fake(locations.brewPaths[1]); // installed meanwhile: "Refresh" finds it
    seen.clear();
    test::await(state.checkHomebrew());
    // From a settled answer, each new check first returns to Loading and then reports the answer:
    // two changes.
    EXPECT_EQ(seen, (QList<Env>{Env::Loading, Env::HomebrewInstalled}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Homebrew detected")));

    seen.clear();
    logs->clear();
    test::await(state.checkHomebrew());
    EXPECT_EQ(seen, (QList<Env>{Env::Loading, Env::HomebrewInstalled}));
    EXPECT_FALSE(state.isCheckingHomebrew());
    // A repeated check logs only the detection line, with no separate warning or start line.
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Homebrew detected")});
    // The fake was never run; finding the file is enough for detection.
    EXPECT_EQ(fake.callCount(), 0) << "detection only looks, it runs nothing";
}

TEST_F(AppStateTest, StartCheckHomebrewRunsTheCheckFromTheInterface) {
    test::FakeExecutable fake(locations.brewPaths[0]);
    AppState state(brew, logger);
    // The call returns at once and the check continues asynchronously, so the test spins until the
    // state settles.
    QMetaObject::invokeMethod(&state, "startCheckHomebrew");
    EXPECT_TRUE(test::spinUntil([&] { return state.environmentState() == Env::HomebrewInstalled; }));
}

TEST_F(AppStateTest, OpenActionsOpenTheirAddressesAndLog) {
    AppState state(brew, logger);
    QMetaObject::invokeMethod(&state, "openHomebrewWebsite");
    QMetaObject::invokeMethod(&state, "openAppManagementSettings");
    // Each open action reached the desktop once, with its own target, and each logged one line in
    // call order.
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://brew.sh")});
    EXPECT_EQ(desktop.openedSystemSettings,
              QStringList{QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles")});
    EXPECT_EQ(logs->texts(), (QStringList{QStringLiteral("[INFO] Opened Homebrew website"), QStringLiteral("[INFO] Opened App Management settings")}));

    // No address, no action and no line.
    setLocations([](Locations &l) { l.homebrewWebsite.clear(); });
    logs->clear();
    state.openHomebrewWebsite();
    // With an empty website address the desktop is not called again, so its record still holds one
    // URL.
    EXPECT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_TRUE(logs->texts().isEmpty());
}

// An open that fails is said where the user looks and logged as a failure, never as done.
TEST_F(AppStateTest, AnOpenThatFailsIsSaidAndNeverLoggedAsDone) {
    AppState state(brew, logger);
    QSignalSpy shown(&state, &AppState::showingErrorChanged);
    // The recording desktop still records the URL but reports that opening it failed.
    desktop.opensUrls = false; // a desktop without a browser
    state.openHomebrewWebsite();
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://brew.sh")});
    EXPECT_TRUE(state.showingError());
    // The message carries the address so the user can visit it by hand.
    EXPECT_EQ(state.errorMessage(), QStringLiteral("No web browser could be opened. Visit https://brew.sh to install Homebrew."));
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[ERROR] Could not open the Homebrew website: https://brew.sh")});
    // The error flag rose once for the failed open.
    EXPECT_EQ(shown.count(), 1);

    // Once it opens, the message goes.
    desktop.opensUrls = true;
    logs->clear();
    state.openHomebrewWebsite();
    // A successful open clears both the error flag and its message.
    EXPECT_FALSE(state.showingError());
    EXPECT_TRUE(state.errorMessage().isEmpty());
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Opened Homebrew website")});

    // This platform has no System Settings: the request is not logged as opened.
    platform::Desktop::setCurrent(nullptr);
    logs->clear();
    // With no current desktop the request cannot be carried out, so it is logged as a warning and
    // never as opened.
    state.openAppManagementSettings();
    EXPECT_FALSE(logs->contains(QStringLiteral("[INFO] Opened App Management settings")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Could not open App Management settings")));
}

} // namespace
