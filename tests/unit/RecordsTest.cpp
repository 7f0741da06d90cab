/*
 * Unit tests for the plain record types: how an Application picks its display category and its
 * alternative cask options, and how equality and qHash treat every field, including signed zeros,
 * NaN, absent optionals, list order and time zones. Also how raw strings map to enums, and which
 * UpdateState kinds count as active. Helpers build a Cask and an Application with fixed fields,
 * and each table-driven case changes only the fields under test, so those fields alone decide each
 * expectation.
 */
#include "model/Records.h"
#include "model/UpdateState.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zendry;

namespace {

// NaN never equals itself, so a record holding it must compare unequal even to an exact copy,
// which the equality tests check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each call draws a new id from newUuidString, so two casks built here with the same name still
// differ; tests that need equal casks copy one instead.
Cask cask(const QString &name, double confidence = 0.9) {
    Cask c;
    c.id = newUuidString();
    c.name = name;
    c.version = QStringLiteral("1.0");
    c.rawVersion = c.version;
    c.confidence = confidence;
    return c;
}

// Fixed id "A1" and bundle fields, so two calls yield equal applications until a test changes a
// field.
Application app() {
    Application a;
    a.id = QStringLiteral("A1");
    a.name = QStringLiteral("Foo");
    a.displayName = QStringLiteral("Foo");
    a.bundlePath = QStringLiteral("/Applications/Foo.app");
    a.bundleIdentifier = QStringLiteral("com.example.foo");
    a.bundleVersion = QStringLiteral("100");
    a.shortVersion = QStringLiteral("1.0");
    return a;
}

// The rows run from highest precedence down: exclusion beats everything, a Mac App Store record
// beats Homebrew, adoption beats a bare cask record or options, and a record with none of these
// falls to None.
TEST(Records, DisplayCategoryTakesTheFirstRuleThatApplies) {
    using C = ApplicationDisplayCategory;
    const MASApp store{QStringLiteral("409183694"), QStringLiteral("Foo"), QStringLiteral("1.0")};
    struct Case {
        const char *what;
        bool excluded;
        bool withStore;
        bool alreadyAdopted;
        bool adoptedCask;
        int options;
        C expected;
    };
    const QList<Case> cases = {
        {"excluded beats store and cask", true, true, true, true, 2, C::Excluded},
        {"store beats Homebrew", false, true, true, true, 0, C::ManagedByMacAppStore},
        {"adopted without a cask record", false, false, true, false, 0, C::ManagedByHomebrew},
        {"adopted with a cask record", false, false, true, true, 0, C::ManagedByHomebrew},
        {"a cask record but not adopted", false, false, false, true, 0, C::AvailableForAdoption},
        {"options only", false, false, false, false, 1, C::AvailableForAdoption},
        {"as read from disk", false, false, false, false, 0, C::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Application a = app();
        a.excluded = c.excluded;
        if (c.withStore) a.masApp = store;
        // alreadyAdopted alone gives ManagedByHomebrew while adoptedCask alone gives
        // AvailableForAdoption, so the category follows the flag, not the presence of the cask
        // record.
        a.alreadyAdopted = c.alreadyAdopted;
        if (c.adoptedCask) a.adoptedCask = cask(QStringLiteral("foo"));
        // options is a count: the first row appends two distinct casks, "opt0" and "opt1", which
        // exclusion then outranks.
        for (int i = 0; i < c.options; ++i) a.caskOptions << cask(QStringLiteral("opt%1").arg(i));
        EXPECT_EQ(a.displayCategory(), c.expected);
    }
}

// With no adopted cask, the first option is taken as the best match and left out, so one option
// leaves nothing and three leave b and c; once a cask is adopted, every option, a included, counts
// as an alternative.
TEST(Records, AlternativeOptionsDropTheBestOnlyWhenNothingIsAdopted) {
    const QList<Cask> three = {cask(QStringLiteral("a")), cask(QStringLiteral("b")), cask(QStringLiteral("c"))};
    struct Case {
        bool adopted;
        QList<Cask> options;
        QStringList expected;
    };
    const QList<Case> cases = {
        {false, {}, {}},
        {true, {}, {}},
        {false, three.mid(0, 1), {}},
        {false, three, {QStringLiteral("b"), QStringLiteral("c")}},
        {true, three.mid(0, 2), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case &c : cases) {
        Application a = app();
        if (c.adopted) a.adoptedCask = cask(QStringLiteral("foo"));
        a.caskOptions = c.options;
        QStringList names;
        for (const Cask &k : a.alternativeCaskOptions()) names << k.name;
        EXPECT_EQ(names, c.expected);
    }
}

TEST(Records, EqualityAndHashingCoverEveryFieldAndTreatFloatsNumerically) {
    // Confidence starts at 0.0 so that its copy below can flip only the sign of zero.
    const Cask base = cask(QStringLiteral("foo"), 0.0);
    Cask negZero = base;
    negZero.confidence = -0.0;
    // 0.0 and -0.0 compare equal and hash alike, so confidence is compared by value rather than by
    // bit pattern.
    EXPECT_EQ(base, negZero);
    EXPECT_EQ(qHash(base), qHash(negZero));

    Cask nan = base;
    nan.confidence = kNaN;
    EXPECT_FALSE(nan == nan);

    Cask reparsed = base;
    // A new id alone makes the record unequal, so id takes part in equality.
    reparsed.id = newUuidString();
    EXPECT_NE(base, reparsed);
    Cask rescored = base;
    rescored.confidence = 0.95;
    EXPECT_NE(base, rescored);
    EXPECT_NE(qHash(base), qHash(rescored));

    EXPECT_NE((Cask::Installer{Cask::InstallerType::App, QStringLiteral("/Applications/Foo.app")}),
              (Cask::Installer{Cask::InstallerType::Pkg, QStringLiteral("/Applications/Foo.app")}));

    // An absent optional differs from a present empty one, and lists compare in order.
    Cask noHome = base, emptyHome = base;
    emptyHome.homepage = QString();
    EXPECT_NE(noHome, emptyHome);
    EXPECT_NE(qHash(noHome), qHash(emptyHome));
    Cask ab = base, ba = base;
    ab.officialNames = {QStringLiteral("a"), QStringLiteral("b")};
    ba.officialNames = {QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_NE(ab, ba);
    EXPECT_NE(qHash(ab), qHash(ba));

    // Date-times compare as points in time.
    SparkleInfo utc{QStringLiteral("https://x/appcast.xml"), std::nullopt, false,
                    QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc()), std::nullopt};
    SparkleInfo shifted = utc;
    // 14:00 at offset 7200 seconds (UTC+2) is 12:00 UTC, the same instant as utc, so the two
    // compare equal and hash alike.
    shifted.lastCheckDate = QDateTime(QDate(2024, 1, 1), QTime(14, 0), QTimeZone(7200));
    EXPECT_EQ(utc, shifted);
    EXPECT_EQ(qHash(utc), qHash(shifted));

    // Two reads of one bundle differ in id alone; carrying the id over makes them equal again.
    Application first = app();
    first.sparkleInfo = utc;
    Application second = first;
    second.id = QStringLiteral("A2");
    EXPECT_NE(first, second);
    second.id = first.id;
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // The two casks differ only by the sign of a zero confidence; the applications stay equal, so
    // nested casks use the same numeric comparison.
    second.caskOptions << negZero;
    first.caskOptions << base;
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // excluded is a user flag, yet it still takes part in both equality and hash.
    second.excluded = true;
    EXPECT_NE(first, second);
    EXPECT_NE(qHash(first), qHash(second));

    SparkleUpdate withSize{QStringLiteral("A1_2.0"), QStringLiteral("A1"), {}, {}, {}, QStringLiteral("2.0"), {}, {}, true, {}, 0};
    SparkleUpdate withoutSize = withSize;
    // Clearing the size makes the update unequal, the same absent-versus-present rule as the
    // homepage case above.
    withoutSize.fileSize.reset();
    EXPECT_NE(withSize, withoutSize);
}

TEST(Records, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(Cask::installerTypeFromRaw(QStringLiteral("pkg")), Cask::InstallerType::Pkg);
    // Lookup takes only the exact lower-case string; upper case, unknown kinds and the empty
    // string all give no value.
    for (const char *bad : {"PKG", "zip", "", "App"}) EXPECT_FALSE(Cask::installerTypeFromRaw(QLatin1String(bad))) << bad;
    QStringList raws;
    for (auto t : Cask::allInstallerTypes()) raws << Cask::rawValue(t);
    // allInstallerTypes yields the types in this order, and rawValue maps each back to the string
    // installerTypeFromRaw accepts.
    EXPECT_EQ(raws, (QStringList{QStringLiteral("app"), QStringLiteral("pkg"), QStringLiteral("dmg"), QStringLiteral("manual")}));

    EXPECT_EQ(BrewUpdate::updateTypeFromRaw(QStringLiteral("Cask Update")), BrewUpdate::UpdateType::CaskUpdate);
    EXPECT_EQ(BrewUpdate::updateTypeFromRaw(QStringLiteral("App Update")), BrewUpdate::UpdateType::AppUpdate);
    EXPECT_EQ(BrewUpdate::updateTypeFromRaw(QStringLiteral("Both Update")), BrewUpdate::UpdateType::BothUpdate);
    EXPECT_FALSE(BrewUpdate::updateTypeFromRaw(QStringLiteral("cask update")));

    // "Auto", not "System", is the raw id of Theme::System, and themeId gives it back.
    EXPECT_EQ(themeFromRaw(QStringLiteral("Auto")), Theme::System);
    EXPECT_EQ(themeId(Theme::System), QStringLiteral("Auto"));
    EXPECT_EQ(themeFromRaw(QStringLiteral("Light")), Theme::Light);
    EXPECT_EQ(themeFromRaw(QStringLiteral("Dark")), Theme::Dark);
    for (const char *bad : {"auto", "LIGHT", "System", ""}) EXPECT_FALSE(themeFromRaw(QLatin1String(bad))) << bad;
}

TEST(Records, UpdateStateEqualityHashingAndRunningStates) {
    using S = UpdateState;
    EXPECT_EQ(S::downloading(10, 100), S::downloading(10, 100));
    EXPECT_EQ(qHash(S::downloading(10, 100)), qHash(S::downloading(10, 100)));
    EXPECT_NE(S::downloading(10, 100), S::downloading(10, 101));
    EXPECT_NE(S::error(QStringLiteral("Command failed")), S::error(QStringLiteral("Update failed")));
    // The extraction fraction is compared numerically, as Cask confidence is.
    EXPECT_EQ(S::extracting(0.0), S::extracting(-0.0));
    EXPECT_EQ(qHash(S::extracting(0.0)), qHash(S::extracting(-0.0)));
    EXPECT_FALSE(S::extracting(kNaN) == S::extracting(kNaN));
    EXPECT_NE(S::none(), S::pending());
    // A default-constructed state equals none.
    EXPECT_EQ(S(), S::none());

    // Pairs each kind with whether isActive should report it as running: pending through
    // installing are active, while none, completed, error and cancelling are not. The kind number
    // is printed on a failure.
    const QList<QPair<S, bool>> all = {
        {S::none(), false},        {S::pending(), true},     {S::initializing(), true},
        {S::downloading(1, 2), true}, {S::extracting(0.5), true}, {S::installing(), true},
        {S::completed(), false},   {S::error(QStringLiteral("x")), false}, {S::cancelling(), false},
    };
    for (const auto &[state, running] : all) EXPECT_EQ(state.isActive(), running) << int(state.kind());
}

} // namespace
