// The decisions of the detail cards: the suggestion list and its rows, the custom cask entry, the
// Mac App Store screens and card, and which web pages they may open.
#include "AdoptionTestData.h"
#include "TestSupport.h"

#include "platform/Desktop.h"
#include "viewmodels/DetailCardRules.h"
#include "viewmodels/RecordMaps.h"

using namespace zendry;
using zendry::test::namedApp;
using zendry::test::namedCask;

namespace {

// Fixture for the detail-card tests; the store-screen test below writes to its settings member
// before each call that reads it.
class DetailCardRulesTest : public test::ZendryTest {};

// Reduces each row map to one token so a whole list compares as a single string list: the cask's
// name, then "*" when the row is the suggestion, then "[title]" when its cardTitle is non-empty; a
// non-suggested row titled Alternatives for cask "b" reads "b[Alternatives]".
QStringList tokens(const QVariantList &rows) {
    QStringList out;
    for (const QVariant &r : rows) {
        const QVariantMap row = r.toMap();
        out << row.value("cask").toMap().value("name").toString() + (row.value("isSuggestion").toBool() ? "*" : "") +
                   (row.value("cardTitle").toString().isEmpty() ? "" : "[" + row.value("cardTitle").toString() + "]");
    }
    return out;
}

// In the table, the title and the scroll flag follow the number of rows: one or zero rows give the
// singular title without scrolling, and three rows give "Casks Available" with scrolling. An
// adopted cask is placed ahead of the options as the suggestion.
TEST_F(DetailCardRulesTest, TheSuggestionComesFirstAndOnlyTheFirstAlternativeIsTitled) {
    struct Case {
        const char *name;
        std::optional<QString> adopted;
        QStringList options;
        QString title;
        bool scrolls;
        QStringList rows; // token, "*" for the suggestion, "[title]"
    };
    // In "nothing to suggest" the title is still singular even though the list has no rows at all.
    const QList<Case> cases = {
        {"one option", std::nullopt, {"a"}, "Cask Available", false, {"a*"}},
        {"three options", std::nullopt, {"a", "b", "c"}, "Casks Available", true, {"a*", "b[Alternatives]", "c"}},
        {"nothing to suggest", std::nullopt, {}, "Cask Available", false, {}},
        {"adopted cask and two options", QString("z"), {"a", "b"}, "Casks Available", true, {"z*", "a[Alternatives]", "b"}},
        {"adopted cask alone", QString("z"), {}, "Cask Available", false, {"z*"}},
    };
    for (const Case &c : cases) {
        // A fresh application for each case, so options from one row of the table never carry into
        // the next.
        Application app = namedApp("app", "App");
        for (const QString &t : c.options) app.caskOptions << namedCask(t);
        // adoptedCask is set only when the case names one; otherwise the record has none and the
        // first option becomes the suggestion.
        if (c.adopted) app.adoptedCask = namedCask(*c.adopted);
        const QVariantMap list = DetailCardRules::caskList(toVariant(app));
        EXPECT_EQ(list.value("title").toString(), c.title) << c.name;
        EXPECT_EQ(list.value("scrolls").toBool(), c.scrolls) << c.name;
        EXPECT_EQ(tokens(list.value("rows").toList()), c.rows) << c.name;
    }
}

// The title goes by equality of the whole record: an alternative equal to the first in every
// field (its id included) is titled as well.
TEST_F(DetailCardRulesTest, AnAlternativeEqualToTheFirstInEveryFieldIsTitledToo) {
    Application app = namedApp("app", "App");
    // Both "b" records are built by the same helper, so they are equal in every field and each one
    // is titled.
    app.caskOptions = {namedCask("a"), namedCask("b"), namedCask("b")};
    Cask sameNameOtherId = namedCask("b");
    // Only the id differs from the first alternative, so this row stays untitled even though its
    // token shows the same name "b".
    sameNameOtherId.id = "other";
    app.caskOptions << sameNameOtherId;
    EXPECT_EQ(tokens(DetailCardRules::caskList(toVariant(app)).value("rows").toList()),
              (QStringList{"a*", "b[Alternatives]", "b[Alternatives]", "b"}));
}

// The percentage is truncated, not rounded: 0.899 gives 89.9, which is cut to 89% and stays
// orange, and 0.999 gives 99%. Green starts at exactly 0.9.
TEST_F(DetailCardRulesTest, ConfidenceIsTruncatedAndGreenAboveEightyNine) {
    const QList<std::tuple<double, QString, QString>> cases = {
        {0.899, "89%", "orange"}, {0.9, "90%", "green"}, {1.0, "100%", "green"}, {0.85, "85%", "orange"}, {0.0, "0%", "orange"},
        {0.999, "99%", "green"},
    };
    for (const auto &[confidence, text, colour] : cases) {
        EXPECT_EQ(DetailCardRules::confidenceText(confidence), text) << confidence;
        EXPECT_EQ(DetailCardRules::confidenceColor(confidence), colour) << confidence;
    }
}

// Each row lists the expected text for the row, the store card, the store screen and the failure
// line. An error overrides any given text everywhere. Installing with no given text reads
// differently on each surface, and the store screen ignores the given text. States without their
// own wording pass the given text through to the row and the card only.
TEST_F(DetailCardRulesTest, StatusLinesFollowTheStateTheirCardShows) {
    struct Case {
        QString state, message, given;
        QString row, masCard, masScreen, failure;
    };
    const QList<Case> cases = {
        {"error", "boom", "ignored", "Failed: boom", "Failed: boom", "Failed: boom", "Adoption failed: boom"},
        {"initializing", "", "given", "Preparing...", "Preparing...", "Preparing...", ""},
        {"installing", "", "", "Installing...", "Updating via MAS...", "Updating...", ""},
        {"installing", "", "Installing Foo...", "Installing Foo...", "Installing Foo...", "Updating...", ""},
        {"none", "", "", "", "", "", ""},
        {"completed", "", "Successfully adopted App", "Successfully adopted App", "Successfully adopted App", "", ""},
        {"cancelling", "", "given", "given", "given", "", ""},
        {"downloading", "", "given", "given", "given", "", ""},
        {"pending", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        // The state and the given text together label a failing case, since several rows share a
        // state.
        const std::string at = (c.state + "/" + c.given).toStdString();
        EXPECT_EQ(DetailCardRules::rowStatusText(c.state, c.message, c.given), c.row) << at;
        EXPECT_EQ(DetailCardRules::masCardStatusText(c.state, c.message, c.given), c.masCard) << at;
        EXPECT_EQ(DetailCardRules::masScreenStatusText(c.state, c.message), c.masScreen) << at;
        EXPECT_EQ(DetailCardRules::adoptionFailureText(c.state, c.message), c.failure) << at;
    }
    // QML hands over the state as its map.
    DetailCardRules rules;
    EXPECT_EQ(rules.rowStatusTextOf(toVariant(UpdateState::error("no")), "x"), "Failed: no");
    EXPECT_EQ(rules.adoptionFailureTextOf(toVariant(UpdateState::error("no"))), "Adoption failed: no");
    // An empty map counts as the state none, so the given text "x" comes back unchanged.
    EXPECT_EQ(rules.rowStatusTextOf({}, "x"), "x") << "no map reads as none";
}

// The row shows only when all three hold: non-empty text (whitespace counts), a true validity flag
// and a non-empty cask map; each false case removes exactly one of them.
TEST_F(DetailCardRulesTest, TheCustomCaskRowNeedsTextAValidCheckAndACask) {
    const QVariantMap cask = toVariant(namedCask("krita"));
    EXPECT_TRUE(DetailCardRules::showsCustomCaskRow("krita", true, cask));
    EXPECT_TRUE(DetailCardRules::showsCustomCaskRow("  ", true, cask)) << "blanks are text";
    EXPECT_FALSE(DetailCardRules::showsCustomCaskRow("", true, cask));
    EXPECT_FALSE(DetailCardRules::showsCustomCaskRow("krita", false, cask));
    EXPECT_FALSE(DetailCardRules::showsCustomCaskRow("krita", true, {}));
}

// With the hiding setting on, every case yields an empty list. With it off, the custom cask entry
// appears only when suggestions are shown, caskNotDiscovered appears whether or not they are, and
// excluded apps get nothing.
TEST_F(DetailCardRulesTest, TheStoreScreenOffersCasksOnlyWhileSuggestionsAreNotHidden) {
    struct Case {
        QString displayState;
        bool showsSuggestions;
        QStringList shown, hidden; // with the setting off, on
    };
    const QList<Case> cases = {
        {"caskOptionsAvailable", true, {"caskOptionsList", "customCask"}, {}},
        {"noCasksDiscovered", true, {"caskNotDiscovered", "customCask"}, {}},
        {"noCasksDiscovered", false, {"caskNotDiscovered"}, {}},
        {"excluded", false, {}, {}},
        {"brewManaged", false, {}, {}},
        {"brewManaged", true, {"customCask"}, {}},
    };
    for (const Case &c : cases) {
        // The setting is written right before each call because both calls read it and expect
        // different results.
        settings->setValue("hideMASAppCaskSuggestions", false);
        EXPECT_EQ(DetailCardRules::masViewItems(c.displayState, c.showsSuggestions), c.shown) << c.displayState.toStdString();
        settings->setValue("hideMASAppCaskSuggestions", true);
        EXPECT_EQ(DetailCardRules::masViewItems(c.displayState, c.showsSuggestions), c.hidden) << c.displayState.toStdString();
    }
}

// There is no cask card without an adopted cask; once the app is excluded, the notice is placed
// ahead of the card.
TEST_F(DetailCardRulesTest, TheAdoptedStoreScreenShowsTheCaskCardUnderTheExcludedNotice) {
    Application app = namedApp("app", "App");
    EXPECT_EQ(DetailCardRules::caskAndMASViewItems(toVariant(app)), QStringList());
    app.adoptedCask = namedCask("app");
    EXPECT_EQ(DetailCardRules::caskAndMASViewItems(toVariant(app)), QStringList{"caskCard"});
    app.excluded = true;
    EXPECT_EQ(DetailCardRules::caskAndMASViewItems(toVariant(app)), (QStringList{"excludedNotice", "caskCard"}));
}

TEST_F(DetailCardRulesTest, TheStoreCardShowsItsIdItsLinkAndItsUpdateByTheRecords) {
    Application app = namedApp("app", "Keynote");
    // A pending store update for the same id as the store record set below.
    const QVariantMap update = toVariant(MASUpdate{"u", "409183694", "Keynote", "13.1", "14.0"});
    // No store record: no id, no link, no update action even with an update.
    EXPECT_EQ(DetailCardRules::storeIdText(toVariant(app)), QString());
    EXPECT_FALSE(DetailCardRules::showsStorePageLink(toVariant(app)));
    EXPECT_FALSE(DetailCardRules::showsMASUpdateAction(toVariant(app), update));

    // Once a store record exists, the id is shown in parentheses, the link appears and the update
    // action is offered.
    app.masApp = MASApp{"409183694", "Keynote", "13.1"};
    EXPECT_EQ(DetailCardRules::storeIdText(toVariant(app)), "(409183694)");
    EXPECT_TRUE(DetailCardRules::showsStorePageLink(toVariant(app)));
    EXPECT_TRUE(DetailCardRules::showsMASUpdateAction(toVariant(app), update));
    // An empty update map counts as no update.
    EXPECT_FALSE(DetailCardRules::showsMASUpdateAction(toVariant(app), {})) << "no update";
    app.excluded = true;
    // Exclusion hides the update action even though both the record and the update are present.
    EXPECT_FALSE(DetailCardRules::showsMASUpdateAction(toVariant(app), update)) << "excluded";

    // The id "0" is shown as "(TestFlight)" and gets no store link, although storePageUrl below
    // still forms a URL for "0".
    app.masApp = MASApp{"0", "Keynote", "13.1"};
    EXPECT_EQ(DetailCardRules::storeIdText(toVariant(app)), "(TestFlight)");
    EXPECT_FALSE(DetailCardRules::showsStorePageLink(toVariant(app)));
}

// The homepage comes from the downloaded index and the store id from `mas`: only a web address,
// and only a store page formed from digits, reach the desktop.
TEST_F(DetailCardRulesTest, OnlyWebAddressesAndStoreIdsOfDigitsAreOpened) {
    const QList<std::pair<QString, QString>> homepages = {
        {"https://krita.org/", "https://krita.org/"},
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"HTTPS://Example.com/", "https://example.com/"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"x-apple.systempreferences:com.apple.preference.security", ""},
        {"ftp://example.com/", ""},
        {"smb://server/share", ""},
        {"krita.org", ""},
        {"https://", ""},
        {"http://exa mple.com/", ""},
        {"", ""},
    };
    for (const auto &[text, expected] : homepages) {
        const std::optional<QUrl> url = DetailCardRules::homepageUrl(text);
        EXPECT_EQ(url ? url->toString() : QString(), expected) << text.toStdString();
    }
    // Only ASCII digits form a store page; signs, slashes, a leading blank and full-width digits
    // are refused, and the id is appended after "id".
    const QList<std::pair<QString, QString>> storeIds = {
        {"409183694", "https://apps.apple.com/app/id409183694"},
        {"0", "https://apps.apple.com/app/id0"},
        {"", ""},
        {"12a", ""},
        {"../../evil", ""},
        {"123/../x", ""},
        {" 123", ""},
        {"１２３", ""}, // full-width digits
    };
    for (const auto &[id, expected] : storeIds) {
        const std::optional<QUrl> url = DetailCardRules::storePageUrl(id);
        EXPECT_EQ(url ? url->toString() : QString(), expected) << id.toStdString();
    }

    // The recording desktop takes the place of the real one, so each URL that would be opened is
    // collected in openedUrls instead.
    platform::RecordingDesktop desktop;
    platform::Desktop::setCurrent(&desktop);
    DetailCardRules rules;
    EXPECT_TRUE(rules.openHomepage("https://krita.org/"));
    EXPECT_FALSE(rules.openHomepage("file:///Applications/Calculator.app"));
    Application app = namedApp("app", "Keynote");
    EXPECT_FALSE(rules.openStorePage(toVariant(app))) << "no store record";
    app.masApp = MASApp{"409183694", "Keynote", "13.1"};
    EXPECT_TRUE(rules.openStorePage(toVariant(app)));
    // openStorePage applies the digits-only rule to the record's id, so an id with a slash and a
    // query opens nothing.
    app.masApp = MASApp{"40918/3694?x", "Keynote", "13.1"};
    EXPECT_FALSE(rules.openStorePage(toVariant(app)));
    // The current desktop is cleared before the check so the local recorder is not left installed
    // after this test.
    platform::Desktop::setCurrent(nullptr);
    // Only the two accepted URLs reach the desktop, in call order; every refused one stops before
    // it.
    EXPECT_EQ(desktop.openedUrls, (QStringList{"https://krita.org/", "https://apps.apple.com/app/id409183694"}));
}

} // namespace
