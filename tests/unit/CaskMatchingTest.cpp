/*
 * Checks the cask matcher piece by piece: the lookup tables, the candidate pool and its scan
 * limit, scored options with their fallback and confidence, the tie-aware sort, and the best match
 * among installed tokens. A last test runs the fast matcher and the plain reading in
 * CaskReference.h over a sample index and over applications built from it, and requires equal
 * results, equal log lines and equal per-cask scores. The Matcher helper owns one catalogue and
 * collects every log line the matcher emits, in order, until a test clears it.
 */
#include "CaskReference.h"
#include "CaskTestData.h"
#include "TestSupport.h"

#include "services/CaskIndexParser.h"
#include "services/CaskMatcher.h"

#include <QSet>

using namespace zendry;
using namespace zendry::caskmatch;
using test::makeApp;
using test::makeCask;

namespace {

// Given to every key build and to the reference score, where it replaces ~ in uninstall paths;
// both sides must get the same value or their scores can differ.
const QString kHome = QStringLiteral("/Users/u");

// Keeps the casks' order, so comparisons against these lists also check ordering.
QStringList names(const QList<Cask> &casks) {
    QStringList out;
    for (const Cask &c : casks) out << c.name;
    return out;
}

QStringList names(const std::vector<CaskRef> &refs) {
    QStringList out;
    for (const CaskRef &r : refs) out << r.cask().name;
    return out;
}

// The log is only appended to, by options(); candidates() writes nothing. A test that reuses one
// Matcher across applications must clear it between them.
struct Matcher {
    std::shared_ptr<const CaskCatalogue> catalogue;
    QStringList log;

    explicit Matcher(const QList<Cask> &casks) : catalogue(CaskCatalogue::make(casks)) {}

    QList<Cask> options(const Application &app) {
        return findCaskOptions(AppKeys::make(app, kHome), app.displayName, catalogue.get(), *catalogue->prepared,
                               [this](const QString &m) { log << m; });
    }
    QStringList candidates(const Application &app) const {
        return names(findCandidates(AppKeys::make(app, kHome), catalogue.get(), *catalogue->prepared));
    }
};

// Builds count casks whose tokens come from filling %1 with 1..count, each with the same official
// names: ("foobar-%1", 3) gives foobar-1, foobar-2, foobar-3.
QList<Cask> numbered(const QString &pattern, int count, const QStringList &officialNames = {}) {
    QList<Cask> out;
    for (int i = 1; i <= count; ++i) out << makeCask(pattern.arg(i), {}, {}, officialNames);
    return out;
}

} // namespace

// "Foo" and "foo" fold to the lowercase key "foo", so the uppercase key finds nothing (-1). The
// token "foo-bar" and the official name "Foo Bar" (space becomes dash) both land on "foo-bar", so
// index 2 is listed twice.
TEST(CaskLookupTables, KeysAndDuplicates) {
    const QList<Cask> casks = {makeCask(QStringLiteral("Foo")), makeCask(QStringLiteral("foo")),
                               makeCask(QStringLiteral("foo-bar"), {}, {}, {QStringLiteral("Foo Bar")})};
    const LookupTables t = LookupTables::build(casks);
    EXPECT_EQ(t.caskName.lastValue(QStringLiteral("foo")), 1) << "the later cask wins the shared key";
    EXPECT_EQ(t.caskName.lastValue(QStringLiteral("Foo")), -1);
    EXPECT_EQ(t.transformedName.values(QStringLiteral("foo")), (QList<int>{0, 1}));
    EXPECT_EQ(t.transformedName.values(QStringLiteral("foo-bar")), (QList<int>{2, 2})) << "token and official name both count";
    EXPECT_EQ(t.officialName.values(QStringLiteral("foo bar")), QList<int>{2});
    EXPECT_TRUE(t.officialName.values(QStringLiteral("foo")).isEmpty());
}

TEST(CaskCandidates, ShortNamesGetTableHitsOnly) {
    Matcher m({makeCask(QStringLiteral("abcx")), makeCask(QStringLiteral("abc")), makeCask(QStringLiteral("xabcx"))});
    // "ABC" has three characters, so the containment scan is skipped and only the exact table hit
    // "abc" remains.
    EXPECT_EQ(m.candidates(makeApp(QStringLiteral("/Applications/ABC.app"))), QStringList{QStringLiteral("abc")});
    // Four characters: the scan adds the casks whose token contains the name or the reverse.
    Matcher n({makeCask(QStringLiteral("abcd-x")), makeCask(QStringLiteral("bcd")), makeCask(QStringLiteral("zz")), makeCask(QStringLiteral("xabcd"))});
    // "bcd" is inside "abcd" but has only three characters, so it is left out; "zz" neither
    // contains nor is contained.
    EXPECT_EQ(n.candidates(makeApp(QStringLiteral("/Applications/ABCD.app"))), (QStringList{QStringLiteral("abcd-x"), QStringLiteral("xabcd")}));
    EXPECT_EQ(n.candidates(makeApp(QStringLiteral("/Applications/ABCD.app"), QStringLiteral("ABCD"), QStringLiteral("AB"))), QStringList{})
        << "a short display name stops the scan";
    Matcher r({makeCask(QStringLiteral("tool")), makeCask(QStringLiteral("toolbox-pro"))});
    // "my toolbox" contains "tool", which is long enough; "toolbox-pro" neither contains "my
    // toolbox" nor lies inside it.
    EXPECT_EQ(r.candidates(makeApp(QStringLiteral("/Applications/My Toolbox.app"))), QStringList{QStringLiteral("tool")})
        << "a token inside the name";
}

TEST(CaskCandidates, ACaskReachedSeveralWaysIsOneCandidate) {
    Matcher m({makeCask(QStringLiteral("foobar"), {}, {}, {QStringLiteral("FooBar")})});
    // The same cask is found by token, official name and transformed name; duplicates are dropped,
    // so it appears once.
    EXPECT_EQ(m.candidates(makeApp(QStringLiteral("/Applications/FooBar.app"))), QStringList{QStringLiteral("foobar")});
}

TEST(CaskCandidates, TheScanStopsOnceThePoolHoldsMoreThanFifty) {
    // 60 casks contain the name: the scan adds 51 and stops.
    Matcher m(numbered(QStringLiteral("foobar-%1"), 60));
    // The size check runs after each cask is added, so the 51st hit (foobar-51, in catalogue
    // order) ends the scan.
    const QStringList c = m.candidates(makeApp(QStringLiteral("/Applications/Foobar.app")));
    ASSERT_EQ(c.size(), 51);
    EXPECT_EQ(c.last(), QStringLiteral("foobar-51"));

    // The tables already give 51: the scan looks at the first cask of the list only.
    QList<Cask> casks = {makeCask(QStringLiteral("foobar-first")), makeCask(QStringLiteral("foobar-second"))};
    // All 51 x-casks are found through the official name "Foobar", so the pool already holds 51
    // before the scan begins.
    casks << numbered(QStringLiteral("x%1"), 51, {QStringLiteral("Foobar")});
    Matcher n(casks);
    const QStringList d = n.candidates(makeApp(QStringLiteral("/Applications/Foobar.app")));
    // The scan reaches foobar-first (catalogue index 0), adds it to make 52, and the size check
    // then stops it.
    EXPECT_EQ(d.size(), 52);
    EXPECT_TRUE(d.contains(QStringLiteral("foobar-first")));
    EXPECT_FALSE(d.contains(QStringLiteral("foobar-second")));

    // With 50 from the tables the first scan hit makes 51 and ends the scan.
    casks.removeLast();
    Matcher p(casks);
    const QStringList e = p.candidates(makeApp(QStringLiteral("/Applications/Foobar.app")));
    EXPECT_EQ(e.size(), 51);
    EXPECT_FALSE(e.contains(QStringLiteral("foobar-second")));
}

TEST(CaskOptions, AScoreOfExactlyHalfIsNoOptionAndTheFallbackRuns) {
    // "foozbar" against "Fooz" reaches only the 0.5 containment score, which is not above 0.5. The
    // fallback then finds "other" through its installer file name (score 1.0) and "third" through
    // the base name "Fooz" of its uninstall path (score 0.8).
    Matcher m({makeCask(QStringLiteral("foozbar")), makeCask(QStringLiteral("other"), {}, {QStringLiteral("/Applications/Fooz.app")}),
               makeCask(QStringLiteral("third"), {QStringLiteral("/Library/Fooz")})});
    const QList<Cask> options = m.options(makeApp(QStringLiteral("/Applications/Fooz.app")));
    EXPECT_EQ(names(options), (QStringList{QStringLiteral("other"), QStringLiteral("third")}));
    EXPECT_EQ(m.log, QStringList{QStringLiteral("⚡ Fallback search found 2 matches for Fooz")});

    // With no path on the only cask the fallback finds nothing; it logs nothing, and only the
    // no-options line is written.
    Matcher none({makeCask(QStringLiteral("foozbar"))});
    EXPECT_TRUE(none.options(makeApp(QStringLiteral("/Applications/Fooz.app"))).isEmpty());
    EXPECT_EQ(none.log, QStringList{QStringLiteral("✗ Fooz → no cask options found")});
}

TEST(CaskOptions, AtMostFiveBestFirstWithTheirConfidence) {
    QList<Cask> casks;
    // Every cask matches the display name through its official name at 0.95; seven are accepted
    // and the list is cut to five.
    for (int i = 1; i <= 7; ++i) casks << makeCask(QStringLiteral("seven%1").arg(i), {}, {}, {QStringLiteral("Seven")});
    Matcher m(casks);
    EXPECT_EQ(m.options(makeApp(QStringLiteral("/Applications/Seven.app"))).size(), 5);

    Matcher c({makeCask(QStringLiteral("cc-x"), {}, {QStringLiteral("/Applications/Stuff.app")}),
               makeCask(QStringLiteral("aa-x"), {QStringLiteral("/Applications/Stuff.app")}),
               makeCask(QStringLiteral("bb-x"), {}, {QStringLiteral("/Other/Stuff.app")}),
               makeCask(QStringLiteral("dd-x"), {QStringLiteral("/Library/Caches/Stuff")})});
    // Found through the fallback: scores 1.0 (installer), 1.0 (uninstall), 0.9, 0.8.
    const QList<Cask> options = c.options(makeApp(QStringLiteral("/Applications/Stuff.app")));
    // The scores fall in catalogue order and the two 1.0 ties have equal length, so the fallback
    // order stands.
    ASSERT_EQ(names(options), (QStringList{QStringLiteral("cc-x"), QStringLiteral("aa-x"), QStringLiteral("bb-x"), QStringLiteral("dd-x")}));
    // Only the first option keeps its raw score; every later one is multiplied by 0.9 and capped
    // at 0.95.
    EXPECT_EQ(options[0].confidence, 1.0);
    EXPECT_EQ(options[1].confidence, 0.9);
    EXPECT_EQ(options[2].confidence, std::min(0.9 * 0.9, 0.95));
    EXPECT_EQ(options[3].confidence, 0.8 * 0.9);
    // These pin the double products used above, so the exact equalities compare values computed
    // the same way: 0.8 × 0.9 is not exactly 0.72.
    EXPECT_EQ(0.8 * 0.9, 0.7200000000000001);
    EXPECT_EQ(std::min(0.95 * 0.9, 0.95), 0.855);
}

TEST(CaskOptions, SortingTiesVariantsAndLengths) {
    struct Case {
        const char *label;
        QList<std::pair<QString, double>> options; // in scoring order
        QStringList expected;
    };
    // Options within 0.05 of each other tie: a variant (base token plus @, - or _) goes after a
    // non-variant, then fewer characters go first. Outside that range the higher score wins;
    // "abcdef" has no separator, so it is not a variant of "abc".
    const QList<Case> cases = {
        {"variant after its base", {{"foo-beta", 1.0}, {"foo", 1.0}}, {"foo", "foo-beta"}},
        {"0.95 and 0.9 tie: shorter first", {{"foobar", 0.95}, {"foo", 0.9}}, {"foo", "foobar"}},
        {"1.0 and 0.95 do not tie", {{"foo", 0.95}, {"foobarbaz", 1.0}}, {"foobarbaz", "foo"}},
        {"0.9 and 0.8 do not tie", {{"a", 0.8}, {"bbbb", 0.9}}, {"bbbb", "a"}},
        {"equal cases keep their order", {{"abc", 0.8}, {"xyz", 0.8}, {"def", 0.8}}, {"abc", "xyz", "def"}},
        {"non-variant beats a shorter variant", {{"abcdef", 0.9}, {"abc@b", 0.9}, {"abc", 1.0}}, {"abc", "abcdef", "abc@b"}},
    };
    for (const Case &c : cases) {
        QList<Cask> casks;
        for (const auto &o : c.options) casks << makeCask(o.first);
        const auto list = PreparedCasks::make(casks);
        std::vector<ScoredOption> options;
        QStringList tokens;
        for (int i = 0; i < casks.size(); ++i) {
            // Each option points at index i of one prepared list; tokens must list the same casks
            // in the same order for the variant check.
            options.push_back({{list.get(), i}, c.options[i].second});
            tokens << casks[i].name;
        }
        sortOptions(options, tokens);
        QStringList got;
        for (const auto &o : options) got << o.ref.cask().name;
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

TEST(CaskBestMatch, EarliestTokenWithTheHighestScoreAboveHalf) {
    const QList<Cask> casks = {makeCask(QStringLiteral("foo"), {}, {QStringLiteral("/Other/Foo.app")}),
                               makeCask(QStringLiteral("foo-too"), {}, {QStringLiteral("/Else/Foo.app")}),
                               makeCask(QStringLiteral("exact"), {QStringLiteral("/Applications/Foo.app")}),
                               makeCask(QStringLiteral("foozy"))};
    const Application app = makeApp(QStringLiteral("/Applications/Foo.app"));
    const auto best = [&](const QStringList &tokens) -> QString {
        // The tokens play the installed casks; each must equal a cask name exactly, and only
        // scores above 0.5 count.
        auto m = InstalledCaskIndex::make(casks, tokens)->findBestMatch(AppKeys::make(app, kHome));
        return m ? m->name : QStringLiteral("none");
    };
    EXPECT_EQ(best({}), QStringLiteral("none"));
    EXPECT_EQ(best({QStringLiteral("missing")}), QStringLiteral("none"));
    EXPECT_EQ(best({QStringLiteral("foozy")}), QStringLiteral("none")) << "0.5 is not enough";
    EXPECT_EQ(best({QStringLiteral("Foo")}), QStringLiteral("none")) << "tokens are exact";
    // Both casks score 0.9 through the installer file name "Foo.app"; a later token must score
    // strictly higher to replace, so the first one stays.
    EXPECT_EQ(best({QStringLiteral("foo-too"), QStringLiteral("foo")}), QStringLiteral("foo-too")) << "0.9 each: the first token";
    // "exact" scores 1.0 through its uninstall path, which beats 0.9 wherever it sits in the list.
    EXPECT_EQ(best({QStringLiteral("foo"), QStringLiteral("exact"), QStringLiteral("foo-too")}), QStringLiteral("exact"));
    // The cask comes back unchanged, confidence included.
    auto m = InstalledCaskIndex::make(casks, {QStringLiteral("exact")})->findBestMatch(AppKeys::make(app, kHome));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, casks[2]);
}

// The fast matcher against the plain reading, on the real sample and on applications made from it.
TEST(CaskMatchingOnSample, FastPathEqualsThePlainReading) {
    const QByteArray data = test::sampleIndex();
    ASSERT_FALSE(data.isEmpty());
    // Parsed twice: catalogue drives options and scores, while withDeprecated drives the installed
    // index.
    const QList<Cask> catalogue = caskindex::parseCasks(data, false);
    const QList<Cask> withDeprecated = caskindex::parseCasks(data, true);
    QList<Application> apps;
    int n = 0;
    // n counts casks, so one cask can give several applications: n = 30 gives a plain copy, a
    // spaceless Utilities copy and a " 2" version copy of its first App installer.
    for (const Cask &c : catalogue) {
        ++n;
        for (const auto &i : c.installers) {
            if (i.type != Cask::InstallerType::App) continue;
            const QString file = i.path.section(QLatin1Char('/'), -1);
            const QString base = file.left(file.lastIndexOf(QLatin1Char('.')));
            if (n % 2 == 0) apps << makeApp(QStringLiteral("/Applications/") + file);
            if (n % 3 == 0) apps << makeApp(QStringLiteral("/Applications/Utilities/") + QString(file).remove(QLatin1Char(' ')));
            if (n % 5 == 0) apps << makeApp(QStringLiteral("/Applications/%1 2.app").arg(base));
            break;
        }
        if (n % 4 == 0 && !c.officialNames.isEmpty()) apps << makeApp(QStringLiteral("/Applications/%1.app").arg(c.officialNames[0]));
        if (n % 7 == 0) apps << makeApp(QStringLiteral("/Applications/%1.app").arg(c.name.toUpper()), QStringLiteral("X"), c.name);
    }
    for (const char *other : {"Safari", "Notes", "Calculator", "Zzqx Tool", "Font", "Google", "Microsoft Word", "Adobe", "Steam", "Code"})
        apps << makeApp(QStringLiteral("/Applications/%1.app").arg(QString::fromUtf8(other)));
    ASSERT_GT(apps.size(), 300);

    Matcher fast(catalogue);
    const reference::Tables tables(catalogue);
    QStringList installed;
    // Every fourth token is installed. "not-a-cask" matches no cask, and the uppercased token
    // matches none either because lookup is exact.
    for (qsizetype i = 0; i < withDeprecated.size(); i += 4) installed << withDeprecated[i].name;
    installed << QStringLiteral("not-a-cask") << withDeprecated[1].name.toUpper();
    const auto index = InstalledCaskIndex::make(withDeprecated, installed);

    int withOptions = 0, withBest = 0;
    for (const Application &app : apps) {
        QStringList refLog;
        const QList<Cask> expected = reference::options(app, tables, catalogue, kHome, &refLog);
        // Cleared so that only this application's lines are compared with refLog.
        fast.log.clear();
        const QList<Cask> actual = fast.options(app);
        ASSERT_EQ(actual, expected) << app.bundlePath.toStdString();
        EXPECT_EQ(fast.log, refLog);
        withOptions += actual.isEmpty() ? 0 : 1;

        const auto bestExpected = reference::bestMatch(app, installed, withDeprecated, kHome);
        const auto bestActual = index->findBestMatch(AppKeys::make(app, kHome));
        ASSERT_EQ(bestActual, bestExpected) << app.bundlePath.toStdString();
        withBest += bestActual ? 1 : 0;
    }
    // Lower bounds that keep the equality checks from passing on almost-empty results.
    EXPECT_GT(withOptions, apps.size() / 2);
    EXPECT_GT(withBest, 20);

    // Every score of a slice of the applications against every cask.
    for (qsizetype a = 0; a < apps.size(); a += 10) {
        const AppKeys keys = AppKeys::make(apps[a], kHome);
        for (qsizetype c = 0; c < fast.catalogue->prepared->size(); ++c)
            ASSERT_EQ(matchScore(keys, fast.catalogue->prepared->keys(c)), reference::score(apps[a], catalogue[c], kHome))
                << apps[a].bundlePath.toStdString() << " / " << catalogue[c].name.toStdString();
    }
}
