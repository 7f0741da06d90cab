/*
 * Checks the pure presentation functions of the application list against tables of cases.
 * presentRow turns an Application plus RowInputs into a row's version line, status indicator,
 * category icon and menu item. presentHeader, presentBanner, updateAllSlot, updateAllDialogText
 * and the status and progress helpers do the same for the header, the banner over running updates,
 * the update-all control and its dialog. Builders at the top assemble Application, Cask and update
 * records, so each case states only what it varies. The last tests drive ActionStateFollower
 * through state changes and wait on the event loop for its pause to end, with componentComplete
 * called before or after the first state.
 */
#include "TestSupport.h"

#include "viewmodels/ActionStateFollower.h"
#include "viewmodels/ListPresentation.h"

#include <QSignalSpy>

using namespace zendry;

namespace {

// Builds a plain application with no cask, store record or exclusion. The id is the lower-cased
// name plus "-id" and the bundle path sits under /Applications, so "Plain" gives id "plain-id".
// The version defaults to "1.0", the current version most row cases expect.
Application app(const QString &name, const QString &version = QStringLiteral("1.0")) {
    Application a;
    a.id = name.toLower() + "-id";
    a.name = name;
    a.displayName = name;
    a.bundlePath = "/Applications/" + name + ".app";
    a.shortVersion = version;
    return a;
}

// A cask named by its token. Setting manual marks one with a manual installer, which the row cases
// expect to show as needing administrator privileges.
Cask cask(const QString &token, bool manual = false) {
    Cask c;
    c.name = token;
    c.manualInstaller = manual;
    return c;
}

// A brew update record. Its type decides whether presentRow treats it as an application update or
// a cask update; a cask update at the installed version shows the cask label instead of an
// available version.
BrewUpdate brew(const QString &available, BrewUpdate::UpdateType type = BrewUpdate::UpdateType::AppUpdate) {
    BrewUpdate u;
    u.id = "b";
    u.availableVersion = available;
    u.updateType = type;
    return u;
}
// A feed update record carrying only the available version.
SparkleUpdate feed(const QString &available) {
    SparkleUpdate u;
    u.availableVersion = available;
    return u;
}
// A store update record, which the row cases expect in blue rather than green.
MASUpdate store(const QString &available) {
    MASUpdate u;
    u.id = "42";
    u.availableVersion = available;
    return u;
}

// An application already adopted, with its adopted cask named by the lower-cased name, so the row
// shows the checkmark category. Passing manual makes that cask one with a manual installer.
Application adopted(const QString &name, bool manual = false) {
    Application a = app(name);
    a.alreadyAdopted = true;
    a.adoptedCask = cask(name.toLower(), manual);
    return a;
}
// Not adopted but offered one cask, which puts the row in the adoptable category with the
// shipping-box icon.
Application adoptable(const QString &name) {
    Application a = app(name);
    a.caskOptions = {cask(name.toLower())};
    return a;
}
// Gives the application a store record, which puts it in the store category with the bag icon.
Application fromStore(const QString &name) {
    Application a = app(name);
    a.masApp = MASApp{"42", name, "1.0"};
    return a;
}
// Takes the application by value so any built application can be marked, as in
// excluded(adopted("Ex")).
Application excluded(Application a) {
    a.excluded = true;
    return a;
}

// Both permissions granted and no update records: the starting point most cases change.
RowInputs allowed() {
    RowInputs in;
    in.hasAppManagementPermission = true;
    in.hasAdminPasswordPermission = true;
    return in;
}
// Copies the inputs, applies one change to the copy and returns it, so a case states only what
// differs from allowed().
RowInputs with(RowInputs in, const std::function<void(RowInputs &)> &change) {
    change(in);
    return in;
}

// One row case: a label for the trace, the application and inputs given, then every field
// presentRow is expected to produce.
struct RowCase {
    const char *what;
    Application application;
    RowInputs inputs;
    // Expected: version line, indicator, category icon, menu.
    QString current, available, availableColor;
    // True where the row shows the cask-update label in place of an available version.
    bool caskLabel;
    QString indicator, indicatorColor, indicatorHelp;
    QString categorySymbol;
    bool placeholder;
    QString updateItem; // "" when the menu has no update item
    bool canUpdate;
    // Defaults to empty, so only the cancel cases need to name it.
    QString activity = {}; // in place of the version line
};

TEST(ListPresentationTest, RowsShowVersionStatusAndMenuByTheirRules) {
    // Each case traces one rule. For example, "1.2 (345)" shows as "1.2", an empty version as
    // "Unknown", and a row already updating gets the spinner and keeps its update item but cannot
    // start it again.
    const QList<RowCase> cases = {
        {"plain, nothing pending", app("Plain", "1.2 (345)"), allowed(), "1.2", "", "", false, "", "", "", "", false, "", false},
        {"empty version", app("Empty", ""), allowed(), "Unknown", "", "", false, "", "", "", "", false, "", false},
        {"excluded hides update activity", excluded(adopted("Ex")), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); i.isUpdating = true; }),
         "1.0", "2.0", "green", false, "", "", "", "nosign", false, "", false},
        {"cask update at the same version", adopted("Same"), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("1.0", BrewUpdate::UpdateType::CaskUpdate); }),
         "1.0", "", "", true, "arrow", "green", "Update available", "checkmark", true, "Update", true},
        {"cask update at another version", adopted("Other"), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("1.1", BrewUpdate::UpdateType::CaskUpdate); }),
         "1.0", "1.1", "green", false, "arrow", "green", "Update available", "checkmark", true, "Update", true},
        {"brew wins over feed", adopted("Both"), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("3.0"); i.sparkleUpdate = feed("2.5"); }),
         "1.0", "3.0", "green", false, "arrow", "green", "Update available", "checkmark", true, "Update", true},
        {"store update in blue", fromStore("Store"), with(allowed(), [](RowInputs &i) { i.masUpdate = store("5.0"); }),
         "1.0", "5.0", "blue", false, "arrow", "blue", "Update available", "bag", true, "Update", true},
        {"adoptable with a feed update keeps its icon", adoptable("Feed"), with(allowed(), [](RowInputs &i) { i.sparkleUpdate = feed("2.0"); }),
         "1.0", "2.0", "green", false, "arrow", "green", "Update available", "shippingbox.and.arrow.backward", false, "Update", true},
        {"manual installer, both permissions", adopted("Pkg", true), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); }),
         "1.0", "2.0", "green", false, "arrow", "red", "Update requires administrator privileges", "checkmark", true, "Update", true},
        {"manual installer, no admin password", adopted("Pkg", true),
         with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); i.hasAdminPasswordPermission = false; }),
         "1.0", "2.0", "green", false, "arrow", "red", "Update requires administrator privileges", "checkmark", true, "Update (Permission Required)", false},
        {"no App Management permission", adopted("NoPerm"), with(RowInputs{}, [](RowInputs &i) { i.brewUpdate = brew("2.0"); }),
         "1.0", "2.0", "green", false, "arrow", "green", "Update available", "checkmark", true, "Update (Permission Required)", false},
        {"brew record of an unadopted app falls through", adoptable("Loose"), with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); }),
         "1.0", "2.0", "green", false, "arrow", "green", "Update available", "shippingbox.and.arrow.backward", false, "Update (Permission Required)", false},
        {"feed record of an adopted app falls through", adopted("FeedAdopted"), with(allowed(), [](RowInputs &i) { i.sparkleUpdate = feed("2.0"); }),
         "1.0", "2.0", "green", false, "arrow", "green", "Update available", "checkmark", true, "Update (Permission Required)", false},
        {"recently updated", adopted("Recent"), with(allowed(), [](RowInputs &i) { i.recentlyUpdated = true; }),
         "1.0", "", "", false, "arrow", "green", "Recently updated", "checkmark", true, "Update (Permission Required)", false},
        {"updating shows the spinner and offers no second start", adopted("Busy"),
         with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); i.isUpdating = true; }),
         "1.0", "2.0", "green", false, "spinner", "", "Updating Busy...", "checkmark", true, "Update", false},
        {"a cancel under way says so until the work has ended", adopted("Stop"),
         with(allowed(), [](RowInputs &i) { i.brewUpdate = brew("2.0"); i.cancelling = true; }),
         "1.0", "2.0", "green", false, "spinner", "", "Cancelling the update of Stop...", "checkmark", true, "Update", false, "Cancelling..."},
        {"a cancel under way without an update record", fromStore("Gone"), with(allowed(), [](RowInputs &i) { i.cancelling = true; }),
         "1.0", "", "", false, "spinner", "", "Cancelling the update of Gone...", "bag", true, "Update", false, "Cancelling..."},
    };
    for (const RowCase &c : cases) {
        // Labels every failure with the case's description, since the table rows have no other
        // name.
        SCOPED_TRACE(c.what);
        const RowPresentation p = presentRow(c.application, c.inputs);
        EXPECT_EQ(p.currentVersion, c.current);
        EXPECT_EQ(p.availableVersion, c.available);
        EXPECT_EQ(p.availableColor, c.availableColor);
        EXPECT_EQ(p.caskUpdateLabel, c.caskLabel);
        EXPECT_EQ(p.indicator, c.indicator);
        EXPECT_EQ(p.indicatorColor, c.indicatorColor);
        EXPECT_EQ(p.indicatorHelp, c.indicatorHelp);
        EXPECT_EQ(p.categorySymbol, c.categorySymbol);
        EXPECT_EQ(p.categoryPlaceholder, c.placeholder);
        // The menu shows an update item exactly when a text is expected, so the text column also
        // sets the expected flag.
        EXPECT_EQ(p.showsUpdateItem, !QString(c.updateItem).isEmpty());
        EXPECT_EQ(p.updateItemText, c.updateItem);
        EXPECT_EQ(p.canUpdate, c.canUpdate);
        EXPECT_EQ(p.activityText, c.activity);
    }
}

TEST(ListPresentationTest, CategoryIconsCarryTheirColourAndHelp) {
    struct Case {
        Application application;
        QString symbol, color, help;
        double opacity;
    };
    // Every category pairs a symbol, a colour and a help text. Excluded rows are drawn at half
    // opacity, and an application in no category gets none of them. With no update inputs, no case
    // has an indicator.
    const QList<Case> cases = {
        {adopted("A"), "checkmark", "green", "Managed by Homebrew", 1.0},
        {adoptable("B"), "shippingbox.and.arrow.backward", "orange", "Available for adoption", 1.0},
        {excluded(app("C")), "nosign", "secondary", "Excluded from discovery", 0.5},
        {fromStore("D"), "bag", "blue", "Managed by Mac App Store", 1.0},
        {app("E"), "", "", "", 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.application.name.toStdString());
        const RowPresentation p = presentRow(c.application, allowed());
        EXPECT_EQ(p.categorySymbol, c.symbol);
        EXPECT_EQ(p.categoryColor, c.color);
        EXPECT_EQ(p.categoryHelp, c.help);
        EXPECT_EQ(p.categoryOpacity, c.opacity);
        EXPECT_EQ(p.indicator, QString());
    }
}

TEST(ListPresentationTest, TheHeaderNamesTheListAndOffersOneTrailingControl) {
    struct Case {
        AppFilter filter;
        int listed, adoptable, updates;
        BadgeDisplayMode mode;
        QString title, count, trailing, badgeTitle, badgeColor;
        int badgeCount;
        AppFilter badgeFilter;
    };
    // Short names keep each table row on one line; Casks is the mode that badges adoptable
    // applications.
    const auto All = AppFilter::All;
    const auto Casks = BadgeDisplayMode::AdoptionsAvailable;
    const auto Updates = BadgeDisplayMode::Updates;
    // listed is the count after filtering, so 1 gives the singular title. A badge appears only
    // under the All filter, and only when the count the mode picks is above zero; other filters
    // offer clearFilter instead.
    const QList<Case> cases = {
        {All, 1, 0, 0, Casks, "Application", "(1)", "", "", "", 0, All},
        {All, 0, 0, 0, Casks, "Applications", "(0)", "", "", "", 0, All},
        {All, 12, 3, 5, Casks, "Applications", "(12)", "badge", "Adoptable", "orange", 3, AppFilter::Adoptable},
        {All, 12, 3, 5, Updates, "Applications", "(12)", "badge", "Updates", "green", 5, AppFilter::Updates},
        {All, 12, 3, 0, Updates, "Applications", "(12)", "", "", "", 0, All}, // no adoptable count instead
        {AppFilter::Mas, 0, 3, 5, Casks, "Mac App Store", "(0)", "clearFilter", "", "", 0, All},
        {AppFilter::Updates, 5, 3, 5, Updates, "Updates", "(5)", "clearFilter", "", "", 0, All},
        {All, 0, 4, 2, Casks, "Applications", "(0)", "badge", "Adoptable", "orange", 4, AppFilter::Adoptable}, // search hides all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " " + c.count.toStdString());
        const HeaderPresentation h = presentHeader(c.filter, c.listed, c.adoptable, c.updates, c.mode);
        EXPECT_EQ(h.title, c.title);
        EXPECT_EQ(h.countText, c.count);
        EXPECT_EQ(h.trailing, c.trailing);
        EXPECT_EQ(h.badgeTitle, c.badgeTitle);
        EXPECT_EQ(h.badgeColor, c.badgeColor);
        EXPECT_EQ(h.badgeCount, c.badgeCount);
        EXPECT_EQ(h.badgeFilter, c.badgeFilter);
    }
    // A stored mode that names no mode counts adoptable applications.
    EXPECT_EQ(presentHeader(All, 3, 2, 1, badgeDisplayModeFromSetting("bogus")).badgeTitle, "Adoptable");
}

TEST(ListPresentationTest, TheBannerCountsRunningUpdatesAndErrors) {
    using K = UpdateState;
    struct Case {
        QList<UpdateState> states;
        bool visible;
        QString title, errors;
    };
    // The banner counts running states and shows only when at least two are counted. In these
    // cases completed, cancelling and none are not counted as running. Errors are counted apart,
    // with the plural chosen by their count, and two errors beside one running state still leave
    // the banner hidden.
    const QList<Case> cases = {
        {{K::installing()}, false, "", ""},
        {{K::installing(), K::pending()}, true, "Updating 2 apps...", ""},
        {{K::installing(), K::downloading(1, 2), K::extracting(0.5), K::error("x")}, true, "Updating 3 apps...", "1 error occurred"},
        {{K::downloading(0, 0), K::initializing(), K::error("a"), K::error("b")}, true, "Updating 2 apps...", "2 errors occurred"},
        {{K::error("a"), K::error("b"), K::installing()}, false, "", ""},
        {{K::completed(), K::cancelling(), K::installing(), K::none()}, false, "", ""},
    };
    for (const Case &c : cases) {
        QHash<QString, UpdateState> progress;
        // Keyed by index only, so each state gets its own entry.
        for (int i = 0; i < c.states.size(); ++i) progress.insert(QString::number(i), c.states[i]);
        const BannerPresentation b = presentBanner(progress);
        EXPECT_EQ(b.visible, c.visible) << c.title.toStdString();
        EXPECT_EQ(b.title, c.title);
        EXPECT_EQ(b.errorText, c.errors);
    }
}

TEST(ListPresentationTest, TheUpdateAllSlotFollowsCountsAndTheAppManagementPermission) {
    struct Case {
        int updatable, active;
        bool permission;
        UpdateAllSlot slot;
        bool refresh;
    };
    // In these cases an active count of 2 or more gives CancelAll whatever the other inputs, and
    // it disables refresh. A count of 1 acts like none: 3 updatable with 1 active still gives
    // UpdateAll. With nothing running, a lack of permission turns UpdateAll into
    // UpdateAllDisabled.
    const QList<Case> cases = {
        {0, 0, true, UpdateAllSlot::None, true},
        {3, 1, true, UpdateAllSlot::UpdateAll, true},
        {3, 0, false, UpdateAllSlot::UpdateAllDisabled, true}, // no permission: offered as nothing to press
        {0, 2, true, UpdateAllSlot::CancelAll, false},
        {5, 2, true, UpdateAllSlot::CancelAll, false},
        {5, 3, false, UpdateAllSlot::CancelAll, false}, // running updates can always be cancelled
        {0, 1, true, UpdateAllSlot::None, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.updatable << "/" << c.active << "/" << c.permission);
        EXPECT_EQ(updateAllSlot(c.updatable, c.active, c.permission), c.slot);
        EXPECT_EQ(refreshEnabled(c.active), c.refresh);
    }
    EXPECT_EQ(updateAllSlotName(UpdateAllSlot::UpdateAllDisabled), "updateAllDisabled");
}

TEST(ListPresentationTest, TheUpdateAllDialogNamesUpToFiveApplications) {
    auto names = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i) out << QStringLiteral("App %1").arg(i);
        return out;
    };
    // Up to five names are listed in full. Beyond five, the first three are listed and a last line
    // counts the rest, so six names give "and 3 more" and eight give "and 5 more". The button and
    // message use the singular only for exactly one application.
    const UpdateAllDialogText one = updateAllDialogText(names(1));
    EXPECT_EQ(one.buttonText, "Update 1 App");
    EXPECT_EQ(one.message, "This will update 1 application that don't require administrator permissions.");
    EXPECT_EQ(one.nameLines, QStringList{"• App 1"});
    EXPECT_EQ(updateAllDialogText(names(5)).nameLines.size(), 5);
    EXPECT_EQ(updateAllDialogText(names(6)).nameLines, (QStringList{"• App 1", "• App 2", "• App 3", "• and 3 more..."}));
    EXPECT_EQ(updateAllDialogText(names(8)).nameLines.last(), "• and 5 more...");
    const UpdateAllDialogText none = updateAllDialogText({});
    EXPECT_EQ(none.buttonText, "Update 0 Apps");
    EXPECT_EQ(none.message, "This will update 0 applications that don't require administrator permissions.");
    EXPECT_TRUE(none.nameLines.isEmpty());
}

TEST(ListPresentationTest, StatusLineAndProgressIndicator) {
    // The status text switches at a progress of 0.1, so 0.09 still reads as the brew step.
    EXPECT_EQ(discoveryStatusText(0.0), "Updating Brew...");
    EXPECT_EQ(discoveryStatusText(0.09), "Updating Brew...");
    EXPECT_EQ(discoveryStatusText(0.1), "Discovering applications...");
    EXPECT_EQ(discoveryStatusText(1.0), "Discovering applications...");

    using K = UpdateState;
    // Downloading gives received over total, so 512 of 1024 is 0.5. A zero total gives -1 with the
    // indicator still shown. Extracting passes its own fraction, and installing gives -1 shown.
    EXPECT_EQ(progressIndicatorFor(K::downloading(512, 1024)), (ProgressIndicator{0.5, true}));
    EXPECT_EQ(progressIndicatorFor(K::downloading(10, 0)), (ProgressIndicator{-1.0, true}));
    EXPECT_EQ(progressIndicatorFor(K::extracting(0.25)), (ProgressIndicator{0.25, true}));
    EXPECT_EQ(progressIndicatorFor(K::installing()), (ProgressIndicator{-1.0, true}));
    // Ended states and cancelling hide the indicator altogether.
    for (const UpdateState &ended : {K::completed(), K::error("x"), K::none(), K::cancelling()})
        EXPECT_EQ(progressIndicatorFor(ended), (ProgressIndicator{-1.0, false}));
}

// The action buttons come back 200 ms after an operation ends, showing the operation's state of
// that moment: a run started again meanwhile keeps its progress row.
TEST(ActionStateFollowerTest, ShowsRunningStatesAtOnceAndEndedStatesAfterThePause) {
    ActionStateFollower follower;
    // Completed before any state is set, so the follower starts out showing none.
    follower.componentComplete();
    EXPECT_EQ(follower.displayState(), "none");

    follower.setActionState("initializing");
    EXPECT_EQ(follower.displayState(), "initializing") << "a running state shows at once";
    follower.setActionState("installing");
    EXPECT_TRUE(follower.showsProgress());

    // An ending state starts the pause: settling turns true and the last running state stays shown
    // until spinUntil sees the pause end on the event loop.
    follower.setActionState("completed");
    EXPECT_EQ(follower.displayState(), "installing") << "the row stays during the pause";
    EXPECT_TRUE(follower.settling());
    ASSERT_TRUE(test::spinUntil([&] { return !follower.settling(); }));
    EXPECT_EQ(follower.displayState(), "completed");
    EXPECT_FALSE(follower.showsProgress());
}

TEST(ActionStateFollowerTest, APauseEndsOnTheCurrentStateNotTheOneThatStartedIt) {
    ActionStateFollower follower;
    follower.setActionState("installing");
    // Here the state is set before completion, and the follower shows it as soon as it completes.
    follower.componentComplete();
    EXPECT_EQ(follower.displayState(), "installing") << "shown first while already running";

    follower.setActionState("completed"); // the pause begins with "completed"
    follower.setActionState("pending");   // and a new run starts before it ends
    EXPECT_EQ(follower.displayState(), "pending");
    // When the pause ends, the follower reads the state current at that moment, pending, rather
    // than the completed that started it.
    ASSERT_TRUE(test::spinUntil([&] { return !follower.settling(); }));
    EXPECT_EQ(follower.displayState(), "pending") << "the buttons must not come back while work runs";
    EXPECT_TRUE(follower.showsProgress());

    // Two endings in a row settle on the later one.
    follower.setActionState("error");
    // A second ending during the pause: the follower settles on none, the later of the two.
    follower.setActionState("none");
    ASSERT_TRUE(test::spinUntil([&] { return !follower.settling(); }));
    EXPECT_EQ(follower.displayState(), "none");

    // A cancel lasts until the work it stops has ended: it shows at once, in the progress row.
    follower.setActionState("installing");
    // Cancelling is not treated as an ending: it shows at once and keeps the progress row.
    follower.setActionState("cancelling");
    EXPECT_EQ(follower.displayState(), "cancelling");
    EXPECT_TRUE(follower.showsProgress());
}

TEST(ActionStateFollowerTest, FractionsFollowWhileRunning) {
    ActionStateFollower follower;
    follower.componentComplete();
    // A fraction set before the running state shows once that state is set, and later fractions
    // show at once while it runs.
    follower.setActionFraction(0.25);
    follower.setActionState("extracting");
    EXPECT_EQ(follower.displayFraction(), 0.25);
    follower.setActionFraction(0.75);
    EXPECT_EQ(follower.displayFraction(), 0.75);
}

} // namespace
