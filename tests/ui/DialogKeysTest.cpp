// Every dialog of the program answers the keyboard as a desktop's dialogs do, tried with real key
// events in the real windows against the demo sandbox: Return and Enter press its prominent
// button, Escape cancels it; and every dialog lays its buttons out alike, the prominent one last
// at the trailing edge with the others before it.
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
    static bool activate(QQuickWindow *window) {
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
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
    static bool pressClosing(QQuickWindow *window, QObject *dialog, Qt::Key key) {
        const QPointer<QObject> watched(dialog);
        QTest::keyClick(window, key);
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
        test::spin(std::chrono::milliseconds(50));
        EXPECT_EQ(updates().activeUpdateCount(), key == Qt::Key_Escape ? 0 : 1) << key;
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
        test::spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(test::spinUntil([&] { return !state.isLoadingSkippedVersions(); }));
        EXPECT_EQ(state.skippedVersionsCount(), key == Qt::Key_Escape ? 2 : 0) << key;
    }
}

} // namespace
