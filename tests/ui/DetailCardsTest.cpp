// The cards of the detail pane against the demo sandbox, each screen made from its own QML in the
// program's engine with the real state objects: a suggestion adopted, a typed custom cask checked
// and adopted, and the Mac App Store screens of an application adopted and one not. Each step
// saves a screenshot, light and dark, for a person to look at.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/AppState.h"
#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "platform/Desktop.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace zendry;

namespace {

// Runs the whole program on the demo sandbox but never opens its main window: each test builds one
// detail screen from inline QML in the program's own engine, so the screen binds to the real view
// models. The gate folder also serves as the adoption gate, so adoptions and updates wait until a
// test drops the matching file with open().
class DetailCardsTest : public test::DemoWindowTest {
protected:
    void SetUp() override {
        DemoWindowTest::SetUp();
        // The base SetUp's ASSERT only leaves that function, so this check stops a program from
        // starting on a sandbox that failed to lay out.
        if (HasFatalFailure()) return;
        // Points the adoption gate at the same folder as the demo gate, so "adopt-<name>" files
        // written by open() release waiting adoptions.
        qputenv("ZENDRY_DEMO_ADOPT_GATE", demo.gate.toUtf8());

        app = std::make_unique<ZendryApp>();
        ASSERT_TRUE(app->load());
        // The demo sandbox holds ten applications; the first discovery can be slow, so it gets 30
        // seconds.
        ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 && !list().isDiscovering(); }, std::chrono::seconds(30)));
        // Waits for the one App Store update the Keynote test relies on; the result is not
        // asserted, so a timeout only lets the test go on.
        test::spinUntil([&] { return updates().masUpdateCount() == 1; });
    }
    void TearDown() override {
        for (const char *name : {"upgrade-409183694", "adopt-rectangle", "adopt-krita"}) open(name);
        // screen is a QPointer, so this is a no-op once the window is gone; the window was made in
        // the program's engine, so it is deleted before the program.
        delete screen;
        if (app) {
            // Unlike the base endProgram, this also waits for custom-cask adoptions, which the
            // custom-cask test starts.
            test::spinUntil([&] {
                return !list().isDiscovering() && updates().activeUpdateCount() == 0 && casks().activeMainCaskAdoptionTasks().isEmpty() &&
                       casks().activeCustomCaskAdoptionTasks().isEmpty();
            }, std::chrono::seconds(30));
            test::poolWorkReturned();
        }
        // Undone in the reverse order of SetUp: program, adoption gate, then the base's server,
        // gate variable and desktop.
        app.reset();
        qunsetenv("ZENDRY_DEMO_ADOPT_GATE");
        DemoWindowTest::TearDown();
    }

    // These accessors are valid only while app is set, between SetUp and the reset in TearDown.
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    UpdateViewModel &updates() { return app->container().updateViewModel(); }
    CaskViewModel &casks() { return app->container().caskViewModel(); }
    DetailViewModel &detail() { return app->container().detailViewModel(); }

    void open(const QString &name) {
        QFile f(demo.gate + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }
    // Empty when no listed application has that display name, and show() then returns null.
    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }

    // A window holding one screen for the application, selected as the detail pane selects it.
    // `screenQml` sees the application as `shown` and its id as `shownId`.
    QQuickWindow *show(const QString &displayName, const QByteArray &screenQml) {
        const QString id = idOf(displayName);
        if (id.isEmpty()) return nullptr;
        // Connected before the selection so the detail model follows later adoption and update
        // changes; show() may run more than once for one program.
        detail().connectToAdoption(&updates(), &casks(), &list(), &app->container().appState());
        detail().selectApplication(id, &list());
        // Clears any custom cask name left over from an earlier screen, so the custom entry starts
        // empty.
        casks().resetCustomCaskEntry(id);
        QQmlComponent component(&app->engine());
        // Wraps screenQml in a 640 by 760 ThemedWindow with 20-pixel margins. The Connections
        // block selects shownId again whenever the sidebar's applications change, so `shown`
        // follows the refreshed record, for example after an adoption. The id is spliced into a
        // QML string literal, so it must not contain a double quote. The qrc URL under
        // views/detail lets names resolve as they would for a file in that folder.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Zendry\nimport Zendry.State\n"
                          "ThemedWindow {\n width: 640; height: 760; visible: true\n"
                          " property string shownId: \"" + id.toUtf8() + "\"\n"
                          " readonly property var shown: detailViewModel.application\n"
                          " Connections { target: sidebarViewModel; function onApplicationsChanged() {"
                          " detailViewModel.selectApplication(shownId, sidebarViewModel) } }\n"
                          " Item { anchors.fill: parent; anchors.margins: 20\n" + screenQml + "\n }\n}\n",
                          QUrl(QStringLiteral("qrc:/Zendry/views/detail/Probe.qml")));
        // Created in the root context, where the QML reaches detailViewModel, sidebarViewModel and
        // caskViewModel by name.
        QObject *object = component.create(app->engine().rootContext());
        // EXPECT rather than ASSERT because this function returns a value; a null window goes back
        // to the caller, which asserts on it.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        screen = qobject_cast<QQuickWindow *>(object);
        // Waits for the first layout, so item() measures sized items rather than zero widths.
        if (screen) test::spinUntil([&] { return screen->contentItem()->width() > 0; });
        return screen;
    }

    // Finds an object whether or not it is visible; the tests use it when an item may be hidden or
    // to check that it does not exist at all.
    static QObject *findObject(QObject *root, const QString &name) { return test::findObjectNamed(root, name); }
    // A shown item: visible with its ancestors and of some size.
    static QQuickItem *item(QObject *root, const QString &name) {
        auto *i = qobject_cast<QQuickItem *>(findObject(root, name));
        // EXPECT_FALSE(item(...)) therefore passes for an item that is missing, hidden, or of zero
        // width or height.
        return i && i->isVisible() && i->width() > 0 && i->height() > 0 ? i : nullptr;
    }
    static QString text(QObject *root, const QString &name) {
        QQuickItem *i = item(root, name);
        // The placeholder names the missing item, so a failed comparison says which one it was and
        // never matches an expected empty text.
        return i ? i->property("text").toString() : QStringLiteral("<not shown: %1>").arg(name);
    }
    static void click(QQuickWindow *window, QQuickItem *i) {
        // An ASSERT in a void helper only returns from click; the calling test goes on, with its
        // failure recorded.
        ASSERT_TRUE(i);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    // Both appearances of what the window shows now.
    void screenshots(const QString &name) {
        // File names start with "cards-"; the settings are passed so the helper can switch the
        // theme between the two shots.
        test::WindowTools::screenshotsLightAndDark(screen, QStringLiteral("cards-") + name, *settings);
    }

    // The screens wired to the state as the detail pane wires them.
    static QByteArray suggestionsQml() {
        // Both getters ignore the row's id and return the application's main adoption status, so
        // every row shows the same progress, as in the detail pane.
        return "CaskOptionsListView { objectName: 'probeList'; anchors.left: parent.left; anchors.right: parent.right\n"
               " readonly property var status: caskViewModel.adoptionStatus(shownId)\n"
               " application: shown\n"
               " getAdoptionState: function(id) { return status.mainProgress }\n"
               " getAdoptionStatusText: function(id) { return status.mainStatusText }\n"
               " onAdopt: (cask) => caskViewModel.startAdoptCask(sidebarViewModel, shownId, cask.name)\n"
               " onCancelAdoption: (id) => caskViewModel.cancelMainCaskAdoption(id) }";
    }
    // Each edit goes through validateCustomCaskText, so caskViewModel's customCaskName follows
    // every key press.
    static QByteArray customCaskQml() {
        return "CustomCaskView { anchors.left: parent.left; anchors.right: parent.right\n"
               " readonly property var status: caskViewModel.adoptionStatus(shownId)\n"
               " customCaskName: caskViewModel.customCaskName\n"
               " isValidCask: caskViewModel.isValidCustomCask\n"
               " validationMessage: caskViewModel.customCaskValidationMessage\n"
               " customCaskInfo: caskViewModel.customCaskInfo\n"
               " adoptionState: status.customProgress\n"
               " adoptionStatusText: status.customStatusText\n"
               " onCustomCaskNameChange: (text) => caskViewModel.validateCustomCaskText(text, sidebarViewModel)\n"
               " onAdopt: caskViewModel.startAdoptCustomCask(sidebarViewModel, shownId)\n"
               " onCancelAdoption: caskViewModel.cancelCustomCaskAdoption(shownId) }";
    }

    std::unique_ptr<ZendryApp> app;
    // Becomes null when the window is destroyed, so the delete in TearDown and the one before
    // rebuilding a screen never delete twice.
    QPointer<QQuickWindow> screen;
};

TEST_F(DetailCardsTest, ASuggestionIsAdoptedWithItsProgressAndTheApplicationBecomesManaged) {
    QQuickWindow *window = show(QStringLiteral("Rectangle"), suggestionsQml());
    ASSERT_TRUE(window);
    QQuickItem *row = item(window, QStringLiteral("caskOptionRow_0"));
    ASSERT_TRUE(row);
    EXPECT_EQ(text(row, QStringLiteral("caskName")), QStringLiteral("rectangle"));
    EXPECT_EQ(text(row, QStringLiteral("caskVersion")), QStringLiteral("0.98"));
    // The single demo option for Rectangle carries the suggested and confidence badges but no
    // admin badge; the title is singular for one option.
    EXPECT_TRUE(item(row, QStringLiteral("suggestedBadge")));
    EXPECT_TRUE(item(row, QStringLiteral("confidenceBadge")));
    EXPECT_FALSE(item(row, QStringLiteral("adminBadge")));
    EXPECT_FALSE(item(window, QStringLiteral("caskOptionRow_1"))) << "one option: no alternatives";
    EXPECT_EQ(findObject(window, QStringLiteral("probeList"))->property("title").toString(), QStringLiteral("Cask Available"));
    screenshots(QStringLiteral("suggestion"));

    // The homepage opens as the web address it is.
    click(window, item(row, QStringLiteral("homepageButton")));
    // The recording desktop only records URLs, so no browser opens.
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://rectangleapp.com/")});

    click(window, item(row, QStringLiteral("adoptButton")));
    ASSERT_TRUE(test::spinUntil([&] { return item(row, QStringLiteral("actionProgress")) != nullptr; }));
    EXPECT_FALSE(item(row, QStringLiteral("adoptButton")));
    ASSERT_TRUE(test::spinUntil([&] { return text(row, QStringLiteral("actionStatusText")) == QStringLiteral("Installing..."); }))
        << text(row, QStringLiteral("actionStatusText")).toStdString();
    EXPECT_TRUE(item(row, QStringLiteral("actionCancelButton")));
    screenshots(QStringLiteral("suggestion-adopting"));

    // Releases the waiting adoption; the sidebar then marks the application adopted and the detail
    // state becomes brewManaged.
    open(QStringLiteral("adopt-rectangle"));
    const QString id = idOf(QStringLiteral("Rectangle"));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(id) && list().application(id)->alreadyAdopted; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return detail().displayStateName() == QStringLiteral("brewManaged"); }));
    // Looked up again, as the list may have rebuilt its rows when the application changed.
    row = item(window, QStringLiteral("caskOptionRow_0"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(test::spinUntil([&] { return item(row, QStringLiteral("adoptButton")) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_FALSE(item(row, QStringLiteral("rowAdoptionFailure")));
    EXPECT_EQ(text(row, QStringLiteral("caskName")), QStringLiteral("rectangle")) << "the adopted cask is the suggestion now";
    screenshots(QStringLiteral("suggestion-adopted"));
}

// Builds three candidates from Spotify's first option: alt1 at confidence 0.899 with a manual
// installer and a warning, alt2 without homepage or description but with a caveat. The fixed
// failure status is returned for every id, so every row shows it.
TEST_F(DetailCardsTest, AFailedAdoptionShowsInEveryRowAndTheAlternativesAreGroupedUnderOneTitle) {
    // Three candidates for one application, the first from the index, two alternatives.
    QQuickWindow *window = show(QStringLiteral("Spotify"),
                                "CaskOptionsListView { objectName: 'probeList'; anchors.left: parent.left; anchors.right: parent.right\n"
                                " property var failure: ({ state: 'error', message: 'Homebrew command failed: It seems there is already an App at \\'/Applications/Spotify.app\\'.' })\n"
                                " application: { var a = Object.assign({}, shown); var c = a.caskOptions[0];\n"
                                "   var alt1 = Object.assign({}, c, { id: 'x1', name: 'spotify@beta', confidence: 0.899, manualInstaller: true, warnings: ['Requires macOS 14 or later'] });\n"
                                "   var alt2 = Object.assign({}, c, { id: 'x2', name: 'spotify-legacy', confidence: 0.5, caveats: ['Run it once to finish the setup'] });\n"
                                "   delete alt2.homepage; delete alt2.description;\n"
                                "   a.caskOptions = [c, alt1, alt2]; a.alternativeCaskOptions = [alt1, alt2]; return a }\n"
                                " getAdoptionState: function(id) { return failure }\n"
                                " getAdoptionStatusText: function(id) { return '' } }");
    ASSERT_TRUE(window);
    QObject *listView = findObject(window, QStringLiteral("probeList"));
    // With three options the title becomes plural.
    EXPECT_EQ(listView->property("title").toString(), QStringLiteral("Casks Available"));
    QQuickItem *first = item(window, QStringLiteral("caskOptionRow_1"));
    QQuickItem *second = item(window, QStringLiteral("caskOptionRow_2"));
    ASSERT_TRUE(first && second);
    // Only the first alternative row carries the group title; the second has none, so the group
    // reads as one section.
    EXPECT_EQ(first->property("title").toString(), QStringLiteral("Alternatives"));
    EXPECT_EQ(second->property("title").toString(), QString());
    EXPECT_FALSE(item(first, QStringLiteral("suggestedBadge")));
    // A confidence of 0.899 shows as 89%, so the value is cut off, not rounded: rounding would
    // give 90%.
    EXPECT_EQ(text(first, QStringLiteral("confidenceBadge")), QStringLiteral("89%"));
    // manualInstaller: true is what brings the admin badge on this row.
    EXPECT_TRUE(item(first, QStringLiteral("adminBadge")));
    EXPECT_FALSE(item(second, QStringLiteral("caskDetails"))) << "no description, no homepage";
    EXPECT_TRUE(item(second, QStringLiteral("caskCaveats")));
    for (QQuickItem *row : {item(window, QStringLiteral("caskOptionRow_0")), first, second}) {
        ASSERT_TRUE(row);
        EXPECT_TRUE(text(row, QStringLiteral("rowAdoptionFailure")).startsWith(QStringLiteral("Adoption failed: Homebrew command failed")));
        EXPECT_TRUE(item(row, QStringLiteral("adoptButton"))) << "a failure offers Adopt again";
    }
    // Every text reads at 4.5:1 or better in each theme choice: the failures in red on their red
    // boxes on the green and orange cards, the warning, the caveat and the badges.
    const QStringList unreadable = test::WindowTools::unreadableTextsInEveryTheme(window, *settings);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
    screenshots(QStringLiteral("alternatives-failed"));
}

TEST_F(DetailCardsTest, ATypedCustomCaskIsCheckedAndAdopted) {
    QQuickWindow *window = show(QStringLiteral("Notes Plus"), customCaskQml());
    ASSERT_TRUE(window);
    QQuickItem *field = item(window, QStringLiteral("customCaskField"));
    ASSERT_TRUE(field);
    // With the field empty there is neither a validation message nor a cask row.
    EXPECT_FALSE(item(window, QStringLiteral("customCaskValidationMessage")));
    EXPECT_FALSE(item(window, QStringLiteral("customCaskRow")));
    screenshots(QStringLiteral("custom-empty"));

    // Replaces the field's contents: focus by clicking, select all, delete, then one key per
    // character as Latin-1.
    auto type = [&](const QString &textToType) {
        click(window, field);
        QTest::keySequence(window, QKeySequence::SelectAll);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar c : textToType) QTest::keyClick(window, c.toLatin1());
    };
    // Each case: the text typed, the message expected for it, and the screenshot name.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("no-such-cask"), QStringLiteral("Cask 'no-such-cask' not found in Homebrew"), QStringLiteral("custom-unknown")},
        {QStringLiteral("hiddenbar"), QStringLiteral("This cask is already installed and managing another application"),
         QStringLiteral("custom-installed")},
    };
    for (const auto &[typed, message, shot] : cases) {
        type(typed);
        // The name follows the keys at once, so it is checked without waiting; the message may
        // come later, so it is awaited.
        EXPECT_EQ(casks().customCaskName(), typed);
        ASSERT_TRUE(test::spinUntil([&] { return text(window, QStringLiteral("customCaskValidationMessage")) == message; }))
            << text(window, QStringLiteral("customCaskValidationMessage")).toStdString() << " for " << casks().customCaskName().toStdString();
        EXPECT_FALSE(item(window, QStringLiteral("customCaskRow")));
        screenshots(shot);
    }

    // One more character takes the message away at once; a known cask brings its row.
    type(QStringLiteral("krita"));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("customCaskRow")) != nullptr; }));
    EXPECT_FALSE(item(window, QStringLiteral("customCaskValidationMessage")));
    QQuickItem *row = item(window, QStringLiteral("customCaskRow"));
    EXPECT_EQ(text(row, QStringLiteral("caskName")), QStringLiteral("krita"));
    EXPECT_EQ(text(row, QStringLiteral("caskVersion")), QStringLiteral("5.3.3"));
    EXPECT_FALSE(item(row, QStringLiteral("suggestedBadge")));
    EXPECT_FALSE(item(row, QStringLiteral("confidenceBadge")));
    screenshots(QStringLiteral("custom-valid"));

    click(window, item(row, QStringLiteral("adoptButton")));
    ASSERT_TRUE(test::spinUntil([&] { return item(row, QStringLiteral("actionProgress")) != nullptr; }));
    ASSERT_TRUE(test::spinUntil([&] { return text(row, QStringLiteral("actionStatusText")) == QStringLiteral("Installing..."); }));
    screenshots(QStringLiteral("custom-adopting"));

    // Releasing the adoption clears the custom name, which removes the row and empties the field.
    open(QStringLiteral("adopt-krita"));
    ASSERT_TRUE(test::spinUntil([&] { return casks().customCaskName().isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("customCaskRow")); }));
    EXPECT_EQ(field->property("text").toString(), QString()) << "the field is empty again";
    EXPECT_FALSE(item(window, QStringLiteral("customAdoptionFailure")));
    screenshots(QStringLiteral("custom-adopted"));
}

// Keynote is a store application not adopted in the demo: the store card, the no-cask notice and
// the custom entry show, and no cask options list exists.
TEST_F(DetailCardsTest, AStoreApplicationNotAdoptedShowsItsCardTheNoticeAndTheCustomEntry) {
    QQuickWindow *window = show(QStringLiteral("Keynote"),
                                "MASView { anchors.fill: parent; application: shown; applicationId: shownId }");
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masAppView")) != nullptr; }));
    EXPECT_EQ(text(window, QStringLiteral("masAppName")), QStringLiteral("Keynote"));
    EXPECT_EQ(text(window, QStringLiteral("masStoreId")), QStringLiteral("(409183694)"));
    // The notice passes whether it is shown or merely present.
    EXPECT_TRUE(item(window, QStringLiteral("caskNotDiscoveredView")) || findObject(window, QStringLiteral("caskNotDiscoveredView")));
    EXPECT_TRUE(item(window, QStringLiteral("customCaskView")));
    EXPECT_FALSE(findObject(window, QStringLiteral("caskOptionsListView")));
    screenshots(QStringLiteral("mas-not-adopted"));

    click(window, item(window, QStringLiteral("viewInAppStoreButton")));
    EXPECT_EQ(desktop.openedUrls, QStringList{QStringLiteral("https://apps.apple.com/app/id409183694")});

    // Without App Management the permission notice stands where "Update" would.
    app->container().appState().setHasAppManagementPermission(false);
    EXPECT_FALSE(item(window, QStringLiteral("masUpdateButton")));
    EXPECT_TRUE(findObject(window, QStringLiteral("permissionRequiredView")));
    app->container().appState().setHasAppManagementPermission(true);

    click(window, item(window, QStringLiteral("masUpdateButton")));
    // The update stays at "Updating..." until its gate file is written; after that both update
    // counts reach zero and the action disappears.
    ASSERT_TRUE(test::spinUntil([&] { return text(window, QStringLiteral("actionStatusText")) == QStringLiteral("Updating..."); }))
        << text(window, QStringLiteral("actionStatusText")).toStdString();
    screenshots(QStringLiteral("mas-updating"));
    open(QStringLiteral("upgrade-409183694"));
    ASSERT_TRUE(test::spinUntil([&] { return updates().masUpdateCount() == 0 && updates().activeUpdateCount() == 0; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::spinUntil([&] { return !item(window, QStringLiteral("masUpdateAction")); }));

    // Hidden suggestions leave the store card alone at the next build.
    settings->setValue(QStringLiteral("hideMASAppCaskSuggestions"), true);
    delete screen;
    window = show(QStringLiteral("Keynote"), "MASView { anchors.fill: parent; application: shown; applicationId: shownId }");
    ASSERT_TRUE(window);
    EXPECT_TRUE(item(window, QStringLiteral("masAppView")));
    EXPECT_FALSE(findObject(window, QStringLiteral("customCaskView")));
    EXPECT_FALSE(findObject(window, QStringLiteral("caskNotDiscoveredView")));
}

// GIMP is both a store application and already adopted in the demo, which the two checks below
// confirm before the screen is built.
TEST_F(DetailCardsTest, AnAdoptedStoreApplicationShowsItsCardAndItsCaskUnderTheExcludedNotice) {
    const QString id = idOf(QStringLiteral("GIMP"));
    ASSERT_TRUE(list().application(id)->masApp.has_value());
    ASSERT_TRUE(list().application(id)->alreadyAdopted);
    QQuickWindow *window = show(QStringLiteral("GIMP"), "CaskAndMASView { anchors.fill: parent; application: shown; applicationId: shownId }");
    ASSERT_TRUE(window);
    EXPECT_EQ(text(window, QStringLiteral("masStoreId")), QStringLiteral("(1529448980)"));
    EXPECT_FALSE(item(window, QStringLiteral("masUpdateAction"))) << "no App Store update";
    EXPECT_TRUE(findObject(window, QStringLiteral("brewManagedApplicationView")));
    EXPECT_FALSE(findObject(window, QStringLiteral("excludedApplicationView")));
    screenshots(QStringLiteral("mas-adopted"));

    // A copy marked excluded is set on the detail model directly; the sidebar's own record stays
    // unchanged.
    Application excluded = *list().application(id);
    excluded.excluded = true;
    detail().setSelectedApplication(excluded);
    ASSERT_TRUE(test::spinUntil([&] { return findObject(window, QStringLiteral("excludedApplicationView")) != nullptr; }));
    // The excluded notice still knows the application is brew-managed, and the brew-managed view
    // stays below it.
    EXPECT_EQ(findObject(window, QStringLiteral("excludedApplicationView"))->property("isBrewManaged").toBool(), true);
    EXPECT_TRUE(findObject(window, QStringLiteral("brewManagedApplicationView")));
}

} // namespace
