/*
 * Tests AppViewModel's Homebrew check and its configuration-error alert against ServiceHarness's
 * fake brew executable, coordinator and logger. SetUp builds an AppState and the view model over
 * them, then clears the log so each test sees only its own lines. TearDown destroys the view model
 * before the AppState it refers to, then runs the harness teardown. A missing brew only warns,
 * while a brew that fails `--version` raises the alert; retry and dismiss then act on that alert.
 */
#include "ViewModelHarness.h"

#include "app/AppState.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/SidebarViewModel.h"

#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;
using namespace std::chrono_literals;

namespace {

class AppViewModelTest : public ServiceHarness {
protected:
    void SetUp() override {
        ServiceHarness::SetUp();
        appState = std::make_unique<AppState>(*brewService, logger);
        vm = std::make_unique<AppViewModel>(*brewService, *coordinator, *appState, logger);
        logs->clear();
    }
    void TearDown() override {
        vm.reset();
        appState.reset();
        ServiceHarness::TearDown();
    }
    // Counts the recorded brew runs whose arguments, joined by single spaces, equal the line
    // exactly; "update" counts only a bare `brew update`.
    int calls(const QString &line) const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (args.join(' ') == line) ++n;
        return n;
    }

    std::unique_ptr<AppState> appState;
    std::unique_ptr<AppViewModel> vm;
};

} // namespace

TEST_F(AppViewModelTest, WithoutBrewOnlyAWarningAndNoAlert) {
    // Dropping the fake and deleting its file leaves nothing at the first brew location.
    brew.reset();
    QFile::remove(locations.brewPaths.first());
    await(vm->checkHomebrewInstallation());
    EXPECT_FALSE(vm->isHomebrewInstalled());
    // An absent brew is not a configuration error: only the warning is logged, and no alert or
    // message is raised.
    EXPECT_FALSE(vm->showingError());
    EXPECT_FALSE(vm->errorMessage().has_value());
    EXPECT_EQ(logs->count("[WARNING] Homebrew not found"), 1);
    EXPECT_FALSE(vm->isCheckingHomebrew());
}

TEST_F(AppViewModelTest, ABrokenBrewRaisesTheAlertAndAWorkingOneClearsIt) {
    // `--version` exits with 1 and writes to stderr: brew exists but does not work, which is what
    // raises the alert.
    resetBrew({{QStringLiteral("--version"), FakeExecutable::fail(1, {}, "Error: broken installation\n")}});
    await(vm->checkHomebrewInstallation());
    EXPECT_FALSE(vm->isHomebrewInstalled());
    EXPECT_TRUE(vm->showingError());
    ASSERT_TRUE(vm->errorMessage().has_value());
    EXPECT_TRUE(vm->errorMessage()->contains("broken installation"));
    EXPECT_EQ(vm->errorAlertTitle(), "Homebrew Configuration Issue");
    // The alert shows the stored error message itself.
    EXPECT_EQ(vm->errorAlertMessage(), *vm->errorMessage());
    EXPECT_TRUE(logs->contains("[ERROR] Homebrew found but not functional: " + *vm->errorMessage()));
    // The environment of the last run carries no askpass helper variable.
    EXPECT_FALSE(brew->calls().last().env.contains("SUDO_ASKPASS")) << "a version check never asks for administrator rights";

    resetBrew();
    await(vm->checkHomebrewInstallation());
    EXPECT_TRUE(vm->isHomebrewInstalled());
    EXPECT_FALSE(vm->showingError());
    EXPECT_FALSE(vm->errorMessage().has_value());
    // With no message stored, the alert text falls back to "Unknown error".
    EXPECT_EQ(vm->errorAlertMessage(), "Unknown error");
    EXPECT_TRUE(logs->contains("[INFO] Homebrew installation verified and functional"));

    // The same outcome again notifies only the checking flag, which goes up and down.
    QSignalSpy installed(vm.get(), &AppViewModel::isHomebrewInstalledChanged);
    QSignalSpy error(vm.get(), &AppViewModel::errorMessageChanged);
    QSignalSpy showing(vm.get(), &AppViewModel::showingErrorChanged);
    QSignalSpy checking(vm.get(), &AppViewModel::isCheckingHomebrewChanged);
    await(vm->checkHomebrewInstallation());
    EXPECT_EQ(installed.count() + error.count() + showing.count(), 0);
    // Only the checking flag moves, first up and then down, for two notifications.
    EXPECT_EQ(checking.count(), 2);
}

TEST_F(AppViewModelTest, RetryUpdatesAndReloadsOnlyOnceBrewWorks) {
    SidebarViewModel list(*coordinator, logger);
    resetBrew({{QStringLiteral("--version"), FakeExecutable::fail(1, {}, "Error: still broken\n")}});
    await(vm->checkHomebrewInstallation());
    ASSERT_TRUE(vm->showingError());

    // Still broken: the alert comes back; no update and no reload.
    await(vm->retryHomebrewCheck(&list));
    EXPECT_TRUE(vm->showingError());
    EXPECT_EQ(calls("update"), 0);
    EXPECT_FALSE(logs->containsPrefix("[INFO] Refreshed"));

    // Repaired: the alert closes, brew is brought up to date and the list is read again.
    resetBrew({{QStringLiteral("list --cask"), FakeExecutable::ok()}});
    serveSampleIndex();
    QSignalSpy showing(vm.get(), &AppViewModel::showingErrorChanged);
    // The start variant returns at once; the alert is closed before the asynchronous check and
    // reload run.
    vm->startRetryHomebrewCheck(&list);
    EXPECT_FALSE(vm->showingError()) << "the press closes the alert at once";
    EXPECT_FALSE(vm->errorMessage().has_value());
    // The wait allows 30 s for the check, the update and the reload, which logs "Refreshed 0
    // applications" when done.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Refreshed 0 applications"); }, 30s));
    EXPECT_EQ(calls("update"), 1);
    EXPECT_TRUE(vm->isHomebrewInstalled());
    // A single alert change, the close at the press; the successful check after it does not reopen
    // the alert.
    EXPECT_EQ(showing.count(), 1);

    // Dismissing the alert by any means clears both.
    resetBrew({{QStringLiteral("--version"), FakeExecutable::fail(1, {}, "Error: again\n")}});
    await(vm->checkHomebrewInstallation());
    // Dismissal clears both the flag and the stored message.
    vm->dismissConfigurationError();
    EXPECT_FALSE(vm->showingError());
    EXPECT_FALSE(vm->errorMessage().has_value());
}
