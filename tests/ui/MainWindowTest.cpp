// The main window against the demo sandbox the program carries: a first discovery, the list with
// its header, search and filters, a row's menu, updates with their progress and the banner, and
// update all with its dialog and cancel all. Each step saves a screenshot for a person to look at.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Desktop.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zendry;

namespace {

class MainWindowTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        // Every stand-in upgrade still waiting is let through, and the work it ends is awaited.
        for (const char *name : {"cyberduck", "1password", "409183694"}) open(name);
        if (app) {
            test::spinUntil([&] {
                return !app->container().sidebarViewModel().isDiscovering() && app->container().updateViewModel().activeUpdateCount() == 0;
            }, std::chrono::seconds(30));
            test::spin(std::chrono::milliseconds(100));
        }
        app.reset();
        DemoWindowTest::TearDown();
    }

    void open(const QString &name) {
        QFile f(demo.gate + QStringLiteral("/upgrade-") + name);
        f.open(QIODevice::WriteOnly);
    }

    QQuickWindow *start() {
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        return app->mainWindow();
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    UpdateViewModel &updates() { return app->container().updateViewModel(); }

    // Starts the program and waits for the first discovery to fill the list.
    QQuickWindow *startWithList() {
        QQuickWindow *window = start();
        if (!window) return nullptr;
        if (!test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering() && item(window, "applicationList"); },
                             std::chrono::seconds(30)))
            return nullptr;
        // The update lists reach the update state a moment after the list.
        test::spinUntil([&] { return updates().brewUpdateCount() == 2 && updates().masUpdateCount() == 1; });
        return window;
    }

    // The row of an application, scrolled into view.
    QQuickItem *row(QQuickWindow *window, const QString &displayName) {
        const QString id = idOf(displayName);
        QQuickItem *listView = item(window, QStringLiteral("applicationList"));
        const int index = list().applicationsModel()->rowOf(id);
        if (!listView || index < 0) return nullptr;
        QMetaObject::invokeMethod(listView, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2 /* ListView.Contain */));
        QQuickItem *found = nullptr;
        test::spinUntil([&] { return (found = item(window, QStringLiteral("applicationRow_") + id)) != nullptr; });
        return found;
    }
    QString idOf(const QString &displayName) {
        for (const Application &a : list().applications())
            if (a.displayName == displayName) return a.id;
        return {};
    }
    // The visible entries of an open menu, by their text.
    static QStringList menuEntries(QObject *menu) {
        QStringList out;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            if (entry && entry->isVisible()) out << entry->property("text").toString() + (entry->isEnabled() ? "" : " [disabled]");
        }
        return out;
    }
    std::unique_ptr<ZendryApp> app;
};

TEST_F(MainWindowTest, TheSplashGivesWayToTheListOfAFirstDiscoveryInLightAndDark) {
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Light"));
    QList<AppState::EnvironmentState> states;
    app = std::make_unique<ZendryApp>();
    QObject::connect(&app->container().appState(), &AppState::environmentStateChanged,
                     [&] { states << app->container().appState().environmentState(); });
    ASSERT_EQ(app->container().appState().environmentState(), AppState::EnvironmentState::Loading);
    ASSERT_TRUE(app->load());
    QQuickWindow *window = app->mainWindow();
    ASSERT_TRUE(window);
    // The splash stands while Homebrew is looked for; the look starts once the first frame is out.
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(item(window, QStringLiteral("splashView")));
    ASSERT_TRUE(test::spinUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states, QList<AppState::EnvironmentState>{AppState::EnvironmentState::HomebrewInstalled});
    EXPECT_FALSE(find(window, QStringLiteral("brewNotInstalledView")));

    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("applicationsLoadingView")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("sidebarToolbarItems"))) << "no toolbar item during a discovery";
    EXPECT_EQ(text(window, QStringLiteral("welcomeHint")), QStringLiteral("Please wait a moment..."));

    ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 2; }));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("applicationList")) != nullptr; }));
    auto *listView = item(window, QStringLiteral("applicationList"));
    EXPECT_EQ(listView->property("count").toInt(), 10);
    EXPECT_EQ(text(window, QStringLiteral("welcomeHint")), QStringLiteral("Choose an app from the sidebar to get started"));

    // The header: all applications, and the adoptable ones as the badge button.
    EXPECT_EQ(text(window, QStringLiteral("headerTitle")), QStringLiteral("Applications"));
    EXPECT_EQ(text(window, QStringLiteral("headerCount")), QStringLiteral("(10)"));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeTitle")), QStringLiteral("Adoptable"));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeCount")), QStringLiteral("(4)"));
    EXPECT_EQ(desktop.badge, QStringLiteral("4"));

    // The adopted application with an update: its versions and a green arrow beside no check mark.
    QQuickItem *cyberduck = row(window, QStringLiteral("Cyberduck"));
    ASSERT_TRUE(cyberduck);
    EXPECT_EQ(find<QObject>(cyberduck, QStringLiteral("rowVersionLine"))->property("currentVersion").toString(), QStringLiteral("9.4.1"));
    EXPECT_EQ(find<QObject>(cyberduck, QStringLiteral("rowVersionLine"))->property("availableVersion").toString(), QStringLiteral("9.5.3"));
    EXPECT_TRUE(item(cyberduck, QStringLiteral("rowUpdateArrow")));
    EXPECT_FALSE(item(cyberduck, QStringLiteral("rowCategoryIcon"))) << "a managed application with an update shows the arrow alone";
    // The App Store application: its update in blue, the bag giving way to the arrow.
    const QModelIndex keynote = list().applicationsModel()->index(list().applicationsModel()->rowOf(idOf(QStringLiteral("Keynote"))));
    EXPECT_EQ(keynote.data(ApplicationListModel::AvailableColorRole).toString(), QStringLiteral("blue"));
    EXPECT_EQ(keynote.data(ApplicationListModel::IndicatorColorRole).toString(), QStringLiteral("blue"));

    // Icons: decoded from the bundles' .icns; the bundle without one gets the grey tile.
    ASSERT_TRUE(test::spinUntil([&] { return find<QObject>(row(window, QStringLiteral("GIMP")), QStringLiteral("rowIcon"))->property("hasIcon").toBool(); }));
    QQuickItem *helper = row(window, QStringLiteral("Terminal Helper"));
    ASSERT_TRUE(helper);
    EXPECT_FALSE(find<QObject>(helper, QStringLiteral("rowIcon"))->property("hasIcon").toBool());
    EXPECT_TRUE(test::spinUntil([&] { return item(helper, QStringLiteral("iconFallback")) != nullptr; }));
    screenshot(window, QStringLiteral("demo-list-light"));

    // Selecting a row with the keyboard shows its detail; the theme changes at once.
    listView->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list().selectedApplicationId(), list().applicationsModel()->idAt(0));
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list().selectedApplicationId(), list().applicationsModel()->idAt(1));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("detailView")) != nullptr; }));
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Dark"));
    screenshot(window, QStringLiteral("demo-list-dark"));
    const QColor sidebar = window->grabWindow().pixelColor(centre(item(window, QStringLiteral("sidebarTitle"))) + QPoint(0, 200));
    EXPECT_LT(sidebar.lightness(), 100);
}

TEST_F(MainWindowTest, SearchAndFiltersNarrowTheListWhileTheBadgeCountsEverything) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    auto *listView = item(window, QStringLiteral("applicationList"));

    click(window, item(window, QStringLiteral("searchField")));
    EXPECT_FALSE(item(window, QStringLiteral("clearSearchButton"))) << "no clear button while the field is empty";
    for (const char c : {'s', 'p', 'o', 't'}) QTest::keyClick(window, c);
    EXPECT_EQ(list().searchText(), QStringLiteral("spot"));
    EXPECT_EQ(listView->property("count").toInt(), 1);
    EXPECT_EQ(text(window, QStringLiteral("headerCount")), QStringLiteral("(1)"));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeCount")), QStringLiteral("(4)")) << "the badge counts every application";
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("clearSearchButton")) != nullptr; }));
    screenshot(window, QStringLiteral("demo-search"));
    click(window, item(window, QStringLiteral("clearSearchButton")));
    EXPECT_EQ(list().searchText(), QString());
    EXPECT_EQ(listView->property("count").toInt(), 10);

    // The filter menu: every filter with its symbol; "Updates" narrows the list.
    click(window, item(window, QStringLiteral("filterMenuButton")));
    QObject *menu = find<QObject>(window, QStringLiteral("filterMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menuEntries(menu), (QStringList{"All", "Adoptable", "Updates", "Mac App Store", "Managed", "Unmanaged", "Excluded"}));
    screenshot(window, QStringLiteral("demo-filter-menu"));
    click(window, item(window, QStringLiteral("filter_Updates")));
    EXPECT_EQ(list().currentFilter(), AppFilter::Updates);
    EXPECT_EQ(text(window, QStringLiteral("headerTitle")), QStringLiteral("Updates"));
    EXPECT_EQ(text(window, QStringLiteral("headerCount")), QStringLiteral("(3)"));
    EXPECT_FALSE(item(window, QStringLiteral("headerBadgeButton")));
    click(window, item(window, QStringLiteral("clearFilterButton")));
    EXPECT_EQ(list().currentFilter(), AppFilter::All);

    // The badge button switches to what it counts; in the "Updates" mode it counts updates.
    click(window, item(window, QStringLiteral("headerBadgeButton")));
    EXPECT_EQ(list().currentFilter(), AppFilter::Adoptable);
    EXPECT_EQ(listView->property("count").toInt(), 4);
    click(window, item(window, QStringLiteral("clearFilterButton")));
    settings->setValue(QStringLiteral("badgeDisplayMode"), QStringLiteral("Updates"));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeTitle")), QStringLiteral("Updates"));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeCount")), QStringLiteral("(3)"));
    EXPECT_EQ(desktop.badge, QStringLiteral("3"));
}

// Excluding an application through its row changes the counts the header shows; the dock badge
// follows them at once.
TEST_F(MainWindowTest, ARowMenuExcludesAndTheBadgeFollowsTheCounts) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    ASSERT_EQ(desktop.badge, QStringLiteral("4"));

    QQuickItem *rectangle = row(window, QStringLiteral("Rectangle"));
    click(window, rectangle, Qt::RightButton);
    QObject *menu = find<QObject>(window, QStringLiteral("rowContextMenu"));
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menuEntries(menu), QStringList{"Exclude"}) << "no update activity: no update item";
    EXPECT_EQ(list().selectedApplicationId(), idOf(QStringLiteral("Rectangle")));
    screenshot(window, QStringLiteral("demo-row-menu"));
    click(window, item(window, QStringLiteral("rowMenuExclude")));

    ASSERT_TRUE(test::spinUntil([&] { return list().application(idOf(QStringLiteral("Rectangle")))->excluded; }));
    // The row's toggle goes through the detail state, which now holds that application.
    EXPECT_EQ(app->container().detailViewModel().selectedApplicationId(), idOf(QStringLiteral("Rectangle")));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeCount")), QStringLiteral("(3)"));
    EXPECT_EQ(desktop.badge, QStringLiteral("3"));
    rectangle = row(window, QStringLiteral("Rectangle"));
    EXPECT_FALSE(item(rectangle, QStringLiteral("rowVersionLine")));
    EXPECT_EQ(find<QObject>(rectangle, QStringLiteral("rowCategoryIcon"))->property("help").toString(), QStringLiteral("Excluded from discovery"));
    EXPECT_TRUE(settings->stringList(QStringLiteral("excludedApplications")).contains(QStringLiteral("com.knollsoft.Rectangle")));

    // "Exclude" on the excluded row includes it again.
    click(window, rectangle, Qt::RightButton);
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    click(window, item(window, QStringLiteral("rowMenuExclude")));
    ASSERT_TRUE(test::spinUntil([&] { return !list().application(idOf(QStringLiteral("Rectangle")))->excluded; }));
    EXPECT_EQ(desktop.badge, QStringLiteral("3")) << "included again, it has no cask suggestions until the next discovery";
}

TEST_F(MainWindowTest, AnUpdateThroughTheRowShowsItsProgressAndTheBanner) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);

    // Without App Management no row offers an update.
    app->container().appState().setHasAppManagementPermission(false);
    click(window, row(window, QStringLiteral("Cyberduck")), Qt::RightButton);
    QObject *menu = find<QObject>(window, QStringLiteral("rowContextMenu"));
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menuEntries(menu), (QStringList{"Update (Permission Required) [disabled]", "Exclude"}));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !menu->property("opened").toBool(); }));
    app->container().appState().setHasAppManagementPermission(true);

    for (const QString &name : {QStringLiteral("Cyberduck"), QStringLiteral("1Password")}) {
        click(window, row(window, name), Qt::RightButton);
        ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
        EXPECT_EQ(menuEntries(menu), (QStringList{"Update", "Exclude"}));
        click(window, item(window, QStringLiteral("rowMenuUpdate")));
        ASSERT_TRUE(test::spinUntil([&] { return item(row(window, name), QStringLiteral("rowUpdatingIndicator")) != nullptr; })) << name.toStdString();
        EXPECT_FALSE(item(row(window, name), QStringLiteral("rowUpdateArrow")));
    }
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("updateProgressBanner")) != nullptr; }));
    EXPECT_EQ(text(window, QStringLiteral("bannerTitle")), QStringLiteral("Updating 2 apps..."));
    EXPECT_FALSE(item(window, QStringLiteral("bannerErrors")));
    EXPECT_TRUE(item(window, QStringLiteral("cancelAllButton"))) << "two running updates: Cancel All";
    EXPECT_FALSE(find(window, QStringLiteral("refreshListButton"))->isEnabled());
    screenshot(window, QStringLiteral("demo-updating"));

    open(QStringLiteral("cyberduck"));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("updateProgressBanner")); }, std::chrono::seconds(20)))
        << "one update left: no banner";
    const QString cyberduckId = idOf(QStringLiteral("Cyberduck"));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(cyberduckId)->shortVersion == QStringLiteral("9.5.3"); }, std::chrono::seconds(20)));
    QQuickItem *updated = row(window, QStringLiteral("Cyberduck"));
    EXPECT_EQ(find<QObject>(updated, QStringLiteral("rowVersionLine"))->property("currentVersion").toString(), QStringLiteral("9.5.3"));
    open(QStringLiteral("1password"));
}

TEST_F(MainWindowTest, UpdateAllAsksFirstAndCancelAllStopsTheRunningUpdates) {
    app.reset();
    settings->setValue(QStringLiteral("hasAppManagementPermission"), false);
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);

    // Without App Management "Update All" stays in place but cannot be pressed.
    QQuickItem *updateAll = item(window, QStringLiteral("updateAllButton"));
    ASSERT_TRUE(updateAll);
    EXPECT_FALSE(updateAll->isEnabled());
    click(window, updateAll);
    QObject *closed = find<QObject>(window, QStringLiteral("updateAllDialog"));
    EXPECT_TRUE(!closed || !closed->property("opened").toBool());

    app->container().appState().setHasAppManagementPermission(true);
    EXPECT_TRUE(updateAll->isEnabled());
    click(window, updateAll);
    QObject *dialog = find<QObject>(window, QStringLiteral("updateAllDialog"));
    ASSERT_TRUE(test::spinUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(text(window, QStringLiteral("updateAllConfirmButton")), QStringLiteral("Update 3 Apps"));
    EXPECT_EQ(text(window, QStringLiteral("updateAllMessage")),
              QStringLiteral("This will update 3 applications that don't require administrator permissions."));
    screenshot(window, QStringLiteral("demo-update-all-dialog"));
    click(window, item(window, QStringLiteral("updateAllConfirmButton")));

    // The two cask updates start; the App Store update is left alone.
    ASSERT_TRUE(test::spinUntil([&] { return list().activeUpdatesCount() == 2; }));
    EXPECT_EQ(updates().updateState(idOf(QStringLiteral("Keynote"))).kind(), UpdateState::Kind::None);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("cancelAllButton")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("updateAllButton")));
    screenshot(window, QStringLiteral("demo-cancel-all"));

    click(window, item(window, QStringLiteral("cancelAllButton")));
    ASSERT_TRUE(test::spinUntil([&] { return list().activeUpdatesCount() == 0; }));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("updateAllButton")) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_TRUE(find(window, QStringLiteral("refreshListButton"))->isEnabled());
}

} // namespace

namespace {

// The shared components the detail screens and settings panes build on, made from their QML.
TEST_F(MainWindowTest, SharedComponentsFollowTheirLayoutRules) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    QQmlEngine *engine = qmlEngine(window);
    ASSERT_TRUE(engine);
    auto make = [&](const QByteArray &qml) -> QQuickItem * {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Zendry\n" + qml, QUrl(QStringLiteral("qrc:/Zendry/views/components/Probe.qml")));
        QObject *object = component.create(engine->rootContext());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (!object) return nullptr;
        // What a component makes belongs to the caller, and a visual parent does not delete its
        // children: the probe is made a child of the window's content, so it goes with the window
        // (left behind, it and the bindings it holds outlive the engine).
        object->setParent(window->contentItem());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            item->setParentItem(window->contentItem());
            return item;
        }
        return nullptr;
    };

    QQuickItem *badge = make("Badge { text: \"admin\"; badgeColor: \"red\" }");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->property("font").value<QFont>().capitalization(), QFont::AllUppercase);

    QQuickItem *untitled = make("Card { width: 300; Text { text: \"x\" } }");
    QQuickItem *titled = make("Card { width: 300; title: \"Notes\"; Text { text: \"x\" } }");
    ASSERT_TRUE(untitled && titled);
    EXPECT_FALSE(find(untitled, QStringLiteral("cardTitleRow"))->isVisible()) << "no title: no title row";
    EXPECT_TRUE(find(titled, QStringLiteral("cardTitleRow"))->isVisible());
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(find(untitled, QStringLiteral("cardBox"))->width(), 300) << "the box spans the width offered";

    QQuickItem *tile = make("SymbolTile { symbol: \"sparkles\"; tint: \"green\" }");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->implicitWidth(), 32);
    EXPECT_EQ(tile->property("radius").toReal(), 8);

    for (const auto &[size, radius] : {std::pair{44, 5.5}, std::pair{64, 8.0}, std::pair{36, 4.5}}) {
        QQuickItem *icon = make(QStringLiteral("ApplicationIcon { size: %1; bundlePath: \"/nowhere.app\" }").arg(size).toUtf8());
        ASSERT_TRUE(icon);
        QQuickItem *fallback = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (fallback = find(icon, QStringLiteral("iconFallback"))) != nullptr; }));
        EXPECT_EQ(fallback->property("radius").toReal(), radius);
        EXPECT_EQ(icon->width(), size);
    }

    // The action buttons give way to the progress row while the operation runs, and come back
    // 200 ms after it ended.
    QQuickItem *actions = make("ActionButtons { actionState: \"installing\"; statusText: \"Installing...\"; Text { text: \"Adopt\" } }");
    ASSERT_TRUE(actions);
    EXPECT_TRUE(find(actions, QStringLiteral("actionProgress"))->isVisible()) << "running when shown: the row at once";
    EXPECT_FALSE(find(actions, QStringLiteral("actionButtonSlot"))->isVisible());
    EXPECT_TRUE(find(actions, QStringLiteral("actionCancelButton"))->isVisible());
    actions->setProperty("actionState", QStringLiteral("completed"));
    EXPECT_TRUE(find(actions, QStringLiteral("actionProgress"))->isVisible()) << "the row stays for a moment";
    ASSERT_TRUE(test::spinUntil([&] { return find(actions, QStringLiteral("actionButtonSlot"))->isVisible(); }));
    EXPECT_FALSE(find(actions, QStringLiteral("actionProgress"))->isVisible());

    // The settings button opens the settings window, also with nothing selected.
    click(window, item(window, QStringLiteral("settingsButton")));
    ASSERT_TRUE(app->settingsWindow());
    EXPECT_TRUE(app->settingsWindow()->isVisible());
}

} // namespace
