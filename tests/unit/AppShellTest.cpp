/*
 * Checks the application shell, using the ZendryTest fixture's recorded settings, captured log
 * lines and brew locations. The first test checks that DependencyContainer builds each service and
 * view model once and hands the same instances to the objects that use them. The polling tests
 * install a ManualClock so that CheckForUpdatesViewModel's 100 ms poll of an updater fires only
 * when the test advances time. The theme tests check that ThemeController picks its palette from
 * the stored "selectedTheme" text, and that "Auto" or an unrecognised text follows the system or
 * application palette.
 */
#include "FakeExecutable.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ThemeController.h"
#include "platform/SelfUpdater.h"
#include "services/BrewService.h"
#include "services/Logger.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/CheckForUpdatesViewModel.h"
#include "viewmodels/DetailViewModel.h"

#include <QGuiApplication>
#include <QSignalSpy>

using namespace zendry;

namespace {

class AppShellTest : public test::ZendryTest {};

TEST_F(AppShellTest, TheContainerBuildsOneOfEachAndWiresThemTogether) {
    // A brew at the first searched location, so detection succeeds; it records the arguments of
    // every run so the test can count the start-up check's calls.
    test::FakeExecutable brew(locations.brewPaths[0]);
    DependencyContainer container;
    // Building the container may read settings but must write none.
    EXPECT_EQ(settings->writeCount(), 0);
    // The skipped versions are read while the container is built; nothing else is logged yet.
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] No skipped versions found in UserDefaults")});
    // Nothing has been checked yet, so the environment starts in Loading rather than in either
    // answer.
    EXPECT_EQ(container.appState().environmentState(), AppState::EnvironmentState::Loading);

    // AppState looks for brew through the container's one BrewService.
    test::await(container.appState().checkHomebrew());
    // The path found by AppState's check is cached in the container's BrewService, which proves
    // AppState was given that same instance.
    EXPECT_EQ(container.brewService().cachedBrewPath(), locations.brewPaths[0]);

    // The start-up Homebrew check runs once the GUI thread is free: one `brew --version`.
    ASSERT_TRUE(test::spinUntil([&] { return container.appViewModel().isHomebrewInstalled(); }));
    // Exactly one run with exactly "--version": the start-up check ran once and issued no other
    // command.
    EXPECT_EQ(brew.argumentLists(), QList<QStringList>{QStringList{QStringLiteral("--version")}});
    // These are address comparisons, so they pass only when the view models hold references to the
    // container's own objects.
    EXPECT_EQ(&container.appViewModel().appCoordinator(), &container.appCoordinator());
    EXPECT_EQ(&container.detailViewModel().exclusionService(), &container.exclusionService());
    EXPECT_TRUE(container.caskViewModel().mainCaskAdoptionProgress().isEmpty());
    EXPECT_FALSE(container.detailViewModel().hasSelection());
}

// A scripted updater: `can` is the answer to every availability query, and `checks` counts the
// checks actually started.
class FakeUpdater : public platform::Updater {
public:
    bool canCheckForUpdates() const override { return can; }
    void checkForUpdates() override { ++checks; }
    bool can = true;
    int checks = 0;
};

// Counts availability queries so a test can wait for one poll at a time; the counter is mutable
// because the query is const.
class CountingUpdater : public FakeUpdater {
public:
    bool canCheckForUpdates() const override {
        ++queries;
        return FakeUpdater::canCheckForUpdates();
    }
    mutable int queries = 0;
};

TEST_F(AppShellTest, CheckForUpdatesFollowsTheUpdaterByPolling) {
    ManualClock clock;
    // From here on, timers run on the manual clock and fire only when it is advanced.
    Clock::setCurrent(&clock);
    CountingUpdater updater;
    updater.can = false;
    // The view model reads the updater's answer when it is constructed, so it starts at false
    // without waiting for a poll.
    CheckForUpdatesViewModel viewModel(updater);
    EXPECT_FALSE(viewModel.canCheckForUpdates());
    QSignalSpy spy(&viewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);

    viewModel.checkForUpdates();
    // The view model refuses the check on its cached answer and never reaches the updater.
    EXPECT_EQ(updater.checks, 0) << "no check while the updater is busy";

    updater.can = true;
    // waitForTimers returns once the poll's pause is pending; advancing 0.1 s then lets exactly
    // that pause expire.
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.1);
    ASSERT_TRUE(test::spinUntil([&] { return viewModel.canCheckForUpdates(); }));
    // More polls with the same answer notify nothing.
    const int asked = updater.queries;
    // Two more polls, each advanced by 100 ms and awaited until exactly one further query arrives;
    // the answer stays true, so they must emit nothing.
    for (int poll = 1; poll <= 2; ++poll) {
        ASSERT_TRUE(clock.waitForTimers());
        clock.advance(0.1);
        ASSERT_TRUE(test::spinUntil([&] { return updater.queries == asked + poll; }));
    }
    // Only the false-to-true flip emitted, even across three polls.
    EXPECT_EQ(spy.count(), 1);
    // With the cached answer now true, the check passes through to the updater once.
    viewModel.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
}

TEST_F(AppShellTest, CheckForUpdatesStartsFromTheAnswerAtHandAndItsPollEndsWithIt) {
    ManualClock clock;
    Clock::setCurrent(&clock);
    CountingUpdater updater;
    auto viewModel = std::make_unique<CheckForUpdatesViewModel>(updater);
    // The first answer comes from the constructor, before any poll has run.
    EXPECT_TRUE(viewModel->canCheckForUpdates()) << "before the poll first ran";
    QSignalSpy spy(viewModel.get(), &CheckForUpdatesViewModel::canCheckForUpdatesChanged);

    // One question per 100 ms, and a notification only when the answer flips.
    ASSERT_TRUE(clock.waitForTimers());
    // The query count is taken only after the pause is pending, so the count after one advance is
    // exactly first + 1.
    const int first = updater.queries;
    updater.can = false;
    clock.advance(0.1);
    // One 100 ms step brings the new false answer, and the view model notifies it.
    ASSERT_TRUE(test::spinUntil([&] { return !viewModel->canCheckForUpdates(); }));
    EXPECT_EQ(updater.queries, first + 1);
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.1);
    // A second poll with the same false answer is made but notifies nothing, so the spy stays at
    // 1.
    ASSERT_TRUE(test::spinUntil([&] { return updater.queries == first + 2; }));
    EXPECT_EQ(spy.count(), 1);

    // Released, the poll ends: its pause goes and nothing asks the updater any more.
    ASSERT_TRUE(clock.waitForTimers());
    // Destroying the view model must cancel its pending pause, which leaves no timer on the clock.
    viewModel.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    const int asked = updater.queries;
    clock.advance(1.0);
    // A full second passes and queued work gets its turn; a poll that outlived its view model
    // would have raised the count.
    test::await(async::yieldToEventLoop());
    EXPECT_EQ(updater.queries, asked);
}

TEST_F(AppShellTest, TheSelfUpdaterWithoutAFeedOnlyLogs) {
    Logger logger;
    platform::SelfUpdater updater(logger);
    // Without a feed the self updater still reports itself available, and checking only logs the
    // skip, both before and after.
    EXPECT_TRUE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] No update feed configured for Zendry; skipping the update check")});
    EXPECT_TRUE(updater.canCheckForUpdates());
}

TEST_F(AppShellTest, TheThemeSettingChoosesThePaletteAndFollowsChanges) {
    // The built-in light palette with a window colour no built-in palette uses, so a shown window
    // colour tells the system palette apart.
    QPalette system = ThemeController::lightPalette();
    system.setColor(QPalette::Window, QColor(10, 20, 30)); // a dark system, to tell it apart
    ThemeController theme(system);
    QSignalSpy spy(&theme, &ThemeController::paletteChanged);
    struct Case {
        QVariant stored;
        QString reads;
        QColor window;
    };
    // Each case is the stored value (an invalid QVariant removes the key), what selectedTheme
    // reads back, and the window colour expected. The lowercase "dark" is read back as stored but,
    // as no exact theme name, shows the system palette.
    const QList<Case> cases = {
        {QVariant(), QStringLiteral("Auto"), QColor(10, 20, 30)},
        {QStringLiteral("Dark"), QStringLiteral("Dark"), ThemeController::darkPalette().color(QPalette::Window)},
        {QStringLiteral("Light"), QStringLiteral("Light"), ThemeController::lightPalette().color(QPalette::Window)},
        {QStringLiteral("dark"), QStringLiteral("dark"), QColor(10, 20, 30)}, // not a theme: the system's look
        {QStringLiteral("Auto"), QStringLiteral("Auto"), QColor(10, 20, 30)},
    };
    // The cases run in order against one controller, so each case also checks the change from the
    // case before it.
    for (const Case &c : cases) {
        if (c.stored.isValid())
            settings->setValue(QStringLiteral("selectedTheme"), c.stored);
        else
            settings->remove(QStringLiteral("selectedTheme"));
        EXPECT_EQ(theme.selectedTheme(), c.reads);
        EXPECT_EQ(theme.window(), c.window) << c.reads.toStdString();
    }
    // Five cases and four notifications: only the first, which removes a key that was already
    // absent, leaves the controller as constructed.
    EXPECT_EQ(spy.count(), 4) << "the first case changed nothing";
    // The last case is "Auto" over the dark system palette, so the controller reads as dark.
    EXPECT_TRUE(theme.isDark());
    // The setter writes the choice through to the settings store as well as switching the palette.
    theme.setSelectedTheme(QStringLiteral("Light"));
    EXPECT_EQ(settings->value(QStringLiteral("selectedTheme")), QVariant(QStringLiteral("Light")));
    EXPECT_FALSE(theme.isDark());
}

// The desktop switches between light and dark while the program runs: the application announces
// its new palette, "Auto" (and a text that names no theme) shows it at once, a fixed choice stays.
TEST_F(AppShellTest, AutoFollowsTheApplicationPaletteWhileItRuns) {
    // setPalette is process-wide, so the application palette is saved here and restored at the end
    // to keep it from leaking into later tests.
    const QPalette before = QGuiApplication::palette();
    QPalette darkDesktop = ThemeController::darkPalette();
    darkDesktop.setColor(QPalette::Window, QColor(10, 20, 30));
    QPalette lightDesktop = ThemeController::lightPalette();
    lightDesktop.setColor(QPalette::Window, QColor(240, 230, 220));
    struct Case {
        QString stored;
        bool follows;
    };
    // "Auto" and the unrecognised "dark" follow the desktop; "Light" and "Dark" stay fixed
    // whatever the desktop does.
    for (const Case &c : {Case{QStringLiteral("Auto"), true}, Case{QStringLiteral("dark"), true}, Case{QStringLiteral("Light"), false},
                          Case{QStringLiteral("Dark"), false}}) {
        // Each case starts from a light desktop before the controller exists, so the controller
        // captures light as its starting point.
        QGuiApplication::setPalette(lightDesktop);
        settings->setValue(QStringLiteral("selectedTheme"), c.stored);
        // Default-constructed, the controller takes its system palette from the application and
        // follows that palette's later changes.
        ThemeController theme;
        // The fixed colour is whatever the controller showed before the desktop switched; a fixed
        // theme must keep it.
        const QColor fixed = theme.window();
        QSignalSpy spy(&theme, &ThemeController::paletteChanged);
        QGuiApplication::setPalette(darkDesktop);
        EXPECT_EQ(theme.window(), c.follows ? QColor(10, 20, 30) : fixed) << c.stored.toStdString();
        // A following controller is dark on the dark desktop; a fixed one is dark only when its
        // stored choice is "Dark".
        EXPECT_EQ(theme.isDark(), c.follows || c.stored == QStringLiteral("Dark")) << c.stored.toStdString();
        QGuiApplication::setPalette(lightDesktop);
        EXPECT_EQ(theme.window(), c.follows ? QColor(240, 230, 220) : fixed) << c.stored.toStdString();
        // A following controller notifies once for each of the two desktop switches; a fixed one
        // notifies never.
        EXPECT_EQ(spy.count(), c.follows ? 2 : 0) << c.stored.toStdString();
    }
    QGuiApplication::setPalette(before);
}

} // namespace
