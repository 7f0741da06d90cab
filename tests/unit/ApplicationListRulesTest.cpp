/*
 * Checks the list rules against small tables: make turns a compact AppRow into an Application,
 * sample builds the kRows set afresh on each call, and updatesFromSpecs answers the update
 * question from each row's update flag. Each table row builds a ListCriteria, runs
 * filterApplications and compares ids in result order. Further tests cover search fields and sort
 * stability, counts that ignore the criteria, and the raw-value round trips of the filter and
 * badge enumerations.
 */
#include "TestSupport.h"

#include "viewmodels/ApplicationListRules.h"
#include "viewmodels/BadgeDisplayMode.h"

#include <QSet>

using namespace zendry;

namespace {

// The id gets a "-id" suffix so it never equals the token kept as the name; manual marks a cask
// that needs a package installer.
Cask cask(const QString &token, bool manual = false) {
    Cask c;
    c.id = token + "-id";
    c.name = token;
    c.manualInstaller = manual;
    return c;
}

// A compact description of one application for the tables below.
struct AppRow {
    QString id;
    QString displayName;
    bool excluded = false;
    bool adopted = false;      // alreadyAdopted with an adopted cask
    bool hasCask = false;      // an adopted cask (not yet adopted) or options
    bool mas = false;
    bool update = false;       // the update lookup answers yes
    bool manualCask = false;   // the adopted cask needs a package installer
};

// adopted wins over hasCask. With hasCask and manualCask together the app gets both caskOptions
// and a manual adoptedCask but stays not alreadyAdopted, as pkgNew in the counts test needs.
Application make(const AppRow &s) {
    Application a;
    a.id = s.id;
    a.name = s.displayName;
    a.displayName = s.displayName;
    a.bundlePath = "/Applications/" + s.displayName + ".app";
    a.bundleIdentifier = "com.example." + s.id;
    a.excluded = s.excluded;
    if (s.adopted) {
        a.alreadyAdopted = true;
        a.adoptedCask = cask(s.id, s.manualCask);
    } else if (s.hasCask) {
        a.caskOptions = {cask(s.id)};
        if (s.manualCask) a.adoptedCask = cask(s.id, true);
    }
    // The store id is "4" followed by the row id, for example "4store".
    if (s.mas) a.masApp = MASApp{"4" + s.id, s.displayName, "1.0"};
    return a;
}

// The same five applications for every filter row.
const QList<AppRow> kRows = {
    {"plain", "Plain"},
    {"adoptable", "Adoptable", false, false, true},
    {"managed", "Managed", false, true, false, false, true},
    {"store", "Store", false, false, false, true},
    {"storeUpd", "StoreUpd", false, false, false, true, true},
    {"excluded", "Excluded", true, false, true, false, true},
    {"exclAdopted", "ExclAdopted", true, true},
};

QList<Application> sample() {
    QList<Application> out;
    for (const auto &s : kRows) out << make(s);
    return out;
}

// The id set is captured by value, so the lookup outlives this call; with asked set, every id the
// rules query is appended, in order.
HasUpdatesLookup updatesFromSpecs(QStringList *asked = nullptr) {
    QSet<QString> ids;
    for (const auto &s : kRows)
        if (s.update) ids.insert(s.id);
    return [ids, asked](const Application &a) {
        if (asked) *asked << a.id;
        return ids.contains(a.id);
    };
}

// Keeps the order of the result, so the tables also check sorting.
QStringList idsOf(const QList<Application> &apps) {
    QStringList out;
    for (const auto &a : apps) out << a.id;
    return out;
}

} // namespace

// Expected lists follow case-insensitive display-name order: ExclAdopted comes before Excluded
// because "a" sorts before "u".
TEST(ApplicationListRules, EveryFilterWithItsSwitches) {
    struct Row {
        const char *name;
        AppFilter filter;
        bool hideExcluded;
        bool hideMAS;
        QString search;
        bool withLookup;
        QStringList expected; // sorted by display name
    };
    const QList<Row> rows = {
        {"all", AppFilter::All, false, false, "", true,
         {"adoptable", "exclAdopted", "excluded", "managed", "plain", "store", "storeUpd"}},
        {"all hiding excluded", AppFilter::All, true, false, "", true, {"adoptable", "managed", "plain", "store", "storeUpd"}},
        {"all hiding store apps without update", AppFilter::All, false, true, "", true,
         {"adoptable", "exclAdopted", "excluded", "managed", "plain", "storeUpd"}},
        {"a search shows store apps again", AppFilter::All, false, true, "Store", true, {"store", "storeUpd"}},
        {"no lookup hides every store app", AppFilter::All, false, true, "", false,
         {"adoptable", "exclAdopted", "excluded", "managed", "plain"}},
        {"adoptable", AppFilter::Adoptable, true, true, "", true, {"adoptable"}},
        {"updates", AppFilter::Updates, true, true, "", true, {"excluded", "managed", "storeUpd"}},
        {"updates without lookup", AppFilter::Updates, false, false, "", false, {}},
        {"mas ignores both switches", AppFilter::Mas, true, true, "", true, {"store", "storeUpd"}},
        {"managed keeps excluded adopted", AppFilter::Managed, true, false, "", true, {"exclAdopted", "managed"}},
        {"unmanaged", AppFilter::Unmanaged, false, false, "", true, {"adoptable", "plain"}},
        {"excluded ignores hideExcluded", AppFilter::Excluded, true, false, "", true, {"exclAdopted", "excluded"}},
    };
    // Each row starts from a default ListCriteria, so a row without a lookup leaves hasUpdates
    // empty.
    for (const Row &row : rows) {
        ListCriteria c;
        c.filter = row.filter;
        c.hideExcludedApps = row.hideExcluded;
        c.hideMASApps = row.hideMAS;
        c.searchText = row.search;
        // Only managed, storeUpd and excluded answer yes. This is why "updates" still lists
        // excluded with hideExcluded on, and why hideMAS keeps storeUpd but drops store.
        if (row.withLookup) c.hasUpdates = updatesFromSpecs();
        EXPECT_EQ(idsOf(filterApplications(sample(), c)), row.expected) << row.name;
    }
}

// Four apps whose display names differ only by case or position, plus one name and one bundle
// identifier that differ from their display name.
TEST(ApplicationListRules, SearchLooksAtThreeFieldsIgnoringCaseAndSortIsStable) {
    auto a = make({"1", "zeta"});
    auto b = make({"2", "Alpha"});
    auto c = make({"3", "beta"});
    auto d = make({"4", "ALPHA"}); // equal to Alpha ignoring case: stays after it
    // Only c's name contains "Internal" and a blank, so those searches can match c through no
    // other field.
    c.name = "Internal Name";
    b.bundleIdentifier = "org.Mozilla.firefox";
    const QList<Application> apps = {a, b, c, d};

    struct Row {
        QString search;
        QStringList expected;
    };
    // With no search, Alpha (2) and ALPHA (4) tie ignoring case and keep their input order, then
    // beta (3) and zeta (1) follow.
    const QList<Row> rows = {
        {"", {"2", "4", "3", "1"}},
        {"ZET", {"1"}},
        {"internal", {"3"}},       // the name when the display name misses
        {"mozilla.FIREFOX", {"2"}}, // part of the bundle identifier
        {" ", {"3"}},              // a blank is searched for, not trimmed away
        {"nothing", {}},
    };
    for (const Row &row : rows) {
        ListCriteria crit;
        crit.searchText = row.search;
        EXPECT_EQ(idsOf(filterApplications(apps, crit)), row.expected) << row.search.toStdString();
    }
}

// Adds two package-installer apps that both have an update: pkgManaged adopted, pkgNew only
// offered a cask.
TEST(ApplicationListRules, CountsIgnoreSearchAndFilterAndSkipManualInstallerCasks) {
    QList<Application> apps = sample();
    auto manualAdopted = make({"pkgManaged", "PkgManaged", false, true, false, false, true, true});
    auto manualNotYet = make({"pkgNew", "PkgNew", false, false, true, false, true, true});
    apps << manualAdopted << manualNotYet;
    QSet<QString> withUpdate = {"managed", "storeUpd", "excluded", "pkgManaged", "pkgNew"};
    // Collects every id the lookup is asked about, to check which applications each function
    // consults.
    QStringList asked;
    HasUpdatesLookup lookup = [&](const Application &a) {
        asked << a.id;
        return withUpdate.contains(a.id);
    };

    EXPECT_EQ(adoptableCount(apps), 2); // "adoptable" and the package cask not adopted yet
    // All five ids in withUpdate count, excluded included; the counts take no criteria, so search
    // and filter cannot change them.
    EXPECT_EQ(updatesCount(apps, lookup), 5);
    EXPECT_TRUE(asked.contains("excluded")) << "the count asks about excluded applications too";

    // Cleared so the next checks see only the queries made by updatableApplications.
    asked.clear();
    // pkgManaged is left out because its adopted cask needs a package installer, while pkgNew
    // stays; excluded is dropped before its lookup is called.
    EXPECT_EQ(idsOf(updatableApplications(apps, lookup)), (QStringList{"managed", "storeUpd", "pkgNew"}));
    EXPECT_FALSE(asked.contains("excluded")) << "excluded applications are never asked about";
    EXPECT_FALSE(asked.contains("exclAdopted"));

    // An empty lookup yields zero and an empty list rather than a call.
    EXPECT_EQ(updatesCount(apps, {}), 0);
    EXPECT_TRUE(updatableApplications(apps, {}).isEmpty());

    // Running states count; none, completed, error and cancelling do not.
    QHash<QString, UpdateState> states = {{"plain", UpdateState::initializing()},
                                          {"adoptable", UpdateState::downloading(1, 10)},
                                          {"managed", UpdateState::extracting(0.5)},
                                          {"store", UpdateState::installing()},
                                          {"storeUpd", UpdateState::pending()},
                                          {"excluded", UpdateState::completed()},
                                          {"exclAdopted", UpdateState::error("x")},
                                          {"pkgManaged", UpdateState::cancelling()}};
    // Eight states are given and five of them run: initializing, downloading, extracting,
    // installing and pending.
    EXPECT_EQ(activeUpdatesCount(apps, [&](const QString &id) { return states.value(id); }), 5);
    EXPECT_EQ(activeUpdatesCount(apps, {}), 0);
}

// Raw values match case-sensitively, so "all" and "MAS" give no filter, and the store filter's raw
// value is "Mac App Store".
TEST(ApplicationListRules, EnumerationsRoundTripTheirRawValues) {
    EXPECT_EQ(appFilterRawValues(), (QStringList{"All", "Adoptable", "Updates", "Mac App Store", "Managed", "Unmanaged", "Excluded"}));
    for (AppFilter f : allAppFilters) EXPECT_EQ(appFilterFromRaw(appFilterRawValue(f)), f);
    EXPECT_FALSE(appFilterFromRaw("all").has_value());
    EXPECT_FALSE(appFilterFromRaw("MAS").has_value());

    EXPECT_EQ(badgeDisplayModeRawValues(), (QStringList{"Casks (Default)", "Updates"}));
    EXPECT_EQ(badgeDisplayModeFromRaw("Updates"), BadgeDisplayMode::Updates);
    EXPECT_FALSE(badgeDisplayModeFromRaw("updates").has_value());
    // badgeDisplayModeFromSetting, unlike badgeDisplayModeFromRaw, never fails: unknown or empty
    // settings fall back to AdoptionsAvailable.
    EXPECT_EQ(badgeDisplayModeFromSetting("Updates"), BadgeDisplayMode::Updates);
    EXPECT_EQ(badgeDisplayModeFromSetting("updates"), BadgeDisplayMode::AdoptionsAvailable);
    EXPECT_EQ(badgeDisplayModeFromSetting(""), BadgeDisplayMode::AdoptionsAvailable);

    // A zero count yields an empty label, so no badge is shown; other counts print in full without
    // shortening.
    EXPECT_EQ(badgeLabel(0), QString());
    EXPECT_EQ(badgeLabel(3), "3");
    EXPECT_EQ(badgeLabel(12345), "12345");
}
