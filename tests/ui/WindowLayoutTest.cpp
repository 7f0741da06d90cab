// The main window at its default size (850 x 500) against the demo sandbox, as a person meets it:
// every control of the detail pane can be reached, cards lay their texts out without overlap and
// put their actions at the trailing edge, every text on a button reads at 4.5:1 or better in
// both appearances, the selected row keeps its symbols, dialogs dim the window and pad their
// texts, icons have their corners, and closing the main window or Quit ends the program. Each
// screen is saved light and dark for a person to look at.
#include "DemoWindowSupport.h"
#include "PrivateSessionBus.h"
#include "StandInPortal.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ThemeController.h"
#include "app/ZendryApp.h"
#include "platform/Appearance.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <algorithm>

using namespace zendry;

namespace {

class WindowLayoutTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        for (const char *name : {"install-fantastical", "install-krita", "upgrade-cyberduck", "upgrade-1password"}) touch(name);
        endProgram(app);
        DemoWindowTest::TearDown();
    }
    // Serves the shipped index with more casks for Fantastical, so that it has `candidates` in all.
    void serveCandidatesForFantastical(int candidates) {
        QJsonArray index = QJsonDocument::fromJson(DemoSandbox::caskIndex()).array();
        QJsonObject original;
        for (const QJsonValue &v : index)
            if (v.toObject().value(QStringLiteral("token")).toString() == QStringLiteral("fantastical")) original = v.toObject();
        for (int i = 1; i < candidates; ++i) {
            QJsonObject other = original;
            other.insert(QStringLiteral("token"), QStringLiteral("fantastical-edition-%1").arg(i));
            other.insert(QStringLiteral("full_token"), QStringLiteral("fantastical-edition-%1").arg(i));
            other.insert(QStringLiteral("name"), QJsonArray{QStringLiteral("Fantastical Edition %1").arg(i)});
            index.append(other);
        }
        ASSERT_TRUE(demo.serve(QJsonDocument(index).toJson(QJsonDocument::Compact),
                               [&](const Locations &l) { setLocations([&](Locations &x) { x = l; }); }));
    }

    // Starts the program at its default size and waits for the first discovery and its updates.
    QQuickWindow *startWithList() { return startProgramWithList(app); }
    // Runs the application's event loop, as the program's entry does, and does `leave` in it:
    // whether the loop then ended as the program ends (the limit only keeps a broken test from
    // hanging).
    static bool eventLoopEndsAfter(const std::function<void()> &leave) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        limit.start(std::chrono::seconds(60));
        QTimer::singleShot(0, qApp, leave);
        return QGuiApplication::exec() == 0;
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    AppState &appState() { return app->container().appState(); }
    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }
    // Selects the application as a click on its row does and waits for its header.
    bool select(QQuickWindow *window, const QString &displayName) {
        return selectAndShow(window, list(), displayName);
    }
    // The pictures taken afterwards wait for the window to settle in it.
    void useTheme(const QString &theme) { settings->setValue(QStringLiteral("selectedTheme"), theme); }
    void screenshots(QQuickWindow *window, const QString &name) { screenshotsLightAndDark(window, name, *settings); }
    QRectF sceneRect(QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

    // Every button the user sees (under `root`, by default the whole window) whose text or symbol
    // reads below 4.5:1 on its fill, with the ratio measured; empty when every one reads well.
    QStringList unreadableButtons(QQuickWindow *window, QQuickItem *root) {
        const QImage shot = settledPicture(window);
        QStringList out;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *i) {
            if (!i->isVisible() || i->opacity() <= 0.01) return;
            if (i->inherits("QQuickAbstractButton") && !i->inherits("QQuickItemDelegate") && i->isEnabled() && wholeInView(window, i)) {
                auto *content = i->property("contentItem").value<QQuickItem *>();
                const double ratio = textContrast(shot, content && content->width() > 0 ? content : i);
                if (ratio < 4.5)
                    out << QStringLiteral("%1 \"%2\": %3").arg(i->objectName(), i->property("text").toString()).arg(ratio, 0, 'f', 2);
            }
            for (QQuickItem *child : i->childItems()) visit(child);
        };
        visit(root);
        return out;
    }
    QStringList unreadableButtonsLightAndDark(QQuickWindow *window) {
        QStringList out;
        for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            useTheme(theme);
            for (const QString &line : unreadableButtons(window, window->contentItem())) out << theme + QStringLiteral(": ") + line;
        }
        return out;
    }

    // Opens "Update All Applications" through its button and waits until it stands open.
    QObject *openUpdateAllDialog(QQuickWindow *window) {
        click(window, item(window, QStringLiteral("updateAllButton")));
        QObject *dialog = nullptr;
        if (!test::spinUntil([&] {
                dialog = find<QObject>(window, QStringLiteral("updateAllDialog"));
                return dialog && dialog->property("opened").toBool();
            }) ||
            !settled(window))
            return nullptr;
        return dialog;
    }
    // The item of the popup that holds the named item.
    QQuickItem *popupItemOf(QQuickWindow *window, const QString &name) {
        QQuickItem *i = find(window, name);
        while (i && !i->inherits("QQuickPopupItem")) i = i->parentItem();
        return i;
    }

    std::unique_ptr<ZendryApp> app;
};

// With two and with five candidate casks, the custom cask entry stands whole in the window and
// the suggestions' own scroll area reaches the last alternative; a custom cask that checks out
// adds its row, whose "Adopt" stays within reach.
TEST_F(WindowLayoutTest, TheBrewScreenKeepsTheCustomCaskEntryAndEveryAlternativeWithinReach) {
    for (const int candidates : {2, 5}) {
        SCOPED_TRACE(candidates);
        app.reset();
        serveCandidatesForFantastical(candidates);
        QQuickWindow *window = startWithList();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), QSize(850, 500));
        ASSERT_EQ(list().application(idOf(QStringLiteral("Fantastical")))->caskOptions.size(), candidates);
        ASSERT_TRUE(select(window, QStringLiteral("Fantastical")));
        const QString last = QStringLiteral("caskOptionRow_%1").arg(candidates - 1);
        ASSERT_TRUE(test::spinUntil([&] { return item(window, last) != nullptr && item(window, QStringLiteral("customCaskField")); }));
        ASSERT_TRUE(settled(window));

        // In view as the pane comes up: the suggestion and the whole entry, without any scrolling.
        EXPECT_TRUE(wholeInView(window, item(window, QStringLiteral("caskOptionRow_0"))));
        EXPECT_TRUE(wholeInView(window, find(window, QStringLiteral("customCaskView"))));
        EXPECT_FALSE(find(window, QStringLiteral("brewCaskAdoptedView"))->property("interactive").toBool())
            << "the screen fits: the suggestions gave way";
        screenshots(window, QStringLiteral("layout-candidates-%1").arg(candidates));
        // The last alternative and its "Adopt", through the suggestions' scroll area.
        EXPECT_TRUE(reachable(window, item(window, last)));
        EXPECT_TRUE(reachable(window, find(find(window, last), QStringLiteral("adoptButton"))));
        EXPECT_TRUE(wholeInView(window, find(window, QStringLiteral("customCaskField"))));
        screenshots(window, QStringLiteral("layout-candidates-%1-scrolled").arg(candidates));

        // A typed cask that checks out: its row and "Adopt" can be reached too.
        click(window, item(window, QStringLiteral("customCaskField")));
        for (const char c : {'k', 'r', 'i', 't', 'a'}) QTest::keyClick(window, c);
        QQuickItem *row = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (row = item(window, QStringLiteral("customCaskRow"))) != nullptr; }));
        ASSERT_TRUE(settled(window));
        EXPECT_TRUE(reachable(window, find(row, QStringLiteral("adoptButton"))));
        EXPECT_TRUE(reachable(window, item(window, QStringLiteral("caskOptionRow_0"))));
        screenshots(window, QStringLiteral("layout-candidates-%1-custom").arg(candidates));
    }
}

// The App Store card lays its wrapped lines out anew when another application changes the width
// it gets: no text of the card overlaps another.
TEST_F(WindowLayoutTest, TheStoreCardLaysItsLinesOutAnewAfterSwitchingApplications) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    for (const QString &name : {QStringLiteral("MeetingBar"), QStringLiteral("Keynote"), QStringLiteral("GIMP")}) {
        ASSERT_TRUE(select(window, name));
        ASSERT_TRUE(settled(window));
    }
    QQuickItem *card = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (card = item(window, QStringLiteral("masAppView"))) != nullptr; }));
    ASSERT_TRUE(settled(window));
    QList<QQuickItem *> texts;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *i) {
        if (!i->isVisible()) return;
        if (i->inherits("QQuickText") && !i->property("text").toString().isEmpty() && i->width() > 0) texts << i;
        for (QQuickItem *child : i->childItems()) collect(child);
    };
    collect(card);
    ASSERT_GE(texts.size(), 6);
    for (int a = 0; a < texts.size(); ++a)
        for (int b = a + 1; b < texts.size(); ++b) {
            const QRectF overlap = sceneRect(texts[a]).adjusted(0.5, 0.5, -0.5, -0.5).intersected(sceneRect(texts[b]));
            EXPECT_TRUE(overlap.isEmpty()) << texts[a]->property("text").toString().toStdString() << " overlaps "
                                           << texts[b]->property("text").toString().toStdString();
        }
    // Each wrapped line has the height its text needs.
    for (QQuickItem *t : texts) EXPECT_GE(t->height() + 0.5, t->implicitHeight()) << t->property("text").toString().toStdString();
    screenshots(window, QStringLiteral("layout-store-card-gimp"));
}

// The adopted cask card puts "Skip Update" and "Update", or the permission notice, at the
// trailing edge of its header row.
TEST_F(WindowLayoutTest, TheAdoptedCaskCardPutsItsActionsAtTheTrailingEdge) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    QQuickItem *update = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (update = item(window, QStringLiteral("caskUpdateButton"))) != nullptr; }));
    ASSERT_TRUE(settled(window));
    QQuickItem *box = find(find(window, QStringLiteral("adoptedCaskCard")), QStringLiteral("cardBox"));
    ASSERT_TRUE(box);
    EXPECT_NEAR(sceneRect(update).right(), sceneRect(box).right() - 12, 1.0);
    QQuickItem *skip = item(window, QStringLiteral("caskSkipButton"));
    EXPECT_GT(sceneRect(skip).left(), sceneRect(box).center().x());
    // One style of button side by side: the same height and rounded corners, the text inset alike.
    EXPECT_EQ(skip->height(), update->height());
    for (QQuickItem *button : {skip, update}) {
        auto *background = qvariant_cast<QQuickItem *>(button->property("background"));
        ASSERT_TRUE(background);
        EXPECT_GE(background->property("radius").toReal(), 4) << button->objectName().toStdString();
        EXPECT_GE(qvariant_cast<QQuickItem *>(button->property("contentItem"))->x(), 10) << button->objectName().toStdString();
    }
    screenshots(window, QStringLiteral("layout-adopted-card-actions"));

    appState().setHasAppManagementPermission(false);
    QQuickItem *notice = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (notice = item(window, QStringLiteral("permissionRequiredView"))) != nullptr; }));
    ASSERT_TRUE(settled(window));
    EXPECT_NEAR(sceneRect(notice).right(), sceneRect(box).right() - 12, 1.0);
    screenshots(window, QStringLiteral("layout-adopted-card-permission"));
}

// Every text on every button the detail screens, the sidebar and a dialog show reads at 4.5:1 or
// better, light and dark: the prominent buttons ("Adopt", "Update", "Cancel", "Permission
// Required", the dialogs' confirmations), the plain ones and the links.
TEST_F(WindowLayoutTest, EveryButtonTextReadsAtFourAndAHalfToOneInBothAppearances) {
    touch(QStringLiteral("hold-install-fantastical"));
    touch(QStringLiteral("hold-upgrade-cyberduck"));
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);

    ASSERT_TRUE(select(window, QStringLiteral("Fantastical")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptButton")) != nullptr; }));
    EXPECT_EQ(unreadableButtonsLightAndDark(window).join(QLatin1Char('\n')).toStdString(), "") << "suggestions";

    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masUpdateButton")) != nullptr; }));
    EXPECT_EQ(unreadableButtonsLightAndDark(window).join(QLatin1Char('\n')).toStdString(), "") << "App Store card";

    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    EXPECT_EQ(unreadableButtonsLightAndDark(window).join(QLatin1Char('\n')).toStdString(), "") << "adopted cask with an update";
    click(window, item(window, QStringLiteral("caskUpdateButton")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("actionCancelButton")) != nullptr; }));
    EXPECT_EQ(unreadableButtonsLightAndDark(window).join(QLatin1Char('\n')).toStdString(), "") << "an update in progress";
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("actionStatusText")) != nullptr; }));
    EXPECT_EQ(item(window, QStringLiteral("actionStatusText"))->property("lineCount").toInt(), 1) << "a status with room keeps one line";
    screenshots(window, QStringLiteral("readable-cancel"));
    touch(QStringLiteral("upgrade-cyberduck"));
    ASSERT_TRUE(test::spinUntil([&] { return app->container().updateViewModel().activeUpdateCount() == 0; }, std::chrono::seconds(30)));

    ASSERT_TRUE(select(window, QStringLiteral("1Password")));
    appState().setHasAppManagementPermission(false);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("permissionRequiredView")) != nullptr; }));
    EXPECT_EQ(unreadableButtonsLightAndDark(window).join(QLatin1Char('\n')).toStdString(), "") << "permission notice";
    screenshots(window, QStringLiteral("readable-permission-required"));
    appState().setHasAppManagementPermission(true);

    // A dialog's buttons, the dialog opened in each appearance; the window behind it is dimmed
    // on purpose.
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        useTheme(theme);
        QObject *dialog = openUpdateAllDialog(window);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(unreadableButtons(window, popupItemOf(window, QStringLiteral("updateAllMessage"))).join(QLatin1Char('\n')).toStdString(), "")
            << "update all dialog, " << theme.toStdString();
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !dialog->property("opened").toBool(); }));
    }
}

// Every text of the main window, its detail screens and the settings window reads at 4.5:1 or
// better on what it is drawn on, in each theme choice ("Auto" shows the system's palette here):
// the list and its rows, selected and excluded ones among them, the suggestions with their
// badges, the adopted cask with its update, the permission notice, the App Store card, a failed
// update's panel, the excluded notice, every settings pane with its selected category, and the
// open theme choice.
TEST_F(WindowLayoutTest, EveryTextReadsAtFourAndAHalfToOneInEveryThemeChoice) {
    writeState(QStringLiteral("failing"), "1password\n");
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    auto expectReadable = [&](QQuickWindow *w, const char *what, QQuickItem *root = nullptr) {
        const QStringList unreadable = unreadableTextsInEveryTheme(w, *settings, root);
        EXPECT_TRUE(unreadable.isEmpty()) << what << ":\n" << unreadable.join(QLatin1Char('\n')).toStdString();
    };
    expectReadable(window, "the list, nothing selected");

    ASSERT_TRUE(select(window, QStringLiteral("Fantastical")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("confidenceBadge")) != nullptr; }));
    expectReadable(window, "suggestions");
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    expectReadable(window, "adopted cask with an update");
    appState().setHasAppManagementPermission(false);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("permissionRequiredView")) != nullptr; }));
    expectReadable(window, "permission notice");
    appState().setHasAppManagementPermission(true);
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masAppView")) != nullptr; }));
    expectReadable(window, "App Store card");

    ASSERT_TRUE(select(window, QStringLiteral("1Password")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    click(window, item(window, QStringLiteral("caskUpdateButton")));
    touch(QStringLiteral("upgrade-1password"));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("brewErrorView")) != nullptr; }, std::chrono::seconds(30)));
    expectReadable(window, "failed update");
    screenshots(window, QStringLiteral("readable-failed-update"));

    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    click(window, item(window, QStringLiteral("exclusionButton")));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(idOf(QStringLiteral("Rectangle")))->excluded; }));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("excludedApplicationView")) != nullptr; }));
    expectReadable(window, "an excluded application, selected");
    screenshots(window, QStringLiteral("readable-excluded-selected"));
    ASSERT_TRUE(select(window, QStringLiteral("GIMP")));
    expectReadable(window, "an excluded application's row");

    app->openWindow(QStringLiteral("settings"));
    QQuickWindow *settingsWindow = app->settingsWindow();
    ASSERT_TRUE(settingsWindow);
    SettingsViewModel &panes = app->container().settingsViewModel();
    const QStringList paneNames{QStringLiteral("preferencesView"), QStringLiteral("permissionsView"), QStringLiteral("masSettingsView"),
                                QStringLiteral("aboutView")};
    for (int i = 0; i < paneNames.size(); ++i) {
        panes.setSelectedCategoryName(panes.categoryNames().at(i));
        ASSERT_TRUE(test::spinUntil([&] { return item(settingsWindow, paneNames.at(i)) != nullptr; }));
        expectReadable(settingsWindow, paneNames.at(i).toUtf8().constData());
    }
    // The theme choice, opened in each theme.
    panes.setSelectedCategoryName(panes.categoryNames().first());
    QQuickItem *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (picker = item(settingsWindow, QStringLiteral("themePicker"))) != nullptr; }));
    QObject *popup = qvariant_cast<QObject *>(picker->property("popup"));
    ASSERT_TRUE(popup);
    for (const QString &theme : {QStringLiteral("Auto"), QStringLiteral("Light"), QStringLiteral("Dark")}) {
        useTheme(theme);
        click(settingsWindow, picker);
        ASSERT_TRUE(test::spinUntil([&] { return popup->property("opened").toBool(); }));
        const QStringList unreadable = unreadableTexts(settingsWindow, qvariant_cast<QQuickItem *>(popup->property("contentItem")));
        EXPECT_TRUE(unreadable.isEmpty()) << "the open theme choice, " << theme.toStdString() << ":\n"
                                          << unreadable.join(QLatin1Char('\n')).toStdString();
        screenshot(settingsWindow, QStringLiteral("readable-theme-choice-") + theme.toLower());
        QTest::keyClick(settingsWindow, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !popup->property("opened").toBool(); }));
    }
}

// Under "Auto" the window follows the desktop's light/dark preference as a stand-in desktop portal
// states it on a private bus: the preference at start, then each switch while the program runs,
// an open dialog included; every text stays readable.
TEST_F(WindowLayoutTest, AutoFollowsTheDesktopPortalWhileTheProgramRunsOpenDialogsIncluded) {
    test::PrivateSessionBus bus;
    if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
    test::StandInPortal portal(1);
    ASSERT_TRUE(portal.serve(bus.address(), QStringLiteral("layout-portal")));
    struct Disconnect {
        ~Disconnect() { QDBusConnection::disconnectFromBus(QStringLiteral("layout-program")); }
    } disconnect;
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Auto"));
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    platform::DesktopColorScheme scheme(QDBusConnection::connectToBus(bus.address(), QStringLiteral("layout-program")));
    app->themeController().followDesktopColorScheme(&scheme);
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    QQuickItem *detailColumn = item(window, QStringLiteral("detailColumn"));
    ASSERT_TRUE(detailColumn);
    auto shade = [&] { return window->grabWindow().pixelColor(detailColumn->mapToScene({4, 60}).toPoint()).lightness(); };
    auto expectReadable = [&](const char *what) {
        const QStringList unreadable = unreadableTexts(window, window->contentItem());
        EXPECT_TRUE(unreadable.isEmpty()) << what << ":\n" << unreadable.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_TRUE(test::spinUntil([&] { return shade() < 100; })) << "dark from the portal's first answer";
    expectReadable("dark");
    screenshot(window, QStringLiteral("auto-portal-dark"));
    portal.setColorScheme(2);
    EXPECT_TRUE(test::spinUntil([&] { return shade() > 180; })) << "light at the switch";
    expectReadable("light");
    screenshot(window, QStringLiteral("auto-portal-light"));

    QObject *dialog = openUpdateAllDialog(window);
    ASSERT_TRUE(dialog);
    for (const uint colorScheme : {1u, 2u}) {
        portal.setColorScheme(colorScheme);
        ASSERT_TRUE(test::spinUntil([&] { return app->themeController().isDark() == (colorScheme == 1); }));
        QQuickItem *panel = popupItemOf(window, QStringLiteral("updateAllMessage"));
        const QStringList unreadable = unreadableTexts(window, panel) + unreadableButtons(window, panel);
        EXPECT_TRUE(unreadable.isEmpty()) << "the open dialog, scheme " << colorScheme << ":\n" << unreadable.join(QLatin1Char('\n')).toStdString();
        screenshot(window, QStringLiteral("auto-portal-dialog-") + (colorScheme == 1 ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->property("opened").toBool(); }));
}

// While the cancel of one adoption is under way, "Adopt" on the other card is refused: the notice
// shows on the card pressed, wrapped within its edge (beside the suggestion's badges too), and the
// card being cancelled goes on saying so. (Both adoptions end in a version mismatch, which a
// cancelled adoption does not show, so the application stays as it was.)
TEST_F(WindowLayoutTest, ARefusedAdoptionShowsItsNoticeOnTheCardPressedWithinItsEdge) {
    writeState(QStringLiteral("mismatch"), "fantastical|Fantastical|4.1.17|9.0\nkrita|Fantastical|4.1.17|9.0\n");
    touch(QStringLiteral("hold-install-fantastical"));
    touch(QStringLiteral("hold-install-krita"));
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Fantastical")));
    QQuickItem *suggestion = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (suggestion = item(window, QStringLiteral("caskOptionRow_0"))) != nullptr; }));
    click(window, item(window, QStringLiteral("customCaskField")));
    for (const char c : {'k', 'r', 'i', 't', 'a'}) QTest::keyClick(window, c);
    QQuickItem *custom = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (custom = item(window, QStringLiteral("customCaskRow"))) != nullptr; }));

    struct Case {
        QQuickItem *cancelled;
        QQuickItem *pressed;
        const char *release;
    };
    for (const Case &c : {Case{suggestion, custom, "install-fantastical"}, Case{custom, suggestion, "install-krita"}}) {
        SCOPED_TRACE(c.pressed->objectName().toStdString());
        ASSERT_TRUE(reachable(window, find(c.cancelled, QStringLiteral("adoptButton"))));
        click(window, item(c.cancelled, QStringLiteral("adoptButton")));
        ASSERT_TRUE(test::spinUntil([&] { return item(c.cancelled, QStringLiteral("actionCancelButton")) != nullptr; }));
        click(window, item(c.cancelled, QStringLiteral("actionCancelButton")));
        ASSERT_TRUE(test::spinUntil([&] { return text(c.cancelled, QStringLiteral("actionStatusText")) == QStringLiteral("Cancelling..."); }));

        ASSERT_TRUE(reachable(window, find(c.pressed, QStringLiteral("adoptButton"))));
        click(window, item(c.pressed, QStringLiteral("adoptButton")));
        QQuickItem *notice = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (notice = item(c.pressed, QStringLiteral("actionStatusText"))) != nullptr; }));
        EXPECT_EQ(notice->property("text").toString(), QStringLiteral("Cancelling... try again when done"));
        EXPECT_EQ(text(c.cancelled, QStringLiteral("actionStatusText")), QStringLiteral("Cancelling..."));
        ASSERT_TRUE(settled(window));
        ASSERT_TRUE(reachable(window, notice));
        EXPECT_LE(sceneRect(notice).right(), sceneRect(find(c.pressed, QStringLiteral("cardBox"))).right() - 8) << "within the card";
        EXPECT_GE(notice->height() + 0.5, notice->property("implicitHeight").toReal()) << "its lines have the room they need";
        screenshots(window, QStringLiteral("layout-refused-adoption-on-") + c.pressed->objectName());

        touch(QString::fromLatin1(c.release));
        EXPECT_TRUE(test::spinUntil([&] { return !item(c.pressed, QStringLiteral("actionStatusText")) && item(c.pressed, QStringLiteral("adoptButton")); },
                                    std::chrono::seconds(30)))
            << "the notice goes with the cancel";
        ASSERT_TRUE(test::spinUntil([&] { return item(c.cancelled, QStringLiteral("adoptButton")) != nullptr; }, std::chrono::seconds(30)));
    }
}

// With the cask index out of reach, an application without a cask says that the index could not
// be loaded, as the list does, rather than that no cask was found; every text reads well.
TEST_F(WindowLayoutTest, WithTheIndexOutOfReachTheCardSaysItCouldNotBeLoaded) {
    demo.server.reset(); // nothing answers at the index's address any more
    app = std::make_unique<ZendryApp>();
    ASSERT_TRUE(app->load());
    QQuickWindow *window = app->mainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering() && item(window, "listErrorNotice"); },
                                std::chrono::seconds(30)));
    const QString listText = text(window, QStringLiteral("listErrorText"));
    ASSERT_TRUE(listText.startsWith(QStringLiteral("The cask index could not be loaded"))) << listText.toStdString();
    for (const QString &name : {QStringLiteral("Cyberduck"), QStringLiteral("Notes Plus")}) {
        ASSERT_TRUE(select(window, name));
        QQuickItem *card = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (card = item(window, QStringLiteral("caskNotDiscoveredText"))) != nullptr; })) << name.toStdString();
        EXPECT_EQ(card->property("text").toString(), listText) << name.toStdString();
    }
    const QStringList unreadable = unreadableTextsInEveryTheme(window, *settings);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
    screenshots(window, QStringLiteral("layout-index-out-of-reach"));
}

// On the selected row the App Store bag, the arrow and the check mark take the selection's text
// colour; a disabled entry of the row's menu is drawn disabled.
TEST_F(WindowLayoutTest, TheSelectedRowKeepsItsSymbolsAndTheMenuShowsADisabledEntry) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    for (const auto &[name, symbol] : {std::pair{QStringLiteral("GIMP"), QStringLiteral("rowCategoryIcon")},
                                       std::pair{QStringLiteral("Keynote"), QStringLiteral("rowUpdateArrow")},
                                       std::pair{QStringLiteral("Fantastical"), QStringLiteral("rowCategoryIcon")}}) {
        ASSERT_TRUE(select(window, name));
        QQuickItem *row = item(window, QStringLiteral("applicationRow_") + idOf(name));
        ASSERT_TRUE(row);
        for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            useTheme(theme);
            EXPECT_GE(textContrast(settledPicture(window), item(row, symbol)), 4.5) << name.toStdString() << ' ' << theme.toStdString();
        }
    }
    useTheme(QStringLiteral("Light"));
    screenshots(window, QStringLiteral("readable-selected-row"));

    // Without App Management the update entry of a row with an update is there, disabled.
    appState().setHasAppManagementPermission(false);
    QQuickItem *cyberduck = item(window, QStringLiteral("applicationRow_") + idOf(QStringLiteral("Cyberduck")));
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        useTheme(theme);
        click(window, cyberduck, Qt::RightButton);
        QObject *menu = find<QObject>(window, QStringLiteral("rowContextMenu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
        const QImage shot = settledPicture(window);
        auto entryText = [&](const QString &name) { return find(window, name)->property("contentItem").value<QQuickItem *>(); };
        const double disabled = textContrast(shot, entryText(QStringLiteral("rowMenuUpdate")));
        const double enabled = textContrast(shot, entryText(QStringLiteral("rowMenuExclude")));
        EXPECT_GE(enabled, 4.5) << theme.toStdString();
        EXPECT_LT(disabled, enabled * 0.7) << theme.toStdString() << ": the disabled entry is drawn like an enabled one";
        screenshot(window, QStringLiteral("readable-disabled-menu-entry-") + theme.toLower());
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !menu->property("opened").toBool(); }));
    }
}

// An open dialog dims the window behind it and keeps its texts off its edges; "Update All",
// greyed out for want of the App Management permission, says why.
TEST_F(WindowLayoutTest, DialogsDimTheWindowAndPadTheirTextsAndADisabledUpdateAllSaysWhy) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    const QPoint behind(window->width() - 4, window->height() - 4); // the detail pane's background
    // The texts' own areas, inside their padding, keep off the panel's edges.
    auto textArea = [&](QQuickItem *t) {
        return sceneRect(t).adjusted(t->property("leftPadding").toReal(), t->property("topPadding").toReal(),
                                     -t->property("rightPadding").toReal(), -t->property("bottomPadding").toReal());
    };
    for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        useTheme(theme);
        const int before = settledPicture(window).pixelColor(behind).lightness();
        QObject *dialog = openUpdateAllDialog(window);
        ASSERT_TRUE(dialog);
        EXPECT_LT(window->grabWindow().pixelColor(behind).lightness(), before * 0.8) << "the window behind is dimmed, " << theme.toStdString();
        QQuickItem *panel = qvariant_cast<QQuickItem *>(dialog->property("background"));
        ASSERT_TRUE(panel);
        for (const char *name : {"dialogTitle", "updateAllMessage"}) {
            QQuickItem *t = item(window, QString::fromLatin1(name));
            ASSERT_TRUE(t) << name;
            EXPECT_GE(textArea(t).left() - sceneRect(panel).left(), 16) << name;
            EXPECT_GE(sceneRect(panel).right() - textArea(t).right(), 16) << name;
        }
        EXPECT_GE(textArea(item(window, QStringLiteral("dialogTitle"))).top() - sceneRect(panel).top(), 12);
        screenshot(window, QStringLiteral("layout-dialog-") + theme.toLower());
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !dialog->property("opened").toBool(); }));
    }
    useTheme(QStringLiteral("Light"));

    appState().setHasAppManagementPermission(false);
    QQuickItem *updateAll = item(window, QStringLiteral("updateAllButton"));
    ASSERT_TRUE(updateAll);
    EXPECT_FALSE(updateAll->isEnabled());
    EXPECT_TRUE(updateAll->property("help").toString().contains(QStringLiteral("App Management")));
    QTest::mouseMove(window, centre(updateAll));
    EXPECT_TRUE(test::spinUntil([&] { return updateAll->property("pointedAt").toBool(); })) << "the reason shows on hover";
    // The tooltip opens with the reason once its delay has passed.
    QQmlExpression toolTipShown(qmlContext(updateAll), updateAll, QStringLiteral("ToolTip.toolTip.opened && ToolTip.toolTip.text === help"));
    EXPECT_TRUE(test::spinUntil([&] { return toolTipShown.evaluate().toBool(); }));
    screenshots(window, QStringLiteral("layout-update-all-disabled"));
}

// An icon that fills its square is drawn with rounded corners (radius 0.125 of its size) in the
// row and in the header; the splash shows the program's own icon.
TEST_F(WindowLayoutTest, IconsHaveRoundedCornersAndTheSplashShowsTheProgramsIcon) {
    // Rectangle's icon becomes a plain red square, edge to edge.
    QImage square(128, 128, QImage::Format_ARGB32);
    square.fill(QColor(0xd0, 0x20, 0x20));
    const QString resources = demo.sandbox->applicationsDir() + QStringLiteral("/Rectangle.app/Contents/Resources");
    const QStringList icons = QDir(resources).entryList({QStringLiteral("*.icns")});
    ASSERT_FALSE(icons.isEmpty());
    QFile icns(resources + QLatin1Char('/') + icons.first());
    ASSERT_TRUE(icns.open(QIODevice::WriteOnly | QIODevice::Truncate));
    icns.write(DemoSandbox::icnsOf({square}));
    icns.close();

    app = std::make_unique<ZendryApp>();
    ASSERT_TRUE(app->load());
    QQuickWindow *window = app->mainWindow();
    QQuickItem *splash = find(window, QStringLiteral("splashIcon"));
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->property("status").toInt(), 1) << "the program's icon is ready with the splash's first frame";
    EXPECT_TRUE(splash->property("source").toString().startsWith(QStringLiteral("image://programicon/")));
    const QImage first = window->grabWindow();
    if (!qEnvironmentVariableIsEmpty("ZENDRY_SCREENSHOT_DIR"))
        first.save(QDir(qEnvironmentVariable("ZENDRY_SCREENSHOT_DIR")).filePath(QStringLiteral("layout-splash.png")));
    // The icon's white mark, not only the brand colour, is drawn at the centre of the splash.
    EXPECT_GT(first.pixelColor(centre(splash)).lightness(), 200);
    ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering() && item(window, "applicationList"); },
                                std::chrono::seconds(30)));
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));

    auto iconReady = [&](QQuickItem *icon) {
        return icon && test::spinUntil([&] { return icon->property("hasIcon").toBool(); });
    };
    QQuickItem *rowIcon = find(item(window, QStringLiteral("applicationRow_") + idOf(QStringLiteral("Rectangle"))), QStringLiteral("rowIcon"));
    QQuickItem *headerIcon = item(window, QStringLiteral("headerIcon"));
    ASSERT_TRUE(iconReady(rowIcon));
    ASSERT_TRUE(iconReady(headerIcon));
    const QImage shot = settledPicture(window);
    for (QQuickItem *icon : {rowIcon, headerIcon}) {
        const QRectF r = sceneRect(icon);
        const qreal radius = icon->width() * 0.125;
        const QColor red(0xd0, 0x20, 0x20);
        // By colour, not by lightness: the selection's blue behind the corners may be as dark.
        auto isRed = [&](int x, int y) {
            const QColor p = shot.pixelColor(x, y);
            return qAbs(p.red() - red.red()) + qAbs(p.green() - red.green()) + qAbs(p.blue() - red.blue()) < 60;
        };
        // The icon's first and last pixels of each row and column.
        const int left = qCeil(r.left()), top = qCeil(r.top()), right = qFloor(r.right()) - 1, bottom = qFloor(r.bottom()) - 1;
        EXPECT_FALSE(isRed(left, top)) << icon->width() << ": the corner lies outside the rounding";
        EXPECT_FALSE(isRed(right, bottom)) << icon->width();
        EXPECT_TRUE(isRed(left + qCeil(radius), top + qCeil(radius))) << icon->width() << ": inside the rounding";
        EXPECT_TRUE(isRed(qRound(r.center().x()), top)) << icon->width() << ": the edge between the corners";
    }
    screenshots(window, QStringLiteral("layout-icon-corners"));
}

// The settings cards take the faint tint of the appearance in force: light in light.
TEST_F(WindowLayoutTest, TheSettingsCardsTakeTheTintOfTheAppearanceInForce) {
    QQuickWindow *window = startWithList();
    ASSERT_TRUE(window);
    app->openWindow(QStringLiteral("settings"));
    QQuickWindow *settingsWindow = app->settingsWindow();
    ASSERT_TRUE(settingsWindow);
    QQuickItem *box = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        return (box = find(find(settingsWindow, QStringLiteral("preferencesSectionOne")), QStringLiteral("cardBox"))) != nullptr;
    }));
    for (const auto &[theme, alpha] : {std::pair{QStringLiteral("Light"), 0.037}, std::pair{QStringLiteral("Dark"), 0.06}}) {
        useTheme(theme);
        EXPECT_NEAR(box->property("color").value<QColor>().alphaF(), alpha, 0.003) << theme.toStdString();
    }
    screenshotsLightAndDark(settingsWindow, QStringLiteral("layout-settings-cards"), *settings);
}

// Closing the main window while the settings window is open ends the program, and so does Quit,
// the application menu's last item or the settings window's Quit key: the settings window closes
// with the main one, no window is left open, and the application's event loop ends, as it does
// with its last window.
TEST_F(WindowLayoutTest, ClosingTheMainWindowOrQuitWithTheSettingsOpenEndsTheProgram) {
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    for (const QString &wayOut : {QStringLiteral("close the main window"), QStringLiteral("Quit item"), QStringLiteral("Quit in the settings window")}) {
        SCOPED_TRACE(wayOut.toStdString());
        QQuickWindow *window = startWithList();
        ASSERT_TRUE(window);
        app->openWindow(QStringLiteral("settings"));
        QQuickWindow *settingsWindow = app->settingsWindow();
        ASSERT_TRUE(settingsWindow && settingsWindow->isVisible());

        std::function<void()> leave = [&] { window->close(); };
        if (wayOut == QStringLiteral("Quit item")) {
            // The last entry, after a divider, with the platform's Quit key.
            QObject *menu = nullptr;
            ASSERT_TRUE(test::spinUntil([&] { return (menu = find<QObject>(window, QStringLiteral("appMenu"))) != nullptr; }));
            ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
            ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
            const int count = menu->property("count").toInt();
            QQuickItem *separator = nullptr, *quit = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, separator), Q_ARG(int, count - 2));
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, quit), Q_ARG(int, count - 1));
            ASSERT_TRUE(separator && quit);
            EXPECT_EQ(separator->objectName(), QStringLiteral("appMenuSeparator"));
            EXPECT_EQ(quit->objectName(), QStringLiteral("quitMenuItem"));
            EXPECT_EQ(quit->property("text").toString(), QStringLiteral("Quit Zendry"));
            auto *action = qvariant_cast<QObject *>(quit->property("action"));
            ASSERT_TRUE(action);
            EXPECT_EQ(action->property("shortcut").toInt(), int(QKeySequence::Quit));
            leave = [&, quit] { click(window, quit); };
        } else if (wayOut == QStringLiteral("Quit in the settings window")) {
            // The settings window's own menu bar, with its own Quit and key.
            QObject *quit = find<QObject>(settingsWindow, QStringLiteral("quitAction"));
            ASSERT_TRUE(quit);
            EXPECT_EQ(quit->property("shortcut").toInt(), int(QKeySequence::Quit));
            leave = [quit] { QMetaObject::invokeMethod(quit, "trigger"); };
        }
        EXPECT_TRUE(eventLoopEndsAfter(leave));
        // No window is left open (as with the program's last window).
        const QWindowList windows = QGuiApplication::topLevelWindows();
        EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(), [](QWindow *w) { return w->isVisible(); }));
        EXPECT_FALSE(settingsWindow->isVisible());
        endProgram(app);
    }
}

} // namespace
