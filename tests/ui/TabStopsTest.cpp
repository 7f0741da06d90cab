// Every place the Tab key stops at in the program's windows shows that it has the keyboard focus:
// tried as a person does, with real Tab presses through the whole round of each window and screen,
// comparing the picture of each stop with the picture once the focus has moved on. And the
// keyboard never loses its place: a control that hides hands the focus on to what takes its place,
// the settings window's only stop shows it on Tab, and the application menu opens from the keys.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace zendry;

namespace {

class TabStopsTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        endProgram(app);
        DemoWindowTest::TearDown();
    }
    static QString describe(QQuickItem *i) {
        if (!i) return QStringLiteral("(none)");
        const QString name = i->objectName().isEmpty() ? QStringLiteral("(unnamed)") : i->objectName();
        return name + QLatin1Char(' ') + QString::fromLatin1(i->metaObject()->className());
    }

    struct Stop {
        QPointer<QQuickItem> item;
        QString what;
        QRect rect; // in the window's pixels, with room for a ring drawn around it
        QImage picture;
        bool inView = false; // the whole item shows, every scrolling area around it moved to it
    };
    // Presses Tab until the focus comes back to where the round began (at most `limit` presses)
    // and gives each stop with a picture of the window as it stood there.
    static QList<Stop> tabRound(QQuickWindow *window, int limit = 60) {
        QList<Stop> stops;
        QQuickItem *first = nullptr;
        for (int press = 0; press < limit; ++press) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            if (!focused) break;
            if (press > 0 && focused == first) break;
            if (press == 0) first = focused;
            Stop stop;
            stop.item = focused;
            stop.what = describe(focused);
            // Where the window shows it once the areas around it have moved to it.
            stop.picture = settledPicture(window);
            const qreal ratio = window->effectiveDevicePixelRatio();
            const QRectF scene = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())).adjusted(-4, -4, 4, 4);
            stop.rect = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect();
            stop.inView = wholeInView(window, focused);
            stops << stop;
        }
        return stops;
    }
    // The stops whose place looks the same with the focus on them as with the focus gone on to
    // the next stop (a lone stop: as with the keyboard in another window): a person cannot tell
    // that the focus is there.
    static QStringList unmarkedStops(const QList<Stop> &stops, const QImage &focusElsewhere) {
        QStringList unmarked;
        for (qsizetype k = 0; k < stops.size(); ++k) {
            const Stop &here = stops[k];
            const QImage &without = stops.size() > 1 ? stops[(k + 1) % stops.size()].picture : focusElsewhere;
            const QRect r = here.rect.intersected(here.picture.rect());
            if (without.isNull() || here.picture.copy(r) == without.copy(r)) unmarked << here.what;
        }
        return unmarked;
    }
    // A picture of the window while another one has the keyboard.
    static QImage pictureWithFocusIn(QQuickWindow *window, QQuickWindow *other) {
        if (!other || !activate(other)) return {};
        const QImage picture = settledPicture(window);
        return activate(window) ? picture : QImage();
    }
    // Tabs once round the window, and expects every stop to show the focus, whole in view, and
    // `mustStop` among them. `other`: another window of the program, which takes the keyboard for
    // a round of one stop.
    void expectEveryStopMarked(QQuickWindow *window, const char *screen, const QString &mustStop, QQuickWindow *other = nullptr) {
        SCOPED_TRACE(screen);
        const QList<Stop> stops = tabRound(window);
        ASSERT_FALSE(stops.isEmpty());
        const QImage elsewhere = stops.size() == 1 ? pictureWithFocusIn(window, other) : QImage();
        QStringList all, outOfView;
        for (const Stop &s : stops) {
            all << s.what;
            if (!s.inView) outOfView << s.what;
        }
        const std::string round = all.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(unmarkedStops(stops, elsewhere).join(QStringLiteral(", ")).toStdString(), "") << "round: " << round;
        EXPECT_EQ(outOfView.join(QStringLiteral(", ")).toStdString(), "") << "round: " << round;
        EXPECT_TRUE(std::any_of(stops.cbegin(), stops.cend(), [&](const Stop &s) { return s.item && s.item->objectName() == mustStop; }))
            << "round: " << round;
    }

    std::unique_ptr<ZendryApp> app;
};

// The main window with nothing selected, and with each kind of application shown in the detail
// pane: adopted with an update, adoptable with suggestions and the custom cask field, from the App
// Store.
TEST_F(TabStopsTest, EveryTabStopOfTheMainWindowShowsTheFocus) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window && activate(window));
    SidebarViewModel &list = app->container().sidebarViewModel();
    const QString applications = QStringLiteral("applicationList");
    expectEveryStopMarked(window, "nothing selected", applications);
    for (const char *name : {"1Password", "Fantastical", "GIMP", "Keynote"}) {
        ASSERT_TRUE(selectAndShow(window, list, QString::fromLatin1(name)));
        expectEveryStopMarked(window, name, applications);
    }
}

// The settings window, on each of its panes: the About pane has no control, and its round is the
// category list alone.
TEST_F(TabStopsTest, EveryTabStopOfTheSettingsWindowShowsTheFocus) {
    QQuickWindow *mainWindow = startProgramWithList(app);
    ASSERT_TRUE(mainWindow);
    app->openWindow(QStringLiteral("settings"));
    QQuickWindow *window = app->settingsWindow();
    ASSERT_TRUE(window && activate(window));
    SettingsViewModel &settingsState = app->container().settingsViewModel();
    for (const char *pane : {"Preferences", "Permissions", "Mac App Store", "About"}) {
        settingsState.setSelectedCategoryName(QString::fromLatin1(pane));
        ASSERT_TRUE(test::spinUntil([&] { return nothingLoading(window->contentItem()); }));
        expectEveryStopMarked(window, pane, QStringLiteral("settingsSidebar"), mainWindow);
    }
}

// The application list and the settings window's category list show their ring only while the
// keyboard brought the focus there: not when the window gives it to them as it opens, nor after a
// click on a row, nor once a menu opened from a row has closed; Tab and their keys show it, and
// it stays as it was while another window has the keyboard.
struct RingCase {
    const char *window; // "main" or "settings"
    QString list;
    QString row;        // a row of it to click: a category, or an application by its name
    QString rowMenu;    // the menu a right click on the row opens; empty: none
};

void PrintTo(const RingCase &c, std::ostream *out) { *out << c.window; }

class FocusRingTest : public TabStopsTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(FocusRingTest, TheRingShowsOnlyForTheKeyboard) {
    const RingCase c = GetParam();
    QQuickWindow *mainWindow = startProgramWithList(app);
    ASSERT_TRUE(mainWindow);
    app->openWindow(QStringLiteral("settings"));
    const bool inSettings = QByteArray(c.window) == "settings";
    QQuickWindow *window = inSettings ? app->settingsWindow() : mainWindow;
    QQuickWindow *other = inSettings ? mainWindow : app->settingsWindow();
    ASSERT_TRUE(window && other && activate(window));
    const QString row = window == mainWindow ? QStringLiteral("applicationRow_") + test::applicationIdOf(app->container().sidebarViewModel(), c.row) : c.row;
    QQuickItem *list = item(window, c.list);
    ASSERT_TRUE(list);
    QQuickItem *ring = find(list, QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    const auto shows = [&] { return list->hasActiveFocus() && ring->isVisible(); };
    const auto quiet = [&] { return list->hasActiveFocus() && !ring->isVisible(); };

    EXPECT_TRUE(quiet()) << "given the focus by the window";
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(shows()) << "reached with Tab";
    click(window, item(window, row));
    EXPECT_TRUE(quiet()) << "a row clicked";
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_TRUE(shows()) << "a key used";
    ASSERT_TRUE(activate(other) && activate(window));
    EXPECT_TRUE(shows()) << "back from another window";
    if (!c.rowMenu.isEmpty()) {
        click(window, item(window, row), Qt::RightButton);
        QObject *menu = find<QObject>(window, c.rowMenu);
        ASSERT_TRUE(menu && test::spinUntil([&] { return menu->property("opened").toBool(); }));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !menu->property("visible").toBool(); }));
        EXPECT_TRUE(quiet()) << "the row's menu closed";
    }
    if (window != mainWindow) {
        window->close();
        app->openWindow(QStringLiteral("settings"));
        ASSERT_TRUE(activate(window));
        EXPECT_TRUE(quiet()) << "the window opened again";
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, FocusRingTest,
                         ::testing::Values(RingCase{"main", QStringLiteral("applicationList"), QStringLiteral("Cyberduck"), QStringLiteral("rowContextMenu")},
                                           RingCase{"settings", QStringLiteral("settingsSidebar"), QStringLiteral("categoryRow_Permissions"), QString()}),
                         [](const auto &info) { return std::string(info.param.window) + "Window"; });

} // namespace


namespace {

// How a button is pressed: Tab to it and Space, or a click.
enum class Press { WithKeys, WithPointer };

// A control that hides while it has the keyboard focus hands it on to the control shown in its
// place, shown as it was shown (a ring after the keyboard, none after a click): an action's button
// to the Cancel of its progress row, Update All (through its dialog) to Cancel All. Then Tab goes
// on from there to the next control; or the work fails, or is cancelled and fails, and the button
// comes back in the Cancel's place, and the focus with it; or the work ends and nothing comes
// back: then the Cancel, gone, keeps the focus unseen, the keys press nothing, and Tab goes on.
// (A click gives a toolbar button no focus: Update All is pressed with keys only.)
enum class Then { Tab, WorkFails, Cancel, WorkEnds };

struct HandOverCase {
    const char *name;
    QString application; // shown in the detail pane first; empty: none
    QString button;      // the button pressed
    QString confirm;     // the prominent button of the dialog the press opens; empty: none
    QString heir;        // the control shown in the button's place
    Then then;
    QString next;        // the stop the next Tab reaches
    Press press = Press::WithKeys;
};

void PrintTo(const HandOverCase &c, std::ostream *out) { *out << c.name << (c.press == Press::WithKeys ? " with keys" : " with the pointer"); }

class FocusHandOverTest : public TabStopsTest, public ::testing::WithParamInterface<HandOverCase> {
protected:
    void SetUp() override {
        TabStopsTest::SetUp();
        if (HasFatalFailure()) return;
        touch(QStringLiteral("hold-install-rectangle"));
    }
    void TearDown() override {
        for (const char *gate : {"upgrade-409183694", "upgrade-cyberduck", "upgrade-1password", "install-rectangle"}) touch(QString::fromLatin1(gate));
        TabStopsTest::TearDown();
    }
    // Presses the button as a person does; false when the keyboard did not reach it.
    static bool press(QQuickWindow *window, QQuickItem *button, Press how) {
        if (how == Press::WithPointer) {
            click(window, button);
            return true;
        }
        for (int i = 0; i < 40 && !button->property("visualFocus").toBool(); ++i) QTest::keyClick(window, Qt::Key_Tab);
        if (!button->property("visualFocus").toBool()) return false;
        QTest::keyClick(window, Qt::Key_Space);
        return true;
    }
};

TEST_P(FocusHandOverTest, AControlThatHidesHandsTheFocusToWhatTakesItsPlace) {
    const HandOverCase c = GetParam();
    const bool keys = c.press == Press::WithKeys;
    if (c.then != Then::Tab) writeState(QStringLiteral("failing"), "cyberduck\n1password\n");
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window && activate(window));
    if (!c.application.isEmpty()) ASSERT_TRUE(selectAndShow(window, app->container().sidebarViewModel(), c.application));
    QQuickItem *button = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (button = item(window, c.button)) && button->isEnabled(); }));
    ASSERT_TRUE(reachable(window, button));
    ASSERT_TRUE(press(window, button, c.press));
    if (!c.confirm.isEmpty()) {
        QQuickItem *confirm = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (confirm = item(window, c.confirm)) != nullptr; }));
        if (keys) QTest::keyClick(window, Qt::Key_Return);
        else click(window, confirm);
    }

    QQuickItem *heir = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (heir = item(window, c.heir)) && heir->hasActiveFocus(); }))
        << "the focus is on " << describe(window->activeFocusItem()).toStdString();
    EXPECT_EQ(heir->property("visualFocus").toBool(), keys);
    if (keys && c.then == Then::Tab) screenshotsLightAndDark(window, QStringLiteral("focus-handed-over-%1").arg(QString::fromLatin1(c.name)), *settings);
    switch (c.then) {
    case Then::Tab: {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *next = window->activeFocusItem();
        EXPECT_EQ(describe(next).toStdString(), describe(item(window, c.next)).toStdString());
        EXPECT_TRUE(next && next->property("visualFocus").toBool());
        return;
    }
    case Then::WorkEnds: {
        touch(QStringLiteral("upgrade-409183694"));
        UpdateViewModel &updates = app->container().updateViewModel();
        ASSERT_TRUE(test::spinUntil([&] { return updates.activeUpdateCount() == 0 && !item(window, c.heir) && !item(window, c.button); },
                                    std::chrono::seconds(30)));
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(window, key);
        EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Cancelling"))) << "the hidden Cancel was pressed";
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_EQ(describe(window->activeFocusItem()).toStdString(), describe(item(window, c.next)).toStdString());
        return;
    }
    case Then::Cancel:
        // Pressed as the button was; the work ends only once its brew has.
        if (keys) QTest::keyClick(window, Qt::Key_Space);
        else click(window, heir);
        ASSERT_TRUE(test::spinUntil([&] { return app->container().updateViewModel().activeUpdateCount() == 0 || !heir->isVisible(); }));
        [[fallthrough]];
    case Then::WorkFails:
        for (const char *gate : {"upgrade-cyberduck", "upgrade-1password"}) touch(QString::fromLatin1(gate));
        break;
    }
    ASSERT_TRUE(test::spinUntil([&] { return (button = item(window, c.button)) && button->hasActiveFocus(); }, std::chrono::seconds(30)))
        << "the focus is on " << describe(window->activeFocusItem()).toStdString();
    EXPECT_EQ(button->property("visualFocus").toBool(), keys);
}

std::vector<HandOverCase> handOverCases() {
    const QString cancel = QStringLiteral("actionCancelButton");
    const QString cyberduck = QStringLiteral("Cyberduck"), caskUpdate = QStringLiteral("caskUpdateButton");
    const QString updateAll = QStringLiteral("updateAllButton"), confirm = QStringLiteral("updateAllConfirmButton"), cancelAll = QStringLiteral("cancelAllButton");
    const std::vector<HandOverCase> actions = {
        {"AppStoreUpdate", QStringLiteral("Keynote"), QStringLiteral("masUpdateButton"), {}, cancel, Then::Tab, QStringLiteral("viewInAppStoreButton")},
        {"AppStoreUpdateEnds", QStringLiteral("Keynote"), QStringLiteral("masUpdateButton"), {}, cancel, Then::WorkEnds, QStringLiteral("viewInAppStoreButton")},
        {"Adoption", QStringLiteral("Rectangle"), QStringLiteral("adoptButton"), {}, cancel, Then::Tab, QStringLiteral("homepageButton")},
        {"CaskUpdate", cyberduck, caskUpdate, {}, cancel, Then::Tab, QStringLiteral("caskHomepage")},
        {"CaskUpdateFails", cyberduck, caskUpdate, {}, cancel, Then::WorkFails, {}},
        {"CaskUpdateCancelled", cyberduck, caskUpdate, {}, cancel, Then::Cancel, {}},
    };
    std::vector<HandOverCase> cases;
    for (const HandOverCase &action : actions)
        for (const Press press : {Press::WithKeys, Press::WithPointer}) {
            HandOverCase c = action;
            c.press = press;
            cases.push_back(c);
        }
    cases.push_back({"UpdateAll", {}, updateAll, confirm, cancelAll, Then::Tab, QStringLiteral("filterMenuButton")});
    cases.push_back({"UpdateAllFails", {}, updateAll, confirm, cancelAll, Then::WorkFails, {}});
    cases.push_back({"UpdateAllCancelled", {}, updateAll, confirm, cancelAll, Then::Cancel, {}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Swaps, FocusHandOverTest, ::testing::ValuesIn(handOverCases()),
                         [](const auto &info) { return std::string(info.param.name) + (info.param.press == Press::WithKeys ? "_WithKeys" : "_WithPointer"); });

// Tab on the settings window's only stop (its About pane has no control) stays on the category
// list, and the list shows its ring: after a click on "About" the list had the focus unseen, and
// Tab showed it nowhere. Shift+Tab alike.
TEST_F(TabStopsTest, TabOnTheSettingsWindowsOnlyStopShowsIt) {
    ASSERT_TRUE(startProgramWithList(app));
    app->openWindow(QStringLiteral("settings"));
    QQuickWindow *window = app->settingsWindow();
    ASSERT_TRUE(window && activate(window));
    QQuickItem *list = item(window, QStringLiteral("settingsSidebar"));
    ASSERT_TRUE(list);
    QQuickItem *ring = find(list, QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(key);
        click(window, item(window, QStringLiteral("categoryRow_About")));
        ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("aboutView")) && nothingLoading(window->contentItem()); }));
        ASSERT_TRUE(list->hasActiveFocus() && !ring->isVisible());
        QTest::keyClick(window, key, modifiers);
        EXPECT_TRUE(list->hasActiveFocus() && ring->isVisible());
        EXPECT_EQ(app->container().settingsViewModel().selectedCategoryName(), QStringLiteral("About"));
    }
    screenshotsLightAndDark(window, QStringLiteral("focus-settings-about-tab"), *settings);
}

// The application menu opens from the keyboard in either window as this desktop's menu bars do:
// F10 opens it, and so does Alt with its title's underlined letter, on its first entry; Down and
// Up walk its entries, Escape closes it, and the focus is back where it was, shown as it was;
// Return triggers the entry chosen ("Check for Updates…", whose outcome shows in that window).
struct MenuKeyCase {
    const char *window; // "main" or "settings"
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const MenuKeyCase &c, std::ostream *out) { *out << c.window << (c.key == Qt::Key_F10 ? " F10" : " Alt+Z"); }

class MenuKeysTest : public TabStopsTest, public ::testing::WithParamInterface<MenuKeyCase> {
protected:
    // The menu once it stands open, with the index of its entry chosen; null when it did not open.
    static QObject *openedMenu(QQuickWindow *window) {
        QObject *menu = nullptr;
        test::spinUntil([&] { return (menu = find<QObject>(window, QStringLiteral("appMenu"))) && menu->property("opened").toBool(); });
        return menu && menu->property("opened").toBool() ? menu : nullptr;
    }
    static QString chosen(QObject *menu) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, menu->property("currentIndex").toInt()));
        return entry && entry->property("highlighted").toBool() ? entry->objectName() : QStringLiteral("(none)");
    }
};

TEST_P(MenuKeysTest, TheKeyboardOpensTheApplicationMenuAndWalksIt) {
    const MenuKeyCase c = GetParam();
    QQuickWindow *mainWindow = startProgramWithList(app);
    ASSERT_TRUE(mainWindow);
    if (QByteArray(c.window) == "settings") app->openWindow(QStringLiteral("settings"));
    QQuickWindow *window = QByteArray(c.window) == "settings" ? app->settingsWindow() : mainWindow;
    ASSERT_TRUE(window && activate(window));
    // The menu joins the bar after the window's first frame.
    ASSERT_TRUE(test::spinUntil([&] { return find<QObject>(window, QStringLiteral("appMenu")) != nullptr; }));
    // The keyboard on a control, its ring shown.
    QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem *before = window->activeFocusItem();
    ASSERT_TRUE(before && before->property("visualFocus").toBool()) << describe(before).toStdString();

    QTest::keyClick(window, c.key, c.modifiers);
    QObject *menu = openedMenu(window);
    ASSERT_TRUE(menu);
    EXPECT_EQ(chosen(menu), QStringLiteral("aboutMenuItem"));
    screenshotsLightAndDark(window, QStringLiteral("focus-menu-%1-%2").arg(QString::fromLatin1(c.window), c.key == Qt::Key_F10 ? "f10" : "alt"), *settings);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(chosen(menu), QStringLiteral("settingsMenuItem")) << "the divider is passed over";
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(chosen(menu), QStringLiteral("aboutMenuItem"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(describe(window->activeFocusItem()).toStdString(), describe(before).toStdString());
    EXPECT_TRUE(before->property("visualFocus").toBool()) << "the ring is gone";

    QTest::keyClick(window, c.key, c.modifiers);
    ASSERT_TRUE(menu = openedMenu(window));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_EQ(chosen(menu), QStringLiteral("checkForUpdatesMenuItem"));
    QTest::keyClick(window, Qt::Key_Return);
    QObject *outcome = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (outcome = find<QObject>(window, QStringLiteral("selfUpdateDialog"))) && outcome->property("opened").toBool(); }));
    EXPECT_FALSE(find<QObject>(window == mainWindow ? app->settingsWindow() : mainWindow, QStringLiteral("selfUpdateDialog")));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !find<QObject>(window, QStringLiteral("selfUpdateDialog")); }));
    EXPECT_EQ(describe(window->activeFocusItem()).toStdString(), describe(before).toStdString());
    EXPECT_TRUE(before->property("visualFocus").toBool()) << "the ring is gone";
}

INSTANTIATE_TEST_SUITE_P(Windows, MenuKeysTest,
                         ::testing::Values(MenuKeyCase{"main", Qt::Key_F10, Qt::NoModifier}, MenuKeyCase{"main", Qt::Key_Z, Qt::AltModifier},
                                           MenuKeyCase{"settings", Qt::Key_F10, Qt::NoModifier}, MenuKeyCase{"settings", Qt::Key_Z, Qt::AltModifier}),
                         [](const auto &info) { return std::string(info.param.window) + (info.param.key == Qt::Key_F10 ? "WindowF10" : "WindowAltZ"); });

// Shift+F10 on the list still opens the selected row's menu, not the application menu.
TEST_F(TabStopsTest, ShiftF10OpensTheRowsMenuNotTheApplicationMenu) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window && activate(window));
    ASSERT_TRUE(test::spinUntil([&] { return find<QObject>(window, QStringLiteral("appMenu")) != nullptr; }));
    ASSERT_TRUE(selectAndShow(window, app->container().sidebarViewModel(), QStringLiteral("Cyberduck")));
    ASSERT_TRUE(item(window, QStringLiteral("applicationList"))->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    QObject *rowMenu = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (rowMenu = find<QObject>(window, QStringLiteral("rowContextMenu"))) && rowMenu->property("opened").toBool(); }));
    EXPECT_FALSE(find<QObject>(window, QStringLiteral("appMenu"))->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return !rowMenu->property("visible").toBool(); }));
}

} // namespace
