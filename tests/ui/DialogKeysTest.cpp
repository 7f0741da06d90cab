// Every dialog of the program answers the keyboard as a desktop's dialogs do, tried with real key
// events in the real windows against the demo sandbox: Return and Enter press the button that has
// the keyboard focus, else its prominent button, Escape cancels it; every opening starts alike,
// and once it closes the focus is back where it was, shown as it was; and every dialog lays its
// buttons out alike, the prominent one last at the trailing edge with the others before it.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace zendry;

namespace {

class DialogKeysTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        for (const char *name : {"upgrade-1password", "upgrade-cyberduck"}) touch(name);
        endProgram(app);
        DemoWindowTest::TearDown();
    }
    // The program at its default size with the list loaded, its window the active one (keys go
    // to the active window).
    QQuickWindow *start() {
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        QQuickWindow *window = app->mainWindow();
        if (!test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering(); }, std::chrono::seconds(30)))
            return nullptr;
        test::spinUntil([&] { return updates().brewUpdateCount() == 2; });
        return activate(window) ? window : nullptr;
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    UpdateViewModel &updates() { return app->container().updateViewModel(); }
    CaskViewModel &casks() { return app->container().caskViewModel(); }
    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }
    bool select(QQuickWindow *window, const QString &displayName) {
        list().setSelectedApplicationId(idOf(displayName));
        return test::spinUntil([&] { return text(window, QStringLiteral("headerName")) == displayName; });
    }

    // Waits for the dialog of that name to stand open and checks its buttons' places: the
    // prominent button last, at the trailing edge, the others before it. Null when it did not open.
    QObject *opened(QQuickWindow *window, const QString &name) {
        QObject *dialog = nullptr;
        if (!test::spinUntil([&] { return (dialog = find<QObject>(window, name)) && dialog->property("opened").toBool(); })) return nullptr;
        expectButtonsInPlace(dialog, name);
        return dialog;
    }
    static void expectButtonsInPlace(QObject *dialog, const QString &name) {
        auto *footer = qvariant_cast<QQuickItem *>(dialog->property("footer"));
        auto *panel = qvariant_cast<QQuickItem *>(dialog->property("background"));
        ASSERT_TRUE(footer && panel) << name.toStdString();
        QList<QQuickItem *> buttons;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *i) {
            if (!i->isVisible()) return;
            if (i->inherits("QQuickAbstractButton")) buttons << i;
            else for (QQuickItem *child : i->childItems()) collect(child);
        };
        collect(footer);
        ASSERT_FALSE(buttons.isEmpty()) << name.toStdString();
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x(); });
        auto *defaultButton = qvariant_cast<QQuickItem *>(footer->property("defaultButton"));
        for (QQuickItem *b : buttons) {
            const bool last = b == buttons.last();
            EXPECT_EQ(b->property("prominent").toBool(), last && defaultButton) << name.toStdString() << ": " << b->objectName().toStdString();
        }
        if (defaultButton) EXPECT_EQ(defaultButton, buttons.last()) << name.toStdString();
        const qreal trailing = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).right();
        EXPECT_NEAR(buttons.last()->mapRectToScene(QRectF(0, 0, buttons.last()->width(), 1)).right(), trailing - 20, 1.5) << name.toStdString();
    }
    // Presses the key in the window and waits until the dialog has closed (or gone).
    static bool pressClosing(QQuickWindow *window, QObject *dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointer<QObject> watched(dialog);
        QTest::keyClick(window, key, modifiers);
        return test::spinUntil([&] { return !watched || !watched->property("opened").toBool(); });
    }

    std::unique_ptr<ZendryApp> app;
};

// The skip confirmation, "Update All Applications", the version mismatch alert (the alert of the
// adoption dialogs), "About Zendry" and the program's own update check.
TEST_F(DialogKeysTest, TheMainWindowsDialogsAnswerReturnEnterAndEscape) {
    writeState(QStringLiteral("mismatch"), "rectangle|Rectangle|0.95|0.98\n");
    QQuickWindow *window = start();
    ASSERT_TRUE(window);

    // Skip: Escape skips nothing, Enter skips the version.
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskSkipButton")) != nullptr; }));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Enter}) {
        click(window, item(window, QStringLiteral("caskSkipButton")));
        QObject *dialog = opened(window, QStringLiteral("caskSkipDialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pressClosing(window, dialog, key));
        EXPECT_EQ(updates().brewUpdateCount(), key == Qt::Key_Escape ? 2 : 1) << key;
    }
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 1; }));

    // Update All: Escape starts nothing, Return starts the update of 1Password.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        click(window, item(window, QStringLiteral("updateAllButton")));
        QObject *dialog = opened(window, QStringLiteral("updateAllDialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pressClosing(window, dialog, key));
        // The count the press leaves: the dialog starts the updates as the press that closes it
        // is handled, so none starts later after Escape.
        EXPECT_TRUE(test::spinUntil([&] { return updates().activeUpdateCount() == (key == Qt::Key_Escape ? 0 : 1); })) << key;
    }
    touch(QStringLiteral("upgrade-1password"));
    ASSERT_TRUE(test::spinUntil([&] { return updates().activeUpdateCount() == 0; }, std::chrono::seconds(30)));

    // The version mismatch: Escape cancels (the alert's record goes, nothing is adopted), Return
    // proceeds with the forced install.
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptButton")) != nullptr; }));
        click(window, item(window, QStringLiteral("adoptButton")));
        QObject *dialog = opened(window, QStringLiteral("versionMismatchDialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pressClosing(window, dialog, key));
        ASSERT_TRUE(test::spinUntil([&] { return !casks().showingVersionMismatchDialog(); })) << key;
        if (key == Qt::Key_Escape) {
            EXPECT_TRUE(casks().versionMismatchDialog().isEmpty());
            EXPECT_FALSE(list().application(idOf(QStringLiteral("Rectangle")))->alreadyAdopted);
        }
    }
    EXPECT_TRUE(test::spinUntil([&] { return list().application(idOf(QStringLiteral("Rectangle")))->alreadyAdopted; }, std::chrono::seconds(30)))
        << "Return proceeded";

    // "About Zendry" and the program's update check: one button, which Return presses (closing
    // the dialog); Escape closes them too.
    QObject *menu = find<QObject>(window, QStringLiteral("appMenu"));
    ASSERT_TRUE(menu);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QQuickItem *about = nullptr;
        ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
        ASSERT_TRUE(test::spinUntil([&] {
            return QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, about), Q_ARG(int, 0)) && about;
        }));
        ASSERT_TRUE(QMetaObject::invokeMethod(about, "triggered"));
        QMetaObject::invokeMethod(menu, "close");
        QObject *dialog = opened(window, QStringLiteral("aboutDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(pressClosing(window, dialog, key)) << key;

        ASSERT_TRUE(QMetaObject::invokeMethod(find<QObject>(window, QStringLiteral("checkForUpdatesAction")), "trigger"));
        dialog = opened(window, QStringLiteral("selfUpdateDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(pressClosing(window, dialog, key)) << key;
        EXPECT_TRUE(test::spinUntil([&] { return !find<QObject>(window, QStringLiteral("selfUpdateDialog")); })) << key << ": dismissed";
    }
}

// The alert of a Homebrew that does not work: Return retries the check (which fails again and
// shows the alert anew), Escape dismisses it.
TEST_F(DialogKeysTest, TheHomebrewIssueAlertRetriesOnReturnAndIsDismissedOnEscape) {
    QFile brew(demo.sandbox->brewPath());
    ASSERT_TRUE(brew.open(QIODevice::ReadOnly));
    QByteArray script = brew.readAll();
    brew.close();
    ASSERT_TRUE(script.contains("--version) echo \"Homebrew 4.4.1\"; exit 0 ;;"));
    script.replace("--version) echo \"Homebrew 4.4.1\"; exit 0 ;;", "--version) echo \"Error: broken\" >&2; exit 1 ;;");
    ASSERT_TRUE(brew.open(QIODevice::WriteOnly | QIODevice::Truncate));
    brew.write(script);
    brew.close();

    app = std::make_unique<ZendryApp>();
    ASSERT_TRUE(app->load());
    QQuickWindow *window = app->mainWindow();
    ASSERT_TRUE(activate(window));
    QObject *dialog = opened(window, QStringLiteral("homebrewConfigurationIssue"));
    ASSERT_TRUE(dialog);
    const auto failedChecks = [&] {
        const QStringList lines = logs->texts();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.startsWith(QStringLiteral("[ERROR] Homebrew found but not functional: ")); });
    };
    const int before = failedChecks();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return failedChecks() == before + 1; })) << "Return retried the check";
    AppViewModel &check = app->container().appViewModel();
    ASSERT_TRUE(test::spinUntil([&] { return check.showingError(); }));
    dialog = opened(window, QStringLiteral("homebrewConfigurationIssue"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pressClosing(window, dialog, Qt::Key_Escape));
    EXPECT_TRUE(test::spinUntil([&] { return !check.showingError(); })) << "Escape dismissed it";
    EXPECT_EQ(failedChecks(), before + 1);
    // The program ends only once the brew runs it started have ended and been handled: the retry's
    // check, and the list's first discovery, which stops at the same broken brew.
    EXPECT_TRUE(test::spinUntil([&] {
        return !check.isCheckingHomebrew() && !list().isDiscovering()
            && logs->containsPrefix(QStringLiteral("[ERROR] Homebrew configuration issue detected, blocking discovery: "));
    }));
}

// The alert before the skipped versions are cleared, in the settings window: Escape keeps them,
// Return clears them.
TEST_F(DialogKeysTest, TheClearAllAlertKeepsTheSkippedVersionsOnEscapeAndClearsThemOnReturn) {
    settings->setValue(QStringLiteral("SkippedUpdateVersions"), QByteArray(R"({"com.example.one":["2.0","2.1"]})"));
    ASSERT_TRUE(start());
    app->openWindow(QStringLiteral("settings"));
    QQuickWindow *window = app->settingsWindow();
    ASSERT_TRUE(window && activate(window));
    SettingsViewModel &state = app->container().settingsViewModel();
    QQuickItem *clearAll = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (clearAll = item(window, QStringLiteral("clearAllSkippedButton"))) && clearAll->isEnabled(); }));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        ASSERT_TRUE(reachable(window, clearAll));
        click(window, clearAll);
        QObject *dialog = opened(window, QStringLiteral("clearAllSkippedAlert"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pressClosing(window, dialog, key));
        EXPECT_FALSE(state.showingClearAllSkippedDialog());
        // The count the press leaves: the alert clears the versions as the press that closes it
        // is handled, so none goes later after Escape.
        const int left = key == Qt::Key_Escape ? 2 : 0;
        EXPECT_TRUE(test::spinUntil([&] { return !state.isLoadingSkippedVersions() && state.skippedVersionsCount() == left; }))
            << key << ": " << state.skippedVersionsCount();
    }
}

// The dialogs the user meets most, each in the window it shows in, with its way to open it and its
// two buttons.
enum class DialogKind { UpdateAll, SkipUpdate, ClearAllSkipped, VersionMismatch };
const char *const kDialogKindNames[] = {"UpdateAll", "SkipUpdate", "ClearAllSkipped", "VersionMismatch"};
void PrintTo(DialogKind kind, std::ostream *out) { *out << kDialogKindNames[int(kind)]; }
// How a button is pressed: Tab to it and Space, or a click.
enum class Press { WithKeys, WithPointer };

class DialogKindsTest : public DialogKeysTest {
protected:
    // The program ready to show a dialog of that kind: the window it shows in, the button that
    // opens it and the dialog's name, the names of its two buttons, and what tells that its
    // prominent button was pressed (false: that nothing was done).
    struct Dialog {
        QQuickWindow *window = nullptr;
        QString opener, name;
        QString cancel, prominent;
        std::function<bool(bool prominentPressed)> outcome;
    };
    Dialog prepare(DialogKind kind) {
        Dialog d;
        switch (kind) {
        case DialogKind::UpdateAll:
            if (!(d.window = start())) return {};
            d.opener = QStringLiteral("updateAllButton");
            d.name = QStringLiteral("updateAllDialog");
            d.cancel = QStringLiteral("updateAllCancelButton");
            d.prominent = QStringLiteral("updateAllConfirmButton");
            // Both cask updates start as the dialog closes, or none.
            d.outcome = [this](bool pressed) { return test::spinUntil([&] { return updates().activeUpdateCount() == (pressed ? 2 : 0); }); };
            break;
        case DialogKind::SkipUpdate:
            if (!(d.window = start()) || !select(d.window, QStringLiteral("Cyberduck"))) return {};
            d.opener = QStringLiteral("caskSkipButton");
            d.name = QStringLiteral("caskSkipDialog");
            d.cancel = QStringLiteral("skipCancelButton");
            d.prominent = QStringLiteral("skipVersionButton");
            d.outcome = [this](bool pressed) { return test::spinUntil([&] { return updates().brewUpdateCount() == (pressed ? 1 : 2); }); };
            break;
        case DialogKind::ClearAllSkipped:
            settings->setValue(QStringLiteral("SkippedUpdateVersions"), QByteArray(R"({"com.example.one":["2.0","2.1"]})"));
            if (!start()) return {};
            app->openWindow(QStringLiteral("settings"));
            if (!(d.window = app->settingsWindow()) || !activate(d.window)) return {};
            d.opener = QStringLiteral("clearAllSkippedButton");
            d.name = QStringLiteral("clearAllSkippedAlert");
            d.cancel = QStringLiteral("clearAllSkippedCancel");
            d.prominent = QStringLiteral("clearAllSkippedConfirm");
            d.outcome = [this](bool pressed) {
                SettingsViewModel &state = app->container().settingsViewModel();
                return test::spinUntil([&] { return !state.isLoadingSkippedVersions() && state.skippedVersionsCount() == (pressed ? 0 : 2); });
            };
            break;
        case DialogKind::VersionMismatch:
            writeState(QStringLiteral("mismatch"), "rectangle|Rectangle|0.95|0.98\n");
            if (!(d.window = start()) || !select(d.window, QStringLiteral("Rectangle"))) return {};
            d.opener = QStringLiteral("adoptButton");
            d.name = QStringLiteral("versionMismatchDialog");
            d.cancel = QStringLiteral("alertCancelButton");
            d.prominent = QStringLiteral("alertConfirmButton");
            // Proceed adopts Rectangle with the forced install; Cancel drops the alert's record.
            d.outcome = [this](bool pressed) {
                const QString id = idOf(QStringLiteral("Rectangle"));
                if (pressed) return test::spinUntil([&] { return list().application(id)->alreadyAdopted; }, std::chrono::seconds(30));
                return test::spinUntil([&] { return !casks().showingVersionMismatchDialog(); }) && casks().versionMismatchDialog().isEmpty() &&
                       !list().application(id)->alreadyAdopted;
            };
            break;
        }
        return d;
    }
    // Opens the dialog as a person does, by pressing its button; null when it did not open.
    QObject *open(const Dialog &d, Press press = Press::WithPointer) {
        QQuickItem *opener = nullptr;
        if (!test::spinUntil([&] { return (opener = item(d.window, d.opener)) && opener->isEnabled(); }) || !reachable(d.window, opener))
            return nullptr;
        if (press == Press::WithPointer) {
            click(d.window, opener);
        } else {
            if (!tabTo(d.window, opener, 40)) return nullptr;
            QTest::keyClick(d.window, Qt::Key_Space);
        }
        return opened(d.window, d.name);
    }
    // Tabs until the control shows the keyboard focus, as a user does (at most `presses` times).
    static bool tabTo(QQuickWindow *window, QQuickItem *control, int presses = 6) {
        for (int i = 0; i < presses && !control->property("visualFocus").toBool(); ++i) QTest::keyClick(window, Qt::Key_Tab);
        return control->hasActiveFocus() && control->property("visualFocus").toBool();
    }
};

// Return and Enter in a dialog with the keyboard focus on its dismissing button, on its prominent
// one, or shown on none of them: they press the focused button, else the prominent one. With none
// shown: at an opening after one whose "Cancel" was pressed with the keyboard.
enum class KeyFocus { OnCancel, OnProminent, OnNoButton };
struct ReturnCase {
    DialogKind kind;
    KeyFocus focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers; // the keypad's Enter comes with KeypadModifier
};

class DialogReturnTest : public DialogKindsTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(DialogReturnTest, ReturnAndEnterPressTheFocusedButtonElseTheProminentOne) {
    const ReturnCase c = GetParam();
    const Dialog d = prepare(c.kind);
    ASSERT_TRUE(d.window);
    QObject *dialog = open(d);
    ASSERT_TRUE(dialog);
    auto *cancel = find(dialog, d.cancel);
    auto *prominent = find(dialog, d.prominent);
    ASSERT_TRUE(cancel && prominent);
    switch (c.focus) {
    case KeyFocus::OnCancel: ASSERT_TRUE(tabTo(d.window, cancel)); break;
    case KeyFocus::OnProminent: ASSERT_TRUE(tabTo(d.window, prominent)); break;
    case KeyFocus::OnNoButton:
        ASSERT_TRUE(tabTo(d.window, cancel));
        ASSERT_TRUE(pressClosing(d.window, dialog, Qt::Key_Return));
        ASSERT_TRUE(d.outcome(false));
        ASSERT_TRUE(dialog = open(d));
        cancel = find(dialog, d.cancel);
        prominent = find(dialog, d.prominent);
        ASSERT_TRUE(cancel && prominent);
        ASSERT_FALSE(cancel->property("visualFocus").toBool() || prominent->property("visualFocus").toBool());
        break;
    }
    QSignalSpy cancelled(cancel, SIGNAL(clicked()));
    QSignalSpy confirmed(prominent, SIGNAL(clicked()));
    ASSERT_TRUE(pressClosing(d.window, dialog, c.key, c.modifiers));
    const bool prominentPressed = c.focus != KeyFocus::OnCancel;
    EXPECT_EQ(confirmed.count(), prominentPressed ? 1 : 0);
    EXPECT_EQ(cancelled.count(), prominentPressed ? 0 : 1);
    EXPECT_TRUE(d.outcome(prominentPressed));
}

std::vector<ReturnCase> returnCases() {
    std::vector<ReturnCase> cases;
    for (const DialogKind kind : {DialogKind::UpdateAll, DialogKind::SkipUpdate, DialogKind::ClearAllSkipped, DialogKind::VersionMismatch})
        for (const KeyFocus focus : {KeyFocus::OnCancel, KeyFocus::OnProminent, KeyFocus::OnNoButton})
            for (const auto &[key, modifiers] :
                 {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}})
                cases.push_back({kind, focus, key, modifiers});
    return cases;
}

std::string nameOf(const ReturnCase &c) {
    static const char *const focuses[] = {"FocusOnCancel", "FocusOnProminent", "FocusOnNoButton"};
    return std::string(kDialogKindNames[int(c.kind)]) + "_" + focuses[int(c.focus)] + "_" + (c.key == Qt::Key_Return ? "Return" : "KeypadEnter");
}
void PrintTo(const ReturnCase &c, std::ostream *out) { *out << nameOf(c); }
std::string returnCaseName(const ::testing::TestParamInfo<ReturnCase> &info) { return nameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogReturnTest, ::testing::ValuesIn(returnCases()), returnCaseName);

// Every opening of a dialog starts as its first did, with the keyboard focus on none of its
// buttons, so the same keys do the same thing each time: "Tab, Return" cancels it at its first
// opening and again at the next. (Given back at its next opening the focus it had when it closed,
// a dialog took the first Tab on from "Cancel" to its prominent button, and the same keys started
// the upgrades, skipped the version or cleared the skipped versions.)
class DialogOpeningTest : public DialogKindsTest, public ::testing::WithParamInterface<DialogKind> {};

TEST_P(DialogOpeningTest, TheSameKeysDoTheSameThingAtEveryOpening) {
    const Dialog d = prepare(GetParam());
    ASSERT_TRUE(d.window);
    for (const int opening : {1, 2}) {
        SCOPED_TRACE(opening);
        QObject *dialog = open(d);
        ASSERT_TRUE(dialog);
        auto *cancel = find(dialog, d.cancel);
        auto *prominent = find(dialog, d.prominent);
        ASSERT_TRUE(cancel && prominent);
        EXPECT_FALSE(cancel->hasFocus() || prominent->hasFocus()) << "a button has the focus as the dialog opens";
        QTest::keyClick(d.window, Qt::Key_Tab);
        EXPECT_TRUE(cancel->hasActiveFocus() && cancel->property("visualFocus").toBool()) << "the first Tab goes to Cancel";
        QSignalSpy confirmed(prominent, SIGNAL(clicked()));
        ASSERT_TRUE(pressClosing(d.window, dialog, Qt::Key_Return));
        EXPECT_EQ(confirmed.count(), 0);
        ASSERT_TRUE(d.outcome(false)) << "nothing was done";
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogOpeningTest,
                         ::testing::Values(DialogKind::UpdateAll, DialogKind::SkipUpdate, DialogKind::ClearAllSkipped, DialogKind::VersionMismatch),
                         [](const auto &info) { return std::string(kDialogKindNames[int(info.param)]); });

// Once a dialog has closed, the keyboard focus is back where it was, shown as it was: on the
// button that opened it from the keyboard (Tab to it, Space), whose ring shows again and which
// Return presses again; after a click, nowhere a ring shows, and Return opens nothing.
struct FocusBackCase {
    DialogKind kind;
    Press press;
};

void PrintTo(const FocusBackCase &c, std::ostream *out) {
    *out << kDialogKindNames[int(c.kind)] << (c.press == Press::WithKeys ? " with keys" : " with the pointer");
}

class DialogFocusBackTest : public DialogKindsTest, public ::testing::WithParamInterface<FocusBackCase> {};

TEST_P(DialogFocusBackTest, TheFocusComesBackShownAsItWasShown) {
    const FocusBackCase c = GetParam();
    const Dialog d = prepare(c.kind);
    ASSERT_TRUE(d.window);
    QObject *dialog = open(d, c.press);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pressClosing(d.window, dialog, Qt::Key_Escape));
    ASSERT_TRUE(d.outcome(false));
    QQuickItem *focused = d.window->activeFocusItem();
    ASSERT_TRUE(focused);
    if (c.press == Press::WithKeys) {
        EXPECT_EQ(focused, item(d.window, d.opener));
        EXPECT_TRUE(focused->property("visualFocus").toBool()) << "no ring shows";
        screenshotsLightAndDark(d.window, QStringLiteral("focus-back-%1").arg(QString::fromLatin1(kDialogKindNames[int(c.kind)])), *settings);
        QTest::keyClick(d.window, Qt::Key_Return);
        EXPECT_TRUE(opened(d.window, d.name)) << "Return opens the dialog again";
        ASSERT_TRUE(pressClosing(d.window, dialog, Qt::Key_Escape));
    } else {
        EXPECT_FALSE(focused->property("visualFocus").toBool()) << focused->objectName().toStdString() << " shows a ring";
        QTest::keyClick(d.window, Qt::Key_Return);
        EXPECT_FALSE(dialog->property("visible").toBool()) << "Return opened the dialog";
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFocusBackTest, ::testing::ValuesIn([] {
                             std::vector<FocusBackCase> cases;
                             for (const DialogKind kind : {DialogKind::UpdateAll, DialogKind::SkipUpdate, DialogKind::ClearAllSkipped})
                                 for (const Press press : {Press::WithKeys, Press::WithPointer}) cases.push_back({kind, press});
                             return cases;
                         }()),
                         [](const auto &info) {
                             return std::string(kDialogKindNames[int(info.param.kind)]) + (info.param.press == Press::WithKeys ? "_WithKeys" : "_WithPointer");
                         });

} // namespace
