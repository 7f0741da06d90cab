// The rows the list model shows, driven through the list state as the window drives it, over a
// few thousand applications and long seeded random sequences of what a user and the program do:
// names typed letter by letter and cleared, filters chosen, excluded applications hidden and
// shown, the Mac App Store switch, updates found and gone, and refreshes that add, drop, rename
// and reorder applications. After every step every row must be the application the rules put
// there, showing what that application's state says; the model's announcements are checked as
// they happen.
#include "ViewModelHarness.h"

#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/ListPresentation.h"
#include "viewmodels/SidebarViewModel.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QLocale>

#include <random>

using namespace zendry;
using namespace zendry::test;

namespace {

constexpr int kApplications = 2500;

class ApplicationListSequenceTest : public ServiceHarness {
protected:
    // A new list state, connected to this test's updates as the window connects it.
    void startList() {
        list = std::make_unique<SidebarViewModel>(*coordinator, logger);
        // Reads withUpdate live, so toggling an id there changes the answer at once, and the test
        // calls updatesChanged after doing so. An excluded application never counts as updated,
        // which is the same rule expectedRows and checkRows use.
        list->setHasUpdates([this](const Application &a) { return !a.excluded && withUpdate.contains(a.id); });
        list->setGetBrewUpdate([this](const QString &id) { return brewUpdate(id); });
        // Always granted, matching the RowInputs that checkRows builds, so the model and
        // presentRow are given the same permission.
        list->setHasAppManagementPermission([] { return true; });
    }
    void TearDown() override {
        // The list was built from the harness's coordinator and logger, so it is released before
        // the harness's own teardown runs.
        list.reset();
        ServiceHarness::TearDown();
    }

    // Gives an update for every id in withUpdate, excluded or not; exclusion is applied by the
    // hasUpdates callback instead. The available version is 9. followed by the id after its first
    // three characters, e.g. id-42 gives 9.42, so each row's version differs.
    std::optional<BrewUpdate> brewUpdate(const QString &id) const {
        if (!withUpdate.contains(id)) return std::nullopt;
        BrewUpdate u;
        u.id = QStringLiteral("update-") + id;
        u.applicationId = id;
        u.caskName = QStringLiteral("cask-") + id;
        u.currentVersion = QStringLiteral("1.0");
        u.availableVersion = QStringLiteral("9.") + id.mid(3);
        u.updateType = BrewUpdate::UpdateType::AppUpdate;
        return u;
    }

    // Each call takes the next id, so ids stay unique for the fixture's whole life, across seeds
    // and refreshes, while display names come from a small syllable set and often repeat.
    Application makeApplication() {
        // Mixed case and a lone space make searches meet case folding and spaces; two to five of
        // these make one name, e.g. Bo then ex gives Boex.
        static const char *const syllables[] = {"al", "Bo", "cy", "Da", "ex", "fi", "Gu", "ho", "in", "Ju", "ka", "lo", "Mi", "nu", " ", "pe"};
        Application a;
        a.id = QStringLiteral("id-%1").arg(nextId++);
        // random() % 4 is 0 to 3, so parts runs from 2 to 5.
        const int parts = 2 + int(random() % 4);
        for (int p = 0; p < parts; ++p) a.displayName += QLatin1String(syllables[random() % std::size(syllables)]);
        if (random() % 40 == 0) a.displayName = a.displayName.toUpper(); // equal but for case to another name
        // One in five gets a name that differs from the display name, so a search can match
        // through name alone.
        a.name = random() % 5 == 0 ? QStringLiteral("other") + a.displayName : a.displayName;
        // The vendor number 0 to 29 is shared by many applications and the id keeps each
        // identifier distinct; search also looks in this field.
        a.bundleIdentifier = QStringLiteral("com.vendor%1.%2").arg(random() % 30).arg(a.id);
        a.bundlePath = QStringLiteral("/Applications/%1.app").arg(a.id);
        a.shortVersion = QStringLiteral("%1.%2").arg(random() % 5).arg(random() % 20);
        // About one in twelve starts excluded, one in seven managed and one in nine from the Mac
        // App Store.
        a.excluded = random() % 12 == 0;
        if (random() % 4 == 0) a.caskOptions = {Cask{}};
        if (random() % 7 == 0) {
            a.adoptedCask = Cask{};
            a.alreadyAdopted = true;
        }
        if (random() % 9 == 0) a.masApp = MASApp{QString::number(random()), a.displayName, QStringLiteral("1")};
        return a;
    }

    // The list the rules give, written out plainly: search, filter, then a stable sort by display
    // name ignoring case.
    QList<Application> expectedRows() const {
        // The default locale's lower-casing is applied to both the needle and the fields, so the
        // search ignores case.
        const QLocale locale;
        const QString needle = locale.toLower(list->searchText());
        // Read afresh on every check, so flipping the setting in the test changes the expectation
        // at once.
        const bool hideMAS = settings->boolValue(QStringLiteral("hideMASApps"), false);
        QList<Application> out;
        for (const Application &a : list->applications()) {
            const bool found = needle.isEmpty() || locale.toLower(a.displayName).contains(needle) ||
                               locale.toLower(a.name).contains(needle) || locale.toLower(a.bundleIdentifier).contains(needle);
            const bool update = !a.excluded && withUpdate.contains(a.id);
            bool kept = false;
            switch (list->currentFilter()) {
            case AppFilter::All:
                // All hides excluded rows only while hideExcludedApps is on. It hides App Store
                // rows only while the setting is on, no search is typed and the row has no update;
                // e.g. with the setting on, an App Store application that has an update stays.
                kept = !(list->hideExcludedApps() && a.excluded) && (!hideMAS || !a.masApp || !needle.isEmpty() || update);
                break;
            case AppFilter::Adoptable: kept = isAdoptable(a); break;
            case AppFilter::Updates: kept = update; break;
            case AppFilter::Mas: kept = bool(a.masApp); break;
            case AppFilter::Managed: kept = a.alreadyAdopted; break;
            case AppFilter::Unmanaged: kept = !a.excluded && !a.alreadyAdopted && !a.masApp; break;
            case AppFilter::Excluded: kept = a.excluded; break;
            }
            // Search and filter must both pass; rows keep the order of list->applications() until
            // the sort.
            if (found && kept) out << a;
        }
        QCollator collator{locale};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // A stable sort with a case-insensitive collator keeps names that are equal but for case,
        // such as the upper-cased ones from makeApplication, in their order in the application
        // list; the model must match that tie order exactly.
        std::stable_sort(out.begin(), out.end(),
                         [&](const Application &x, const Application &y) { return collator.compare(x.displayName, y.displayName) < 0; });
        return out;
    }

    // Every row against the expected list: which application, and what it shows.
    void checkRows(const QString &step) {
        const ApplicationListModel &model = *list->applicationsModel();
        const QList<Application> expected = expectedRows();
        // The model's row count and the list's own count must both match before any row is
        // compared.
        ASSERT_EQ(model.rowCount(), expected.size()) << step.toStdString();
        ASSERT_EQ(list->filteredCount(), expected.size()) << step.toStdString();
        for (int i = 0; i < expected.size(); ++i) {
            const Application &a = expected[i];
            const QModelIndex at = model.index(i);
            // Built from the same brewUpdate and permission the list was given, so presentRow
            // yields what the model should show in this row.
            RowInputs in;
            in.brewUpdate = brewUpdate(a.id);
            in.hasAppManagementPermission = true;
            const RowPresentation shown = presentRow(a, in);
            const auto role = [&](ApplicationListModel::Role r) { return at.data(r); };
            // Every role is read as a string and joined into one line, so a mismatch prints all
            // fields of the row side by side.
            const QStringList seen = {role(ApplicationListModel::IdRole).toString(),
                                      role(ApplicationListModel::DisplayNameRole).toString(),
                                      role(ApplicationListModel::ShortVersionRole).toString(),
                                      role(ApplicationListModel::ExcludedRole).toString(),
                                      role(ApplicationListModel::HasUpdateRole).toString(),
                                      role(ApplicationListModel::CurrentVersionRole).toString(),
                                      role(ApplicationListModel::RowAvailableVersionRole).toString(),
                                      role(ApplicationListModel::IndicatorRole).toString(),
                                      role(ApplicationListModel::CategorySymbolRole).toString(),
                                      role(ApplicationListModel::ShowsUpdateItemRole).toString()};
            // HasUpdate expects the rule of the hasUpdates callback; the last five fields come
            // from presentRow for this application.
            const QStringList wanted = {a.id,
                                        a.displayName,
                                        a.shortVersion,
                                        QVariant(a.excluded).toString(),
                                        QVariant(!a.excluded && withUpdate.contains(a.id)).toString(),
                                        shown.currentVersion,
                                        shown.availableVersion,
                                        shown.indicator,
                                        shown.categorySymbol,
                                        QVariant(shown.showsUpdateItem).toString()};
            ASSERT_EQ(seen.join(QLatin1String(" | ")).toStdString(), wanted.join(QLatin1String(" | ")).toStdString())
                << step.toStdString() << ", row " << i;
            ASSERT_EQ(model.rowOf(a.id), i) << step.toStdString();
        }
    }

    // A refresh's new list: some applications gone, some new, some renamed or with a new version,
    // in another order.
    QList<Application> refreshed() {
        QList<Application> next;
        for (Application a : list->applications()) {
            // dice 0 to 2 drop the application (3%), 3 to 5 rename it, 6 to 8 lengthen its
            // version, 9 flips exclusion, and 10 to 99 keep it unchanged.
            const int dice = int(random() % 100);
            if (dice < 3) continue;
            // Only the new display name is kept; the call still uses up an id and random draws,
            // which shifts every later id and draw.
            if (dice < 6) a.displayName = makeApplication().displayName;
            else if (dice < 9) a.shortVersion += QStringLiteral(".1");
            else if (dice < 10) a.excluded = !a.excluded;
            next << a;
        }
        const int added = int(random() % 40);
        // Up to 39 new applications; the size()+1 choices of position include the end, so an
        // addition can land anywhere.
        for (int i = 0; i < added; ++i) next.insert(qsizetype(random() % (next.size() + 1)), makeApplication());
        // Applications found in another order: a few swapped.
        for (int i = 0; i < 20 && next.size() > 1; ++i)
            std::swap(next[qsizetype(random() % next.size())], next[qsizetype(random() % next.size())]);
        return next;
    }

    std::unique_ptr<SidebarViewModel> list;
    // Ids that currently have an update, read by both the list's callbacks and the expectations.
    QSet<QString> withUpdate;
    // Reseeded for each seed in the test, so each run follows one fixed sequence of steps.
    std::mt19937 random;
    // Never reset, so ids keep growing across seeds.
    int nextId = 0;
};

TEST_F(ApplicationListSequenceTest, EveryRowIsTheExpectedApplicationAfterEveryStep) {
    // Each seed gets a new list and model; only nextId carries over.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        random.seed(seed);
        startList();
        // The tester watches the model's change signals while the steps run and stops the test at
        // the first inconsistent one.
        QAbstractItemModelTester tester(list->applicationsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Cleared after startList so each seed starts with no updates and the App Store setting
        // off.
        withUpdate.clear();
        settings->setValue(QStringLiteral("hideMASApps"), false);

        QList<Application> apps;
        for (int i = 0; i < kApplications; ++i) apps << makeApplication();
        // Every 13th application has an update: indices 0, 13, …, 2496, 193 in all.
        for (int i = 0; i < kApplications; i += 13) withUpdate.insert(apps[i].id);
        list->setApplications(apps);
        checkRows(QStringLiteral("first list"));

        // Stops at the first failed assertion, because an ASSERT inside checkRows only leaves that
        // helper.
        for (int step = 0; step < 120 && !HasFatalFailure(); ++step) {
            // 0 to 39 typing (40%), 40 to 54 filter, 55 to 61 hide excluded, 62 to 66 App Store
            // switch, 67 to 76 updates, 77 to 99 refresh (23%).
            const int dice = int(random() % 100);
            if (dice < 40) {
                // A name, or part of one, typed letter by letter; then mostly cleared.
                const Application &target = list->applications()[qsizetype(random() % list->applications().size())];
                // Starts 0 to 2 characters in, e.g. Boex from 2 gives ex, so searches also match
                // inside names; a two-character name started at 2 types nothing.
                const QString name = target.displayName.mid(int(random() % 3));
                for (int n = 1; n <= name.size() && !HasFatalFailure(); ++n) {
                    // Appended to whatever an earlier step left, so a leftover letter and a new
                    // name can combine into a search that matches nothing.
                    list->setSearchText(list->searchText() + name[n - 1]);
                    checkRows(QStringLiteral("step %1: typed \"%2\"").arg(step).arg(list->searchText()));
                }
                // Three times in four the search is cleared; otherwise only the last letter goes
                // and the shorter text carries into later steps.
                if (random() % 4 != 0) list->setSearchText({});
                else list->setSearchText(list->searchText().chopped(1));
                checkRows(QStringLiteral("step %1: search now \"%2\"").arg(step).arg(list->searchText()));
            } else if (dice < 55) {
                list->setCurrentFilter(allAppFilters[random() % std::size(allAppFilters)]);
                checkRows(QStringLiteral("step %1: filter %2").arg(step).arg(list->currentFilterName()));
            } else if (dice < 62) {
                list->setHideExcludedApps(!list->hideExcludedApps());
                checkRows(QStringLiteral("step %1: hide excluded %2").arg(step).arg(list->hideExcludedApps()));
            } else if (dice < 67) {
                // Changed only in the settings, with no call on the list, so the list must notice
                // the setting by itself.
                settings->setValue(QStringLiteral("hideMASApps"), !settings->boolValue(QStringLiteral("hideMASApps"), false));
                checkRows(QStringLiteral("step %1: hide App Store applications switched").arg(step));
            } else if (dice < 77) {
                for (int i = 0; i < 30; ++i) {
                    const QString id = list->applications()[qsizetype(random() % list->applications().size())].id;
                    // Toggles each drawn id; an id drawn twice ends where it began.
                    if (!withUpdate.remove(id)) withUpdate.insert(id);
                }
                // The callbacks cannot tell the list that withUpdate changed, so this call makes
                // it read them again.
                list->updatesChanged();
                checkRows(QStringLiteral("step %1: updates changed").arg(step));
            } else {
                list->setApplications(refreshed());
                checkRows(QStringLiteral("step %1: refreshed").arg(step));
            }
        }
    }
}

} // namespace
