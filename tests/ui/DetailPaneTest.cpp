// The detail pane in the real window against the demo sandbox: adopting a suggestion (progress,
// success, the row changing), a version mismatch and "Proceed", a cask with a package installer
// and its two dialogs, and an adopted application with an update: skip with its confirmation, a
// failing update with the error panel and the copied command, then the update itself. Each step
// saves light and dark screenshots for a person to look at.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "BundleBuilder.h"
#include "WindowSearch.h"
#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Desktop.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace zendry;

namespace {

// A cask that installs through a package installer, for an application the test adds.
QJsonObject packageInstallerCask() {
    return QJsonDocument::fromJson(R"({"token": "zoom", "full_token": "zoom", "old_tokens": [], "name": ["Zoom"],
        "desc": "Video communication and virtual meeting platform", "homepage": "https://www.zoom.us/",
        "url": "https://cdn.zoom.us/prod/6.4.0/zoomusInstallerFull.pkg", "version": "6.4.0", "bundle_version": null,
        "bundle_short_version": null, "artifacts": [{"pkg": ["zoomusInstallerFull.pkg"]},
        {"uninstall": [{"pkgutil": "us.zoom.pkg.videomeeting", "delete": ["/Applications/zoom.us.app"]}]}],
        "caveats": null, "depends_on": {}, "conflicts_with": null, "auto_updates": true, "deprecated": false,
        "disabled": false, "languages": []})")
        .object();
}

class DetailPaneTest : public test::ZendryTest, protected test::WindowTools {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        platform::Desktop::setCurrent(&desktop);
        sandbox = std::make_unique<DemoSandbox>(path(QStringLiteral("demo")));
        QString error;
        ASSERT_TRUE(sandbox->layOut(&error)) << error.toStdString();
        gate = path(QStringLiteral("gate"));
        QDir().mkpath(gate);
        qputenv("ZENDRY_DEMO_GATE", gate.toUtf8());
        DemoSandbox::applySettings(*settings);
        settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Light"));
    }
    void TearDown() override {
        for (const char *name : {"upgrade-cyberduck", "upgrade-1password", "install-fantastical", "install-zoom"}) touch(name);
        if (app) {
            test::spinUntil([&] {
                return !list().isDiscovering() && updates().activeUpdateCount() == 0 && casks().activeMainCaskAdoptionTasks().isEmpty();
            }, std::chrono::seconds(30));
            test::poolWorkReturned();
        }
        app.reset();
        qunsetenv("ZENDRY_DEMO_GATE");
        server.reset();
        platform::Desktop::setCurrent(nullptr);
        ZendryTest::TearDown();
    }

    void touch(const QString &name) {
        QFile f(gate + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }
    void writeState(const QString &file, const QByteArray &lines) {
        QFile f(sandbox->root() + QStringLiteral("/state/") + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines);
    }
    // Adds an application whose only fitting cask installs through a package installer.
    void addPackageInstallerApplication() {
        test::BundleSpec zoom;
        zoom.name = QStringLiteral("Zoom");
        zoom.bundleIdentifier = QStringLiteral("us.zoom.xos");
        zoom.shortVersion = QStringLiteral("6.4.0");
        test::buildBundle(sandbox->applicationsDir(), zoom);
        QJsonArray index = QJsonDocument::fromJson(DemoSandbox::caskIndex()).array();
        index.append(packageInstallerCask());
        indexBody = QJsonDocument(index).toJson(QJsonDocument::Compact);
        ++expectedApplications;
    }

    QQuickWindow *start() {
        server = std::make_unique<LocalIndexServer>(indexBody.isEmpty() ? DemoSandbox::caskIndex() : indexBody);
        if (!server->listen()) return nullptr;
        const Locations demo = sandbox->locations(server->url());
        setLocations([&](Locations &l) { l = demo; });
        app = std::make_unique<ZendryApp>();
        if (!app->load()) return nullptr;
        QQuickWindow *window = app->mainWindow();
        window->resize(1020, 720);
        if (!test::spinUntil([&] { return list().applicationCount() == expectedApplications && !list().isDiscovering(); },
                             std::chrono::seconds(30)))
            return nullptr;
        test::spinUntil([&] { return updates().brewUpdateCount() == 2; });
        return window;
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    UpdateViewModel &updates() { return app->container().updateViewModel(); }
    CaskViewModel &casks() { return app->container().caskViewModel(); }
    DetailViewModel &detail() { return app->container().detailViewModel(); }
    AppState &appState() { return app->container().appState(); }
    SettingsViewModel &settingsVm() { return app->container().settingsViewModel(); }

    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }
    std::optional<Application> application(const QString &displayName) { return list().application(idOf(displayName)); }
    // Selects the application in the list, as a click on its row does, and waits for its header.
    bool select(QQuickWindow *window, const QString &displayName) {
        return selectAndShow(window, list(), displayName);
    }

    // A popup (dialog) that is open.
    static bool opened(QObject *root, const QString &name) {
        QObject *o = findObject(root, name);
        return o && o->property("opened").toBool();
    }
    static bool click(QQuickWindow *window, QQuickItem *i) {
        if (!i) return false;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
        return true;
    }
    static bool clickWhenShown(QQuickWindow *window, const QString &name, QObject *within = nullptr) {
        QQuickItem *found = nullptr;
        test::spinUntil([&] { return (found = item(within ? within : window, name)) != nullptr; }, std::chrono::seconds(10));
        return click(window, found);
    }
    // The suggestion row's Adopt button where the rows are built; else the same operation.
    void adopt(QQuickWindow *window, const QString &displayName, const QString &caskName) {
        if (QQuickItem *button = item(window, QStringLiteral("adoptButton"))) {
            click(window, button);
            return;
        }
        casks().startAdoptCask(&list(), idOf(displayName), caskName);
    }
    void screenshots(QQuickWindow *window, const QString &name) { screenshotsLightAndDark(window, name, *settings); }

    platform::RecordingDesktop desktop;
    std::unique_ptr<DemoSandbox> sandbox;
    std::unique_ptr<LocalIndexServer> server;
    std::unique_ptr<ZendryApp> app;
    QByteArray indexBody;
    QString gate;
    int expectedApplications = 10;
};

TEST_F(DetailPaneTest, AdoptingASuggestionShowsItsProgressThenTheAdoptedCaskCard) {
    touch(QStringLiteral("hold-install-fantastical"));
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Fantastical")));
    // Not adopted, with a suggestion: the suggestions and the custom cask entry, no adopted card.
    EXPECT_TRUE(findObject(window, QStringLiteral("caskOptionsListView")));
    EXPECT_TRUE(findObject(window, QStringLiteral("customCaskView")));
    EXPECT_FALSE(item(window, QStringLiteral("adoptedCaskCard")));
    EXPECT_EQ(text(window, QStringLiteral("exclusionButton")), QStringLiteral("Exclude"));
    EXPECT_EQ(text(window, QStringLiteral("installedVersion")), QStringLiteral("4.1.17"));
    screenshots(window, QStringLiteral("detail-suggestions"));

    // The bundle path reveals the bundle; it never opens it.
    ASSERT_TRUE(click(window, item(window, QStringLiteral("bundlePathButton"))));
    EXPECT_EQ(desktop.revealed, QStringList{application(QStringLiteral("Fantastical"))->bundlePath});
    EXPECT_TRUE(desktop.openedUrls.isEmpty());

    const QString id = idOf(QStringLiteral("Fantastical"));
    adopt(window, QStringLiteral("Fantastical"), QStringLiteral("fantastical"));
    ASSERT_TRUE(test::spinUntil([&] { return detail().selectedMainCaskAdoptionStateName() == QStringLiteral("installing"); }));
    EXPECT_EQ(casks().adoptionStatusText(id, false), QStringLiteral("Installing..."));
    screenshots(window, QStringLiteral("detail-adopting"));

    touch(QStringLiteral("install-fantastical"));
    // The full refresh after the adoption keeps the list's selection: the pane goes on showing
    // the application, now adopted, from the new list.
    ASSERT_TRUE(test::spinUntil([&] { return application(QStringLiteral("Fantastical"))->alreadyAdopted; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return detail().selectedApplication() && detail().selectedApplication()->alreadyAdopted; }));
    EXPECT_EQ(detail().selectedApplicationId(), id);
    EXPECT_EQ(list().selectedApplicationId(), id);
    EXPECT_EQ(application(QStringLiteral("Fantastical"))->adoptedCask->name, QStringLiteral("fantastical"));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptedCaskCard")) != nullptr; }));
    EXPECT_EQ(text(window, QStringLiteral("headerName")), QStringLiteral("Fantastical"));
    EXPECT_EQ(text(window, QStringLiteral("caskName")), QStringLiteral("fantastical"));
    EXPECT_EQ(text(window, QStringLiteral("caskDescriptionText")), QStringLiteral("Calendar software"));
    // The entry the pane showed before goes once the loader has let it go.
    EXPECT_TRUE(test::spinUntil([&] { return !findObject(window, QStringLiteral("customCaskView")); }))
        << "no custom cask entry for an adopted application";
    EXPECT_FALSE(item(window, QStringLiteral("caskActionArea"))) << "no update, no actions";
    EXPECT_FALSE(item(window, QStringLiteral("caskVersionMismatchView"))) << "equal versions";
    ASSERT_TRUE(click(window, item(window, QStringLiteral("caskHomepage"))));
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://flexibits.com/fantastical")});
    ASSERT_TRUE(test::spinUntil([&] { return casks().adoptionStatusText(id, false).isEmpty(); }));
    screenshots(window, QStringLiteral("detail-adopted"));
}

TEST_F(DetailPaneTest, AVersionMismatchAsksFirstAndProceedForcesTheInstall) {
    writeState(QStringLiteral("mismatch"), "rectangle|Rectangle|0.95|0.98\n");
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    adopt(window, QStringLiteral("Rectangle"), QStringLiteral("rectangle"));

    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("versionMismatchDialog")); }));
    EXPECT_EQ(text(window, QStringLiteral("alertMessage")),
              QStringLiteral("Application: Rectangle\nYour Version: 0.95\nBrew Version: 0.98\n\nBrew needs to replace your existing app "
                             "bundle with its managed version. Your app preferences and data should be preserved."));
    EXPECT_EQ(text(window, QStringLiteral("alertConfirmButton")), QStringLiteral("Proceed"));
    screenshots(window, QStringLiteral("detail-version-mismatch"));

    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("alertConfirmButton")));
    ASSERT_TRUE(test::spinUntil([&] { return !casks().showingVersionMismatchDialog(); }));
    ASSERT_TRUE(test::spinUntil([&] { return application(QStringLiteral("Rectangle"))->alreadyAdopted; }, std::chrono::seconds(30)));
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptedCaskCard")) != nullptr; }));
    // The cask's version differs from the bundle's, and there is no update: the harmless note.
    EXPECT_TRUE(item(window, QStringLiteral("caskVersionMismatchView")));
    EXPECT_EQ(text(window, QStringLiteral("installedVersion")), QStringLiteral("0.95"));
    screenshots(window, QStringLiteral("detail-forced-adoption"));
}

TEST_F(DetailPaneTest, APackageInstallerCaskNeedsTheAdminPermissionThenAsksBeforeItRuns) {
    addPackageInstallerApplication();
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Zoom")));
    ASSERT_FALSE(appState().hasAdminPasswordPermission());
    settingsVm().setSelectedCategoryName(QStringLiteral("Preferences"));

    adopt(window, QStringLiteral("Zoom"), QStringLiteral("zoom"));
    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("adminPermissionDialog")); }));
    EXPECT_EQ(text(window, QStringLiteral("alertMessage")),
              QStringLiteral("The cask 'zoom' requires administrator privileges to install.\n\nTo enable this feature, go to Settings → "
                             "Permissions and turn on 'Admin Password'."));
    screenshots(window, QStringLiteral("detail-admin-permission"));
    // "Open Settings" brings the settings window up on the category it had.
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("alertConfirmButton")));
    ASSERT_TRUE(test::spinUntil([&] { return app->settingsWindow() && !casks().showingAdminPermissionDialog(); }));
    EXPECT_EQ(settingsVm().selectedCategoryName(), QStringLiteral("Preferences"));
    EXPECT_TRUE(casks().adminPermissionDialog().isEmpty());

    appState().setHasAdminPasswordPermission(true);
    adopt(window, QStringLiteral("Zoom"), QStringLiteral("zoom"));
    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("manualInstallerDialog")); }));
    EXPECT_EQ(text(window, QStringLiteral("alertMessage")),
              QStringLiteral("Brew requires your administrator password to adopt 'Zoom' because this cask uses a package installer that "
                             "modifies system locations.\n\nYou'll be prompted for your admin password so brew can complete the "
                             "installation."));
    screenshots(window, QStringLiteral("detail-manual-installer"));
    // "Cancel" adopts nothing; "Allow" adopts.
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("alertCancelButton")));
    ASSERT_TRUE(test::spinUntil([&] { return !casks().showingManualInstallerDialog(); }));
    EXPECT_FALSE(application(QStringLiteral("Zoom"))->alreadyAdopted);
    adopt(window, QStringLiteral("Zoom"), QStringLiteral("zoom"));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("alertConfirmButton")));
    ASSERT_TRUE(test::spinUntil([&] { return application(QStringLiteral("Zoom"))->alreadyAdopted; }, std::chrono::seconds(30)));
    ASSERT_TRUE(select(window, QStringLiteral("Zoom")));
    // The card of the refreshed application, whose cask needs the package installer.
    EXPECT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("adoptedCaskCard")) && item(window, QStringLiteral("adminBadge")); }));
    screenshots(window, QStringLiteral("detail-admin-cask"));
}

// The homepage on a cask card, a suggested cask's and an adopted one's, is a Tab stop like the other
// controls, which shows its keyboard focus as they do (a ring), and opens on Space, Return and
// Enter as on a click.
TEST_F(DetailPaneTest, AHomepageLinkShowsItsKeyboardFocusAndOpensOnTheKeys) {
    QQuickWindow *window = start();
    ASSERT_TRUE(window && activate(window));
    struct Card {
        QString application, link, url;
    };
    for (const Card &card : {Card{QStringLiteral("Rectangle"), QStringLiteral("homepageButton"), QStringLiteral("https://rectangleapp.com/")},
                             Card{QStringLiteral("Cyberduck"), QStringLiteral("caskHomepage"), QStringLiteral("https://cyberduck.io/")}}) {
        SCOPED_TRACE(card.application.toStdString());
        ASSERT_TRUE(select(window, card.application));
        QQuickItem *link = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (link = item(window, card.link)) != nullptr; }));
        QQuickItem *ring = find(link, QStringLiteral("linkFocusRing"));
        ASSERT_TRUE(ring);
        EXPECT_FALSE(ring->isVisible());
        // Reached with Tab from the pane's header, as a person reaches it.
        find(window, QStringLiteral("headerName"))->forceActiveFocus();
        for (int i = 0; i < 30 && !link->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(link->hasActiveFocus());
        EXPECT_TRUE(ring->isVisible()) << "the focus shows";
        screenshots(window, QStringLiteral("detail-homepage-focus-") + card.application.toLower());
        desktop.openedUrls.clear();
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(desktop.openedUrls, QStringList(3, card.url));
    }
}

// Return and the keypad's Enter press the button that has the keyboard focus, as Space does, and
// once: a card's button, one that opens a dialog (which the same key does not answer) and a
// toolbar button, each reached with Tab.
TEST_F(DetailPaneTest, ReturnAndEnterPressTheFocusedButtonOnce) {
    QQuickWindow *window = start();
    ASSERT_TRUE(window && activate(window));
    int discoveries = 0;
    QObject::connect(&list(), &SidebarViewModel::isDiscoveringChanged, window, [&] { discoveries += list().isDiscovering() ? 1 : 0; });
    struct Press {
        QString application, button;
        std::function<bool(int nth)> done; // what the nth press of the button did, once
    };
    const QList<Press> presses = {
        {QStringLiteral("Rectangle"), QStringLiteral("exclusionButton"),
         [&](int nth) { return test::spinUntil([&] { return application(QStringLiteral("Rectangle"))->excluded == (nth % 2 == 1); }); }},
        {QStringLiteral("Cyberduck"), QStringLiteral("caskSkipButton"),
         [&](int) {
             const bool asked = test::spinUntil([&] { return opened(window, QStringLiteral("caskSkipDialog")); }) && updates().brewUpdateCount() == 2;
             QTest::keyClick(window, Qt::Key_Escape);
             return asked && test::spinUntil([&] { return !opened(window, QStringLiteral("caskSkipDialog")); }) && updates().brewUpdateCount() == 2;
         }},
        {QStringLiteral("Cyberduck"), QStringLiteral("refreshListButton"),
         [&](int nth) { return test::spinUntil([&] { return discoveries == nth && !list().isDiscovering(); }, std::chrono::seconds(30)); }},
    };
    int nth = 0;
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        ++nth;
        for (const Press &press : presses) {
            SCOPED_TRACE((press.button + (key == Qt::Key_Return ? QStringLiteral(" Return") : QStringLiteral(" Enter"))).toStdString());
            ASSERT_TRUE(select(window, press.application));
            QQuickItem *button = nullptr;
            ASSERT_TRUE(test::spinUntil([&] { return (button = item(window, press.button)) != nullptr; }));
            find(window, QStringLiteral("headerName"))->forceActiveFocus();
            for (int i = 0; i < 30 && !button->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
            ASSERT_TRUE(button->hasActiveFocus());
            QSignalSpy pressed(button, SIGNAL(clicked()));
            QTest::keyClick(window, key, modifiers);
            EXPECT_EQ(pressed.count(), 1);
            EXPECT_TRUE(press.done(nth));
        }
    }
    // A click gives a button the focus too, without showing it: Return then presses nothing.
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    find(window, QStringLiteral("headerName"))->forceActiveFocus();
    QQuickItem *exclude = item(window, QStringLiteral("exclusionButton"));
    ASSERT_TRUE(exclude);
    click(window, exclude);
    ASSERT_TRUE(test::spinUntil([&] { return application(QStringLiteral("Rectangle"))->excluded; }));
    exclude = item(window, QStringLiteral("exclusionButton"));
    ASSERT_TRUE(exclude && exclude->hasActiveFocus());
    QSignalSpy pressed(exclude, SIGNAL(clicked()));
    QTest::keyClick(window, Qt::Key_Return);
    test::spinPastQueuedCalls();
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_TRUE(application(QStringLiteral("Rectangle"))->excluded);
}

TEST_F(DetailPaneTest, AnAdoptedApplicationSkipsAVersionShowsAFailedUpdateAndUpdates) {
    writeState(QStringLiteral("failing"), "1password\n");
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    EXPECT_EQ(text(window, QStringLiteral("caskName")), QStringLiteral("cyberduck"));
    EXPECT_TRUE(item(window, QStringLiteral("caskSkipButton")));
    screenshots(window, QStringLiteral("detail-cask-update"));

    // Without App Management the buttons give way to the permission notice.
    appState().setHasAppManagementPermission(false);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("permissionRequiredView")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("caskUpdateButton")));
    appState().setHasAppManagementPermission(true);

    // Skip asks first; Cancel skips nothing, Skip Version hides the update.
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskSkipButton")));
    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("caskSkipDialog")); }));
    QObject *skipDialog = findObject(window, QStringLiteral("caskSkipDialog"));
    EXPECT_EQ(text(skipDialog, QStringLiteral("skipMessage")),
              QStringLiteral("Skip version 9.5.3 for Cyberduck? \n\nThis will hide this specific version, but you'll still be notified "
                             "when newer versions become available."));
    screenshots(window, QStringLiteral("detail-skip-confirmation"));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("skipCancelButton"), skipDialog));
    ASSERT_TRUE(test::spinUntil([&] { return !opened(window, QStringLiteral("caskSkipDialog")); }));
    EXPECT_EQ(updates().brewUpdateCount(), 2);
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskSkipButton")));
    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("caskSkipDialog")); }));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("skipVersionButton"), skipDialog));
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("caskActionArea")); }));

    // A failing update: its progress, then the error panel with the manual command.
    ASSERT_TRUE(select(window, QStringLiteral("1Password")));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskUpdateButton")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("actionProgress")) != nullptr; }));
    screenshots(window, QStringLiteral("detail-cask-updating"));
    touch(QStringLiteral("upgrade-1password"));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("brewErrorView")) != nullptr; }, std::chrono::seconds(30)));
    EXPECT_TRUE(text(window, QStringLiteral("brewFailureLine")).startsWith(QStringLiteral("Update failed: ")));
    EXPECT_FALSE(text(window, QStringLiteral("brewFailureLine")).contains(QStringLiteral("Homebrew command failed: ")));
    const QString command = QStringLiteral("brew upgrade --cask --force 1password --no-quarantine");
    EXPECT_EQ(text(window, QStringLiteral("manualCommand")), command);
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("copyCommandButton")));
    EXPECT_EQ(desktop.clipboard, command);
    EXPECT_TRUE(item(window, QStringLiteral("commandCopiedText")));
    // The buttons are offered again once the failure has settled.
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskUpdateButton")) != nullptr; }));
    screenshots(window, QStringLiteral("detail-cask-update-failed"));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("commandCopiedText")); }));

    // The cause gone, the update goes through and the card drops the panel and the actions.
    writeState(QStringLiteral("failing"), "");
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskUpdateButton")));
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 0; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("brewErrorView")) && !item(window, QStringLiteral("caskActionArea")); }));
    EXPECT_EQ(text(window, QStringLiteral("headerName")), QStringLiteral("1Password"));
    // The run ends once the list has the bundle as the update left it.
    ASSERT_TRUE(test::spinUntil([&] {
        return updates().activeUpdateCount() == 0 && application(QStringLiteral("1Password"))->shortVersion == QStringLiteral("8.12.30");
    }));
    screenshots(window, QStringLiteral("detail-cask-updated"));
}

// Skipping the version whose update failed takes the failure off the card: the panel with its
// manual command goes with the update's actions.
TEST_F(DetailPaneTest, SkippingAFailedUpdateTakesItsFailureOffTheCard) {
    writeState(QStringLiteral("failing"), "1password\n");
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("1Password")));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskUpdateButton")));
    touch(QStringLiteral("upgrade-1password"));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("brewErrorView")) != nullptr; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskSkipButton")) != nullptr; }));

    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("caskSkipButton")));
    ASSERT_TRUE(test::spinUntil([&] { return opened(window, QStringLiteral("caskSkipDialog")); }));
    ASSERT_TRUE(clickWhenShown(window, QStringLiteral("skipVersionButton"), findObject(window, QStringLiteral("caskSkipDialog"))));
    ASSERT_TRUE(test::spinUntil([&] { return updates().brewUpdateCount() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("brewErrorView")) && !item(window, QStringLiteral("caskActionArea")); }));
    EXPECT_FALSE(item(window, QStringLiteral("manualCommand")));
    screenshots(window, QStringLiteral("detail-failed-update-skipped"));
}

} // namespace

// With App Store support on, a store application shows the store screens in the pane: the store
// card alone while no cask manages it, the store card above the adopted cask's card once one does;
// with the support off the same application gets the brew screen.
TEST_F(DetailPaneTest, MacAppStoreApplicationsShowTheStoreScreensInThePane) {
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masView")) != nullptr; }));
    EXPECT_TRUE(item(window, QStringLiteral("masAppView")));
    EXPECT_FALSE(item(window, QStringLiteral("brewManagedApplicationView")));
    screenshots(window, QStringLiteral("detail-mas"));

    ASSERT_TRUE(select(window, QStringLiteral("GIMP")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("caskAndMASView")) != nullptr; }));
    QObject *screen = findObject(window, QStringLiteral("caskAndMASView"));
    EXPECT_TRUE(test::spinUntil([&] { return item(screen, QStringLiteral("masAppView")) != nullptr; }));
    EXPECT_TRUE(test::spinUntil([&] { return item(screen, QStringLiteral("brewManagedApplicationView")) != nullptr; }));
    screenshots(window, QStringLiteral("detail-mas-adopted"));

    // The setting is read when the pane is built: the next selection sees it.
    settings->setValue(QStringLiteral("enableMASSupport"), false);
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("brewCaskAdoptedView")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("masView")));
}

// A cask typed by hand in the real pane: checked as it is typed, adopted through its row; another
// selection empties the field.
TEST_F(DetailPaneTest, ATypedCustomCaskIsCheckedAndAdoptedInThePane) {
    QQuickWindow *window = start();
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Notes Plus")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (field = item(window, QStringLiteral("customCaskField"))) != nullptr; }));
    auto type = [&](const QString &typed) {
        click(window, field);
        QTest::keySequence(window, QKeySequence::SelectAll);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar c : typed) QTest::keyClick(window, c.toLatin1());
    };

    type(QStringLiteral("no-such-cask"));
    ASSERT_TRUE(test::spinUntil([&] {
        return text(window, QStringLiteral("customCaskValidationMessage")) == QStringLiteral("Cask 'no-such-cask' not found in Homebrew");
    }));
    // Another application empties the entry; coming back finds it empty.
    ASSERT_TRUE(select(window, QStringLiteral("Rectangle")));
    EXPECT_TRUE(casks().customCaskName().isEmpty());
    ASSERT_TRUE(select(window, QStringLiteral("Notes Plus")));
    ASSERT_TRUE(test::spinUntil([&] { return (field = item(window, QStringLiteral("customCaskField"))) != nullptr; }));
    EXPECT_EQ(field->property("text").toString(), QString());

    type(QStringLiteral("krita"));
    QQuickItem *row = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (row = item(window, QStringLiteral("customCaskRow"))) != nullptr; }));
    EXPECT_EQ(text(row, QStringLiteral("caskName")), QStringLiteral("krita"));
    screenshots(window, QStringLiteral("detail-custom-cask"));
    ASSERT_TRUE(click(window, item(row, QStringLiteral("adoptButton"))));
    // brew adopted the bundle with it, and the entry is empty again.
    ASSERT_TRUE(test::spinUntil([&] { return casks().customCaskName().isEmpty(); }, std::chrono::seconds(30)));
    QFile installed(sandbox->root() + QStringLiteral("/state/installed"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(installed.readAll().split('\n').contains("krita"));
    EXPECT_FALSE(item(window, QStringLiteral("customAdoptionFailure")));
}
