// The main window against the demo sandbox the program carries: a first discovery, the list with
// its header, search and filters, a row's menu, updates with their progress and the banner, and
// update all with its dialog and cancel all. Each step saves a screenshot for a person to look at.
#include "BundleBuilder.h"
#include "DemoWindowSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "QmlWarnings.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Desktop.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

using namespace zendry;

namespace {

class MainWindowTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        // Every stand-in upgrade still waiting is let through, and the work it ends is awaited.
        for (const char *name : {"cyberduck", "1password", "409183694"}) open(name);
        touch(QStringLiteral("install-rectangle"));
        if (app) {
            test::spinUntil([&] {
                return !app->container().sidebarViewModel().isDiscovering() && app->container().updateViewModel().activeUpdateCount() == 0 &&
                       !app->container().updateViewModel().isCancelling(idOf(QStringLiteral("Cyberduck"))) &&
                       app->container().caskViewModel().activeMainCaskAdoptionTasks().isEmpty();
            }, std::chrono::seconds(30));
            test::poolWorkReturned();
        }
        app.reset();
        DemoWindowTest::TearDown();
    }

    void open(const QString &name) { touch(QStringLiteral("upgrade-") + name); }
    void touch(const QString &name) {
        QFile f(demo.gate + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }

    QQuickWindow *start() {
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        return app->mainWindow();
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    UpdateViewModel &updates() { return app->container().updateViewModel(); }

    // Starts the program and waits for the first discovery to fill the list with the sandbox's
    // ten applications and those `addBundles` put beside them.
    QQuickWindow *startWithList(int count = 10) {
        QQuickWindow *window = start();
        if (!window) return nullptr;
        if (!test::spinUntil([&] { return list().applicationCount() == count && !list().isDiscovering() && item(window, "applicationList"); },
                             std::chrono::seconds(30)))
            return nullptr;
        // The update lists reach the update state a moment after the list.
        test::spinUntil([&] { return updates().brewUpdateCount() == 2 && updates().masUpdateCount() == 1; });
        return window;
    }

    // The row of an application, scrolled into view.
    QQuickItem *row(QQuickWindow *window, const QString &displayName) {
        const QString id = idOf(displayName);
        // After a discovery or a refresh the list is made over a few frames.
        QQuickItem *listView = nullptr;
        test::spinUntil([&] { return (listView = item(window, QStringLiteral("applicationList"))) != nullptr; });
        const int index = list().applicationsModel()->rowOf(id);
        if (!listView || index < 0) return nullptr;
        QMetaObject::invokeMethod(listView, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2 /* ListView.Contain */));
        QQuickItem *found = nullptr;
        test::spinUntil([&] { return (found = item(window, QStringLiteral("applicationRow_") + id)) != nullptr && wholeInView(window, found); });
        return found;
    }
    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }
    // Bundles beside the sandbox's ten, `count` in all: every other one named "Bramble NNN", which
    // the list shows before Fantastical, the others "Willow NNN", shown after every demo application.
    void addBundles(int count) {
        for (int i = 0; i < count - 10; ++i) {
            test::BundleSpec bundle;
            bundle.name = QStringLiteral("%1 %2").arg(i % 2 == 0 ? "Bramble" : "Willow").arg(i, 3, 10, QLatin1Char('0'));
            bundle.bundleIdentifier = QStringLiteral("org.example.filler%1").arg(i);
            bundle.shortVersion = QStringLiteral("1.0");
            test::buildBundle(demo.sandbox->applicationsDir(), bundle);
        }
    }
    // Presses the progress row's Cancel: the row says "Cancelling..." beyond the second a cancel
    // used to show, offering neither Cancel nor the action's `button`.
    void cancelAndSeeItLast(QQuickWindow *window, const QString &button) {
        click(window, item(window, QStringLiteral("actionCancelButton")));
        ASSERT_TRUE(test::spinUntil([&] { return text(window, QStringLiteral("actionStatusText")) == QStringLiteral("Cancelling..."); }));
        // A fixed wait, for the check is that nothing happens: while brew waits at its gate nothing
        // follows a cancel that could be waited for, and a cancel used to be cleared a second after
        // it. A busy machine can only let such a clearing come later than the look, never fail it.
        test::spin(std::chrono::milliseconds(1200));
        EXPECT_EQ(text(window, QStringLiteral("actionStatusText")), QStringLiteral("Cancelling..."));
        EXPECT_TRUE(item(window, QStringLiteral("actionProgress")));
        EXPECT_FALSE(item(window, QStringLiteral("actionCancelButton")));
        EXPECT_FALSE(item(window, button));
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

    // Selecting a row with the keyboard shows its detail; the keyboard is in the list from the
    // start, without a click. The theme changes at once.
    EXPECT_TRUE(listView->hasActiveFocus());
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

// Up and down move from the selected application's row as the list stands after a search or a
// filter, and a refresh gives the keyboard back to the search field the user was typing in.
TEST_F(MainWindowTest, TheKeyboardMovesThroughTheListAsItNowStandsAndARefreshKeepsTheSearchField) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    auto *listView = item(window, QStringLiteral("applicationList"));
    QQuickItem *search = item(window, QStringLiteral("searchField"));
    ASSERT_TRUE(search);
    const auto selected = [&] {
        for (const Application &a : list().applications())
            if (a.id == list().selectedApplicationId()) return a.displayName;
        return QString();
    };

    // "c" hides GIMP and MeetingBar, and Notes Plus moves up two rows: Down goes on to Rectangle.
    click(window, row(window, QStringLiteral("Notes Plus")));
    ASSERT_EQ(selected(), QStringLiteral("Notes Plus"));
    click(window, search);
    QTest::keyClick(window, 'c');
    EXPECT_EQ(list().searchText(), QStringLiteral("c"));
    EXPECT_EQ(listView->property("count").toInt(), 8);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(listView->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(selected(), QStringLiteral("Rectangle"));
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(selected(), QStringLiteral("Keynote"));
    screenshotsLightAndDark(window, QStringLiteral("keyboard-after-search"), *settings);
    click(window, item(window, QStringLiteral("clearSearchButton")));

    // The "Updates" filter keeps 1Password, Cyberduck and Keynote: Up from Keynote is Cyberduck.
    click(window, row(window, QStringLiteral("Keynote")));
    click(window, item(window, QStringLiteral("filterMenuButton")));
    QObject *menu = find<QObject>(window, QStringLiteral("filterMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    click(window, item(window, QStringLiteral("filter_Updates")));
    ASSERT_TRUE(test::spinUntil([&] { return !menu->property("visible").toBool() && listView->hasActiveFocus(); }));
    EXPECT_EQ(listView->property("count").toInt(), 3);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(selected(), QStringLiteral("Cyberduck"));
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(selected(), QStringLiteral("Keynote"));
    click(window, item(window, QStringLiteral("clearFilterButton")));

    // A refresh while the user types in the search field: the new list comes back with the field
    // still taking what they type.
    click(window, item(window, QStringLiteral("searchField")));
    QTest::keyClick(window, 's');
    int discoveryChanges = 0;
    QObject::connect(&list(), &SidebarViewModel::isDiscoveringChanged, window, [&] { ++discoveryChanges; });
    click(window, item(window, QStringLiteral("refreshListButton")));
    ASSERT_TRUE(test::spinUntil([&] { return discoveryChanges >= 2 && !list().isDiscovering(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("applicationList")) != nullptr; }));
    search = item(window, QStringLiteral("searchField"));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->hasActiveFocus());
    QTest::keyClick(window, 'p');
    EXPECT_EQ(list().searchText(), QStringLiteral("sp"));
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("sp"));
    screenshotsLightAndDark(window, QStringLiteral("keyboard-after-refresh"), *settings);
}

// The place of the selected row in lists that fit the window (the demo's ten applications) and
// in lists that do not (140).
class ListPlaceTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Sizes, ListPlaceTest, ::testing::Values(10, 140), [](const auto &info) { return std::to_string(info.param) + "Applications"; });

// The refresh after an adoption brings the list back as the user left it: the selected row stays
// where it was on screen, with the header as it was, rather than being scrolled to the top of a
// list not yet laid out. In the long list the row sits below the first screenful, a part of a row
// above it.
TEST_P(ListPlaceTest, AnAdoptionsRefreshLeavesTheSelectedRowWhereItWas) {
    addBundles(GetParam());
    QQuickWindow *window = startWithList(GetParam());
    ASSERT_TRUE(window);
    QQuickItem *fantastical = row(window, QStringLiteral("Fantastical"));
    ASSERT_TRUE(fantastical);
    click(window, fantastical);
    QQuickItem *listView = item(window, QStringLiteral("applicationList"));
    if (GetParam() > 10) {
        listView->setProperty("contentY", fantastical->y() - 3.5 * fantastical->height());
        ASSERT_TRUE(nextFrame(window));
        ASSERT_TRUE(wholeInView(window, fantastical));
    }
    const qreal before = fantastical->mapToScene(QPointF(0, 0)).y();
    const bool headerShown = wholeInView(window, find(window, QStringLiteral("applicationsListHeader")));
    EXPECT_EQ(headerShown, GetParam() == 10);

    QQuickItem *option = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (option = item(window, QStringLiteral("caskOptionRow_0"))) != nullptr; }));
    click(window, item(option, QStringLiteral("adoptButton")));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(idOf(QStringLiteral("Fantastical")))->alreadyAdopted && !list().isDiscovering(); },
                                std::chrono::seconds(30)));
    const QString rowName = QStringLiteral("applicationRow_") + idOf(QStringLiteral("Fantastical"));
    const auto rowTop = [&] {
        QQuickItem *after = item(window, rowName);
        return after && wholeInView(window, after) ? after->mapToScene(QPointF(0, 0)).y() : -1.0;
    };
    EXPECT_TRUE(test::spinUntil([&] { return rowTop() == before; }, std::chrono::seconds(10)));
    // And it stays there once the list has drawn itself.
    ASSERT_TRUE(nextFrame(window) && nextFrame(window));
    EXPECT_EQ(rowTop(), before);
    EXPECT_EQ(wholeInView(window, find(window, QStringLiteral("applicationsListHeader"))), headerShown);
    screenshotsLightAndDark(window, QStringLiteral("refresh-keeps-the-row-in-place-%1").arg(GetParam()), *settings);
}

// A list change that keeps the selected application shows its row: a search typed and cleared
// with the button or with Escape, a filter chosen and cleared again, with the list at its top (in
// the long list the row is then out of view). The narrowed list fits its area and shows from its
// top; widened again, the list keeps the row where the narrowed one showed it.
TEST_P(ListPlaceTest, AListChangeThatKeepsTheSelectedRowBringsItIntoView) {
    addBundles(GetParam());
    QQuickWindow *window = startWithList(GetParam());
    ASSERT_TRUE(window);
    click(window, row(window, QStringLiteral("Fantastical")));
    QQuickItem *listView = item(window, QStringLiteral("applicationList"));
    const QString rowName = QStringLiteral("applicationRow_") + idOf(QStringLiteral("Fantastical"));
    const auto scrollToTop = [&] {
        listView->setProperty("contentY", listView->property("originY"));
        return nextFrame(window);
    };
    const auto shown = [&] { return wholeInView(window, item(window, rowName)); };
    const auto search = [&] {
        click(window, item(window, QStringLiteral("searchField")));
        for (const char c : QByteArrayLiteral("fantastical")) QTest::keyClick(window, c);
        return listView->property("count").toInt() == 1;
    };
    const auto filterAdoptable = [&] {
        list().setCurrentFilterName(QStringLiteral("Adoptable"));
        return listView->property("count").toInt() < GetParam();
    };
    struct Change {
        const char *name;
        std::function<bool()> narrow;
        std::function<void()> widen;
    };
    const Change changes[] = {
        {"search cleared by its button", search, [&] {
             ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("clearSearchButton")) != nullptr; }));
             click(window, item(window, QStringLiteral("clearSearchButton")));
         }},
        {"search cleared by Escape", search, [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"filter cleared", filterAdoptable, [&] { click(window, item(window, QStringLiteral("clearFilterButton"))); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(scrollToTop());
        ASSERT_EQ(shown(), GetParam() == 10);
        ASSERT_TRUE(change.narrow());
        ASSERT_TRUE(test::spinUntil(shown));
        ASSERT_TRUE(nextFrame(window));
        EXPECT_TRUE(wholeInView(window, find(window, QStringLiteral("applicationsListHeader"))));
        const qreal narrowed = item(window, rowName)->mapToScene(QPointF(0, 0)).y();
        ASSERT_NO_FATAL_FAILURE(change.widen());
        ASSERT_EQ(listView->property("count").toInt(), GetParam());
        EXPECT_TRUE(test::spinUntil(shown, std::chrono::seconds(10)));
        ASSERT_TRUE(nextFrame(window) && nextFrame(window));
        EXPECT_TRUE(shown());
        EXPECT_EQ(item(window, rowName)->mapToScene(QPointF(0, 0)).y(), narrowed);
    }
}

// The pointer rests over the list while the wheel turns: after each turn the row now under the
// pointer, and that one only, shows the hover colour, though the pointer itself never moved; so
// too when the banner of running updates shows above the list and moves it down.
TEST_F(MainWindowTest, TheWheelHandsTheHoverToTheRowItBringsUnderAStillPointer) {
    addBundles(40);
    QQuickWindow *window = startWithList(40);
    ASSERT_TRUE(window);
    QQuickItem *listView = item(window, QStringLiteral("applicationList"));
    ASSERT_TRUE(listView);
    ASSERT_TRUE(nextFrame(window));
    auto *content = listView->property("contentItem").value<QQuickItem *>();
    const QPointF at = listView->mapRectToScene(QRectF(0, 0, listView->width(), listView->height())).center();
    auto rows = [&](const std::function<bool(QQuickItem *)> &which) {
        QStringList names;
        for (QQuickItem *row : content->childItems())
            if (row->objectName().startsWith(QLatin1String("applicationRow_")) && row->isVisible() && which(row))
                names << text(row, QStringLiteral("rowName"));
        return names;
    };
    auto hovered = [](QQuickItem *row) { return row->property("hovered").toBool(); };
    auto underPointer = [&](QQuickItem *row) { return row->contains(row->mapFromScene(at)); };

    QTest::mouseMove(window, at.toPoint());
    ASSERT_TRUE(test::spinUntil([&] { return !rows(hovered).isEmpty(); }));
    EXPECT_EQ(rows(hovered).join(", ").toStdString(), rows(underPointer).join(", ").toStdString());
    for (int turn = 1; turn <= 4; ++turn) {
        SCOPED_TRACE(turn);
        const QStringList before = rows(underPointer);
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(ulong(1000 + turn * 50));
        QCoreApplication::sendEvent(window, &wheel);
        ASSERT_TRUE(test::spinUntil([&] { return !listView->property("moving").toBool(); }));
        ASSERT_TRUE(nextFrame(window));
        const QStringList now = rows(underPointer);
        ASSERT_EQ(now.size(), 1);
        EXPECT_NE(now, before); // the wheel moved the row away from under the pointer
        EXPECT_EQ(rows(hovered).join(", ").toStdString(), now.first().toStdString());
    }

    // The banner of running updates (two at least) shows above the list and moves it down under
    // the pointer.
    const qreal listTop = listView->mapToScene(QPointF(0, 0)).y();
    const QStringList before = rows(underPointer);
    for (const char *name : {"Cyberduck", "1Password"}) updates().startUpdateApplication(&list(), idOf(QLatin1String(name)));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("updateProgressBanner")) && listView->mapToScene(QPointF(0, 0)).y() > listTop; }));
    ASSERT_TRUE(nextFrame(window));
    const QStringList now = rows(underPointer);
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now, before);
    EXPECT_EQ(rows(hovered).join(", ").toStdString(), now.first().toStdString());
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
    // Controls follow the pointer as on the desktop (the offscreen platform turns that off), so
    // their tooltips show.
    const bool hoverEffects = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    const auto restoreHoverEffects = qScopeGuard([&] { QGuiApplication::styleHints()->setUseHoverEffects(hoverEffects); });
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
    // It names and counts only what it starts: the two cask updates, not Keynote's App Store update.
    EXPECT_EQ(text(window, QStringLiteral("updateAllConfirmButton")), QStringLiteral("Update 2 Apps"));
    EXPECT_EQ(text(window, QStringLiteral("updateAllMessage")),
              QStringLiteral("This will update 2 applications that don't require administrator permissions."));
    QStringList updatable = list().updatableApplicationNames();
    updatable.sort(); // in the order of the list, which a discovery pass does not promise
    EXPECT_EQ(updatable, (QStringList{"1Password", "Cyberduck"}));
    screenshot(window, QStringLiteral("demo-update-all-dialog"));
    click(window, item(window, QStringLiteral("updateAllConfirmButton")));

    ASSERT_TRUE(test::spinUntil([&] { return list().activeUpdatesCount() == 2; }));
    EXPECT_EQ(updates().updateState(idOf(QStringLiteral("Keynote"))).kind(), UpdateState::Kind::None);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("cancelAllButton")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("updateAllButton")));
    // The pointer on "Cancel All" shows its help, not that of the hidden "Update All" in its place
    // (which, with updates running, cannot be pressed).
    QQuickItem *cancelAll = item(window, QStringLiteral("cancelAllButton"));
    QTest::mouseMove(window, centre(cancelAll));
    auto toolTip = [](QObject *control, const char *property) {
        return QQmlProperty(control, QLatin1String("ToolTip.") + QLatin1String(property), qmlContext(control)).read();
    };
    auto *shown = qvariant_cast<QObject *>(toolTip(cancelAll, "toolTip"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(test::spinUntil([&] { return shown->property("opened").toBool(); }));
    EXPECT_EQ(shown->property("text").toString().toStdString(), "Cancel all running updates");
    EXPECT_FALSE(toolTip(updateAll, "visible").toBool());
    screenshot(window, QStringLiteral("demo-cancel-all"));

    // brew goes on after Cancel All once it upgrades: both rows say so, and nothing is offered to
    // start them again.
    ASSERT_TRUE(test::spinUntil([&] {
        return logs->contains(QStringLiteral("[INFO] Upgrading cyberduck with --force")) &&
               logs->contains(QStringLiteral("[INFO] Upgrading 1password with --force"));
    }));
    click(window, item(window, QStringLiteral("cancelAllButton")));
    ASSERT_TRUE(test::spinUntil([&] { return list().activeUpdatesCount() == 0; }));
    for (const QString &name : {QStringLiteral("Cyberduck"), QStringLiteral("1Password")}) {
        QQuickItem *r = row(window, name);
        ASSERT_TRUE(r);
        EXPECT_EQ(find<QObject>(r, QStringLiteral("rowVersionLine"))->property("text").toString(), QStringLiteral("Cancelling..."));
    }
    EXPECT_FALSE(item(window, QStringLiteral("updateAllButton"))) << "nothing that Update All would start";
    EXPECT_FALSE(item(window, QStringLiteral("cancelAllButton")));
    EXPECT_TRUE(find(window, QStringLiteral("refreshListButton"))->isEnabled());

    // brew ends: both upgrades are on disk and shown; only Keynote's App Store update is left, which
    // "Update All" does not start, so it is not offered.
    open(QStringLiteral("cyberduck"));
    open(QStringLiteral("1password"));
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 0 && !updates().isCancelling(idOf(QStringLiteral("1Password"))) &&
                                             !updates().isCancelling(idOf(QStringLiteral("Cyberduck"))); },
                                std::chrono::seconds(30)));
    EXPECT_EQ(list().application(idOf(QStringLiteral("1Password")))->shortVersion, QStringLiteral("8.12.30"));
    EXPECT_EQ(updates().masUpdateCount(), 1);
    EXPECT_EQ(list().updatableCount(), 0);
    ASSERT_TRUE(settled(window));
    EXPECT_FALSE(item(window, QStringLiteral("updateAllButton")));
}

// brew cannot be stopped half-way: after Cancel the row and the pane say "Cancelling..." until brew
// has ended (a start refused meanwhile says why), then the application shows as it is on disk.
TEST_F(MainWindowTest, ACancelShowsUntilBrewHasEndedThenTheApplicationAsItIsOnDisk) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(850, 500));
    const QString id = idOf(QStringLiteral("Cyberduck"));
    click(window, row(window, QStringLiteral("Cyberduck")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    click(window, item(window, QStringLiteral("caskUpdateButton")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("actionCancelButton")) != nullptr; }));
    // Cancelled while brew upgrades (before that, the run would simply stop).
    ASSERT_TRUE(test::spinUntil([&] { return logs->contains(QStringLiteral("[INFO] Upgrading cyberduck with --force")); }));
    ASSERT_NO_FATAL_FAILURE(cancelAndSeeItLast(window, QStringLiteral("caskUpdateButton")));
    QQuickItem *cancelling = row(window, QStringLiteral("Cyberduck"));
    ASSERT_TRUE(cancelling);
    EXPECT_EQ(find<QObject>(cancelling, QStringLiteral("rowVersionLine"))->property("text").toString(), QStringLiteral("Cancelling..."));
    EXPECT_TRUE(item(cancelling, QStringLiteral("rowUpdatingIndicator")));
    click(window, cancelling, Qt::RightButton);
    QObject *menu = find<QObject>(window, QStringLiteral("rowContextMenu"));
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menuEntries(menu), (QStringList{"Update [disabled]", "Exclude"}));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !menu->property("opened").toBool(); }));

    // A start from elsewhere meanwhile is refused, and the pane says why.
    updates().startUpdateApplication(&list(), id);
    ASSERT_TRUE(test::spinUntil([&] {
        return text(window, QStringLiteral("actionStatusText")) == QStringLiteral("Cancelling... try again when done");
    }));
    screenshotsLightAndDark(window, QStringLiteral("demo-cancelling"), *settings);

    // brew ends: the upgrade it finished is read from disk, in the row and in the pane.
    open(QStringLiteral("cyberduck"));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(id)->shortVersion == QStringLiteral("9.5.3"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("actionProgress")); }));
    EXPECT_FALSE(updates().brewUpdate(id));
    EXPECT_FALSE(item(window, QStringLiteral("caskActionArea")));
    EXPECT_EQ(text(find<QObject>(window, QStringLiteral("headerVersionLine")), QStringLiteral("installedVersion")), QStringLiteral("9.5.3"));
    QQuickItem *updated = row(window, QStringLiteral("Cyberduck"));
    EXPECT_EQ(find<QObject>(updated, QStringLiteral("rowVersionLine"))->property("text").toString(), QStringLiteral("9.5.3"));
    EXPECT_FALSE(item(updated, QStringLiteral("rowUpdatingIndicator")));
    EXPECT_FALSE(item(updated, QStringLiteral("rowUpdateArrow")));
    screenshotsLightAndDark(window, QStringLiteral("demo-cancelled-upgrade-on-disk"), *settings);
}

// The same for an adoption: "Cancelling..." until brew has ended, then the application as brew
// left it (adopted), with no second adoption run meanwhile.
TEST_F(MainWindowTest, ACancelledAdoptionShowsUntilBrewHasEndedThenTheAdoptedApplication) {
    touch(QStringLiteral("hold-install-rectangle"));
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    const QString id = idOf(QStringLiteral("Rectangle"));
    CaskViewModel &casks = app->container().caskViewModel();
    click(window, row(window, QStringLiteral("Rectangle")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptButton")) != nullptr; }));
    click(window, item(window, QStringLiteral("adoptButton")));
    ASSERT_TRUE(test::spinUntil([&] { return casks.mainCaskAdoptionProgress().value(id).kind() == UpdateState::Kind::Installing; }));
    ASSERT_NO_FATAL_FAILURE(cancelAndSeeItLast(window, QStringLiteral("adoptButton")));
    casks.startAdoptCask(&list(), id, QStringLiteral("rectangle")); // as a second press would
    ASSERT_TRUE(test::spinUntil([&] {
        return text(window, QStringLiteral("actionStatusText")) == QStringLiteral("Cancelling... try again when done");
    }));
    screenshotsLightAndDark(window, QStringLiteral("demo-adoption-cancelling"), *settings);

    touch(QStringLiteral("install-rectangle"));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(id) && list().application(id)->alreadyAdopted; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return !casks.mainCaskAdoptionProgress().contains(id) && !item(window, QStringLiteral("actionProgress")); }));
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Adopting existing app to cask: rectangle")), 1) << "one brew install --adopt";
    ASSERT_TRUE(test::spinUntil([&] { return !list().isDiscovering(); }));
    click(window, row(window, QStringLiteral("Rectangle")));
    ASSERT_TRUE(test::spinUntil([&] { return app->container().detailViewModel().displayStateName() == QStringLiteral("brewManaged"); }));
    screenshotsLightAndDark(window, QStringLiteral("demo-cancelled-adoption-adopted"), *settings);
}

// A normal session prints no QML warning: the list with its icons (one bundle has none), the
// detail pane of a bundle without an icon and of an App Store application, the application menu
// and a row's menu.
TEST_F(MainWindowTest, ANormalSessionPrintsNoQmlWarning) {
    test::QmlWarnings warnings;
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    for (const Application &a : list().applications()) {
        QQuickItem *icon = find(row(window, a.displayName), QStringLiteral("rowIcon"));
        ASSERT_TRUE(icon) << a.displayName.toStdString();
        ASSERT_TRUE(test::spinUntil([&] { return find(icon, QStringLiteral("iconImage"))->property("status").toInt() != 2 /* Loading */; }));
    }
    // Icons are decoded at the size shown, a bundle without one gets the grey tile.
    QQuickItem *gimpIcon = find(row(window, QStringLiteral("GIMP")), QStringLiteral("rowIcon"));
    EXPECT_TRUE(gimpIcon->property("hasIcon").toBool());
    EXPECT_EQ(find(gimpIcon, QStringLiteral("iconImage"))->implicitWidth(), 44) << "the 128 px image shown at 44 points";
    QQuickItem *helper = row(window, QStringLiteral("Terminal Helper"));
    EXPECT_FALSE(find(helper, QStringLiteral("rowIcon"))->property("hasIcon").toBool());
    EXPECT_TRUE(test::spinUntil([&] { return item(helper, QStringLiteral("iconFallback")) != nullptr; }));

    click(window, helper);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("headerIcon")) != nullptr; }));
    EXPECT_TRUE(test::spinUntil([&] { return item(find(window, QStringLiteral("headerIcon")), QStringLiteral("iconFallback")) != nullptr; }));
    click(window, row(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masAppIcon")) != nullptr; }));
    EXPECT_TRUE(test::spinUntil([&] { return find(window, QStringLiteral("masAppIcon"))->property("hasIcon").toBool(); }));

    // The application menu makes its entries when it first opens; they stay with it.
    QObject *appMenu = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (appMenu = find<QObject>(window, QStringLiteral("appMenu"))) != nullptr; }));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(QMetaObject::invokeMethod(appMenu, "open"));
        ASSERT_TRUE(test::spinUntil([&] { return appMenu->property("opened").toBool(); }));
        EXPECT_EQ(appMenu->property("count").toInt(), 6);
        screenshot(window, QStringLiteral("demo-app-menu"));
        QMetaObject::invokeMethod(appMenu, "close");
        ASSERT_TRUE(test::spinUntil([&] { return !appMenu->property("visible").toBool(); }));
        app->engine().collectGarbage();
        // What the collection let go of is deleted through the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    click(window, row(window, QStringLiteral("Rectangle")), Qt::RightButton);
    QObject *rowMenu = find<QObject>(window, QStringLiteral("rowContextMenu"));
    ASSERT_TRUE(rowMenu);
    ASSERT_TRUE(test::spinUntil([&] { return rowMenu->property("opened").toBool(); }));
    QMetaObject::invokeMethod(rowMenu, "close");
    ASSERT_TRUE(test::spinUntil([&] { return !rowMenu->property("visible").toBool(); }));

    const QStringList printed = warnings.all();
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
}

// The refresh after an adoption keeps the user's place: the application they stayed on is seen
// adopted, and one they moved to meanwhile stays selected with the cask they typed for it.
TEST_F(MainWindowTest, AnAdoptionKeepsTheSelectionAndTheTypedCaskThroughItsRefresh) {
    qputenv("ZENDRY_DEMO_ADOPT_GATE", demo.gate.toUtf8());
    const auto letThrough = qScopeGuard([&] {
        for (const char *token : {"rectangle", "spotify"}) QFile(demo.gate + "/adopt-" + token).open(QIODevice::WriteOnly);
        qunsetenv("ZENDRY_DEMO_ADOPT_GATE");
    });
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(850, 500));
    DetailViewModel &detail = app->container().detailViewModel();
    const auto adoptFirstSuggestion = [&](const QString &name) {
        click(window, row(window, name));
        QQuickItem *option = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (option = item(window, QStringLiteral("caskOptionRow_0"))) != nullptr; }));
        click(window, item(option, QStringLiteral("adoptButton")));
        ASSERT_TRUE(test::spinUntil([&] { return text(option, QStringLiteral("actionStatusText")) == QStringLiteral("Installing..."); }));
    };
    const auto refreshedWith = [&](const QString &name) {
        return test::spinUntil([&] { return list().application(idOf(name))->alreadyAdopted && !list().isDiscovering(); },
                               std::chrono::seconds(30));
    };

    // Staying on the application: after the refresh it is still shown, now adopted.
    adoptFirstSuggestion(QStringLiteral("Rectangle"));
    QFile(demo.gate + QStringLiteral("/adopt-rectangle")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(refreshedWith(QStringLiteral("Rectangle")));
    EXPECT_EQ(list().selectedApplicationId(), idOf(QStringLiteral("Rectangle")));
    ASSERT_TRUE(test::spinUntil([&] { return detail.displayStateName() == QStringLiteral("brewManaged"); }));
    EXPECT_FALSE(item(window, QStringLiteral("selectionPlaceholderView"))) << "never the welcome screen";
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("brewCaskAdoptedView")) != nullptr; }));
    screenshotsLightAndDark(window, QStringLiteral("demo-adopted-in-place"), *settings);

    // Moving on while Spotify is adopted and typing a cask for Notes Plus: both stay.
    adoptFirstSuggestion(QStringLiteral("Spotify"));
    click(window, row(window, QStringLiteral("Notes Plus")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (field = item(window, QStringLiteral("customCaskField"))) != nullptr; }));
    click(window, field);
    for (const char c : {'m', 'y', '-', 't', 'o', 'o', 'l'}) QTest::keyClick(window, c);
    ASSERT_EQ(app->container().caskViewModel().customCaskName(), QStringLiteral("my-tool"));
    QFile(demo.gate + QStringLiteral("/adopt-spotify")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(refreshedWith(QStringLiteral("Spotify")));
    EXPECT_EQ(list().selectedApplicationId(), idOf(QStringLiteral("Notes Plus")));
    EXPECT_EQ(detail.selectedApplicationId(), idOf(QStringLiteral("Notes Plus")));
    ASSERT_TRUE(test::spinUntil([&] { return (field = item(window, QStringLiteral("customCaskField"))) != nullptr; }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("my-tool"));
    EXPECT_EQ(app->container().caskViewModel().customCaskName(), QStringLiteral("my-tool"));
    screenshotsLightAndDark(window, QStringLiteral("demo-place-kept"), *settings);
}

// A cask index that cannot be loaded is said above the list, which still holds the applications on
// disk; once the index loads again a refresh matches them and the notice goes.
TEST_F(MainWindowTest, AnIndexThatCannotBeLoadedIsSaidAboveTheApplications) {
    const QString served = locations.caskIndexUrl;
    setLocations([](Locations &l) { l.caskIndexUrl = test::TestHttpServer::refusingUrl(QStringLiteral("/api/cask.json")).toString(); });
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering() && item(window, "applicationList"); },
                                std::chrono::seconds(30)));
    EXPECT_EQ(text(window, QStringLiteral("headerCount")), QStringLiteral("(10)")) << "the applications on disk, not an empty list";
    ASSERT_TRUE(item(window, QStringLiteral("listErrorNotice")));
    EXPECT_EQ(text(window, QStringLiteral("listErrorText")),
              QStringLiteral("The cask index could not be loaded (Connection refused). No application is matched to a cask until it "
                             "loads: use Refresh to try again."));
    QQuickItem *notice = item(window, QStringLiteral("listErrorNotice"));
    EXPECT_LE(notice->mapToScene(QPointF(0, notice->height())).y(), window->height() / 2) << "where the user looks first";
    screenshotsLightAndDark(window, QStringLiteral("demo-index-unavailable"), *settings);

    setLocations([&](Locations &l) { l.caskIndexUrl = served; });
    click(window, item(window, QStringLiteral("refreshListButton")));
    ASSERT_TRUE(test::spinUntil([&] { return list().adoptableCount() == 4 && !list().isDiscovering() && item(window, "applicationList"); },
                                std::chrono::seconds(30)));
    EXPECT_FALSE(item(window, QStringLiteral("listErrorNotice")));
    EXPECT_EQ(text(window, QStringLiteral("headerBadgeCount")), QStringLiteral("(4)"));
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
    ASSERT_TRUE(nextFrame(window)); // laid out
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
