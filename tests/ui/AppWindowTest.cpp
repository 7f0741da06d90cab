/*
 * Drives the real application window end to end. Each test builds the app with a recording desktop
 * installed and lets it load its QML. It then finds items by object name, clicks them or invokes
 * their methods, and spins the event loop until the expected screen appears. The cases cover the
 * split window and its menus with a fake brew, and the not-found screen without one. They also
 * cover the first discovery filling the list from a local cask index, and the theme setting
 * recolouring the window.
 */
#include "BundleBuilder.h"
#include "FakeExecutable.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Desktop.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/CheckForUpdatesViewModel.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zendry;

namespace {

class AppWindowTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // Set before the app exists, so every URL the app opens lands in desktop.openedUrls
        // instead of a browser.
        platform::Desktop::setCurrent(&desktop);
    }
    void TearDown() override {
        // A discovery still running would resume into the released services.
        if (app) test::spinUntil([&] { return !app->container().sidebarViewModel().isDiscovering(); }, std::chrono::seconds(30));
        // The app is destroyed before the desktop is unset and before the base fixture releases
        // the settings and Locations it may still use.
        app.reset();
        platform::Desktop::setCurrent(nullptr);
        ZendryTest::TearDown();
    }

    QQuickWindow *start() {
        app = std::make_unique<ZendryApp>();
        // Null when loading the QML failed; each test asserts on the returned window.
        if (!app->load()) return nullptr;
        return app->mainWindow();
    }

    template<typename T = QQuickItem>
    static T *find(QObject *root, const char *name) {
        // findChild searches all descendants by object name. A null root gives null, so lookups
        // after a failed start don't crash.
        return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    static bool showing(QObject *root, const char *name) {
        auto *item = find(root, name);
        // A width above zero rules out an item that is visible but not laid out yet.
        return item && item->isVisible() && item->width() > 0;
    }
    static void click(QQuickWindow *window, QQuickItem *item) {
        ASSERT_TRUE(item);
        // Clicks the item's centre, mapped into window coordinates.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    }
    static QList<QWindow *> visibleWindowsTitled(const QString &title) {
        QList<QWindow *> out;
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->title() == title) out << w;
        return out;
    }
    // Saves the window's picture, once it has settled, for a person to look at.
    static void screenshot(QQuickWindow *window, const QString &name) { test::WindowTools::screenshot(window, name); }

    platform::RecordingDesktop desktop;
    std::unique_ptr<ZendryApp> app;
};

TEST_F(AppWindowTest, WithBrewTheSplitWindowShowsAndSettingsOpensOnlyOnce) {
    // A fake brew at the first search path is enough for the app to detect Homebrew.
    test::FakeExecutable brew(locations.brewPaths[0]);
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    // The application menu joins the bar after the first frame, and the bar keeps its height.
    auto *bar = find(window, "menuBar");
    ASSERT_TRUE(bar);
    qreal firstFrameBarHeight = -1;
    // Records the bar's height on the first swapped frame only, to compare with its height after
    // the menu has joined.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstFrameBarHeight < 0) firstFrameBarHeight = bar->height();
    });
    ASSERT_TRUE(test::spinUntil([&] { return showing(window, "zendryAppView"); }));
    EXPECT_TRUE(find<QObject>(window, "appMenu"));
    EXPECT_GT(firstFrameBarHeight, 0);
    EXPECT_EQ(bar->height(), firstFrameBarHeight);
    EXPECT_TRUE(showing(window, "sidebar"));
    EXPECT_TRUE(showing(window, "selectionPlaceholderView"));
    // The splash screen's item is released by the loader a moment later.
    EXPECT_TRUE(test::spinUntil([&] { return !find(window, "splashView"); }));

    EXPECT_EQ(window->title(), QStringLiteral("Zendry"));
    EXPECT_EQ(window->size(), QSize(850, 500));
    EXPECT_EQ(window->minimumSize(), QSize(850, 500));
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Homebrew detected")), 1) << "one detection per showing";
    EXPECT_EQ(app->container().appState().environmentState(), AppState::EnvironmentState::HomebrewInstalled);

    // Not opened at launch.
    EXPECT_FALSE(app->settingsWindow());
    // Only visible top-level windows with that title count.
    EXPECT_TRUE(visibleWindowsTitled(QStringLiteral("Settings")).isEmpty());

    // The application menu: About, a divider, "Settings...", "Check for Updates…", a divider,
    // "Quit Zendry".
    auto *menu = find<QObject>(window, "appMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("count").toInt() == 6; }));
    QStringList names, texts;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        // itemAt is called through the meta-object system on the QML menu. An index with no item
        // leaves null and records empty strings.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        names << (item ? item->objectName() : QString());
        texts << (item ? item->property("text").toString() : QString());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("aboutMenuItem"), QStringLiteral("appMenuSeparator"), QStringLiteral("settingsMenuItem"),
                                  QStringLiteral("checkForUpdatesMenuItem"), QStringLiteral("appMenuSeparator"), QStringLiteral("quitMenuItem")}));
    EXPECT_EQ(texts.mid(2, 2), (QStringList{QStringLiteral("Settings..."), QStringLiteral("Check for Updates…")}));
    EXPECT_EQ(texts.last(), QStringLiteral("Quit Zendry"));
    // "About Zendry" opens the about dialog, made only now.
    EXPECT_FALSE(find<QObject>(window, "aboutDialog"));
    QQuickItem *aboutItem = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, aboutItem), Q_ARG(int, 0));
    ASSERT_TRUE(aboutItem);
    // Emitting triggered directly runs the item's handler without a mouse click.
    ASSERT_TRUE(QMetaObject::invokeMethod(aboutItem, "triggered"));
    ASSERT_TRUE(test::spinUntil([&] {
        auto *about = find<QObject>(window, "aboutDialog");
        return about && about->property("opened").toBool();
    }));
    EXPECT_EQ(find<QObject>(window, "aboutVersionLabel")->property("text").toString(), QStringLiteral("Version ") + app->version());
    QMetaObject::invokeMethod(find<QObject>(window, "aboutDialog"), "close");
    QMetaObject::invokeMethod(menu, "close");
    // "Check for Updates…" shows its outcome in a dialog made for it, gone again once dismissed.
    EXPECT_FALSE(find<QObject>(window, "selfUpdateDialog"));
    ASSERT_TRUE(QMetaObject::invokeMethod(find<QObject>(window, "checkForUpdatesAction"), "trigger"));
    ASSERT_TRUE(test::spinUntil([&] {
        auto *dialog = find<QObject>(window, "selfUpdateDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    // Emitting the close button's clicked signal dismisses the dialog; the wait then checks that
    // the dialog object itself is gone.
    ASSERT_TRUE(QMetaObject::invokeMethod(find<QObject>(window, "selfUpdateCloseButton"), "clicked"));
    EXPECT_TRUE(test::spinUntil([&] { return !find<QObject>(window, "selfUpdateDialog"); }));
    // The program's icon is drawn for the windows at the size they ask for.
    const QImage icon = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // A non-transparent centre pixel shows the icon really drew something at that size.
    EXPECT_GT(qAlpha(icon.pixel(32, 32)), 0);
    auto *checkAction = find<QObject>(window, "checkForUpdatesAction");
    ASSERT_TRUE(checkAction);
    EXPECT_TRUE(checkAction->property("enabled").toBool());
    auto *settingsAction = find<QObject>(window, "settingsAction");
    ASSERT_TRUE(settingsAction);
    EXPECT_EQ(settingsAction->property("shortcut").value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+,")));
    screenshot(window, QStringLiteral("main-window"));

    // Asking twice gives one settings window.
    ASSERT_TRUE(QMetaObject::invokeMethod(settingsAction, "trigger"));
    // The settings window exists right after the trigger call, with no wait in between.
    QQuickWindow *settings = app->settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QMetaObject::invokeMethod(settingsAction, "trigger"));
    EXPECT_EQ(app->settingsWindow(), settings);
    EXPECT_EQ(visibleWindowsTitled(QStringLiteral("Settings")), QList<QWindow *>{settings});
    EXPECT_EQ(settings->size(), QSize(700, 350));
    EXPECT_EQ(settings->minimumSize(), QSize(700, 350));
    screenshot(settings, QStringLiteral("settings-window"));

    // Closed and asked for again with the keyboard shortcut: the same window comes back.
    settings->close();
    EXPECT_TRUE(visibleWindowsTitled(QStringLiteral("Settings")).isEmpty());
    window->requestActivate();
    // The shortcut reaches the window only once it is active, so activation is awaited before the
    // key press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    // No wait after the key press: the same settings window must be visible immediately.
    EXPECT_EQ(visibleWindowsTitled(QStringLiteral("Settings")), QList<QWindow *>{settings});
}

TEST_F(AppWindowTest, WithoutBrewTheNotFoundScreenOffersTheWebsiteAndARefresh) {
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return showing(window, "brewNotInstalledView"); }));
    EXPECT_FALSE(find(window, "zendryAppView"));
    EXPECT_EQ(find(window, "notFoundTitle")->property("text").toString(), QStringLiteral("Homebrew Not Found"));
    screenshot(window, QStringLiteral("homebrew-not-found"));

    click(window, find(window, "installHomebrewButton"));
    // The website is the one the fixture put in Locations.
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://brew.sh")});
    EXPECT_FALSE(showing(window, "openFailure"));

    // No browser to open: the screen says so and where to go instead.
    desktop.opensUrls = false;
    click(window, find(window, "installHomebrewButton"));
    ASSERT_TRUE(test::spinUntil([&] { return showing(window, "openFailure"); }));
    EXPECT_EQ(find(window, "openFailureMessage")->property("text").toString(),
              QStringLiteral("No web browser could be opened. Visit https://brew.sh to install Homebrew."));
    QQuickItem *failure = find(window, "openFailure");
    // The failure's bottom edge, mapped to scene coordinates, must not pass the window's height.
    EXPECT_LE(failure->mapToScene(QPointF(0, failure->height())).y(), window->height()) << "within the window";
    EXPECT_EQ(window->size(), QSize(850, 500));
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        // Each theme choice is written to the settings store before its screenshot, so both
        // pictures show the failure message.
        settings->setValue(QStringLiteral("selectedTheme"), theme);
        screenshot(window, QStringLiteral("homebrew-not-found-no-browser-") + theme.toLower());
    }
    // The instructions and the failure read at 4.5:1 or better in each theme choice.
    const QStringList unreadable = test::WindowTools::unreadableTextsInEveryTheme(window, *settings);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();

    // Homebrew installed meanwhile: "Refresh" finds it.
    test::FakeExecutable brew(locations.brewPaths[1]);
    click(window, find(window, "refreshButton"));
    ASSERT_TRUE(test::spinUntil([&] { return showing(window, "zendryAppView"); }));
}

TEST_F(AppWindowTest, TheFirstDiscoveryFillsTheListWhenTheSplitWindowShows) {
    test::TestHttpServer index;
    // A one-cask index: Firefox at 120.0, newer than the 119.0 bundle built below.
    index.setBody(QStringLiteral("/api/cask.json"),
                  R"([{"token":"firefox","name":["Mozilla Firefox"],"desc":"Web browser","homepage":"https://www.mozilla.org/firefox/",
                      "version":"120.0","artifacts":[{"app":["Firefox.app"]}]}])");
    setLocations([&](Locations &l) { l.caskIndexUrl = index.url(QStringLiteral("/api/cask.json")).toString(); });
    test::FakeExecutable brew(locations.brewPaths[0]);
    // Any brew command starting with "outdated" answers with an empty cask list.
    brew.on(QStringLiteral("outdated*"), test::FakeExecutable::ok("{\"casks\":[]}"));
    for (const auto &[name, identifier, version] : {std::tuple{"Firefox", "org.mozilla.firefox", "119.0"},
                                                   std::tuple{"Notes Plus", "com.example.notes", "2.1"}}) {
        test::BundleSpec bundleSpec;
        bundleSpec.name = QString::fromUtf8(name);
        bundleSpec.bundleIdentifier = QString::fromUtf8(identifier);
        bundleSpec.shortVersion = QString::fromUtf8(version);
        bundleSpec.binary = true;
        test::buildBundle(locations.applicationsDir, bundleSpec);
    }

    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    auto &sidebar = app->container().sidebarViewModel();
    // Two bundles were built, so the count must reach two and discovery must have stopped.
    ASSERT_TRUE(test::spinUntil([&] { return sidebar.applicationCount() == 2 && !sidebar.isDiscovering(); }));
    QQuickItem *list = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (list = find(window, "applicationList")) != nullptr; })) << "the list is made over a few frames";
    EXPECT_TRUE(test::spinUntil([&] { return list->property("count").toInt() == 2; }));
    screenshot(window, QStringLiteral("main-window-with-applications"));
}

TEST_F(AppWindowTest, TheChosenThemeColoursTheWindowAtOnce) {
    test::FakeExecutable brew(locations.brewPaths[0]);
    // The theme is stored before the app starts, so the window comes up in it.
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Dark"));
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return showing(window, "zendryAppView"); }));
    auto lightnessOfDetail = [&] {
        QQuickItem *detail = find(window, "selectionPlaceholderView");
        // Samples a point 20 pixels into the placeholder, over the detail pane's background.
        const QPoint at = detail->mapToScene(QPointF(20, 20)).toPoint();
        return window->grabWindow().pixelColor(at).lightness();
    };
    // Lightness runs from 0 to 255: below 100 reads as dark, above 180 as light.
    EXPECT_LT(lightnessOfDetail(), 100);
    screenshot(window, QStringLiteral("main-window-dark"));

    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Light"));
    // Waits for the window to settle after the setting changes before sampling again.
    ASSERT_TRUE(test::WindowTools::settled(window));
    EXPECT_GT(lightnessOfDetail(), 180);
}

} // namespace
