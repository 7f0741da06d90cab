/*
 * Checks the version rules through table-driven expectations. One table runs each pair of strings
 * through both the cask rule and the display rule for "is newer". Other tests cover reducing a
 * string to numeric components and parsing feed versions, which may carry a pre-release marker and
 * a trailing build. The rest cover comparing feed versions, composing a version from a short
 * version and a build, and the text shown for an app's version.
 */
#include "model/Records.h"
#include "services/VersionRules.h"

#include <gtest/gtest.h>

using namespace zendry;

namespace {

// One row per pair, holding both rules' expected answers so any pair where they disagree is
// visible side by side.
struct NewerCase {
    const char *candidate;
    const char *reference;
    bool cask;    // cask rule verdict
    bool display; // display rule verdict
};

// Rows mix ordinary ordering with edge inputs: comma suffixes, parenthesised notes, letters inside
// a piece, no digits at all, an oversized piece and empty strings.
const NewerCase kNewerCases[] = {
    {"1.2.10", "1.2.9", true, true},
    {"1.2.9", "1.2.10", false, false},
    {"2.0", "2.0.0", false, false},
    {"2.0.0", "2.0", false, false},
    {"1.6.2,b38", "1.6.1,b40", true, true},     // after the comma plays no part
    {"1.6.1,b40", "1.6.1,b38", false, false},
    {"4.5 (beta 2)", "4.5", false, false},      // parenthesised part dropped
    {"3.2.0b4", "3.2.1", true, true},           // digits of a piece joined: 3.2.04
    {"latest", "1.0", false, false},            // no numbers: never newer
    {"1.0", "latest", true, true},
    {"0", "latest", true, false},               // the one pair where the two rules part
    {"latest", "latest", false, false},
    {"1.2.3", "1.2.3", false, false},           // identical texts
    {"1.99999999999999999999.2", "1.3", false, false}, // oversized piece skipped: 1.2
    {"10", "9", true, true},
    {"", "", false, false},
    {"1.0.1", "", true, true},
};

} // namespace

TEST(VersionRules, CaskAndDisplayComparisonTable) {
    for (const NewerCase &c : kNewerCases) {
        // Labels each failure with the pair being checked, because the loop alone would not show
        // which row failed.
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(QLatin1String(c.candidate), QLatin1String(c.reference)).toStdString());
        EXPECT_EQ(caskVersionIsNewer(QLatin1String(c.candidate), QLatin1String(c.reference)), c.cask);
        EXPECT_EQ(isVersion(QLatin1String(c.candidate), QLatin1String(c.reference)), c.display);
    }
}

// Both component functions must agree on every case. For example, "1a2.beta.007" joins the digits
// 1 and 2 into 12, drops "beta" because it has no digits, and reads "007" as 7.
TEST(VersionRules, ReductionToComponents) {
    // The two large cases mark the qint64 limit: 9223372036854775807 is kept, and one more than
    // that is dropped, leaving {1}.
    const QList<QPair<QString, QList<qint64>>> cases = {
        {"1.6.2,b38", {1, 6, 2}},
        {"4.5 (beta 2)", {4, 5}},
        {"3.2.0b4", {3, 2, 4}},
        {"latest", {}},
        {"1.99999999999999999999.2", {1, 2}},
        {"1..2", {1, 2}},               // empty pieces are skipped
        {"1a2.beta.007", {12, 7}},
        {" 1 . 2 ", {1, 2}},            // white space is simply not a digit
        {"9223372036854775807.1", {9223372036854775807LL, 1}},
        {"9223372036854775808.1", {1}},
        {"2.0 (x) (y),3", {2, 0}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(versionComponents(text), expected) << text.toStdString();
        EXPECT_EQ(caskVersionComponents(text), expected) << text.toStdString();
    }
}

// With the appended flag set, the last dot piece is read as the build and the earlier pieces fill
// major, minor and patch. Without it, no build is taken and pieces past the third are ignored.
TEST(VersionRules, FeedParse) {
    struct Case {
        const char *text;
        bool appended;
        FeedVersion expected;
    };
    // "\n2.6\t" shows that trimming comes before the build is split off. That leaves "2" for major
    // and 6 as the build.
    const Case cases[] = {
        {"2.6.2600", true, {2, 6, 0, std::nullopt, 2600}},
        {"2.5.1.2501", true, {2, 5, 1, std::nullopt, 2501}},
        {"2.6", false, {2, 6, 0, std::nullopt, 0}},
        {"3.0-beta.2.310", true, {3, 0, 0, PreRelease{PreReleaseKind::Beta, 2}, 310}},
        {"3.0-rc.1.315", true, {3, 0, 0, PreRelease{PreReleaseKind::Rc, 1}, 315}},
        {"1.4-beta", false, {1, 4, 0, PreRelease{PreReleaseKind::Beta, 1}, 0}},
        {"1.4-alpha", false, {1, 4, 0, PreRelease{PreReleaseKind::Alpha, 1}, 0}},
        {"1.4-alpha1", false, {1, 4, 0, PreRelease{PreReleaseKind::Alpha, 1}, 0}},
        {"1.2.3.4", false, {1, 2, 3, std::nullopt, 0}},
        {"1.2.3.4.500", true, {1, 2, 3, std::nullopt, 500}},
        {"2.0b3", false, {2, 0, 0, std::nullopt, 0}},   // no "-": no marker, and 0b3 is dropped
        {"2.6.2600a", true, {2, 6, 0, std::nullopt, 0}}, // no trailing digits: no build
        {" 2.6 ", false, {2, 6, 0, std::nullopt, 0}},
        {"\n2.6\t", true, {2, 0, 0, std::nullopt, 6}},  // trimmed first, then ".6" is the build
        {"1.x.3", false, {1, 3, 0, std::nullopt, 0}},   // a dropped piece moves the rest up
        {"+1.-2.3", false, {1, -2, 3, std::nullopt, 0}},
        {"1.2-rc2-beta3", false, {1, 2, 0, PreRelease{PreReleaseKind::Rc, 2}, 0}}, // first marker, rest dropped
        {"1.2.99999999999999999999", true, {1, 2, 0, std::nullopt, 0}},               // build does not fit: 0
        {"", false, {0, 0, 0, std::nullopt, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The fields are compared one at a time so a failure names the field that differs.
        const FeedVersion v = parseSparkleVersion(QLatin1String(c.text), c.appended);
        EXPECT_EQ(v.major, c.expected.major);
        EXPECT_EQ(v.minor, c.expected.minor);
        EXPECT_EQ(v.patch, c.expected.patch);
        EXPECT_EQ(v.preRelease, c.expected.preRelease);
        EXPECT_EQ(v.build, c.expected.build);
    }
}

TEST(VersionRules, PreReleaseMarkersAndFirstNumber) {
    EXPECT_EQ(parsePreRelease(QStringLiteral("-beta.2")), (PreRelease{PreReleaseKind::Beta, 2}));
    EXPECT_EQ(parsePreRelease(QStringLiteral("-rc1")), (PreRelease{PreReleaseKind::Rc, 1}));
    EXPECT_EQ(parsePreRelease(QStringLiteral("-alpha")), (PreRelease{PreReleaseKind::Alpha, 1}));
    // A number that does not fit leaves the marker's default of 1, just as if no number were
    // given.
    EXPECT_EQ(parsePreRelease(QStringLiteral("-alpha.99999999999999999999")), (PreRelease{PreReleaseKind::Alpha, 1}));
    // The marker kinds are ordered alpha, then beta, then rc, and the comparison table relies on
    // this order.
    EXPECT_LT(PreReleaseKind::Alpha, PreReleaseKind::Beta);
    EXPECT_LT(PreReleaseKind::Beta, PreReleaseKind::Rc);
    EXPECT_EQ(firstNumber(QStringLiteral("ab12c34")), 12);
    EXPECT_EQ(firstNumber(QStringLiteral("none")), std::nullopt);
    EXPECT_EQ(firstNumber(QStringLiteral("x99999999999999999999")), std::nullopt);
}

// Each side carries its own appended flag, so one side can have a build while the other does not.
// For example, "2.6.2600a" parses to 2.6.0 with build 0, so "2.6.1" counts as newer.
TEST(VersionRules, FeedComparisonTable) {
    struct Case {
        const char *a;
        bool aAppended;
        const char *b;
        bool bAppended;
        bool newer;
    };
    // A version without a marker ranks above an rc of the same numbers: "3.0.320" is newer than
    // "3.0-rc.1.315".
    const Case cases[] = {
        {"2.6.2600", true, "2.5.1.2501", true, true},
        {"2.6", false, "2.5.1", false, true},
        {"2.5.1", false, "2.6", false, false},
        {"3.0-beta.2.310", true, "3.0-beta.1.305", true, true},
        {"3.0-beta.1.305", true, "3.0-beta.2.310", true, false},
        {"3.0.320", true, "3.0-rc.1.315", true, true},
        {"3.0-rc.1.315", true, "3.0.320", true, false},
        {"1.4-beta", false, "1.4-alpha.3", false, true},
        {"1.4-alpha.3", false, "1.4-beta", false, false},
        {"1.4-alpha", false, "1.4-alpha1", false, false}, // both alpha 1, builds equal
        {"1.4-alpha1", false, "1.4-alpha", false, false},
        {"1.4-alpha.1.7", true, "1.4-alpha.6", true, true}, // alpha 1 both: build 7 over 6
        {"1.4.1.1410", true, "1.4.1.1400", true, true},
        {"1.4.1.1400", true, "1.4.1.1400", true, false},
        {"1.2.3.4", false, "1.2.3", false, false},       // fourth number ignored
        {"1.2.3.4.500", true, "1.2.3.4.499", true, true},
        {" 2.6 ", false, "2.6.0", false, false},
        {"2.6.0", false, " 2.6 ", false, false},
        {"2.0", false, "2.0b3", false, false},
        {"2.6.2600a", true, "2.6", false, false},
        {"2.6.1", false, "2.6.2600a", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(QLatin1String(c.a), QLatin1String(c.b)).toStdString());
        EXPECT_EQ(sparkleVersionIsNewer(QLatin1String(c.a), c.aAppended, QLatin1String(c.b), c.bAppended), c.newer);
    }
}

// In these cases the build is added as a new last piece only when it is not empty, does not equal
// the short version and does not equal its last piece. The flag records whether it was added.
TEST(VersionRules, ComposeVersionFromShortAndBuild) {
    EXPECT_EQ(composeVersion("2.1", "210"), (ComposedVersion{"2.1.210", true}));
    EXPECT_EQ(composeVersion("1.0.3", "3"), (ComposedVersion{"1.0.3", false}));
    EXPECT_EQ(composeVersion("5.0", "5.0"), (ComposedVersion{"5.0", false}));
    EXPECT_EQ(composeVersion("2.2", "220"), (ComposedVersion{"2.2.220", true}));
    EXPECT_EQ(composeVersion("1.2.10", "10"), (ComposedVersion{"1.2.10", false}));
    EXPECT_EQ(composeVersion("1.2", ""), (ComposedVersion{"1.2", false}));
}

// Parenthesised parts are removed. If nothing is left, "Unknown" is shown.
TEST(VersionRules, DisplayVersion) {
    const QList<QPair<QString, QString>> cases = {
        {"1.2.3 (456)", "1.2.3"}, {"", "Unknown"}, {"(beta)", "Unknown"}, {" (beta)", "Unknown"},
        {"2.0 beta", "2.0 beta"}, {"1.0 (a) rc (b)", "1.0 rc"},
    };
    for (const auto &[shortVersion, shown] : cases) {
        // A fresh Application each time, so the short version is the only field that varies.
        Application app;
        app.shortVersion = shortVersion;
        EXPECT_EQ(displayVersion(app), shown) << shortVersion.toStdString();
    }
}
