// The settings window of the running program against the demo sandbox: its category list and
// four panes, the theme recolouring both windows at once, the badge mode changing the badge, the
// skipped versions cleared through their alert, the Mac App Store switch refused without `mas`
// and starting a refresh when it changes, the install command copied, the permission switches and
// the About pane. Each pane is saved as a screenshot, light and dark, for a person to look at.
#include "DemoWindowSupport.h"
#include "FakeExecutable.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ThemeController.h"
#include "app/ZendryApp.h"
#include "platform/Appearance.h"
#include "platform/Desktop.h"
#include "services/Logger.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/ListPresenter.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zendry;

namespace {

using Category = SettingsViewModel::SettingsCategory;

class SettingsWindowTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void SetUp() override {
        platform::setDarkAppearanceOverride(false);
        DemoWindowTest::SetUp();
    }
    void TearDown() override {
        if (app) {
            test::spinUntil([&] { return !list().isDiscovering() && !app->container().settingsViewModel().isCheckingMAS(); },
                            std::chrono::seconds(30));
            test::poolWorkReturned();
        }
        app.reset();
        DemoWindowTest::TearDown();
        platform::setDarkAppearanceOverride(std::nullopt);
    }

    // Starts the program, waits for the first discovery, and opens the settings window through
    // the menu's action.
    QQuickWindow *startAndOpenSettings() {
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        main = app->mainWindow();
        // The main window shows its list (made over a few frames once the discovery is done).
        if (!test::spinUntil([&] { return list().applicationCount() > 0 && !list().isDiscovering() && item(main, QStringLiteral("applicationList")); },
                             std::chrono::seconds(30)))
            return nullptr;
        auto *action = find<QObject>(main, QStringLiteral("settingsAction"));
        if (!action || !QMetaObject::invokeMethod(action, "trigger")) return nullptr;
        QQuickWindow *window = app->settingsWindow();
        if (window) test::spinUntil([&] { return window->isExposed() || window->isVisible(); });
        return window;
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    SettingsViewModel &state() { return app->container().settingsViewModel(); }

    // Clicks the item once it is scrolled into the window.
    static void click(QQuickWindow *window, QQuickItem *i) {
        ASSERT_TRUE(i);
        scrollIntoView(i);
        WindowTools::click(window, i);
    }
    // Chooses an option of a picker as a click on it would.
    static void choose(QQuickWindow *window, const QString &picker, int index) {
        QObject *combo = findObject(window, picker);
        ASSERT_TRUE(combo);
        ASSERT_TRUE(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
    }
    // The pane for a category, once it is on screen.
    static QQuickItem *pane(QQuickWindow *window, const QString &name) {
        QQuickItem *found = nullptr;
        test::spinUntil([&] { return (found = item(window, name)) != nullptr; });
        return found;
    }
    static int lightnessAt(QQuickWindow *window, QQuickItem *i, QPointF at = {6, 6}) {
        return window->grabWindow().pixelColor(i->mapToScene(at).toPoint()).lightness();
    }
    std::unique_ptr<ZendryApp> app;
    QQuickWindow *main = nullptr;
};

const QStringList kPanes{QStringLiteral("preferencesView"), QStringLiteral("permissionsView"), QStringLiteral("masSettingsView"),
                         QStringLiteral("aboutView")};

TEST_F(SettingsWindowTest, TheCategoryListSwitchesBetweenTheFourPanesInLightAndDark) {
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Light"));
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Settings"));
    EXPECT_EQ(text(window, QStringLiteral("categoriesTitle")), QStringLiteral("Categories"));
    EXPECT_TRUE(item(window, QStringLiteral("navigationTitle")));

    // Four rows in list order; the first opening shows Preferences.
    const QStringList names = state().categoryNames();
    ASSERT_EQ(names, (QStringList{QStringLiteral("Preferences"), QStringLiteral("Permissions"), QStringLiteral("Mac App Store"),
                                  QStringLiteral("About")}));
    qreal lastY = -1;
    for (const QString &name : names) {
        QQuickItem *row = item(window, QStringLiteral("categoryRow_") + name);
        ASSERT_TRUE(row) << name.toStdString();
        const qreal y = row->mapToScene({0, 0}).y();
        EXPECT_GT(y, lastY) << "rows in list order";
        lastY = y;
    }
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));
    EXPECT_TRUE(find(window, QStringLiteral("categoryRow_Preferences"))->property("selected").toBool());

    // The keyboard starts in the category list: up and down (home and end) choose the pane.
    QQuickItem *categories = item(window, QStringLiteral("settingsSidebar"));
    ASSERT_TRUE(categories);
    EXPECT_TRUE(categories->hasActiveFocus());
    struct Key {
        Qt::Key key;
        QString category;
    };
    for (const Key &k : {Key{Qt::Key_Down, names[1]}, Key{Qt::Key_Down, names[2]}, Key{Qt::Key_Down, names[3]},
                         Key{Qt::Key_Down, names[3]}, Key{Qt::Key_Up, names[2]}, Key{Qt::Key_Home, names[0]},
                         Key{Qt::Key_Up, names[0]}, Key{Qt::Key_End, names[3]}}) {
        QTest::keyClick(window, k.key);
        EXPECT_EQ(state().selectedCategoryName(), k.category);
        ASSERT_TRUE(pane(window, kPanes[names.indexOf(k.category)])) << k.category.toStdString();
        EXPECT_TRUE(find(window, QStringLiteral("categoryRow_") + k.category)->property("selected").toBool());
    }
    // A click into a pane takes the keyboard there; a click on a row gives it back to the list.
    click(window, item(window, QStringLiteral("categoryRow_Preferences")));
    click(window, item(window, QStringLiteral("themePicker")));
    EXPECT_FALSE(categories->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    click(window, item(window, QStringLiteral("categoryRow_Permissions")));
    EXPECT_TRUE(categories->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(state().selectedCategoryName(), names[0]);

    // A click on a row shows its pane alone and moves the highlight.
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        settings->setValue(QStringLiteral("selectedTheme"), theme);
        for (int i = 0; i < names.size(); ++i) {
            click(window, item(window, QStringLiteral("categoryRow_") + names[i]));
            ASSERT_TRUE(pane(window, kPanes[i])) << names[i].toStdString();
            for (int other = 0; other < kPanes.size(); ++other)
                if (other != i) EXPECT_FALSE(item(window, kPanes[other])) << kPanes[other].toStdString();
            EXPECT_EQ(state().selectedCategoryName(), names[i]);
            EXPECT_TRUE(find(window, QStringLiteral("categoryRow_") + names[i])->property("selected").toBool());
            screenshot(window, QStringLiteral("settings-%1-%2").arg(kPanes[i], theme.toLower()));
            // And the whole pane, in a window tall enough to need no scrolling.
            window->resize(700, 700);
            screenshot(window, QStringLiteral("settings-%1-%2-whole").arg(kPanes[i], theme.toLower()));
            window->resize(700, 350);
        }
    }

    // Closed on About and opened again with the shortcut: About still.
    window->close();
    EXPECT_FALSE(window->isVisible());
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(pane(window, QStringLiteral("aboutView")));
    // The window opens again with the keyboard in the category list.
    EXPECT_TRUE(categories->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_TRUE(pane(window, QStringLiteral("masSettingsView")));

    // Another screen chooses Permissions: the open window follows, and so does a closed one.
    state().showPermissions();
    EXPECT_TRUE(pane(window, QStringLiteral("permissionsView")));
    EXPECT_TRUE(find(window, QStringLiteral("categoryRow_Permissions"))->property("selected").toBool());
    window->close();
    state().setSelectedCategory(Category::About);
    app->openWindow(QStringLiteral("settings"));
    EXPECT_TRUE(pane(window, QStringLiteral("aboutView")));
}

TEST_F(SettingsWindowTest, TheThemePickerRecoloursBothWindowsAtOnceAndAutoFollowsTheDesktop) {
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));
    QObject *picker = findObject(window, QStringLiteral("themePicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Auto")) << "nothing stored reads as Auto";

    QQuickItem *mainContent = main->contentItem();
    QQuickItem *settingsContent = find(window, QStringLiteral("settingsToolbar"));
    choose(window, QStringLiteral("themePicker"), 2);
    EXPECT_EQ(settings->stringValue(QStringLiteral("selectedTheme")), QStringLiteral("Dark"));
    ASSERT_TRUE(settled(window) && settled(main));
    EXPECT_LT(lightnessAt(window, settingsContent), 100) << "the settings window is dark";
    EXPECT_LT(lightnessAt(main, mainContent, {4, 60}), 100) << "and so is the main window";
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Dark"));

    choose(window, QStringLiteral("themePicker"), 1);
    ASSERT_TRUE(settled(window) && settled(main));
    EXPECT_GT(lightnessAt(window, settingsContent), 180);
    EXPECT_GT(lightnessAt(main, mainContent, {4, 60}), 180);

    // "Auto" under a dark desktop: "Dark" at once, "Auto" a moment later, both windows dark.
    platform::setDarkAppearanceOverride(true);
    choose(window, QStringLiteral("themePicker"), 0);
    EXPECT_EQ(settings->stringValue(QStringLiteral("selectedTheme")), QStringLiteral("Dark"));
    ASSERT_TRUE(test::spinUntil([&] { return settings->stringValue(QStringLiteral("selectedTheme")) == QStringLiteral("Auto"); }));
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Auto"));

    // A string that names no theme shows as Auto and stays stored as it is.
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("dark"));
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Auto"));
    EXPECT_EQ(settings->stringValue(QStringLiteral("selectedTheme")), QStringLiteral("dark"));

    // With "Auto", both windows follow the desktop switching between light and dark while the
    // program runs (the application announces its new palette); "Light" stays light.
    struct PaletteBack {
        QPalette before = QGuiApplication::palette();
        ~PaletteBack() { QGuiApplication::setPalette(before); }
    } paletteBack;
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Auto"));
    const auto bothWindows = [&](auto isShade) {
        return test::spinUntil([&] { return isShade(lightnessAt(window, settingsContent)) && isShade(lightnessAt(main, mainContent, {4, 60})); });
    };
    const auto dark = [](int lightness) { return lightness < 100; };
    const auto light = [](int lightness) { return lightness > 180; };
    QGuiApplication::setPalette(ThemeController::darkPalette());
    EXPECT_TRUE(bothWindows(dark)) << "both windows turned dark";
    screenshot(window, QStringLiteral("settings-auto-desktop-dark"));
    screenshot(main, QStringLiteral("main-auto-desktop-dark"));
    QGuiApplication::setPalette(ThemeController::lightPalette());
    EXPECT_TRUE(bothWindows(light)) << "and light again";
    screenshot(window, QStringLiteral("settings-auto-desktop-light"));
    screenshot(main, QStringLiteral("main-auto-desktop-light"));
    choose(window, QStringLiteral("themePicker"), 1);
    QGuiApplication::setPalette(ThemeController::darkPalette());
    EXPECT_FALSE(app->themeController().isDark()) << "a chosen theme stays";
    EXPECT_TRUE(light(lightnessAt(window, settingsContent)));
}

TEST_F(SettingsWindowTest, TheDisplayModeChangesWhatTheBadgeCounts) {
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));
    ListPresenter &presenter = app->listPresenter();
    ASSERT_TRUE(test::spinUntil([&] { return app->container().updateViewModel().brewUpdateCount() > 0; }));
    const QString adoptableTitle = presenter.badgeTitle();
    QObject *picker = findObject(window, QStringLiteral("badgeDisplayModePicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Casks (Default)"));

    choose(window, QStringLiteral("badgeDisplayModePicker"), 1);
    EXPECT_EQ(settings->stringValue(QStringLiteral("badgeDisplayMode")), QStringLiteral("Updates"));
    EXPECT_NE(presenter.badgeTitle(), adoptableTitle) << "the list header's badge follows at once";
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Updates"));

    // Written elsewhere: the picker follows; an unknown string shows the default.
    settings->setValue(QStringLiteral("badgeDisplayMode"), QStringLiteral("Casks (Default)"));
    EXPECT_EQ(presenter.badgeTitle(), adoptableTitle);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Casks (Default)"));
    settings->setValue(QStringLiteral("badgeDisplayMode"), QStringLiteral("Updates"));
    settings->setValue(QStringLiteral("badgeDisplayMode"), QStringLiteral("Sometimes"));
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Casks (Default)"));
}

TEST_F(SettingsWindowTest, ClearingSkippedVersionsGoesThroughItsAlert) {
    settings->setValue(QStringLiteral("SkippedUpdateVersions"), QByteArray(R"({"com.example.one":["2.0","2.1"],"com.example.two":["5"]})"));
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("skippedCountsLine")) != nullptr; }));
    EXPECT_EQ(text(window, QStringLiteral("skippedVersionsNumber")), QStringLiteral("3"));
    EXPECT_EQ(text(window, QStringLiteral("skippedAppsNumber")), QStringLiteral("2"));
    QQuickItem *clearAll = item(window, QStringLiteral("clearAllSkippedButton"));
    ASSERT_TRUE(clearAll);
    EXPECT_TRUE(clearAll->isEnabled());

    // Cancelled: nothing cleared, the flag back to false.
    click(window, clearAll);
    EXPECT_TRUE(state().showingClearAllSkippedDialog());
    QQuickItem *message = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (message = item(window, QStringLiteral("clearAllSkippedMessage"))) != nullptr; }));
    EXPECT_EQ(message->property("text").toString(),
              QStringLiteral("This will clear all 3 skipped update versions for 2 apps. You'll see these updates again the next time "
                             "Zendry checks for updates."));
    screenshot(window, QStringLiteral("settings-clear-skipped-alert"));
    click(window, item(window, QStringLiteral("clearAllSkippedCancel")));
    EXPECT_FALSE(state().showingClearAllSkippedDialog());
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("clearAllSkippedMessage")); }));
    EXPECT_EQ(state().skippedVersionsCount(), 3);
    EXPECT_TRUE(settings->contains(QStringLiteral("SkippedUpdateVersions")));

    // Closed with the window: that closes the alert too, and it does not come back when the
    // window is opened again.
    click(window, clearAll);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("clearAllSkippedMessage")) != nullptr; }));
    window->close();
    ASSERT_FALSE(window->isVisible());
    EXPECT_FALSE(state().showingClearAllSkippedDialog());
    app->openWindow(QStringLiteral("settings"));
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));
    QObject *alert = find<QObject>(window, QStringLiteral("clearAllSkippedAlert"));
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_FALSE(state().showingClearAllSkippedDialog());
    EXPECT_EQ(state().skippedVersionsCount(), 3);
    // The pane is a new one: so is its button, enabled once the counts are in.
    ASSERT_TRUE(test::spinUntil([&] { return (clearAll = item(window, QStringLiteral("clearAllSkippedButton"))) && clearAll->isEnabled(); }));
    screenshotsLightAndDark(window, QStringLiteral("settings-reopened-without-alert"), *settings);

    // Confirmed: the store is emptied, the counts read 0 and "Clear All" is disabled.
    click(window, clearAll);
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = item(window, QStringLiteral("clearAllSkippedConfirm"))) != nullptr; }));
    click(window, confirm);
    EXPECT_FALSE(state().showingClearAllSkippedDialog());
    ASSERT_TRUE(test::spinUntil([&] { return state().skippedVersionsCount() == 0 && !state().isLoadingSkippedVersions(); }));
    EXPECT_EQ(text(window, QStringLiteral("skippedVersionsNumber")), QStringLiteral("0"));
    EXPECT_EQ(text(window, QStringLiteral("skippedAppsNumber")), QStringLiteral("0"));
    EXPECT_FALSE(clearAll->isEnabled());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] All skipped versions cleared")));
}

TEST_F(SettingsWindowTest, PreferenceSwitchesWriteTheirSettingsAndLoggingKeepsItsFile) {
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(pane(window, QStringLiteral("preferencesView")));

    click(window, item(window, QStringLiteral("hideExcludedAppsSwitch")));
    EXPECT_TRUE(settings->boolValue(QStringLiteral("hideExcludedApps")));
    EXPECT_TRUE(list().hideExcludedApps()) << "the list applies it by itself";
    settings->setValue(QStringLiteral("hideExcludedApps"), false);
    EXPECT_FALSE(find(window, QStringLiteral("hideExcludedAppsSwitch"))->property("checked").toBool()) << "a write elsewhere shows";

    // On: a new file on the Desktop whose second line is the switch's; off: the file goes.
    click(window, item(window, QStringLiteral("loggingSwitch")));
    EXPECT_TRUE(settings->boolValue(QStringLiteral("enableFileLogging")));
    const QString file = Logger::currentLogFilePath();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(locations.desktopDir)) << file.toStdString();
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INFO] File logging started")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[INFO] File logging enabled by user")));
    log.close();
    click(window, item(window, QStringLiteral("loggingSwitch")));
    EXPECT_FALSE(settings->boolValue(QStringLiteral("enableFileLogging")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] File logging disabled by user")));
}

TEST_F(SettingsWindowTest, PermissionSwitchesRecordTheStatementsAndTheLinkIsLogged) {
    settings->setValue(QStringLiteral("hasAppManagementPermission"), false);
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    state().showPermissions();
    ASSERT_TRUE(pane(window, QStringLiteral("permissionsView")));
    AppState &appState = app->container().appState();

    // Off: the button, the hint and the instructions; "Open Settings" leaves the switch off.
    for (const char *name : {"openSettingsButton", "appManagementHint", "instructionsCard"})
        EXPECT_TRUE(item(window, QString::fromLatin1(name))) << name;
    click(window, item(window, QStringLiteral("openSettingsButton")));
    EXPECT_EQ(desktop.openedSystemSettings,
              QStringList{QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles")});
    EXPECT_FALSE(appState.hasAppManagementPermission());

    click(window, item(window, QStringLiteral("appManagementSwitch")));
    EXPECT_TRUE(appState.hasAppManagementPermission());
    EXPECT_TRUE(settings->boolValue(QStringLiteral("hasAppManagementPermission")));
    for (const char *name : {"openSettingsButton", "appManagementHint", "instructionsCard"})
        EXPECT_FALSE(item(window, QString::fromLatin1(name))) << name;
    EXPECT_TRUE(item(window, QStringLiteral("appManagementExplanation")));

    click(window, item(window, QStringLiteral("adminPasswordSwitch")));
    EXPECT_TRUE(appState.hasAdminPasswordPermission());
    EXPECT_TRUE(settings->boolValue(QStringLiteral("hasAdminPasswordPermission")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Admin Password permission toggle set to: true")));

    // Changed elsewhere: the pane follows.
    appState.setHasAppManagementPermission(false);
    EXPECT_FALSE(find(window, QStringLiteral("appManagementSwitch"))->property("checked").toBool());
    EXPECT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("instructionsCard")) != nullptr; }));
}

TEST_F(SettingsWindowTest, TheStoreSwitchIsRefusedWithoutMasAndRefreshesTheListWhenItChanges) {
    // The tool is missing; "enableMASSupport" is stored as true by the demo.
    const QString masPath = path(QStringLiteral("later/mas"));
    setLocations([&](Locations &l) { l.masPaths = {masPath}; });
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    state().setSelectedCategory(Category::MacAppStore);
    ASSERT_TRUE(pane(window, QStringLiteral("masSettingsView")));
    ASSERT_TRUE(test::spinUntil([&] { return !state().isCheckingMAS(); }));
    QQuickItem *detection = item(window, QStringLiteral("masDetectionSwitch"));
    ASSERT_TRUE(detection);
    EXPECT_FALSE(detection->property("checked").toBool());
    EXPECT_FALSE(detection->isEnabled());
    EXPECT_TRUE(item(window, QStringLiteral("masInstallBlock")));
    EXPECT_FALSE(item(window, QStringLiteral("masStatusText")));
    EXPECT_TRUE(item(window, QStringLiteral("masOptionsHint")));
    for (const char *name : {"hideMASCaskSuggestionsSwitch", "hideMASAppsSwitch"})
        EXPECT_FALSE(find(window, QString::fromLatin1(name))->isEnabled()) << name;
    screenshot(window, QStringLiteral("settings-masSettingsView-missing-tool"));

    // Refused: a click on the disabled switch writes nothing.
    click(window, detection);
    EXPECT_TRUE(settings->boolValue(QStringLiteral("enableMASSupport"))) << "the stored value stays";

    // The copy button leaves exactly the command on the clipboard.
    desktop.clipboard = QStringLiteral("something before");
    click(window, item(window, QStringLiteral("masCopyButton")));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("brew install mas"));

    // The tool installed meanwhile: the refresh finds it and detection shows on, without a write.
    test::FakeExecutable mas(masPath);
    const int writesBefore = settings->writeCount();
    click(window, item(window, QStringLiteral("masRefreshButton")));
    ASSERT_TRUE(test::spinUntil([&] { return state().isMASInstalled() && !state().isCheckingMAS(); }));
    EXPECT_TRUE(detection->property("checked").toBool());
    EXPECT_TRUE(detection->isEnabled());
    EXPECT_EQ(text(window, QStringLiteral("masStatusText")), QStringLiteral("MAS CLI tool found. Mac App Store app detection is active."));
    EXPECT_FALSE(item(window, QStringLiteral("masInstallBlock")));
    EXPECT_FALSE(item(window, QStringLiteral("masOptionsHint")));
    EXPECT_EQ(settings->writeCount(), writesBefore);

    // Turned off: written first, then the list is discovered again.
    auto refreshes = [&] { return logs->texts().filter(QStringLiteral("[INFO] Refreshed ")).filter(QStringLiteral(" applications")).size(); };
    const auto before = refreshes();
    click(window, detection);
    EXPECT_FALSE(settings->boolValue(QStringLiteral("enableMASSupport")));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] MAS support disabled")));
    ASSERT_TRUE(test::spinUntil([&] { return refreshes() == before + 1 && !list().isDiscovering(); }, std::chrono::seconds(30)));
    EXPECT_EQ(text(window, QStringLiteral("masStatusText")), QStringLiteral("MAS CLI tool found. Toggle on to detect Mac App Store apps."));
    EXPECT_FALSE(find(window, QStringLiteral("hideMASAppsSwitch"))->isEnabled());
    screenshot(window, QStringLiteral("settings-masSettingsView-tool-found"));

    // On again, then a hide option: each change refreshes the list once more.
    click(window, detection);
    EXPECT_TRUE(settings->boolValue(QStringLiteral("enableMASSupport")));
    ASSERT_TRUE(test::spinUntil([&] { return refreshes() == before + 2 && !list().isDiscovering(); }, std::chrono::seconds(30)));
    QQuickItem *hideApps = item(window, QStringLiteral("hideMASAppsSwitch"));
    ASSERT_TRUE(hideApps && hideApps->isEnabled());
    click(window, hideApps);
    EXPECT_TRUE(settings->boolValue(QStringLiteral("hideMASApps")));
    ASSERT_TRUE(test::spinUntil([&] { return refreshes() == before + 3 && !list().isDiscovering(); }, std::chrono::seconds(30)));
}

TEST_F(SettingsWindowTest, TheAboutPaneShowsTheProgramsIconNameAndVersion) {
    QQuickWindow *window = startAndOpenSettings();
    ASSERT_TRUE(window);
    state().setSelectedCategory(Category::About);
    ASSERT_TRUE(pane(window, QStringLiteral("aboutView")));
    EXPECT_EQ(text(window, QStringLiteral("aboutName")), QStringLiteral("Zendry"));
    EXPECT_EQ(text(window, QStringLiteral("aboutVersion")), QStringLiteral(ZENDRY_VERSION));
    QQuickItem *icon = item(window, QStringLiteral("aboutIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSizeF(64, 64));
    ASSERT_TRUE(test::spinUntil([&] { return icon->property("status").toInt() == 1; /* Image.Ready */ }));
    EXPECT_GT(icon->property("sourceSize").toSize().width(), 0);
}

} // namespace
