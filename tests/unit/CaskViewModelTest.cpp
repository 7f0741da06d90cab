/*
 * Tests CaskViewModel in two layers: its static decisions (status text, which dialog to raise,
 * custom-cask outcomes, dialog records) as tables of cases, and whole adoption flows against a
 * fake brew whose responses can be held at named gates until a test opens them. The fixture
 * installs a manual clock, so the pauses after a success or a cancel end only when a test advances
 * it. Each flow test registers brew responses, starts an adoption (often kept running through
 * markWhenDone), opens gates and passes pauses. It then checks progress entries, status lines,
 * dialogs, log lines and brew call counts. A signal observer keeps, per application, the sequence
 * of main and custom state names, so tests can assert whole transitions.
 */
#include "AdoptionTestData.h"
#include "ViewModelHarness.h"

#include "model/Error.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/ViewModelTypes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;
using namespace std::chrono_literals;

namespace {

using Kind = UpdateState::Kind;
using Dialog = CaskViewModel::AdoptionDialog;

// Awaits the task and then sets the flag; the task and the flag pointer live in the frame.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool *done) {
    // Tests keep the returned task in a named local until they have spun on the flag. The flag
    // then turns true only after the adoption's own pause is over, not merely once brew has
    // answered.
    co_await std::move(task);
    *done = true;
}

// Builds the argument line the fake brew matches after joining arguments with single spaces. For
// example, adoptLine("aldente") gives "install --cask --adopt aldente --no-quarantine", the same
// form that brewCalls compares against.
QString adoptLine(const QString &token) { return QStringLiteral("install --cask --adopt %1 --no-quarantine").arg(token); }
// The forced form that a confirmed version mismatch runs. forceLine("aldente") gives "install
// --cask --force aldente --no-quarantine".
QString forceLine(const QString &token) { return QStringLiteral("install --cask --force %1 --no-quarantine").arg(token); }

// Stderr for a failed adopt whose bundle differs from the cask.
// VersionMismatchThenProceedForceInstalls expects the record built from its second line to hold
// installed "1.30" and cask "1.38.1".
const QByteArray kMismatch = "Error: It seems the existing App is different from the one being installed.\n"
                             "The bundle short version of /Applications/AlDente.app is 1.38.1 but is 1.30 for the cask.\n";

// ---------------------------------------------------------------------------------------------
// Pure decisions

TEST(CaskViewModelRules, StatusTextFollowsTheEntryThenTheStatusLine) {
    // An absent progress means the application has no entry at all; an absent line means no status
    // message is stored for it.
    struct Case {
        std::optional<UpdateState> progress;
        std::optional<QString> line;
        std::optional<QString> expected;
    };
    const QString line = QStringLiteral("Successfully adopted AlDente");
    // The rows fix the precedence. An error entry wins over the line and prefixes "Failed: " even
    // to an empty message. Initializing reads "Preparing..." whatever the line says. Installing
    // reads "Installing..." only without a line. Completed and none fall back to the line, and
    // cancelling without a line yields nothing.
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, line, line},
        {UpdateState::error(QStringLiteral("boom")), line, QStringLiteral("Failed: boom")},
        {UpdateState::error(QString()), std::nullopt, QStringLiteral("Failed: ")},
        {UpdateState::initializing(), line, QStringLiteral("Preparing...")},
        {UpdateState::installing(), std::nullopt, QStringLiteral("Installing...")},
        {UpdateState::installing(), line, line},
        {UpdateState::completed(), line, line},
        {UpdateState::completed(), std::nullopt, std::nullopt},
        {UpdateState::none(), line, line},
        {UpdateState::cancelling(), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // On a failure the row is identified by the kind as an int (-1 for no entry) and the line,
        // with "-" standing for no line.
        EXPECT_EQ(CaskViewModel::statusText(c.progress, c.line), c.expected)
            << (c.progress ? int(c.progress->kind()) : -1) << " " << c.line.value_or("-").toStdString();
    }
}

// Only a cask with a package installer gets a dialog. The permission then picks between asking for
// the permission (false) and confirming the package installer (true).
TEST(CaskViewModelRules, DialogDecisionDependsOnThePackageInstallerAndThePermission) {
    struct Case {
        bool manualInstaller;
        bool permission;
        Dialog expected;
    };
    const QList<Case> cases = {{false, false, Dialog::None},
                               {false, true, Dialog::None},
                               {true, false, Dialog::AdminPermission},
                               {true, true, Dialog::ManualInstaller}};
    for (const Case &c : cases) {
        // A default Cask with only manualInstaller set is enough: it is the single field this
        // table varies.
        Cask cask;
        cask.manualInstaller = c.manualInstaller;
        EXPECT_EQ(CaskViewModel::dialogFor(cask, c.permission), c.expected) << c.manualInstaller << c.permission;
    }
}

// Each validation result maps to a message, a valid flag and an optional cask. Only the valid
// result carries a cask and no message.
TEST(CaskViewModelRules, ValidationOutcomesBecomeTheEntrysMessageAndFlag) {
    Cask found;
    found.name = QStringLiteral("iterm2");
    struct Case {
        CustomCaskValidationResult result;
        std::optional<QString> message;
        bool valid;
    };
    // The notFound and invalidToken messages are built from the typed text passed to
    // customCaskOutcome, not from the found cask.
    const QList<Case> cases = {
        {CustomCaskValidationResult::valid(found), std::nullopt, true},
        {CustomCaskValidationResult::alreadyInUse(), QStringLiteral("This cask is already available as an option above"), false},
        {CustomCaskValidationResult::notFound(), QStringLiteral("Cask 'iterm2' not found in Homebrew"), false},
        {CustomCaskValidationResult::alreadyInstalled(), QStringLiteral("This cask is already installed and managing another application"),
         false},
        {CustomCaskValidationResult::invalidToken(), CustomCaskValidationResult::invalidTokenMessage(QStringLiteral("iterm2")), false},
    };
    for (const Case &c : cases) {
        // The typed token is passed separately, so "iterm2" appears in the not-found message even
        // though only the valid case carries a cask.
        const auto outcome = CaskViewModel::customCaskOutcome(c.result, QStringLiteral("iterm2"));
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.valid, c.valid);
        EXPECT_EQ(outcome.cask.has_value(), c.valid);
    }
    // A lookup that fails outright becomes "Error looking up cask: " followed by the error text.
    EXPECT_EQ(CaskViewModel::customCaskLookupFailedMessage(QStringLiteral("offline")), "Error looking up cask: offline");
}

// The toVariant maps are what QML reads: title, message, button captions, the application id and
// the custom flag.
TEST(CaskViewModelRules, DialogRecordsCarryEveryTextTheDialogsShow) {
    Application app;
    app.id = QStringLiteral("a1");
    app.displayName = QStringLiteral("AlDente");
    Cask cask;
    cask.name = QStringLiteral("aldente");

    // Fields in order: application id, application, cask, installed version, cask version, cask
    // name, custom flag. The message shows the installed version as "Your Version" and the cask's
    // as "Brew Version".
    const CaskViewModel::VersionMismatchInfo mismatch{"a1", app, cask, "1.30", "1.38.1", "aldente", true};
    const QVariantMap m = mismatch.toVariant();
    EXPECT_EQ(m.value("title").toString(), "Version Mismatch");
    EXPECT_EQ(m.value("message").toString(),
              "Application: AlDente\nYour Version: 1.30\nBrew Version: 1.38.1\n\nBrew needs to replace your existing app bundle with its "
              "managed version. Your app preferences and data should be preserved.");
    EXPECT_EQ(m.value("cancelButton").toString(), "Cancel");
    EXPECT_EQ(m.value("confirmButton").toString(), "Proceed");
    EXPECT_EQ(m.value("applicationId").toString(), "a1");
    EXPECT_TRUE(m.value("isCustomCask").toBool());

    // The package-installer text names the application's display name ('AlDente').
    const QVariantMap manual = CaskViewModel::ManualInstallerInfo{"a1", app, cask, false}.toVariant();
    EXPECT_EQ(manual.value("title").toString(), "Brew Adoption Requires Sudo");
    EXPECT_EQ(manual.value("message").toString(),
              "Brew requires your administrator password to adopt 'AlDente' because this cask uses a package installer that modifies "
              "system locations.\n\nYou'll be prompted for your admin password so brew can complete the installation.");
    EXPECT_EQ(manual.value("confirmButton").toString(), "Allow");

    // The permission text names the cask ('aldente') instead of the application, and its confirm
    // button leads to the settings.
    const QVariantMap admin = CaskViewModel::AdminPermissionInfo{"a1", app, cask, false}.toVariant();
    EXPECT_EQ(admin.value("title").toString(), "Permission Required");
    EXPECT_EQ(admin.value("message").toString(),
              "The cask 'aldente' requires administrator privileges to install.\n\nTo enable this feature, go to Settings → Permissions "
              "and turn on 'Admin Password'.");
    EXPECT_EQ(admin.value("confirmButton").toString(), "Open Settings");
    EXPECT_EQ(admin.value("cancelButton").toString(), "Cancel");
}

// ---------------------------------------------------------------------------------------------
// Flows against the fake brew

class CaskViewModelTest : public ServiceHarness {
protected:
    void SetUp() override {
        // The harness comes up first, because the brew fake, caskService, logger and logs used
        // below belong to it.
        ServiceHarness::SetUp();
        // The pauses after a success and a cancel end when a test moves this clock.
        Clock::setCurrent(&clock);
        // Serves the sample cask index that the tests' token lookups and custom-cask validations
        // run against.
        serveSampleIndex();
        // Each test starts with `brew list --cask` answering only firefox. This is why "firefox"
        // validates as already installed and managing another application.
        resetBrew({{QStringLiteral("list --cask"), FakeExecutable::ok("firefox\n")}});
        // Each flow adopts through caskOptions[0], whose token is the third argument here: aldente
        // for alpha, alcove for beta.
        alpha = application(QStringLiteral("app-alpha"), QStringLiteral("AlDente"), QStringLiteral("aldente"));
        beta = application(QStringLiteral("app-beta"), QStringLiteral("Alcove"), QStringLiteral("alcove"));
        // The view model is built only after the clock and brew answers are in place, so its first
        // calls already see them.
        vm = std::make_unique<CaskViewModel>(*caskService, logger);
        // On each change, the observer reads both kinds for that id and appends a state name only
        // when it differs from the last one seen. A list therefore reads as transitions such as
        // initializing, installing, completed, "-", where "-" means the entry is gone.
        QObject::connect(vm.get(), &CaskViewModel::applicationAdoptionChanged, [this](const QString &id) {
            for (auto kind : {CaskViewModel::Kind::Main, CaskViewModel::Kind::Custom}) {
                const auto &progress = vm->adoptionProgress(kind);
                const QString name = progress.contains(id) ? stateName(progress.value(id).kind()) : QStringLiteral("-");
                auto &seen = kind == CaskViewModel::Kind::Main ? mainStates[id] : customStates[id];
                if (seen.isEmpty() || seen.last() != name) seen << name;
            }
        });
        // Setup may have written log lines; clearing them lets tests assert on their own lines
        // only, including exact full-log comparisons.
        logs->clear();
    }

    void TearDown() override {
        // The view model is dropped before the harness tears down, because it was built on the
        // harness's caskService and logger.
        vm.reset();
        ServiceHarness::TearDown();
    }

    // Names come from the list model's mapping, so the recorded transitions use the same strings
    // QML state properties report (e.g. "installing").
    static QString stateName(Kind kind) { return ApplicationListModel::updateStateName(kind); }

    static Application application(const QString &id, const QString &name, const QString &token) { return namedApp(id, name, token); }

    // A response wrapped in heldAt with this gate stays unanswered until the gate is opened.
    FakeExecutable::Gate *gate(const QString &name) { return brew->gate(name); }

    // Lets the pause in progress (the one after a success) end.
    void passPause(int pauses = 1) {
        // The wait for `pauses` pending timers makes sure the pause has actually been scheduled
        // before the clock moves. Advancing 0.5 then lets them all end. Two adoptions finishing
        // together need pauses = 2.
        ASSERT_TRUE(clock.waitForTimers(pauses));
        clock.advance(0.5);
    }

    // Returns nullopt when there is no entry, which tests keep apart from an entry of kind None
    // (left behind when a dialog opens).
    std::optional<UpdateState> mainEntry(const Application &a) const {
        const auto &p = vm->mainCaskAdoptionProgress();
        return p.contains(a.id) ? std::optional<UpdateState>(p.value(a.id)) : std::nullopt;
    }
    std::optional<UpdateState> customEntry(const Application &a) const {
        const auto &p = vm->customCaskAdoptionProgress();
        return p.contains(a.id) ? std::optional<UpdateState>(p.value(a.id)) : std::nullopt;
    }
    // Counts exact matches of the joined arguments, so the trailing --no-quarantine must be part
    // of the line.
    int brewCalls(const QString &line) const {
        int n = 0;
        for (const auto &args : brew->argumentLists())
            if (args.join(' ') == line) ++n;
        return n;
    }

    // Moves the clock past the clean-ups of the cancels made so far and waits until they ran: a
    // cancel of an idle application made now is cleaned up after them, and its entry shows when.
    void passCancelCleanUps() {
        // Each call uses a fresh id (marker-1, marker-2, ...) that no application has. Cancelling
        // it with nothing running puts up a cancelling entry with a timed clean-up.
        const QString marker = QStringLiteral("marker-%1").arg(++markers);
        vm->cancelMainCaskAdoption(marker);
        // Advancing one second makes every clean-up scheduled so far due. The marker's own entry
        // disappears only after the earlier ones have run.
        clock.advance(1.0);
        ASSERT_TRUE(spinUntil([&] { return !vm->mainCaskAdoptionProgress().contains(marker); }));
    }

    Application alpha;
    Application beta;
    std::unique_ptr<CaskViewModel> vm;
    // Keyed by application id, filled by the observer connected in SetUp. The main and custom
    // sequences are kept apart.
    QHash<QString, QStringList> mainStates;
    QHash<QString, QStringList> customStates;
    ManualClock clock;
    // Counter that makes every marker id unique across calls within a test.
    int markers = 0;
};

} // namespace

TEST_F(CaskViewModelTest, SuccessShowsCompletedWhileTheHooksRunThenClears) {
    // brew succeeds at once; the test checks the order of hooks and what they see.
    brew->on(adoptLine("aldente"), FakeExecutable::ok("==> Adopting AlDente.app\n"));
    QStringList hookCalls;
    std::optional<UpdateState> atHook;
    QString statusAtHook;
    // The clear-caches hook captures the entry and the status line while it runs. This shows that
    // the completed state and the success line are visible during the hooks.
    vm->setClearCachesForApp([&](QString id) -> QCoro::Task<> {
        hookCalls << "clear:" + id;
        atHook = mainEntry(alpha);
        statusAtHook = vm->adoptionStatusText(id, false);
        co_return;
    });
    vm->setOnApplicationAdopted([&](QString id) -> QCoro::Task<> {
        hookCalls << "adopted:" + id;
        co_return;
    });

    // awaitPastPause advances the clock 0.5 while adoptCask is pending, so this returns only after
    // the pause that follows success.
    awaitPastPause(clock, 0.5, vm->adoptCask(alpha.caskOptions[0], alpha));

    EXPECT_EQ(brewCalls(adoptLine("aldente")), 1);
    // Caches are cleared before the adopted hook runs, and each hook runs once with the
    // application id.
    EXPECT_EQ(hookCalls, (QStringList{"clear:app-alpha", "adopted:app-alpha"}));
    ASSERT_TRUE(atHook.has_value());
    EXPECT_EQ(atHook->kind(), Kind::Completed);
    EXPECT_EQ(statusAtHook, "Successfully adopted AlDente");
    // The observer saw the full main sequence, ending in "-" when the entry was removed after the
    // pause.
    EXPECT_EQ(mainStates[alpha.id], (QStringList{"initializing", "installing", "completed", "-"}));
    // The observer reads both kinds on every signal, so the custom list may hold a single "-"
    // without the custom maps ever being touched.
    EXPECT_TRUE(customStates[alpha.id].isEmpty() || customStates[alpha.id] == QStringList{"-"});
    // The caller is held until the pause after success is over: by then both are gone.
    EXPECT_FALSE(mainEntry(alpha).has_value());
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(alpha.id));
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(alpha.id));
    EXPECT_TRUE(logs->contains("[INFO] Successfully adopted AlDente to aldente"));
    EXPECT_TRUE(logs->contains("[INFO] Adopting existing app to cask: aldente"));
}

TEST_F(CaskViewModelTest, PackageInstallerCasksAskFirstAndAllowRunsWithAdministratorRights) {
    // A copy of alpha's cask marked as having a package installer, so the decision asks for a
    // dialog before any brew run.
    Cask pkg = alpha.caskOptions[0];
    pkg.manualInstaller = true;
    brew->on(adoptLine("aldente"), FakeExecutable::ok());

    // Without the permission (no callback counts as none) only the permission dialog comes up.
    QSignalSpy recordSpy(vm.get(), &CaskViewModel::adminPermissionInfoChanged);
    // No permission callback has been set, so dialogFor is asked with false and the permission
    // dialog comes up.
    await(vm->adoptCask(pkg, alpha));
    await(vm->adoptCask(pkg, alpha)); // again over the open dialog: the record is replaced
    EXPECT_TRUE(vm->showingAdminPermissionDialog());
    ASSERT_TRUE(vm->adminPermissionInfo().has_value());
    EXPECT_EQ(vm->adminPermissionInfo()->applicationId, alpha.id);
    EXPECT_FALSE(vm->adminPermissionInfo()->isCustomCask);
    // Two adoptCask calls give two record notifications: the second replaces the open record
    // instead of being ignored.
    EXPECT_EQ(recordSpy.count(), 2);
    // Nothing has been run yet: brew only runs once the user confirms.
    EXPECT_EQ(brew->callCount(), 0);
    for (const QString &line : logs->texts()) EXPECT_FALSE(line.contains("AlDente")) << "the decision writes no log line";
    vm->dismissAdminPermissionDialog();
    EXPECT_FALSE(vm->showingAdminPermissionDialog());
    EXPECT_FALSE(vm->adminPermissionInfo().has_value());

    // With it, the package-installer dialog; its "Allow" starts the adoption after the press.
    vm->setHasAdminPermission([] { return true; });
    await(vm->adoptCask(pkg, alpha));
    EXPECT_TRUE(vm->showingManualInstallerDialog());
    EXPECT_EQ(brew->callCount(), 0);
    // The start has to take the record before the dismissal clears it. The nullopt call below
    // shows that an adoption without a record starts nothing.
    vm->startProceedWithManualInstallerAdoption();
    vm->dismissManualInstallerDialog(); // the alert closes as part of the same press
    EXPECT_FALSE(vm->manualInstallerInfo().has_value());
    // The adoption started by the press runs asynchronously, so the test spins until its success
    // line is logged.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Successfully adopted AlDente to aldente"); }));
    EXPECT_TRUE(logs->contains("[INFO] Proceeding with manual installer adoption for AlDente"));
    const auto calls = brew->calls();
    ASSERT_EQ(calls.size(), 1);
    // The single brew call ran with SUDO_ASKPASS in its environment, which is how brew can prompt
    // for the administrator password.
    EXPECT_TRUE(calls[0].env.contains("SUDO_ASKPASS")) << "a package installer runs with the askpass helper";

    // "Allow" without a record starts nothing.
    await(vm->proceedWithManualInstallerAdoption(std::nullopt));
    EXPECT_TRUE(logs->contains("[ERROR] No manual installer info available"));
}

TEST_F(CaskViewModelTest, MissingPermissionBecomesTheDialogAndWhileItShowsAnotherApplicationStaysFailed) {
    // Both sudo messages count as a missing permission: alpha's with the password text, beta's
    // with the terminal text.
    brew->on(adoptLine("aldente"), FakeExecutable::fail(1, {}, "sudo: a password is required\n"));
    brew->on(adoptLine("alcove"), FakeExecutable::fail(1, {}, "sudo: a terminal is required\n"));

    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    // The entry stays at kind None rather than being removed, while the permission dialog takes
    // over.
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::None);
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(alpha.id));
    EXPECT_TRUE(vm->showingAdminPermissionDialog());
    EXPECT_EQ(vm->adminPermissionInfo()->applicationId, alpha.id);
    EXPECT_TRUE(logs->contains("[WARNING] Admin permission required for AlDente"));
    EXPECT_FALSE(vm->showingError()) << "a missing permission is a dialog, not an error";

    // Another application's missing permission while the dialog shows this one: it does not end
    // silently but stays failed, and can be adopted again.
    await(vm->adoptCask(beta.caskOptions[0], beta));
    ASSERT_TRUE(mainEntry(beta).has_value());
    EXPECT_EQ(mainEntry(beta)->kind(), Kind::Error);
    EXPECT_EQ(vm->adoptionStatusText(beta.id, false), "Failed: Administrator privileges required but permission not granted");
    EXPECT_EQ(vm->adminPermissionInfo()->applicationId, alpha.id) << "the record on screen stays";
    EXPECT_TRUE(vm->showingAdminPermissionDialog());
    EXPECT_TRUE(logs->contains("[WARNING] Admin permission dialog already showing for another application; Alcove left in the error state"));
    // The task record is removed, so a second adoptCask for beta will be accepted.
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(beta.id)) << "the user can adopt again";
    EXPECT_FALSE(vm->showingError()) << "still no error alert: the row shows it";

    // The same application again while its own dialog is up: none, and the duplicate warning.
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::None);
    EXPECT_TRUE(logs->contains("[WARNING] Admin permission dialog already showing, ignoring duplicate"));
}

TEST_F(CaskViewModelTest, OtherFailuresStayAsErrorAndArePublished) {
    // A failure that is neither a permission problem nor a mismatch becomes an ordinary error.
    brew->on(adoptLine("aldente"), FakeExecutable::fail(1, {}, "Error: Download failed\n"));
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    ASSERT_TRUE(mainEntry(alpha).has_value());
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::Error);
    EXPECT_TRUE(mainEntry(alpha)->message().contains("Download failed")) << mainEntry(alpha)->message().toStdString();
    // The status text is "Failed: " followed by the entry's message, which starts with "Homebrew
    // command failed" and contains brew's stderr.
    EXPECT_TRUE(vm->adoptionStatusText(alpha.id, false).startsWith("Failed: Homebrew command failed"));
    EXPECT_TRUE(vm->showingError());
    // The error alert shows the same text as the entry, and the log line carries the same prefix.
    EXPECT_EQ(vm->errorMessage(), mainEntry(alpha)->message());
    EXPECT_TRUE(logs->containsPrefix("[ERROR] CaskViewModel error: Homebrew command failed"));
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(alpha.id)) << "the user can adopt again";
}

// Nothing ran, so the row says why Zendry would not run it, not that a Homebrew command failed.
TEST_F(CaskViewModelTest, ARefusedTokenReadsAsARefusalNotAFailedCommand) {
    // Each token is refused before brew is started. The status says why, and the wording differs
    // between a token that is not in the index and one that is not a valid cask name.
    struct Case {
        const char *token;
        QString status;
    };
    const QList<Case> cases = {
        {"a/b/c", QStringLiteral("Failed: “a/b/c” is not in the Homebrew cask index, so Zendry will not pass it to brew")},
        {"--force", QStringLiteral("Failed: “--force” is not a valid Homebrew cask name")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        // An application whose only cask option is the refused token. Its id is built from the
        // token, so the two cases do not share entries.
        Application app = application(QStringLiteral("app-") + QString::fromLatin1(c.token), QStringLiteral("Tapped"),
                                      QString::fromLatin1(c.token));
        await(vm->adoptCask(app.caskOptions[0], app));
        ASSERT_TRUE(mainEntry(app).has_value());
        EXPECT_EQ(mainEntry(app)->kind(), Kind::Error);
        EXPECT_EQ(vm->adoptionStatusText(app.id, false), c.status);
    }
    // Neither refused token reached brew in its adopt form.
    EXPECT_EQ(brewCalls(QStringLiteral("install --cask --adopt a/b/c")), 0);
    EXPECT_EQ(brewCalls(QStringLiteral("install --cask --adopt --force")), 0);
}

TEST_F(CaskViewModelTest, VersionMismatchThenProceedForceInstalls) {
    // The adopt fails with the mismatch text and the forced install succeeds, so Proceed can
    // complete.
    brew->on(adoptLine("aldente"), FakeExecutable::fail(1, {}, kMismatch));
    brew->on(forceLine("aldente"), FakeExecutable::ok());
    QStringList hooks;
    vm->setOnApplicationAdopted([&](QString id) -> QCoro::Task<> {
        hooks << id;
        co_return;
    });

    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    // As with a permission, the mismatch leaves an entry of kind None and no status message while
    // its dialog is up.
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::None);
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(alpha.id));
    ASSERT_TRUE(vm->showingVersionMismatchDialog());
    // A copy, because dismissVersionMismatch below clears the stored record.
    const auto record = *vm->versionMismatchInfo();
    EXPECT_EQ(record.applicationId, alpha.id);
    EXPECT_EQ(record.installedVersion, "1.30");
    EXPECT_EQ(record.caskVersion, "1.38.1");
    EXPECT_EQ(record.caskName, "aldente");
    EXPECT_FALSE(record.isCustomCask);
    EXPECT_TRUE(logs->contains("[WARNING] Version mismatch detected for AlDente: installed=1.30, cask=1.38.1"));
    EXPECT_TRUE(hooks.isEmpty());

    // "Proceed": the record is copied at the press; the alert's closing then forgets it.
    vm->startProceedWithForceAdoption();
    vm->dismissVersionMismatch();
    EXPECT_FALSE(vm->versionMismatchInfo().has_value());
    // The forced run is asynchronous; the test waits until its success line is logged.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Successfully force-adopted aldente"); }));
    EXPECT_EQ(brewCalls(forceLine("aldente")), 1);
    EXPECT_EQ(vm->adoptionStatusText(alpha.id, false), "Successfully force-adopted aldente");
    EXPECT_EQ(hooks, QStringList{alpha.id});
    // After success the entry and the status line stay until the clock passes the pause.
    EXPECT_TRUE(mainEntry(alpha).has_value()) << "until the pause after success is over";
    passPause();
    // Once the pause has been passed, both the entry and the status message disappear together.
    ASSERT_TRUE(spinUntil([&] { return !mainEntry(alpha).has_value() && !vm->adoptionStatusMessages().contains(alpha.id); }));
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(alpha.id));
    const QStringList texts = logs->texts();
    const auto called = texts.indexOf("[INFO] proceedWithForceAdoption() called");
    const auto starting = texts.indexOf("[INFO] Starting force adoption for AlDente with cask aldente");
    const auto calling = texts.indexOf("[INFO] Calling forceInstallCask for aldente");
    // indexOf returns -1 for a missing line. The check requires all three lines, in the order
    // call, start, forceInstallCask.
    EXPECT_TRUE(called >= 0 && called < starting && starting < calling);
    // isCustomCask was false, so only the main maps were used.
    EXPECT_TRUE(customStates[alpha.id].isEmpty() || customStates[alpha.id] == QStringList{"-"}) << "the main maps only";

    // Without a record nothing happens but the two lines.
    logs->clear();
    // With no record, exactly two lines are written and nothing else happens.
    await(vm->proceedWithForceAdoption(std::nullopt));
    EXPECT_EQ(logs->texts(), (QStringList{"[INFO] proceedWithForceAdoption() called",
                                          "[ERROR] No version mismatch info available for force adoption"}));
}

TEST_F(CaskViewModelTest, AForcedInstallWithoutPermissionEndsInThePermissionDialog) {
    // The forced install meets a missing password. The record is marked custom, so it works on the
    // custom maps.
    brew->on(forceLine("aldente"), FakeExecutable::fail(1, {}, "sudo: a password is required\n"));
    const CaskViewModel::VersionMismatchInfo record{alpha.id, alpha, alpha.caskOptions[0], "1.30", "1.38.1", "aldente", true};
    await(vm->proceedWithForceAdoption(record));
    // The custom entry is set to None for the permission dialog, and no main entry was created.
    EXPECT_EQ(customEntry(alpha)->kind(), Kind::None) << "a custom record works on the custom maps";
    EXPECT_FALSE(mainEntry(alpha).has_value());
    EXPECT_TRUE(vm->showingAdminPermissionDialog());
    EXPECT_TRUE(vm->adminPermissionInfo()->isCustomCask);
    // No permission callback is set here, so the forced run's environment has no askpass helper.
    EXPECT_FALSE(brew->calls()[0].env.contains("SUDO_ASKPASS")) << "no permission callback: no administrator rights";

    // beta's forced run fails with an ordinary error. Its record is not custom, so the error lands
    // in the main entry.
    brew->on(forceLine("alcove"), FakeExecutable::fail(1, {}, "Error: boom\n"));
    const CaskViewModel::VersionMismatchInfo other{beta.id, beta, beta.caskOptions[0], "1", "2", "alcove", false};
    await(vm->proceedWithForceAdoption(other));
    EXPECT_EQ(mainEntry(beta)->kind(), Kind::Error);
    // The log names the error by its category, BrewError.commandFailed.
    EXPECT_TRUE(logs->containsPrefix("[ERROR] Force adoption failed: BrewError.commandFailed")) << logs->texts().join("\n").toStdString();
    EXPECT_EQ(vm->adoptionStatusText(beta.id, false), "Failed: " + mainEntry(beta)->message());
}

TEST_F(CaskViewModelTest, AMismatchWhileTheDialogShowsAnotherApplicationLeavesAVisibleError) {
    // This gate holds beta's alcove response, so beta's mismatch arrives only after alpha's dialog
    // is already up.
    FakeExecutable::Gate *gateAlpha = gate("alpha");
    brew->on(adoptLine("aldente"), FakeExecutable::fail(1, {}, kMismatch));
    brew->on(adoptLine("alcove"),
             FakeExecutable::heldAt(gateAlpha, FakeExecutable::fail(1, {}, "The bundle short version of /Applications/Alcove.app is 2.0 but is 1.5 for")));

    bool betaDone = false;
    // beta starts first and stays held at the gate. alpha then runs through its mismatch and opens
    // the dialog.
    auto betaRun = markWhenDone(vm->adoptCask(beta.caskOptions[0], beta), &betaDone);
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    ASSERT_EQ(vm->versionMismatchInfo()->applicationId, alpha.id);

    // Releasing beta's response now makes it meet the dialog already showing alpha.
    gateAlpha->open();
    ASSERT_TRUE(spinUntil([&] { return betaDone; }));
    ASSERT_TRUE(mainEntry(beta).has_value());
    EXPECT_EQ(mainEntry(beta)->kind(), Kind::Error);
    EXPECT_EQ(vm->adoptionStatusText(beta.id, false),
              "Failed: Version mismatch for alcove: You have 1.5 installed, but Homebrew cask is 2.0");
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(beta.id)) << "the user can adopt again";
    EXPECT_EQ(vm->versionMismatchInfo()->applicationId, alpha.id) << "the open dialog stays as it is";
    EXPECT_TRUE(vm->showingVersionMismatchDialog());
    EXPECT_TRUE(logs->contains(
        "[WARNING] Version mismatch dialog already showing for another application; Alcove left in the error state"));

    // The same application again while its own dialog is up: none, and the duplicate warning.
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::None);
    EXPECT_TRUE(logs->contains("[WARNING] Version mismatch dialog already showing, ignoring duplicate"));

    // "Cancel" forgets the record and the application's entry; a second close changes nothing.
    QSignalSpy progressSpy(vm.get(), &CaskViewModel::mainCaskAdoptionProgressChanged);
    vm->dismissVersionMismatch();
    EXPECT_FALSE(mainEntry(alpha).has_value());
    EXPECT_FALSE(vm->showingVersionMismatchDialog());
    vm->dismissVersionMismatch();
    // Only the first dismissal removed alpha's entry and notified. The second found nothing to
    // change.
    EXPECT_EQ(progressSpy.count(), 1);
}

TEST_F(CaskViewModelTest, ASecondStartOfTheSameKindIsRefusedButTheOtherKindRuns) {
    FakeExecutable::Gate *g = gate("both");
    // The adopt is held, so the first adoption stays running for the whole test.
    brew->on(adoptLine("aldente"), FakeExecutable::heldAt(g, FakeExecutable::ok()));
    bool firstDone = false;
    auto first = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &firstDone);
    // The task is recorded synchronously inside adoptCask, before brew is reached. That is why the
    // immediate second call can be refused.
    ASSERT_TRUE(vm->activeMainCaskAdoptionTasks().contains(alpha.id)) << "stored before the job runs";

    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    EXPECT_TRUE(logs->contains("[WARNING] Main cask adoption already in progress for application app-alpha"));
    // The refused call leaves the running adoption's status line as it was.
    EXPECT_EQ(vm->adoptionStatusMessages().value(alpha.id), "Preparing to adopt AlDente with aldente...");

    // A custom adoption of the same application is its own kind and shares the status line.
    vm->resetCustomCaskEntry(alpha.id);
    vm->validateCustomCask(QStringLiteral("aldente"), {}); // offered by nobody in this list
    ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask(); }));
    bool customDone = false;
    // A custom adoption runs under its own task map and replaces the shared status line with its
    // custom wording.
    auto custom = markWhenDone(vm->adoptCustomCask(alpha), &customDone);
    EXPECT_TRUE(vm->activeCustomCaskAdoptionTasks().contains(alpha.id));
    EXPECT_EQ(vm->adoptionStatusMessages().value(alpha.id), "Preparing to adopt AlDente with custom cask aldente...");
    // Both kinds run the same adopt line, and both calls wait at the same gate.
    ASSERT_TRUE(spinUntil([&] { return brewCalls(adoptLine("aldente")) == 2; }));

    g->open();
    // Both adoptions succeed together, and each starts its own pause.
    passPause(2);
    ASSERT_TRUE(spinUntil([&] { return firstDone && customDone; }));
    EXPECT_TRUE(logs->contains("[INFO] Successfully adopted AlDente to aldente"));
    EXPECT_TRUE(logs->contains("[INFO] Successfully adopted AlDente to custom cask aldente"));
}

// brew cannot be stopped while it moves a bundle: a cancel shows until brew has ended, no second
// `brew install --adopt` starts meanwhile (the refusal shows in the cancelling entry), and an
// adoption brew finished all the same is published through the hooks, so the list shows it.
TEST_F(CaskViewModelTest, ACancelWhileBrewRunsLastsUntilBrewEndsThenPublishesWhatBrewDid) {
    FakeExecutable::Gate *g = gate("late");
    // The adopt waits at the gate, so the cancel below comes while brew is still running.
    brew->on(adoptLine("aldente"), FakeExecutable::heldAt(g, FakeExecutable::ok()));
    int hooks = 0;
    vm->setOnApplicationAdopted([&](QString id) -> QCoro::Task<> {
        EXPECT_EQ(id, alpha.id);
        ++hooks;
        co_return;
    });
    bool done = false;
    auto run = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &done);
    // Installing means the job has reached brew.
    ASSERT_TRUE(spinUntil([&] { return mainEntry(alpha) && mainEntry(alpha)->kind() == Kind::Installing; }));

    vm->cancelMainCaskAdoption(alpha.id);
    // The entry becomes plain cancelling. The task is dropped at once, but the caller stays
    // suspended until brew ends.
    EXPECT_EQ(mainEntry(alpha), UpdateState::cancelling());
    EXPECT_FALSE(vm->activeMainCaskAdoptionTasks().contains(alpha.id));
    EXPECT_TRUE(logs->contains("[INFO] Cancelling main cask adoption for application: app-alpha"));
    EXPECT_TRUE(logs->contains("[INFO] Main cask adoption cancellation initiated for application: app-alpha"));
    EXPECT_FALSE(done) << "the caller waits for brew, which a cancel does not stop";
    // Moving the clock and giving the event loop one turn shows that no timed clean-up removes
    // this cancelling entry.
    clock.advance(1.0);
    await(async::yieldToEventLoop());
    EXPECT_EQ(mainEntry(alpha), UpdateState::cancelling()) << "no timed clean-up: the cancel lasts as long as brew";

    // Adopting again, of either kind, is refused on the card where it was asked for: brew runs once.
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    EXPECT_EQ(mainEntry(alpha), UpdateState::cancelling(UpdateState::stillCancellingNotice()));
    EXPECT_FALSE(customEntry(alpha));
    // A custom start is refused the same way, but the notice shows on the custom card where it was
    // asked for.
    await(vm->startCustomCaskAdoption(alpha, alpha.caskOptions[0]));
    EXPECT_EQ(customEntry(alpha), UpdateState::cancelling(UpdateState::stillCancellingNotice()));
    // The same refusal warning is logged once per attempt, so twice.
    EXPECT_EQ(logs->count("[WARNING] Adoption of application app-alpha refused: its cancelled main cask adoption has not ended yet"), 2);

    g->open();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // One arrival at the gate: brew was started once.
    EXPECT_EQ(g->arrivals(), 1);
    EXPECT_EQ(brewCalls(adoptLine("aldente")), 1) << "no second brew install --adopt";
    // The cancelled run still finished the adoption, so the adopted hook runs once to refresh the
    // list, without the usual success line.
    EXPECT_EQ(hooks, 1) << "brew adopted it: the list is read again";
    EXPECT_TRUE(logs->contains("[INFO] The cancelled adoption of AlDente had already finished: it is adopted with aldente"));
    EXPECT_FALSE(logs->contains("[INFO] Successfully adopted AlDente to aldente"));
    EXPECT_FALSE(mainEntry(alpha)) << "the cancel ends with brew";
    EXPECT_FALSE(customEntry(alpha)) << "and so does its notice on the other card";
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(alpha.id));
    EXPECT_FALSE(mainStates[alpha.id].contains("completed"));
    // From the first cancelling onward, the main sequence is just cancelling then removal, with no
    // completed in between.
    EXPECT_EQ(mainStates[alpha.id].mid(mainStates[alpha.id].indexOf("cancelling")), (QStringList{"cancelling", "-"}));
    EXPECT_TRUE(logs->contains("[INFO] Main cask adoption cancellation completed for application: app-alpha"));
}

// A cancelled adoption that brew fails late shows nothing of the failure; once it has ended the
// application can be adopted again, and a cancel with nothing running (shown for a second)
// leaves an adoption started meanwhile alone.
TEST_F(CaskViewModelTest, AnAdoptionAfterACancelWaitsForBrewAndKeepsItsProgress) {
    FakeExecutable::Gate *first = gate("first");
    FakeExecutable::Gate *second = gate("second");
    // Two queued responses for the same line, used in order: the first run fails late at its gate,
    // the second succeeds at another.
    brew->on(adoptLine("aldente"), QList<FakeExecutable::Response>{FakeExecutable::heldAt(first, FakeExecutable::fail(1, {}, "late\n")),
                                                                   FakeExecutable::heldAt(second, FakeExecutable::ok())});
    int hooks = 0;
    vm->setOnApplicationAdopted([&](QString) -> QCoro::Task<> {
        ++hooks;
        co_return;
    });
    bool firstDone = false;
    auto one = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &firstDone);
    // Cancel only once brew has been called, so the failure arrives after the cancel.
    ASSERT_TRUE(spinUntil([&] { return brewCalls(adoptLine("aldente")) == 1; }));
    vm->cancelMainCaskAdoption(alpha.id);
    first->open(); // the cancelled run fails late: nothing of it shows
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    // The late failure leaves no entry, runs no hook and raises no alert.
    EXPECT_FALSE(mainEntry(alpha));
    EXPECT_EQ(hooks, 0);
    EXPECT_FALSE(vm->showingError());

    // Nothing is running now, so this cancel shows cancelling with a timed clean-up, which stays
    // pending until the clock moves.
    vm->cancelMainCaskAdoption(alpha.id); // nothing runs: cancelling for a second
    bool secondDone = false;
    // A new adoption is started while that clean-up is still pending.
    auto two = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &secondDone);
    ASSERT_TRUE(spinUntil([&] { return mainEntry(alpha) && mainEntry(alpha)->kind() == Kind::Installing; }));
    // Runs the pending clean-up. The new run's installing entry must survive it.
    passCancelCleanUps();
    ASSERT_TRUE(mainEntry(alpha).has_value()) << "the cancel's clean-up leaves the new adoption's entry";
    EXPECT_EQ(mainEntry(alpha)->kind(), Kind::Installing);
    // The status text reads "Installing..." because the installing entry has no status line of its
    // own to show.
    EXPECT_EQ(vm->adoptionStatusText(alpha.id, false), "Installing...");

    second->open();
    // The second run succeeds, and its pause is passed before the caller finishes.
    passPause();
    ASSERT_TRUE(spinUntil([&] { return secondDone; }));
    EXPECT_TRUE(logs->contains("[INFO] Successfully adopted AlDente to aldente"));
    EXPECT_EQ(hooks, 1);
}

TEST_F(CaskViewModelTest, CancelsAtEveryOtherStep) {
    // Before the job has begun: brew still runs, nothing of it shows.
    brew->on(adoptLine("aldente"), FakeExecutable::ok());
    bool early = false;
    auto a = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &early);
    vm->cancelMainCaskAdoption(alpha.id);
    ASSERT_TRUE(spinUntil([&] { return early; }));
    // brew was still called once: cancelling this early does not prevent the run.
    EXPECT_EQ(brewCalls(adoptLine("aldente")), 1);
    // The streamed join shows the recorded sequence if this fails.
    EXPECT_FALSE(mainStates[alpha.id].contains("installing")) << mainStates[alpha.id].join(",").toStdString();
    EXPECT_FALSE(mainStates[alpha.id].contains("completed"));

    // During the pause after success (the cancel comes from the last hook): the hooks have run,
    // the pause ends at once and the cancel's clean-up clears the entry and the status line.
    brew->on(adoptLine("alcove"), FakeExecutable::ok());
    std::optional<UpdateState> atCancel;
    // The cancel comes from inside the last hook, while the entry is still completed.
    vm->setOnApplicationAdopted([&](QString id) -> QCoro::Task<> {
        atCancel = mainEntry(beta);
        vm->cancelMainCaskAdoption(id);
        co_return;
    });
    await(vm->adoptCask(beta.caskOptions[0], beta));
    ASSERT_TRUE(atCancel.has_value());
    EXPECT_EQ(atCancel->kind(), Kind::Completed);
    // The status message is already gone when adoptCask returns, because the cancel ended together
    // with the run.
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(beta.id)) << "the cancel ended with the run and cleared it";
    // The cancel's timed clean-up then removes the entry. The sequence shows completed, then
    // cancelling, then removal.
    passCancelCleanUps();
    EXPECT_FALSE(mainEntry(beta));
    EXPECT_FALSE(vm->adoptionStatusMessages().contains(beta.id));
    EXPECT_EQ(mainStates[beta.id].mid(mainStates[beta.id].indexOf("completed")), (QStringList{"completed", "cancelling", "-"}));

    // A forced adoption is reached by the cancel of its kind; the install brew finished all the
    // same is published through the hooks when it ends.
    int adopted = 0;
    // Replaces the hook that cancelled, so this part only counts hook runs.
    vm->setOnApplicationAdopted([&](QString) -> QCoro::Task<> {
        ++adopted;
        co_return;
    });
    FakeExecutable::Gate *g = gate("force");
    brew->on(forceLine("aldente"), FakeExecutable::heldAt(g, FakeExecutable::ok()));
    bool forced = false;
    // A forced adoption from a custom record, held at its gate, so it can be reached by the custom
    // cancel.
    auto c = markWhenDone(vm->proceedWithForceAdoption(CaskViewModel::VersionMismatchInfo{alpha.id, alpha, alpha.caskOptions[0], "1", "2",
                                                                                         "aldente", true}),
                          &forced);
    ASSERT_TRUE(spinUntil([&] { return brewCalls(forceLine("aldente")) == 1; }));
    // Only the custom cancel applies here, because the record was custom.
    vm->cancelCustomCaskAdoption(alpha.id);
    EXPECT_EQ(customEntry(alpha)->kind(), Kind::Cancelling);
    EXPECT_TRUE(logs->contains("[INFO] Custom cask adoption cancellation initiated for application: app-alpha"));
    EXPECT_EQ(customEntry(alpha), UpdateState::cancelling());
    g->open();
    ASSERT_TRUE(spinUntil([&] { return forced; }));
    // No success line, but the adopted hook ran once because brew did install.
    EXPECT_FALSE(logs->contains("[INFO] Successfully force-adopted aldente"));
    EXPECT_FALSE(customEntry(alpha));
    EXPECT_EQ(adopted, 1);

    // A cancel with nothing running still shows cancelling, then removes it.
    vm->cancelCustomCaskAdoption(beta.id);
    EXPECT_EQ(customEntry(beta)->kind(), Kind::Cancelling);
    passCancelCleanUps();
    EXPECT_FALSE(customEntry(beta));
    EXPECT_FALSE(customEntry(alpha));
}

TEST_F(CaskViewModelTest, TwoApplicationsAdoptSideBySideAndNotifyOnlyTheirOwnStatus) {
    FakeExecutable::Gate *ga = gate("a");
    FakeExecutable::Gate *gb = gate("b");
    brew->on(adoptLine("aldente"), FakeExecutable::heldAt(ga, FakeExecutable::ok()));
    brew->on(adoptLine("alcove"), FakeExecutable::heldAt(gb, FakeExecutable::ok()));
    // Per-application status objects. The same id returns the same object, which the spies below
    // rely on.
    AdoptionStatus *statusA = vm->adoptionStatus(alpha.id);
    AdoptionStatus *statusB = vm->adoptionStatus(beta.id);
    EXPECT_EQ(vm->adoptionStatus(alpha.id), statusA);
    QSignalSpy aText(statusA, &AdoptionStatus::mainStatusTextChanged);
    QSignalSpy bText(statusB, &AdoptionStatus::mainStatusTextChanged);
    QSignalSpy bCustom(statusB, &AdoptionStatus::customStateChanged);

    bool aDone = false, bDone = false;
    auto a = markWhenDone(vm->adoptCask(alpha.caskOptions[0], alpha), &aDone);
    auto b = markWhenDone(vm->adoptCask(beta.caskOptions[0], beta), &bDone);
    // Both are held at brew, so both report installing at the same time.
    ASSERT_TRUE(spinUntil([&] { return statusA->mainState() == "installing" && statusB->mainState() == "installing"; }));
    EXPECT_TRUE(statusA->mainRunning());
    EXPECT_TRUE(statusA->mainActive());
    EXPECT_EQ(statusA->mainStatusText(), "Installing...");
    // Baseline for beta's text notifications before alpha finishes.
    const int bTextsBefore = bText.count();

    ga->open();
    passPause();
    ASSERT_TRUE(spinUntil([&] { return aDone; }));
    EXPECT_EQ(statusA->mainState(), "");
    // alpha's text changed at least four times, e.g. Preparing..., Installing..., the success line
    // and the cleared line.
    EXPECT_GE(aText.count(), 4);
    // Finishing alpha sent no notification to beta's object, and nothing touched beta's custom
    // state.
    EXPECT_EQ(bText.count(), bTextsBefore) << "the other application's status was not touched";
    EXPECT_EQ(statusB->mainState(), "installing");
    EXPECT_EQ(bCustom.count(), 0);

    gb->open();
    passPause();
    ASSERT_TRUE(spinUntil([&] { return bDone; }));
    EXPECT_FALSE(statusB->mainRunning());
    EXPECT_EQ(brew->callCount(), 2);
}

TEST_F(CaskViewModelTest, CustomCaskChecksEveryEditAndKeepsOnlyTheLatestOutcome) {
    // An application adopted with aldente that still offers alcove. Both tokens then count as
    // already available in the entry.
    Application adopted = alpha;
    adopted.adoptedCask = alpha.caskOptions[0];
    adopted.caskOptions = {beta.caskOptions[0]};
    const QList<Application> apps{adopted};
    struct Case {
        QString text;
        std::optional<QString> message;
        bool valid;
    };
    // The rows check that case matters, that spaces and newlines around the text are trimmed, and
    // that an option-like token is only looked up.
    const QList<Case> cases = {
        {"alcove", QStringLiteral("This cask is already available as an option above"), false},
        {"aldente", QStringLiteral("This cask is already available as an option above"), false},
        {"firefox", QStringLiteral("This cask is already installed and managing another application"), false},
        {"no-such-cask", QStringLiteral("Cask 'no-such-cask' not found in Homebrew"), false},
        {"Adium", QStringLiteral("Cask 'Adium' not found in Homebrew"), false}, // tokens are lower case
        {"  adium \n", std::nullopt, true},
        {"--force", QStringLiteral("Cask '--force' not found in Homebrew"), false}, // looked up, never handed to brew
    };
    for (const Case &c : cases) {
        vm->validateCustomCask(c.text, apps);
        // Validation is asynchronous; the test waits until it ends either way, for up to 30 s.
        ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask() || vm->customCaskValidationMessage().has_value(); }, 30s))
            << c.text.toStdString();
        // The property keeps the text exactly as typed, untrimmed; only the lookup uses the
        // trimmed token.
        EXPECT_EQ(vm->customCaskName(), c.text);
        EXPECT_EQ(vm->customCaskValidationMessage(), c.message) << c.text.toStdString();
        EXPECT_EQ(vm->isValidCustomCask(), c.valid);
        EXPECT_EQ(vm->customCaskInfo().has_value(), c.valid);
    }
    // The log line names the trimmed token.
    EXPECT_TRUE(logs->contains("[INFO] Valid custom cask found: adium"));

    // Blank text resets the entry and looks nothing up. With the installed casks forgotten, each
    // lookup lists them with a run of its own: once the text typed next has its answer, that
    // text's run is the only one.
    await(caskService->clearInstalledCasksCache());
    brew->clearCalls();
    logs->clear();
    // Blank text resets the entry at once, with no lookup.
    vm->validateCustomCask(" \n ", apps);
    EXPECT_FALSE(vm->customCaskInfo().has_value());
    EXPECT_FALSE(vm->customCaskValidationMessage().has_value());
    vm->validateCustomCask("no-such-cask", apps);
    ASSERT_TRUE(spinUntil([&] { return vm->customCaskValidationMessage().has_value(); }, 30s));
    // The only brew run belongs to "no-such-cask"; the blank text started none.
    EXPECT_EQ(brew->argumentLists(), (QList<QStringList>{{"list", "--cask"}}));
    // The blank reset writes no log line mentioning a custom cask.
    for (const QString &line : logs->texts()) EXPECT_FALSE(line.contains("custom cask")) << line.toStdString();

    // An outcome that arrives after the text moved on changes nothing.
    resetBrew();
    FakeExecutable::Gate *g = gate("list");
    // The installed list is held at the gate, so the lookup for "adium" stays pending.
    brew->on(QStringLiteral("list --cask"), FakeExecutable::heldAt(g, FakeExecutable::ok("firefox\n")));
    await(caskService->clearInstalledCasksCache());
    vm->validateCustomCask("adium", apps); // waits for `brew list --cask`
    // "alcove" is answered without waiting, because it is rejected as already offered.
    vm->validateCustomCask("alcove", apps);   // answered at once
    EXPECT_EQ(vm->customCaskValidationMessage(), QStringLiteral("This cask is already available as an option above"));
    g->open();
    // adium's late valid outcome is logged, but the entry keeps alcove's message and stays
    // invalid.
    ASSERT_TRUE(spinUntil([&] { return logs->contains("[INFO] Valid custom cask found: adium"); }, 30s));
    EXPECT_FALSE(vm->isValidCustomCask());
    EXPECT_FALSE(vm->customCaskInfo().has_value());
    EXPECT_EQ(vm->customCaskValidationMessage(), QStringLiteral("This cask is already available as an option above"));
}

TEST_F(CaskViewModelTest, AFailedLookupShowsItsErrorAndAdoptingWithoutACaskOnlyLogs) {
    // The installed-cask listing fails, so any lookup ends in an error.
    resetBrew({{QStringLiteral("list --cask"), FakeExecutable::fail(1, {}, "Error: broken\n")}});
    vm->validateCustomCask("adium", {});
    ASSERT_TRUE(spinUntil([&] { return vm->customCaskValidationMessage().has_value(); }, 30s));
    EXPECT_TRUE(vm->customCaskValidationMessage()->startsWith("Error looking up cask: Homebrew command failed"));
    EXPECT_FALSE(vm->isValidCustomCask());
    // The log names the text being validated and the error category.
    EXPECT_TRUE(logs->containsPrefix("[ERROR] Failed to validate custom cask adium: BrewError.commandFailed"))
        << logs->texts().join("\n").toStdString();

    logs->clear();
    // With no valid custom cask found, adopting logs one line and does nothing else.
    await(vm->adoptCustomCask(alpha));
    EXPECT_EQ(logs->texts(), QStringList{"[ERROR] No custom cask info available for adoption"});
}

TEST_F(CaskViewModelTest, ACustomAdoptionEmptiesTheEntryOnlyWhileItBelongsToItsApplication) {
    FakeExecutable::Gate *g = gate("custom");
    // The first adopt of adium is held at the gate; a second one succeeds at once.
    brew->on(adoptLine("adium"), QList<FakeExecutable::Response>{FakeExecutable::heldAt(g, FakeExecutable::ok()), FakeExecutable::ok()});

    // The entry still belongs to the adopted application: success empties it.
    vm->resetCustomCaskEntry(alpha.id);
    vm->validateCustomCask("adium", {});
    ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask(); }, 30s));
    bool done = false;
    auto run = markWhenDone(vm->adoptCustomCask(alpha), &done);
    // The custom kind reads "Preparing..." while the adoption is still initializing.
    EXPECT_EQ(vm->adoptionStatusText(alpha.id, true), "Preparing...");

    // Meanwhile the user moves on to another application and types there.
    vm->resetCustomCaskEntry(beta.id);
    vm->validateCustomCask("adiu", {});
    g->open();
    passPause();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(logs->contains("[INFO] Successfully adopted AlDente to custom cask adium"));
    // alpha's success does not empty the entry, because it now belongs to beta.
    EXPECT_EQ(vm->customCaskName(), "adiu") << "text typed for another application stays";
    EXPECT_FALSE(customEntry(alpha).has_value());

    // Back on the same application, success empties its entry.
    vm->resetCustomCaskEntry(beta.id);
    vm->validateCustomCask("adium", {});
    ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask(); }, 30s));
    QSignalSpy nameSpy(vm.get(), &CaskViewModel::customCaskNameChanged);
    awaitPastPause(clock, 0.5, vm->adoptCustomCask(beta));
    // The custom sequence for beta runs from initializing to removal.
    EXPECT_EQ(customStates[beta.id], (QStringList{"initializing", "installing", "completed", "-"}));
    EXPECT_EQ(vm->customCaskName(), "");
    EXPECT_FALSE(vm->customCaskInfo().has_value());
    EXPECT_FALSE(vm->isValidCustomCask());
    // Emptying the entry after success changes the name once.
    EXPECT_EQ(nameSpy.count(), 1);
    EXPECT_FALSE(mainEntry(beta).has_value()) << "the main maps are untouched";
}

TEST_F(CaskViewModelTest, CustomPackageInstallerCasksRaiseDialogsMarkedCustom) {
    Application app = alpha;
    vm->resetCustomCaskEntry(app.id);
    vm->validateCustomCask("adobe-acrobat-reader", {});
    ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask(); }, 30s));
    // The index marks this cask as having a package installer, so a dialog comes before any
    // adoption.
    ASSERT_TRUE(vm->customCaskInfo()->manualInstaller) << "a cask with a package installer";
    // Without permission, the custom adoption raises the permission dialog, marked custom.
    await(vm->adoptCustomCask(app));
    ASSERT_TRUE(vm->showingAdminPermissionDialog());
    EXPECT_TRUE(vm->adminPermissionInfo()->isCustomCask);
    vm->setHasAdminPermission([] { return true; });
    // With permission, it raises the package-installer dialog instead; no task is recorded and
    // brew is not called.
    await(vm->adoptCustomCask(app));
    ASSERT_TRUE(vm->showingManualInstallerDialog());
    EXPECT_TRUE(vm->manualInstallerInfo()->isCustomCask);
    EXPECT_TRUE(vm->activeCustomCaskAdoptionTasks().isEmpty());
    EXPECT_EQ(brewCalls(adoptLine("adobe-acrobat-reader")), 0);
}

TEST_F(CaskViewModelTest, NotificationsFollowTheRulesOfEachKindOfProperty) {
    QSignalSpy name(vm.get(), &CaskViewModel::customCaskNameChanged);
    QSignalSpy valid(vm.get(), &CaskViewModel::isValidCustomCaskChanged);
    QSignalSpy status(vm.get(), &CaskViewModel::adoptionStatusMessagesChanged);
    QSignalSpy record(vm.get(), &CaskViewModel::versionMismatchInfoChanged);
    QSignalSpy showing(vm.get(), &CaskViewModel::showingVersionMismatchDialogChanged);
    QSignalSpy callbacks(vm.get(), &CaskViewModel::callbacksChanged);

    // The entry already holds these values, so resetting it emits neither signal.
    vm->resetCustomCaskEntry(alpha.id); // equal values: nothing
    EXPECT_EQ(name.count() + valid.count(), 0);
    // Removing an absent key still emits a notification.
    vm->clearAdoptionStatusMessage(QStringLiteral("absent")); // removing an absent key notifies
    EXPECT_EQ(status.count(), 1);
    vm->dismissVersionMismatchDialog(); // a record assignment always notifies, the flag only on a change
    // Two dismissals give two record notifications. The showing flag was already false, so it
    // never notifies.
    vm->dismissVersionMismatchDialog();
    EXPECT_EQ(record.count(), 2);
    EXPECT_EQ(showing.count(), 0);
    vm->setHasAdminPermission({});
    // Setting an empty callback twice notifies twice, even though the value did not change.
    vm->setHasAdminPermission({});
    EXPECT_EQ(callbacks.count(), 2);
}

TEST_F(CaskViewModelTest, QmlBindsToOneApplicationsStatusAndTheDialogRecords) {
    // Registers the view-model types so that QML can import Zendry.State and use AdoptionStatus.
    registerViewModelTypes();
    SidebarViewModel list(*coordinator, logger);
    Application pkgApp = alpha;
    // alpha's cask is marked as a package installer. Adopting from QML without permission then
    // opens the permission dialog at once, without running brew.
    pkgApp.caskOptions[0].manualInstaller = true;
    // startAdoptCask is given this list, an application id and a token, and finds the application
    // and cask from them.
    list.setApplications({pkgApp, beta});
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("casks"), vm.get());
    engine.rootContext()->setContextProperty(QStringLiteral("list"), &list);
    QQmlComponent component(&engine);
    component.setData(R"(import QtQml
import Zendry.State
QtObject {
    property AdoptionStatus status: casks.adoptionStatus("app-alpha")
    property string state: status.mainState
    property string line: status.mainStatusText
    property bool dialog: casks.showingAdminPermissionDialog
    property string title: casks.adminPermissionDialog.title || ""
    property string message: casks.adminPermissionDialog.message || ""
    function adopt() { casks.startAdoptCask(list, "app-alpha", "aldente") }
    function cancel() { casks.cancelMainCaskAdoption("app-alpha") }
    function dismiss() { casks.dismissAdminPermissionDialog() }
})",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    // A QML error fails the test and reports the component's message.
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("state").toString(), "");

    QMetaObject::invokeMethod(root.get(), "adopt");
    // The adoption from QML opened the permission dialog, and its bindings show the record's title
    // and message.
    EXPECT_TRUE(root->property("dialog").toBool());
    EXPECT_EQ(root->property("title").toString(), "Permission Required");
    EXPECT_TRUE(root->property("message").toString().startsWith("The cask 'aldente' requires administrator privileges"));
    QMetaObject::invokeMethod(root.get(), "dismiss");
    EXPECT_FALSE(root->property("dialog").toBool());
    // After the dismissal the record map is empty, so the title falls back to "".
    EXPECT_EQ(root->property("title").toString(), "");

    QMetaObject::invokeMethod(root.get(), "cancel");
    // With nothing running, the cancel shows cancelling through the bound status object.
    EXPECT_EQ(root->property("state").toString(), "cancelling");
    // Runs the cancel's clean-up, after which the state binding reads "" again.
    passCancelCleanUps();
    EXPECT_EQ(root->property("state").toString(), "");
}

// A card shows a failed adoption's message, and the custom cask's row the whole found record:
// both reach QML as record maps.
TEST_F(CaskViewModelTest, CardsReadTheProgressAndTheFoundCustomCaskAsRecordMaps) {
    // The adopt fails with an ordinary error, so the progress map will carry a message.
    brew->on(adoptLine("aldente"), FakeExecutable::fail(1, {}, "Error: Download failed\n"));
    AdoptionStatus *status = vm->adoptionStatus(alpha.id);
    // With no entry, the map still reports the state "none".
    EXPECT_EQ(status->mainProgress().value("state").toString(), "none") << "no entry reads as none";
    QSignalSpy progress(status, &AdoptionStatus::mainProgressChanged);
    await(vm->adoptCask(alpha.caskOptions[0], alpha));
    EXPECT_EQ(status->mainProgress().value("state").toString(), "error");
    EXPECT_EQ(status->mainProgress().value("message").toString(), mainEntry(alpha)->message());
    EXPECT_EQ(status->customProgress().value("state").toString(), "none");
    // At least two notifications, e.g. entering initializing and then ending in the error.
    EXPECT_GE(progress.count(), 2);

    // With no custom cask found yet, the info map is empty.
    EXPECT_TRUE(vm->customCaskInfo().has_value() == false && vm->customCaskInfoMap().isEmpty());
    vm->resetCustomCaskEntry(beta.id);
    vm->validateCustomCask(QStringLiteral("aldente"), {});
    ASSERT_TRUE(spinUntil([&] { return vm->isValidCustomCask(); }));
    const QVariantMap info = vm->customCaskInfoMap();
    EXPECT_EQ(info.value("name").toString(), "aldente");
    EXPECT_EQ(info.value("version").toString(), vm->customCaskInfo()->version);
    // The map has a homepage key only when the found cask has a homepage.
    EXPECT_EQ(info.contains("homepage"), vm->customCaskInfo()->homepage.has_value());
}
