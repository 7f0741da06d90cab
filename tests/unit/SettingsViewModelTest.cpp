/*
 * Tests the settings state and the presenter the settings panes bind to. Both are built over real
 * skipped-version and App Store services, with the fixture's settings store, fake executables and
 * a captured log. Each test builds the services, then the state, and waits for the state's
 * start-up job. That job counts skipped versions and then looks for the mas tool, logging its
 * check last. The tests then drive methods and check counts, stored values, callback calls and the
 * exact order of log lines. The presenter fixture adds a recording desktop so clipboard writes can
 * be read back.
 */
#include "FakeExecutable.h"
#include "TestSupport.h"

#include "app/DependencyContainer.h"
#include "platform/Appearance.h"
#include "platform/Desktop.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "viewmodels/SettingsPresenter.h"
#include "viewmodels/SettingsViewModel.h"

#include <QFile>
#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;

namespace {

class SettingsViewModelTest : public ZendryTest {
protected:
    // Resets run in reverse order of construction: the state is handed both services and goes
    // first, then the services.
    void TearDown() override {
        vm.reset();
        masService.reset();
        skipService.reset();
        // Clears the forced dark or light look that the theme test sets, so later tests see the
        // system's own appearance.
        platform::setDarkAppearanceOverride(std::nullopt);
        ZendryTest::TearDown();
    }

    // Builds the state as the program does and waits for its start-up job.
    void make() {
        skipService = std::make_unique<SkipUpdateService>(logger);
        masService = std::make_unique<MASService>(logger);
        vm = std::make_unique<SettingsViewModel>(logger, *skipService, *masService);
        // The MAS check line is the start-up job's last step, after the counting (see the order
        // test below). Waiting for this prefix therefore also means the skipped counts are in
        // place.
        ASSERT_TRUE(spinUntil([&] { return logs->containsPrefix("[INFO] MAS installation check completed: "); }));
    }

    // Gives the position of an exact log line in the captured log, or -1 when it is absent. Tests
    // compare positions to prove order.
    int indexOf(const QString &line) const { return int(logs->texts().indexOf(line)); }

    Logger logger;
    std::unique_ptr<SkipUpdateService> skipService;
    std::unique_ptr<MASService> masService;
    std::unique_ptr<SettingsViewModel> vm;
};

} // namespace

TEST_F(SettingsViewModelTest, StartUpCountsSkippedVersionsThenLooksForMas) {
    // One application with two versions, one whose stored list is empty.
    settings->setValue("SkippedUpdateVersions", QByteArray(R"({"com.a":["1.0","2.0"],"com.b":[]})"));
    // A fake tool at the first searched path makes the start-up check report "found".
    FakeExecutable mas(locations.masPaths.first());
    make();
    // The key with an empty list still counts as an application, so there are two apps but only
    // the two versions of "com.a".
    EXPECT_EQ(vm->skippedAppsCount(), 2);
    EXPECT_EQ(vm->skippedVersionsCount(), 2);
    EXPECT_FALSE(vm->isLoadingSkippedVersions());
    EXPECT_TRUE(vm->isMASInstalled());
    EXPECT_FALSE(vm->isCheckingMAS());
    EXPECT_EQ(vm->selectedCategory(), SettingsViewModel::SettingsCategory::Preferences);

    // Retrieval, recount and MAS check must all appear, in that order: each index is greater than
    // the one before it.
    const int retrieved = indexOf("[INFO] Retrieved all skipped versions for 2 applications");
    const int refreshed = indexOf("[INFO] Refreshed skipped versions counts: 2 apps, 2 versions");
    const int checked = indexOf("[INFO] MAS installation check completed: found");
    EXPECT_GE(retrieved, 0);
    EXPECT_GT(refreshed, retrieved);
    EXPECT_GT(checked, refreshed);
}

// A state thrown away before its start-up job ran leaves nothing behind: the job never runs
// against the freed object (and, under the sanitizers, nothing of it leaks).
TEST_F(SettingsViewModelTest, StateDestroyedBeforeItsStartUpJobRunsNothing) {
    // The state is built and destroyed at once, before the event loop has run the start-up job it
    // queued.
    skipService = std::make_unique<SkipUpdateService>(logger);
    masService = std::make_unique<MASService>(logger);
    vm = std::make_unique<SettingsViewModel>(logger, *skipService, *masService);
    vm.reset();
    // A later state's start-up job is queued behind the first one's: once it has run, the first
    // would have run too.
    make();
    // Exactly one recount line exists, and it belongs to the second state. The first state's
    // queued job never logged.
    EXPECT_EQ(logs->texts().filter(QStringLiteral("Refreshed skipped versions counts")).size(), 1);
}

TEST_F(SettingsViewModelTest, ClearAllEmptiesTheStoreAndRecounts) {
    // Three versions across two apps, so the clear has real entries to remove.
    settings->setValue("SkippedUpdateVersions", QByteArray(R"({"com.a":["1.0","2.0"],"com.b":["3"]})"));
    make();
    ASSERT_EQ(vm->skippedVersionsCount(), 3);
    logs->clear();
    // The clear is awaited, so the recount inside it has finished before the counts are read.
    await(vm->clearAllSkippedVersions());
    EXPECT_EQ(vm->skippedAppsCount(), 0);
    EXPECT_EQ(vm->skippedVersionsCount(), 0);
    // This is the whole captured log after the clear, so it proves the order and that no other
    // line was written. The user request comes first, then the store clear and save, the recount,
    // and the final line.
    const QStringList expected = {
        "[INFO] User requested to clear all skipped versions",
        "[INFO] Clearing ALL skipped versions",
        "[INFO] Saved 0 skipped versions for 0 applications",
        "[INFO] Cleared all skipped versions",
        "[INFO] Retrieved all skipped versions for 0 applications",
        "[INFO] Refreshed skipped versions counts: 0 apps, 0 versions",
        "[INFO] All skipped versions cleared",
    };
    EXPECT_EQ(logs->texts(), expected);
}

TEST_F(SettingsViewModelTest, MasSwitchTellsTheListOnlyWhenUsable) {
    // No fake tool is placed, so the start-up check finds nothing and the state starts with the
    // tool marked missing.
    make(); // no mas anywhere
    ASSERT_FALSE(vm->isMASInstalled());
    QList<bool> told;
    QSignalSpy assigned(vm.get(), &SettingsViewModel::onMASToggledChanged);
    vm->setOnMASToggled([&](bool on) -> QCoro::Task<> {
        told << on;
        co_return;
    });
    // Assigning a callback emits its change signal once.
    EXPECT_EQ(assigned.count(), 1);

    // Switched on without the tool: a warning, no call.
    vm->handleMASSupportToggle(true);
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[WARNING] MAS support enabled but MAS CLI not found"); }));
    // Spinning past queued calls after the warning means any queued callback would already have
    // run. An empty list therefore proves none was made.
    ASSERT_TRUE(spinPastQueuedCalls());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(vm->isMASInstalled());

    // Switched off: told at once, and the tool is not looked up.
    logs->clear();
    // Switching off logs at once, but the callback only runs later in a queued job, hence the
    // wait.
    vm->handleMASSupportToggle(false);
    EXPECT_TRUE(logs->contains("[INFO] MAS support disabled"));
    ASSERT_TRUE(spinUntil([&] { return told.size() == 1; }));
    EXPECT_EQ(told, QList<bool>{false});
    // The absence of a not-found line shows that the off path does not look the tool up.
    EXPECT_FALSE(logs->containsPrefix("[INFO] MAS CLI not found"));

    // The tool appears; switched on again, the list is told.
    FakeExecutable mas(locations.masPaths.first());
    // Switching on looks the tool up again, so a fake placed now is found, the installed flag
    // turns true and the callback receives true.
    vm->handleMASSupportToggle(true);
    ASSERT_TRUE(spinUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told.last(), true);
    EXPECT_TRUE(vm->isMASInstalled());
    EXPECT_TRUE(logs->contains("[INFO] MAS support enabled - MAS CLI found"));

    // Unset callback: only the flags and the log.
    vm->setOnMASToggled({});
    // With the callback cleared by an empty function, the switch still updates flags and logs but
    // tells nobody, so the count stays at two.
    vm->handleMASSupportToggle(false);
    ASSERT_TRUE(spinPastQueuedCalls()); // the switch is handled in a job of its own
    EXPECT_EQ(told.size(), 2);
}

TEST_F(SettingsViewModelTest, CategoriesAndThemes) {
    make();
    QSignalSpy changed(vm.get(), &SettingsViewModel::selectedCategoryChanged);
    // Selecting the same category twice notifies once, because the setter emits only on a real
    // change.
    vm->showPermissions();
    vm->showPermissions();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(vm->selectedCategoryName(), "Permissions");
    EXPECT_EQ(vm->categoryNames(), (QStringList{"Preferences", "Permissions", "Mac App Store", "About"}));
    EXPECT_EQ(SettingsViewModel::categoryFromRaw("Mac App Store"), SettingsViewModel::SettingsCategory::MacAppStore);
    // Category names match exactly, so lower-case "preferences" gives no category.
    EXPECT_FALSE(SettingsViewModel::categoryFromRaw("preferences").has_value());

    // The manual clock replaces the real one, so the pause before "Auto" ends only when the test
    // advances time.
    ManualClock clock;
    Clock::setCurrent(&clock);
    QStringList writes;
    auto writer = [&](const QString &v) { writes << v; };
    // Fixed themes write their own name at once and schedule no timer.
    vm->applyTheme(Theme::Dark, writer);
    vm->applyTheme(Theme::Light, writer);
    EXPECT_EQ(writes, (QStringList{"Dark", "Light"}));
    EXPECT_EQ(clock.pendingTimers(), 0) << "a fixed theme leaves nothing for later";

    // The system's look at once, "Auto" a tenth of a second later.
    writes.clear();
    platform::setDarkAppearanceOverride(true);
    // With dark forced, System writes "Dark" at once and schedules "Auto" for 0.1 s later. 0.099 s
    // leaves the timer pending, and one more 0.001 s reaches it.
    vm->applyTheme(Theme::System, writer);
    EXPECT_EQ(writes, QStringList{"Dark"});
    ASSERT_EQ(clock.pendingTimers(), 1);
    clock.advance(0.099);
    EXPECT_EQ(clock.pendingTimers(), 1) << "not yet due";
    clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return writes.size() == 2; }));
    EXPECT_EQ(writes, (QStringList{"Dark", "Auto"}));

    // A choice within the pause wins over the pending "Auto". A later system choice, whose pause
    // ends after the first one's, shows when the first "Auto" would have been written.
    writes.clear();
    platform::setDarkAppearanceOverride(false);
    vm->applyTheme(Theme::System, writer);
    vm->applyTheme(Theme::Dark, writer);
    clock.advance(0.05);
    vm->applyTheme(Theme::System, writer);
    // Time is now 0.15 s. The first System choice's "Auto" (due at 0.1 s) was overruled by Dark,
    // so the only "Auto" comes from the System choice made at 0.05 s plus 0.1 s. That gives four
    // writes.
    clock.advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return writes.size() >= 4 && clock.pendingTimers() == 0; }));
    EXPECT_EQ(writes, (QStringList{"Light", "Dark", "Light", "Auto"}));

    // Through the settings store.
    vm->applyTheme(QStringLiteral("Dark"));
    EXPECT_EQ(settings->stringValue("selectedTheme"), "Dark");
}

TEST_F(SettingsViewModelTest, TheContainerStartsTheStartUpJobOnceTheGuiThreadIsFree) {
    settings->setValue("SkippedUpdateVersions", QByteArray(R"({"com.a":["1.0"]})"));
    DependencyContainer container;
    SettingsViewModel &state = container.settingsViewModel();
    // The container only queues the start-up job, so nothing is counted until the event loop runs.
    EXPECT_EQ(state.skippedVersionsCount(), 0) << "nothing is counted while the container is being built";
    EXPECT_FALSE(logs->containsPrefix("[INFO] Refreshed skipped versions counts"));
    // No fake tool exists here, so the job ends with "not found". By then the one stored version
    // has been counted.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] MAS installation check completed: not found"); }));
    EXPECT_EQ(state.skippedVersionsCount(), 1);
    EXPECT_EQ(state.skippedAppsCount(), 1);
}

namespace {

// The presenter the panes bind to, on the settings state built as above.
class SettingsPresenterTest : public SettingsViewModelTest {
protected:
    void SetUp() override {
        SettingsViewModelTest::SetUp();
        // Every presenter test gets the recording desktop, and TearDown puts the null desktop back
        // before the base teardown.
        platform::Desktop::setCurrent(&desktop);
    }
    void TearDown() override {
        presenter.reset();
        platform::Desktop::setCurrent(nullptr);
        SettingsViewModelTest::TearDown();
    }
    void makePresenter() {
        make();
        presenter = std::make_unique<SettingsPresenter>(*vm, logger);
    }
    // Records every call of the state's onMASToggled.
    void recordMASToggles() {
        // The list is shared and captured by value, so the callback holds its own reference to the
        // recorder.
        auto calls = std::make_shared<QList<bool>>();
        toggles = calls;
        vm->setOnMASToggled([calls](bool value) -> QCoro::Task<> {
            calls->append(value);
            co_return;
        });
    }

    platform::RecordingDesktop desktop;
    std::unique_ptr<SettingsPresenter> presenter;
    std::shared_ptr<QList<bool>> toggles;
};

} // namespace

TEST_F(SettingsPresenterTest, TheDetectionSwitchIsRefusedWithoutTheTool) {
    // The stored switch says on, but no fake tool is placed, so the presenter sees the tool as
    // missing.
    settings->setValue("enableMASSupport", true);
    makePresenter();
    recordMASToggles();
    // The write count is taken after setup. Finding it unchanged after both calls shows neither
    // direction reached the store.
    const int writes = settings->writeCount();
    presenter->setMASDetection(false);
    presenter->setMASDetection(true);
    ASSERT_TRUE(spinPastQueuedCalls());
    EXPECT_EQ(settings->writeCount(), writes) << "nothing written";
    EXPECT_TRUE(settings->boolValue("enableMASSupport")) << "the stored value stays";
    // The switch reads off even though true is stored, matching the InstallBlock row of the
    // presentation table.
    EXPECT_FALSE(presenter->masDetectionOn());
    EXPECT_TRUE(toggles->isEmpty());
    EXPECT_FALSE(logs->contains("[INFO] MAS support disabled"));
}

TEST_F(SettingsPresenterTest, TheDetectionSwitchWritesFirstThenHandsTheValueOn) {
    FakeExecutable mas(locations.masPaths.first());
    makePresenter();
    recordMASToggles();
    QSignalSpy changed(presenter.get(), &SettingsPresenter::masChanged);
    // The setting is already written when this call returns, while the callback arrives later from
    // a queued job.
    presenter->setMASDetection(true);
    EXPECT_TRUE(settings->boolValue("enableMASSupport"));
    EXPECT_GE(changed.count(), 1);
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 1; }));
    EXPECT_EQ(*toggles, QList<bool>{true});
    // The status strings follow the pane states: "active" when on with the tool, and "toggleOn"
    // after switching off.
    EXPECT_EQ(presenter->masStatus(), QStringLiteral("active"));
    presenter->setMASDetection(false);
    EXPECT_FALSE(settings->boolValue("enableMASSupport"));
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 2; }));
    EXPECT_EQ(toggles->last(), false);
    EXPECT_EQ(presenter->masStatus(), QStringLiteral("toggleOn"));
}

TEST_F(SettingsPresenterTest, AHideOptionTellsTheCallbackOnceWithTheDetectionValueWhenItRuns) {
    FakeExecutable mas(locations.masPaths.first());
    settings->setValue("enableMASSupport", true);
    makePresenter();

    // Without a callback only the setting changes.
    presenter->setHideMASApps(true);
    // The first hide option's job must finish before a callback exists, or it could report into
    // the recorder set up below.
    ASSERT_TRUE(spinPastQueuedCalls()); // its job has run, before a callback is set below
    EXPECT_TRUE(settings->boolValue("hideMASApps"));

    recordMASToggles();
    presenter->setHideMASAppCaskSuggestions(true);
    // Right after the call nothing is recorded, because the callback runs only in a later job.
    EXPECT_TRUE(toggles->isEmpty()) << "the callback runs in a job of its own";
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 1; }));
    EXPECT_EQ(*toggles, QList<bool>{true});
    EXPECT_TRUE(settings->boolValue("hideMASAppCaskSuggestions"));

    // The value read is the one stored when the job runs.
    presenter->setHideMASApps(false);
    // Detection is switched off after the hide option queued its job but before that job runs. The
    // callback therefore receives false, the value read when it runs.
    settings->setValue("enableMASSupport", false);
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 2; }));
    EXPECT_EQ(toggles->last(), false);
    // Spinning past any further queued work shows the change was reported once only.
    ASSERT_TRUE(spinPastQueuedCalls());
    EXPECT_EQ(toggles->size(), 2);
}

TEST_F(SettingsPresenterTest, LoggingWritesTheSettingBeforeItsLineAndDeletesTheFileWhenOff) {
    makePresenter();
    presenter->setFileLogging(true);
    const QString first = Logger::currentLogFilePath();
    ASSERT_FALSE(first.isEmpty());
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    // Exactly two lines are in the file: the line from logging starting, then the user's enable
    // line. This shows the setting took effect before the enable line was written.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[INFO] File logging started"));
    EXPECT_TRUE(lines[1].endsWith("[INFO] File logging enabled by user"));

    presenter->setFileLogging(false);
    // Switching off deletes the file and clears the current path, so the disable line can only
    // reach the captured log.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(Logger::currentLogFilePath().isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] File logging disabled by user")) << "the line reaches the system log only";
    EXPECT_FALSE(settings->boolValue("enableFileLogging"));
}

TEST_F(SettingsPresenterTest, ValuesWrittenElsewhereReachTheViewsAndPickersIgnoreUnknownNames) {
    makePresenter();
    QSignalSpy theme(presenter.get(), &SettingsPresenter::themeChanged);
    QSignalSpy badge(presenter.get(), &SettingsPresenter::badgeDisplayModeChanged);
    QSignalSpy hide(presenter.get(), &SettingsPresenter::hideExcludedAppsChanged);
    // No stored theme gives index 0. "Dark" gives 2, and the unknown "Purple" falls back to 0. Two
    // outside writes give two notifications.
    EXPECT_EQ(presenter->themeIndex(), 0);
    settings->setValue("selectedTheme", "Dark");
    EXPECT_EQ(presenter->themeIndex(), 2);
    settings->setValue("selectedTheme", "Purple");
    EXPECT_EQ(presenter->themeIndex(), 0);
    EXPECT_EQ(theme.count(), 2);

    settings->setValue("badgeDisplayMode", "Updates");
    // "Updates" gives index 1. The unknown label "Everything" leaves the stored value alone, and
    // the two notifications come from the outside write and the valid choice.
    EXPECT_EQ(presenter->badgeDisplayModeIndex(), 1);
    presenter->chooseBadgeDisplayMode("Everything");
    EXPECT_EQ(settings->stringValue("badgeDisplayMode"), QStringLiteral("Updates")) << "an unknown option writes nothing";
    presenter->chooseBadgeDisplayMode("Casks (Default)");
    EXPECT_EQ(settings->stringValue("badgeDisplayMode"), QStringLiteral("Casks (Default)"));
    EXPECT_EQ(badge.count(), 2);

    // Hiding excluded apps reads back true and notifies once.
    presenter->setHideExcludedApps(true);
    EXPECT_TRUE(presenter->hideExcludedApps());
    EXPECT_EQ(hide.count(), 1);

    presenter->copyMASInstallCommand();
    // The install command lands on the recording desktop's clipboard.
    EXPECT_EQ(desktop.clipboard, QStringLiteral("brew install mas"));
}
