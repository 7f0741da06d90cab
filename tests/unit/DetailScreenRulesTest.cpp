// The decisions of the detail screens, as tables: the version line's channels, the adopted-cask
// card's status text, gate and notes, the error panel's texts, which homepages open, and the
// choice of sub-screen and main piece.
#include "TestSupport.h"

#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "viewmodels/DetailScreenRules.h"

using namespace zendry;
using namespace zendry::detail;

namespace {

// Fixture for the detail-screen tests; its settings member is written in the sub-screen test.
class DetailScreenRulesTest : public test::ZendryTest {};

// Builds an application with fixed id and name. The three flags set adoption, exclusion and a
// store record; the store record reuses the short version as its own.
Application app(const QString &shortVersion, bool adopted = false, bool excluded = false, bool mas = false) {
    Application a;
    a.id = QStringLiteral("app-1");
    a.displayName = QStringLiteral("Demo");
    a.shortVersion = shortVersion;
    a.alreadyAdopted = adopted;
    a.excluded = excluded;
    if (mas) a.masApp = MASApp{QStringLiteral("409183694"), QStringLiteral("Demo"), shortVersion};
    return a;
}
// The cask is always named "demo"; the manual flag marks a package installer, which the update
// gate treats differently.
Cask cask(const QString &version, bool manual = false) {
    Cask c;
    c.name = QStringLiteral("demo");
    c.version = version;
    c.manualInstaller = manual;
    return c;
}
// Each update helper sets only the two versions; every other field keeps its default.
BrewUpdate brew(const QString &current, const QString &available) {
    BrewUpdate u;
    u.currentVersion = current;
    u.availableVersion = available;
    return u;
}
SparkleUpdate sparkle(const QString &current, const QString &available) {
    SparkleUpdate u;
    u.currentVersion = current;
    u.availableVersion = available;
    return u;
}
MASUpdate store(const QString &current, const QString &available) {
    MASUpdate u;
    u.currentVersion = current;
    u.availableVersion = available;
    return u;
}

// The cases show the channel order and the rules on versions. An adopted app skips its feed
// update. A brew update counts only when the cask version is shown, and once brew is taken the
// store channel is never tried, even with a newer store version. The marker field follows recent,
// except in the card case, where the cask version is shown.
TEST_F(DetailScreenRulesTest, TheVersionLineTakesTheFirstChannelThatAppliesAndShowsOnlyNewerVersions) {
    struct Case {
        const char *what;
        Application application;
        std::optional<BrewUpdate> brew;
        std::optional<SparkleUpdate> sparkle;
        std::optional<MASUpdate> mas;
        std::optional<Cask> cask;
        bool showCaskVersion;
        bool recent;
        VersionLine expected;
    };
    // A named empty optional, used as the expected available version where no arrow is shown.
    const std::optional<QString> none;
    const QList<Case> cases = {
        {"feed update, newer", app("1.0"), {}, sparkle("1.0", "1.1"), {}, {}, false, false, {"1.0", false, QString("1.1"), "sparkle"}},
        {"commas against dots are equal", app("1.0"), {}, sparkle("1,2", "1.2"), {}, {}, false, false, {"1.0", false, none, ""}},
        {"commas kept in the shown version", app("1.0"), {}, sparkle("1,2", "1,3"), {}, {}, false, false, {"1.0", false, QString("1,3"), "sparkle"}},
        {"older feed version", app("2.0"), {}, sparkle("2.0", "1.9"), {}, {}, false, false, {"2.0", false, none, ""}},
        {"feed update of an adopted app falls to brew", app("1.0", true), brew("1.0", "1.5"), sparkle("1.0", "1.1"), {}, cask("1.0"), true,
         false, {"1.0", false, QString("1.5"), "brew"}},
        {"brew taken, mas never tried", app("1.0", true, false, true), brew("1.0", "1.0"), {}, store("1.0", "2.0"), cask("1.0"), true,
         false, {"1.0", false, none, ""}},
        {"header: a brew update gives no arrow", app("1.0", true), brew("1.0", "1.5"), {}, {}, {}, false, false, {"1.0", false, none, ""}},
        {"card without update shows the cask's version", app("0.95", true), {}, {}, {}, cask("0.98"), true, true, {"0.98", false, none, ""}},
        {"store update in blue", app("13.1", false, false, true), {}, {}, store("13.1", "14.0"), {}, false, true,
         {"13.1", true, QString("14.0"), "mas"}},
        {"excluded: no arrow", app("1.0", false, true), {}, sparkle("1.0", "1.1"), {}, {}, false, true, {"1.0", true, none, ""}},
        {"parenthesised build dropped", app("3.1 (4521)"), {}, {}, {}, {}, false, false, {"3.1", false, none, ""}},
        {"empty version", app(""), {}, {}, {}, {}, false, false, {"Unknown", false, none, ""}},
    };
    // The cask argument is read only in cases where the cask version is shown, as in the 0.95 app
    // whose line reads 0.98.
    for (const Case &c : cases)
        EXPECT_EQ(versionLine(c.application, c.brew, c.sparkle, c.mas, c.cask, c.showCaskVersion, c.recent), c.expected) << c.what;
}

// With both flags true, an error, initializing and an installing state without text have fixed
// wordings. Otherwise the screen's own text is returned as given, so cancelling without text
// yields nothing.
TEST_F(DetailScreenRulesTest, TheAdoptedCaskCardsStatusTextFollowsTheState) {
    const std::optional<QString> builder = QStringLiteral("from the screen");
    struct Case {
        UpdateState state;
        std::optional<QString> builderText;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {UpdateState::error(QStringLiteral("boom")), builder, QStringLiteral("Failed: boom")},
        {UpdateState::initializing(), builder, QStringLiteral("Preparing...")},
        {UpdateState::installing(), {}, QStringLiteral("Updating...")},
        {UpdateState::installing(), builder, builder},
        {UpdateState::downloading(1, 2), builder, builder},
        {UpdateState::cancelling(), {}, std::nullopt},
        {UpdateState::none(), builder, builder},
    };
    for (const Case &c : cases) EXPECT_EQ(adoptedCaskStatusText(true, true, c.state, c.builderText), c.expected);
    // When either leading flag is false, there is no text, even in a state that would otherwise
    // read "Preparing...".
    EXPECT_EQ(adoptedCaskStatusText(false, true, UpdateState::initializing(), builder), std::nullopt);
    EXPECT_EQ(adoptedCaskStatusText(true, false, UpdateState::initializing(), builder), std::nullopt);
    // The screen hands the card no text outside the three states.
    EXPECT_EQ(brewScreenStatusText(UpdateState::installing()), QStringLiteral("Updating..."));
    EXPECT_EQ(brewScreenStatusText(UpdateState::extracting(0.5)), std::nullopt);
    EXPECT_EQ(brewScreenStatusText(UpdateState::completed()), std::nullopt);
}

// An update is permitted only with an update, app management and adoption together; a manual
// installer needs admin on top. With app management off, admin does not help.
TEST_F(DetailScreenRulesTest, TheUpdateGateAndTheActionArea) {
    // update, app management, adopted, manual installer, admin -> permitted
    EXPECT_TRUE(brewUpdatePermitted(true, true, true, false, false));
    EXPECT_FALSE(brewUpdatePermitted(true, true, true, true, false));
    EXPECT_TRUE(brewUpdatePermitted(true, true, true, true, true));
    EXPECT_FALSE(brewUpdatePermitted(true, false, true, false, true));
    EXPECT_FALSE(brewUpdatePermitted(false, true, true, false, true));
    EXPECT_FALSE(brewUpdatePermitted(true, true, false, false, true));
    // The action area needs the flag and an adopted app that is not excluded.
    EXPECT_TRUE(showsBrewActionArea(true, app("1", true)));
    EXPECT_FALSE(showsBrewActionArea(true, app("1", true, true)));
    EXPECT_FALSE(showsBrewActionArea(true, app("1", false)));
    EXPECT_FALSE(showsBrewActionArea(false, app("1", true)));
}

// The difference note needs the app's version and the cask's version to differ. For an adopted,
// non-excluded app, a pending update suppresses it. An excluded app shows it only when its version
// is older than the cask's, update or not.
TEST_F(DetailScreenRulesTest, TheVersionNotesShowOnlyWhereTheVersionsDisagree) {
    EXPECT_FALSE(showsVersionDifferenceNote(app("1.0", true), cask("1.0"), false));
    EXPECT_TRUE(showsVersionDifferenceNote(app("0.95", true), cask("0.98"), false));
    EXPECT_FALSE(showsVersionDifferenceNote(app("0.95", true), cask("0.98"), true)) << "an update explains it";
    EXPECT_TRUE(showsVersionDifferenceNote(app("0.95", false), cask("0.98"), true));
    EXPECT_FALSE(showsVersionDifferenceNote(app("2.0", true, true), cask("1.0"), true)) << "excluded, newer than the cask";
    EXPECT_TRUE(showsVersionDifferenceNote(app("0.5", true, true), cask("1.0"), true)) << "excluded, older, even with an update";

    // The update note needs an update and an adopted app whose version is at least the available
    // one. "2.1 (7)" counts as 2.1, which is at least 2.0, while 1.9 falls short. An empty app
    // version shows the note only against "Unknown".
    EXPECT_FALSE(showsCaskUpdateNote(app("2.0", true), std::nullopt));
    EXPECT_FALSE(showsCaskUpdateNote(app("2.0", false), brew("1.0", "2.0")));
    EXPECT_TRUE(showsCaskUpdateNote(app("2.0", true), brew("1.0", "2.0")));
    EXPECT_TRUE(showsCaskUpdateNote(app("2.1 (7)", true), brew("1.0", "2.0")));
    EXPECT_FALSE(showsCaskUpdateNote(app("1.9", true), brew("1.0", "2.0")));
    EXPECT_FALSE(showsCaskUpdateNote(app("", true), brew("1.0", "2.0")));
    EXPECT_TRUE(showsCaskUpdateNote(app("", true), brew("1.0", "Unknown")));
    // The text takes the cask version from the update's current version, 1.0, and names the app
    // version, 2.0, twice.
    EXPECT_EQ(caskUpdateNoteText(app("2.0", true), brew("1.0", "2.0")),
              QStringLiteral("The installed cask version (1.0) differs from your installed app version (2.0). Updating will sync the cask "
                             "and may reinstall the app to version 2.0."));
}

// Only the exact, case-sensitive prefix "Homebrew command failed: " at the very start is removed.
// A newline in place of the space, a lower-case variant or the prefix later in the message is kept
// verbatim. An empty message leaves only "Update failed: ".
TEST_F(DetailScreenRulesTest, TheErrorPanelDropsOnlyBrewsExactPrefixAndNamesTheCaskUnchanged) {
    const QList<std::pair<QString, QString>> lines = {
        {QStringLiteral("Homebrew command failed: Download failed"), QStringLiteral("Update failed: Download failed")},
        {QStringLiteral("x Homebrew command failed: y"), QStringLiteral("Update failed: x Homebrew command failed: y")},
        {QStringLiteral("homebrew command failed: y"), QStringLiteral("Update failed: homebrew command failed: y")},
        {QStringLiteral("Homebrew command failed:\ny"), QStringLiteral("Update failed: Homebrew command failed:\ny")},
        {QStringLiteral("Homebrew command failed: "), QStringLiteral("Update failed: ")},
        {QString(), QStringLiteral("Update failed: ")},
    };
    for (const auto &[message, line] : lines) EXPECT_EQ(brewFailureLine(message), line);
    // The cask name is inserted verbatim, spaces included, between the force flag and
    // --no-quarantine.
    EXPECT_EQ(manualUpgradeCommand(QStringLiteral("homebrew/cask/a b")), QStringLiteral("brew upgrade --cask --force homebrew/cask/a b --no-quarantine"));
}

// The same accept-and-refuse rules as in the card tests are applied through DetailScreens; only
// the count of opened URLs is checked here.
TEST_F(DetailScreenRulesTest, OnlyWebAddressesOfAHomepageOpen) {
    platform::RecordingDesktop desktop;
    platform::Desktop::setCurrent(&desktop);
    DetailScreens screens;
    const QStringList opening = {QStringLiteral("https://cyberduck.io/"), QStringLiteral("http://example.org/x?y=1"),
                                 QStringLiteral("HTTPS://Example.org")};
    const QStringList refused = {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                 QStringLiteral("x-apple.systempreferences:foo"), QStringLiteral("ftp://example.org/"),
                                 QStringLiteral("example.org"), QStringLiteral("https://"), QStringLiteral("http://exa mple.org"),
                                 QString()};
    for (const QString &text : opening) EXPECT_TRUE(screens.openHomepage(text)) << text.toStdString();
    for (const QString &text : refused) EXPECT_FALSE(screens.openHomepage(text)) << text.toStdString();
    EXPECT_EQ(desktop.openedUrls.size(), opening.size());
    // Revealing and copying also go through the installed desktop, which records both.
    screens.revealBundle(QStringLiteral("/Applications/Demo.app"));
    screens.copyToClipboard(QStringLiteral("brew upgrade"));
    EXPECT_EQ(desktop.revealed, QStringList{QStringLiteral("/Applications/Demo.app")});
    EXPECT_EQ(desktop.clipboard, QStringLiteral("brew upgrade"));
    platform::Desktop::setCurrent(nullptr);
}

TEST_F(DetailScreenRulesTest, TheSubScreenAndTheMainPieceFollowTheApplicationsState) {
    // A store app without MAS support goes to the brew sub-screen; with support it gets the store
    // screen.
    Application storeApp = app("1.0", false, false, true);
    EXPECT_EQ(subScreen(storeApp, false), QStringLiteral("brewCaskAdoptedView"));
    EXPECT_EQ(subScreen(storeApp, true), QStringLiteral("masView"));
    storeApp.alreadyAdopted = true;
    // Adoption alone is not enough for the combined screen; an adopted cask record is needed.
    EXPECT_EQ(subScreen(storeApp, true), QStringLiteral("masView")) << "adopted without a cask";
    storeApp.adoptedCask = cask("1.0");
    EXPECT_EQ(subScreen(storeApp, true), QStringLiteral("caskAndMASView"));
    // The setting is off until this test writes it.
    EXPECT_FALSE(masSupportEnabled());
    settings->setValue(QStringLiteral("enableMASSupport"), true);
    EXPECT_TRUE(masSupportEnabled());

    Application adopted = app("1.0", true, true);
    adopted.adoptedCask = cask("1.0");
    // An adopted cask with exclusion gives excludedAndAdopted; without exclusion it gives
    // brewManaged.
    EXPECT_EQ(brewMainPiece(adopted), QStringLiteral("excludedAndAdopted"));
    adopted.excluded = false;
    EXPECT_EQ(brewMainPiece(adopted), QStringLiteral("brewManaged"));
    Application plain = app("1.0", false, true);
    EXPECT_EQ(brewMainPiece(plain), QStringLiteral("excluded"));
    plain.caskOptions << cask("1.0");
    // Cask options win over exclusion: the excluded app with one option shows the options, not the
    // excluded piece.
    EXPECT_EQ(brewMainPiece(plain), QStringLiteral("caskOptionsAvailable"));
    EXPECT_EQ(brewMainPiece(app("1.0")), QStringLiteral("noCasksDiscovered"));

    // The feed-update case holds only for a non-adopted app without a store record that has a feed
    // update.
    EXPECT_TRUE(isFeedUpdateCase(app("1.0"), sparkle("1.0", "1.1")));
    EXPECT_FALSE(isFeedUpdateCase(app("1.0", true), sparkle("1.0", "1.1")));
    EXPECT_FALSE(isFeedUpdateCase(app("1.0", false, false, true), sparkle("1.0", "1.1")));
    EXPECT_FALSE(isFeedUpdateCase(app("1.0"), std::nullopt));
}

// The card is built from plain maps, as QML holds them, rather than from typed records.
TEST_F(DetailScreenRulesTest, TheCardReadsTheRecordMapsQmlHolds) {
    DetailScreens screens;
    QVariantMap application{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("displayName"), QStringLiteral("Cyberduck")},
                            {QStringLiteral("shortVersion"), QStringLiteral("9.4.1")}, {QStringLiteral("alreadyAdopted"), true}};
    const QVariantMap theCask{{QStringLiteral("name"), QStringLiteral("cyberduck")}, {QStringLiteral("version"), QStringLiteral("9.5.3")},
                              {QStringLiteral("manualInstaller"), true}};
    const QVariantMap update{{QStringLiteral("currentVersion"), QStringLiteral("9.4.1")},
                             {QStringLiteral("availableVersion"), QStringLiteral("9.5.3")}};
    const QVariantMap failed{{QStringLiteral("state"), QStringLiteral("error")}, {QStringLiteral("message"), QStringLiteral("boom")}};
    // Without an admin permission the manual-installer cask cannot be updated, yet the action area
    // still shows.
    QVariantMap card = screens.adoptedCaskCard(application, theCask, update, failed, QString(), true, false);
    EXPECT_EQ(card.value("statusText").toString(), QStringLiteral("Failed: boom"));
    EXPECT_TRUE(card.value("showsActionArea").toBool());
    EXPECT_FALSE(card.value("updatePermitted").toBool()) << "a package installer needs the admin permission";
    EXPECT_TRUE(card.value("isError").toBool());
    EXPECT_FALSE(card.value("showsVersionDifferenceNote").toBool()) << "no notes in the error state";
    // The prompt names the version 9.5.3 and the app's display name.
    EXPECT_EQ(card.value("skipMessage").toString(),
              QStringLiteral("Skip version 9.5.3 for Cyberduck? \n\nThis will hide this specific version, but you'll still be notified "
                             "when newer versions become available."));
    // The failure of an update that is no longer offered (its version skipped) shows no more: no
    // panel, and the notes are back.
    card = screens.adoptedCaskCard(application, theCask, {}, failed, QString(), true, false);
    EXPECT_FALSE(card.value("isError").toBool());
    EXPECT_TRUE(card.value("errorMessage").toString().isEmpty());
    EXPECT_TRUE(card.value("showsVersionDifferenceNote").toBool());
    // With state none and no update, the action area is hidden and there is nothing to skip.
    card = screens.adoptedCaskCard(application, theCask, {}, {{QStringLiteral("state"), QStringLiteral("none")}}, QString(), true, true);
    EXPECT_FALSE(card.value("showsActionArea").toBool());
    EXPECT_TRUE(card.value("skipMessage").toString().isEmpty());
    EXPECT_TRUE(card.value("showsVersionDifferenceNote").toBool());

    // The update goes in the brew slot, and "a" is passed as the set of recently updated ids,
    // which is the application's own id.
    const QVariantMap line = screens.versionLine(application, update, {}, {}, theCask, true, {QStringLiteral("a")});
    EXPECT_EQ(line.value("currentVersion").toString(), QStringLiteral("9.4.1"));
    EXPECT_EQ(line.value("availableVersion").toString(), QStringLiteral("9.5.3"));
    // Although the application's id is in the recent set, the card's line is not marked, because
    // the cask version is shown.
    EXPECT_FALSE(line.value("recentlyUpdated").toBool()) << "never marked in the card";
}

} // namespace
