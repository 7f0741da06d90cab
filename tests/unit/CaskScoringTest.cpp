/*
 * Checks the cask-matching rules and their text helpers. The first table runs each
 * application/cask pair through matchScore, with keys built for a fixed home folder, and expects
 * one exact score per pair. Cases where two rules could apply show that the first rule that fits
 * gives the score. The other tests pin down the helpers those keys rest on: token transformation,
 * lowering, the one-star glob, variant tokens, and path and number handling.
 */
#include "CaskTestData.h"
#include "TestSupport.h"

#include "services/CaskScoring.h"
#include "services/CaskService.h"

using namespace zendry;
using namespace zendry::caskmatch;
using test::makeApp;
using test::makeCask;

namespace {

// One table row: the label is printed when the row fails, the app and cask go to matchScore, and
// score is the exact value expected.
struct ScoreCase {
    const char *label;
    Application app;
    Cask cask;
    double score;
};

// Builds both key sets with an explicit home folder, so "~" in the table resolves against
// "/Users/u" and not against the machine running the test.
double scoreWithHome(const Application &app, const Cask &cask, const QString &home) {
    return matchScore(AppKeys::make(app, home), CaskKeys::make(cask));
}

} // namespace

// A label's leading number names the rule that should decide the case. Example: "$APPDIR/Foo.app"
// as an uninstall path and "/Applications/Foo.app" as an installer path both fit
// "/Applications/Foo.app". Rule 3 alone would give 1.0, but the expected score is 0.95, so rule 2
// decided. Rows expecting 0.0 show input that no rule accepts, such as a second star, "?",
// "${APPDIR}", or a name match under four characters.
TEST(CaskScoring, EachRuleGivesItsScoreAndTheFirstFittingRuleWins) {
    const QString home = QStringLiteral("/Users/u");
    // Reads each literal as UTF-8, so the escaped byte sequences in some paths stay multi-byte
    // characters and are not split into Latin-1 units.
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    const QList<ScoreCase> cases = {
        {"1 exact uninstall path", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("/Applications/Foo.app")}), 1.0},
        {"2 $APPDIR comes before the installer path", makeApp(S("/Applications/Foo.app")),
         makeCask(S("xyz"), {S("$APPDIR/Foo.app")}, {S("/Applications/Foo.app")}), 0.95},
        {"${APPDIR} is never expanded", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("${APPDIR}/Foo.app")}), 0.8},
        {"~ alone is never expanded", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("~/Applications/Foo.app")}), 0.8},
        {"2 wildcard with no words", makeApp(S("/Users/u/Applications/Foo Beta.app")), makeCask(S("xyz"), {S("~/Applications/Foo*")}), 0.95},
        {"two wildcards never glob", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("/Applications/F*o*.app")}), 0.0},
        {"? is not a wildcard", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("/Applications/Fo?.app")}), 0.0},
        {"3 exact installer path", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {}, {S("/Applications/Foo.app")}), 1.0},
        {"4 installer file name before the name rule", makeApp(S("/Applications/Utilities/Foo.app")),
         makeCask(S("foo"), {}, {S("/Applications/Foo.app")}), 0.9},
        {"4 file name elsewhere", makeApp(S("/Applications/Extra/Foo Bar.app")), makeCask(S("xyz"), {}, {S("/Applications/Foo Bar.app")}), 0.9},
        {"5 compact installer name", makeApp(S("/Applications/Foo Bar.app")), makeCask(S("xyz"), {}, {S("/Applications/FooBar.app")}), 0.8},
        {"6 uninstall base name", makeApp(S("/Applications/Foo.app")), makeCask(S("xyz"), {S("~/Library/Preferences/Foo")}), 0.8},
        {"7 transformed token", makeApp(S("/Applications/Foo & Bar.app")), makeCask(S("foo-and-bar")), 0.95},
        {"7 official name", makeApp(S("/Applications/Foo & Bar.app")), makeCask(S("fab"), {}, {}, {S("Foo & Bar")}), 0.95},
        {"official names are not transformed", makeApp(S("/Applications/Foo & Bar.app")), makeCask(S("fab"), {}, {}, {S("Foo-and-Bar")}), 0.0},
        {"7 by display name", makeApp(S("/Applications/X.app"), S("X"), S("Visual Studio Code")), makeCask(S("visual-studio-code")), 0.95},
        {"8 version-free installer name", makeApp(S("/Applications/Foo 2.app")), makeCask(S("bar"), {}, {S("/Applications/Foo.app")}), 0.8},
        {"8 numbers removed on both sides", makeApp(S("/Applications/Tool 12 Pro.app")), makeCask(S("bar"), {}, {S("/Applications/Tool 3 Pro.app")}), 0.8},
        {"9 containment", makeApp(S("/Applications/Fooz.app")), makeCask(S("foozbar")), 0.5},
        {"9 needs four characters", makeApp(S("/Applications/Foo.app")), makeCask(S("foobar")), 0.0},
        {"9 counts characters, not code units", makeApp(S("/Applications/A\xCC\xB2" "bc.app")), makeCask(S("xa\xCC\xB2" "bcx")), 0.0},
        {"9 with four characters", makeApp(S("/Applications/A\xCC\xB2" "bcd.app")), makeCask(S("xa\xCC\xB2" "bcdx")), 0.5},
        {"letter case does not matter for names", makeApp(S("/Applications/FOO.app")), makeCask(S("Foo")), 0.95},
        {"decomposed file names equal composed ones", makeApp(QString::fromUtf8("/Applications/Cafe\xCC\x81.app")),
         makeCask(S("xyz"), {}, {S("/Applications/Café.app")}), 1.0},
        {"nothing in common", makeApp(S("/Applications/Foo.app")), makeCask(S("bar")), 0.0},
        {"pkg installers are not looked at", makeApp(S("/Applications/Foo.app")), [&] {
             // The pkg installer names exactly the app's path and the case still scores 0.0, so
             // the path rules skip installers of this type.
             Cask c = makeCask(S("xyz"));
             c.installers.append({Cask::InstallerType::Pkg, S("/Applications/Foo.app")});
             return c;
         }(), 0.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units of rounding, so a computed 0.95 equals the literal. A
    // failing row reports its label, and the loop goes on to check the rest.
    for (const ScoreCase &c : cases) EXPECT_DOUBLE_EQ(scoreWithHome(c.app, c.cask, home), c.score) << c.label;
}

// Fixture whose locations supply the home folder that CaskService::matchScore uses, unlike
// scoreWithHome above.
class CaskScoringHome : public test::ZendryTest {};

// The app sits under path("home"), so "~/Applications/Foo*" reaches it by way of the locations'
// home folder and scores 0.95, while the Bar pattern finds nothing and scores 0.0.
TEST_F(CaskScoringHome, TildeExpandsToTheHomeFolderOfLocations) {
    const Application app = makeApp(path(QStringLiteral("home/Applications/Foo.app")));
    EXPECT_DOUBLE_EQ(CaskService::matchScore(app, makeCask(QStringLiteral("xyz"), {QStringLiteral("~/Applications/Foo*")})), 0.95);
    EXPECT_DOUBLE_EQ(CaskService::matchScore(app, makeCask(QStringLiteral("xyz"), {QStringLiteral("~/Applications/Bar*")})), 0.0);
}

TEST(CaskScoring, TransformedName) {
    // Blanks and dots become "-", "&" becomes "and", the trailing ".app" goes, and letter case is
    // kept: "foo & bar 2.0.app" gives "foo-and-bar-2-0".
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("foo & bar 2.0.app")), QStringLiteral("foo-and-bar-2-0"));
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("a.app.app")), QStringLiteral("a"));
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("x.y z")), QStringLiteral("x-y-z"));
    // Only the ".app" of the name as given go, not those their removal brings together; a
    // removed one takes no dot or blank with it.
    EXPECT_EQ(CaskService::transformedName(QStringLiteral(".ap.appp")), QStringLiteral("-app"));
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("..appapp")), QStringLiteral("-app"));
    // ".app" is removed only in lower case: both "&" become "and", the first ".app" goes, and
    // ".APP" stays with its dot turned into "-", giving "andand-APP".
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("&.app&.APP")), QStringLiteral("andand-APP"));
    EXPECT_EQ(CaskService::transformedName(QStringLiteral("plain-name")), QStringLiteral("plain-name"));
}

// Only capital letters change; every other character, neighbouring punctuation included, passes
// through unchanged.
TEST(CaskScoring, LoweredTextKeepsAllButCapitals) {
    const struct {
        const char *text, *lowered;
    } cases[] = {
        {"@AZ[`az{", "@az[`az{"},                                   // the neighbours of the capitals stay
        {"Visual Studio Code Insiders", "visual studio code insiders"}, // longer than a few units at once
        {"ALREADY lower? NO", "already lower? no"},
        {"ABCDEFGH\xC3\x84", "abcdefgh\xC3\xA4"},                  // beyond ASCII after eight units
        {"\xC3\x84" "BCDEFGHIJKLMNOPQ", "\xC3\xA4" "bcdefghijklmnopq"},
    };
    for (const auto &c : cases) EXPECT_EQ(caskmatch::lowered(QString::fromUtf8(c.text)), QString::fromUtf8(c.lowered)) << c.text;
}

// A pattern matches only with exactly one "*". The part before the star must be a prefix of the
// text with the same letter case: "/applications/Foo*" fails. Each blank-separated word after the
// star must occur somewhere in the text, in any letter case: "bar" and ".APP" both occur in "Foo
// Bar.app". A pattern with no star fails even against identical text, and trailing blanks add no
// words.
TEST(CaskScoring, GlobNeedsOneStarAPrefixAndEveryWord) {
    struct Case {
        const char *text, *pattern;
        bool result;
    };
    const QList<Case> cases = {
        {"/Applications/Foo Bar.app", "/Applications/Foo* bar .APP", true},
        {"/Applications/Foo Bar.app", "/Applications/Fob*", false},
        {"/Applications/Foo.app/Contents", "/Applications/Foo*.app", true},
        {"/Applications/Foo.app", "/Applications/Foo.app", false},
        {"/Applications/Foo.app", "/Applications/F*o*", false},
        {"/Applications/Foo.app", "/applications/Foo*", false},
        {"/Applications/Foo.app", "/Applications/Foo*\tqux", false},
        {"/Applications/Foo.app", "/Applications/*  ", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaskService::globMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.result) << c.pattern;
}

// A variant is a listed base, matched in any letter case, followed by "-", "@" or "_" and a
// suffix. "foobar" has no separator, the two-letter base "ab" is refused, an empty list gives no
// base, and a token equal to its base is not a variant.
TEST(CaskScoring, VariantTokens) {
    const QStringList list = {QStringLiteral("foo"), QStringLiteral("ab")};
    EXPECT_TRUE(CaskService::isVariantToken(QStringLiteral("Foo-Beta"), list));
    EXPECT_TRUE(CaskService::isVariantToken(QStringLiteral("foo@beta"), list));
    EXPECT_TRUE(CaskService::isVariantToken(QStringLiteral("foo_nightly"), list));
    EXPECT_FALSE(CaskService::isVariantToken(QStringLiteral("foobar"), list));
    EXPECT_FALSE(CaskService::isVariantToken(QStringLiteral("ab-cd"), list)) << "the base is too short";
    EXPECT_FALSE(CaskService::isVariantToken(QStringLiteral("foo"), list)) << "never a variant of itself";
    EXPECT_FALSE(CaskService::isVariantToken(QStringLiteral("foo-beta"), {}));
}

TEST(CaskScoring, PathNamesAndSpacedNumbers) {
    // A trailing "/" is ignored, so the last real path component is returned.
    EXPECT_EQ(fileName(QStringLiteral("/Applications/Foo Bar.app/")), QStringLiteral("Foo Bar.app"));
    EXPECT_EQ(baseName(QStringLiteral("/Applications/Foo Bar.app")), QStringLiteral("Foo Bar"));
    EXPECT_EQ(baseName(QStringLiteral("~/Library/Preferences/Foo")), QStringLiteral("Foo"));
    // Only the last extension is dropped: "com.foo.bar.plist" keeps its inner dots.
    EXPECT_EQ(baseName(QStringLiteral("/a/com.foo.bar.plist")), QStringLiteral("com.foo.bar"));
    EXPECT_EQ(fileName(QStringLiteral("Foo")), QStringLiteral("Foo"));
    // A number preceded by whitespace goes together with that whitespace. "tool 12 pro 3" drops "
    // 12" and " 3", and in "tool  x 2b" only " 2" goes, so the letter after it stays. Digits with
    // no blank before them, as in "v2", stay.
    EXPECT_EQ(removingSpacedNumbers(QStringLiteral("tool 12 pro 3")), QStringLiteral("tool pro"));
    EXPECT_EQ(removingSpacedNumbers(QStringLiteral("tool  x 2b")), QStringLiteral("tool  xb"));
    EXPECT_EQ(removingSpacedNumbers(QStringLiteral("v2 tool")), QStringLiteral("v2 tool"));
    EXPECT_EQ(removingSpacedNumbers(QString::fromUtf8("tool\xC2\xA0\xD9\xA3")), QStringLiteral("tool")) << "Unicode spaces and digits";
    // Counts characters, not UTF-16 code units, which is the count the four-character minimum of
    // rule 9 relies on.
    EXPECT_EQ(characterCount(QString::fromUtf8("e\xCC\x81te")), 3);
}
