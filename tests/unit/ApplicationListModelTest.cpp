#include "TestSupport.h"

#include "viewmodels/ApplicationListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace zendry;

namespace {

Application app(const QString &id, const QString &version = "1.0") {
    Application a;
    a.id = id;
    a.name = id;
    a.displayName = id.toUpper();
    a.bundlePath = "/Applications/" + id + ".app";
    a.shortVersion = version;
    return a;
}

QList<Application> apps(const QStringList &ids) {
    QList<Application> out;
    for (const auto &id : ids) out << app(id);
    return out;
}

QStringList rows(const ApplicationListModel &m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), ApplicationListModel::IdRole).toString();
    return out;
}

// Replays the structural signals on a plain list of ids, so the test proves that a view which
// follows only the signals ends up with the model's rows, and counts what was emitted.
// Each announcement also checks that the model finds every row by id where the view now has it:
// views look the selected row up while they handle the announcement.
struct Mirror {
    QStringList ids;
    int inserts = 0, removes = 0, moves = 0, changes = 0, resets = 0;
    // Told once per new list before its first announcement, with the rows the model still has
    // then; and once after its last: the view's rows are then the model's; and whether rows went,
    // came or moved.
    QList<QStringList> rowsBeforeStep;
    QList<bool> appliedInStep;
    QList<bool> rowsChangedInStep;
    QStringList changedIds;
    QStringList misplaced; // "<id> at <row>, found at <row>", as seen during an announcement

    void checkLookups(const ApplicationListModel &m) {
        for (int i = 0; i < ids.size(); ++i)
            if (m.rowOf(ids[i]) != i) misplaced << QStringLiteral("%1 at %2, found at %3").arg(ids[i]).arg(i).arg(m.rowOf(ids[i]));
    }

    explicit Mirror(ApplicationListModel &m) {
        ids = rows(m);
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, &m](const QModelIndex &, int first, int last) {
            ++inserts;
            for (int i = first; i <= last; ++i) ids.insert(i, m.idAt(i));
            checkLookups(m);
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this, &m](const QModelIndex &, int first, int last) {
            ++removes;
            ids.remove(first, last - first + 1);
            checkLookups(m);
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                         [this, &m](const QModelIndex &, int start, int end, const QModelIndex &, int dest) {
                             ++moves;
                             QStringList moved = ids.mid(start, end - start + 1);
                             ids.remove(start, end - start + 1);
                             const int at = dest > start ? dest - int(moved.size()) : dest;
                             for (int k = 0; k < moved.size(); ++k) ids.insert(at + k, moved[k]);
                             checkLookups(m);
                         });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [this, &m](const QModelIndex &a, const QModelIndex &b) {
            ++changes;
            for (int i = a.row(); i <= b.row(); ++i) changedIds << m.idAt(i);
            checkLookups(m);
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&m, &ApplicationListModel::changesAboutToBeApplied, [this, &m] { rowsBeforeStep << rows(m); });
        QObject::connect(&m, &ApplicationListModel::changesApplied, [this, &m](bool rowsChanged) {
            appliedInStep << (ids == rows(m));
            rowsChangedInStep << rowsChanged;
        });
    }
};

} // namespace

TEST(ApplicationListModel, AppliesNewListsWithMinimalKeyedChanges) {
    ApplicationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setApplications(apps({"a", "b", "c", "d"}));
    Mirror mirror(model);

    struct Step {
        const char *name;
        QList<Application> next;
        int inserts, removes, moves;
        QStringList changed;
    };
    QList<Application> changedVersion = apps({"a", "b", "c", "d"});
    changedVersion[2].shortVersion = "2.0";
    const QList<Step> steps = {
        {"same list: nothing at all", apps({"a", "b", "c", "d"}), 0, 0, 0, {}},
        {"one application's data changed", changedVersion, 0, 0, 0, {"c"}},
        {"removal in the middle and at the end", apps({"a", "c"}), 0, 2, 0, {"c"}},
        {"two new ones in a row", apps({"a", "x", "y", "c"}), 1, 0, 0, {}},
        {"reordered", apps({"c", "a", "x", "y"}), 0, 0, 1, {}},
        {"everything at once", apps({"y", "n", "c"}), 1, 1, 1, {}},
        {"emptied", {}, 0, 1, 0, {}},
        {"refilled", apps({"p", "q"}), 1, 0, 0, {}},
    };
    for (const Step &s : steps) {
        mirror.inserts = mirror.removes = mirror.moves = 0;
        mirror.changedIds.clear();
        mirror.appliedInStep.clear();
        mirror.rowsBeforeStep.clear();
        const QStringList before = rows(model);
        mirror.rowsChangedInStep.clear();
        model.setApplications(s.next);
        EXPECT_EQ(mirror.rowsBeforeStep, QList<QStringList>{before}) << s.name;
        EXPECT_EQ(mirror.appliedInStep, QList<bool>{true}) << s.name;
        EXPECT_EQ(mirror.rowsChangedInStep, QList<bool>{s.inserts + s.removes + s.moves > 0}) << s.name;
        QStringList expected;
        for (const auto &a : s.next) expected << a.id;
        EXPECT_EQ(rows(model), expected) << s.name;
        EXPECT_EQ(mirror.ids, expected) << s.name;
        EXPECT_EQ(mirror.inserts, s.inserts) << s.name;
        EXPECT_EQ(mirror.removes, s.removes) << s.name;
        EXPECT_EQ(mirror.moves, s.moves) << s.name;
        EXPECT_EQ(mirror.changedIds, s.changed) << s.name;
        EXPECT_EQ(mirror.misplaced, QStringList()) << s.name;
        mirror.misplaced.clear();
        for (int i = 0; i < s.next.size(); ++i) {
            EXPECT_EQ(model.rowOf(s.next[i].id), i) << s.name;
            EXPECT_EQ(model.data(model.index(i), ApplicationListModel::ShortVersionRole).toString(), s.next[i].shortVersion);
        }
    }
    EXPECT_EQ(mirror.resets, 0);
}

// A search or filter change that keeps rows scattered over the whole list is announced as the
// whole list going and the new one coming, never as a reset: a view that keeps its rows for reuse
// shows the new list in them, where a reset has it destroy every row.
TEST(ApplicationListModel, AScatteredChangeReplacesTheWholeListWithoutAReset) {
    ApplicationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList all;
    for (int i = 0; i < 200; ++i) all << QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0'));
    model.setApplications(apps(all));
    Mirror mirror(model);

    struct Step {
        const char *name;
        QStringList next;
        int inserts, removes;
    };
    QStringList everyThird, everyOther;
    for (int i = 0; i < all.size(); ++i) {
        if (i % 3 == 0) everyThird << all[i];
        if (i % 2 == 0) everyOther << all[i];
    }
    const QList<Step> steps = {
        {"narrowed to every third row", everyThird, 1, 1},
        {"widened to every other row", everyOther, 1, 1},
        {"emptied", {}, 0, 1},
        {"everything back", all, 1, 0},
    };
    for (const Step &s : steps) {
        mirror.inserts = mirror.removes = mirror.moves = 0;
        mirror.appliedInStep.clear();
        mirror.rowsBeforeStep.clear();
        const QStringList before = rows(model);
        mirror.rowsChangedInStep.clear();
        model.setApplications(apps(s.next));
        EXPECT_EQ(mirror.rowsBeforeStep, QList<QStringList>{before}) << s.name;
        EXPECT_EQ(mirror.appliedInStep, QList<bool>{true}) << s.name;
        EXPECT_EQ(mirror.rowsChangedInStep, QList<bool>{true}) << s.name;
        EXPECT_EQ(rows(model), s.next) << s.name;
        EXPECT_EQ(mirror.ids, s.next) << s.name;
        EXPECT_EQ(mirror.inserts, s.inserts) << s.name;
        EXPECT_EQ(mirror.removes, s.removes) << s.name;
        EXPECT_EQ(mirror.misplaced, QStringList()) << s.name;
        mirror.misplaced.clear();
    }
    EXPECT_EQ(mirror.resets, 0);
}

TEST(ApplicationListModel, LookupChangesTouchOnlyTheirRow) {
    ApplicationListModel model;
    QHash<QString, UpdateState> states;
    QSet<QString> withUpdate = {"b"};
    model.setLookups({
        [&](const Application &a) { return withUpdate.contains(a.id); },
        [](const Application &) { return QStringLiteral("9.9"); },
        [&](const QString &id) { return states.value(id); },
        [&](const QString &id) { return states.value(id).isActive(); },
        [](const QString &) { return false; },
    });
    model.setApplications(apps({"a", "b", "c", "d"}));
    Mirror mirror(model);

    // A view shows the first three rows; the fourth has not been read yet.
    EXPECT_EQ(model.data(model.index(2), ApplicationListModel::UpdateStateRole).toString(), "none");
    EXPECT_TRUE(model.data(model.index(1), ApplicationListModel::HasUpdateRole).toBool());
    EXPECT_EQ(model.data(model.index(1), ApplicationListModel::AvailableVersionRole).toString(), "9.9");
    EXPECT_EQ(model.data(model.index(0), ApplicationListModel::AvailableVersionRole).toString(), "");

    states["c"] = UpdateState::downloading(25, 100);
    model.refreshApplication("c");
    model.refreshApplication("a"); // nothing changed for a
    model.refreshApplication("gone");
    states["d"] = UpdateState::downloading(50, 100);
    model.refreshApplication("d"); // nobody has seen it: its first read has the new state
    EXPECT_EQ(mirror.changedIds, QStringList{"c"});
    EXPECT_EQ(model.data(model.index(3), ApplicationListModel::UpdateStateRole).toString(), "downloading");
    EXPECT_EQ(model.data(model.index(2), ApplicationListModel::UpdateStateRole).toString(), "downloading");
    EXPECT_DOUBLE_EQ(model.data(model.index(2), ApplicationListModel::UpdateProgressRole).toDouble(), 0.25);
    EXPECT_TRUE(model.data(model.index(2), ApplicationListModel::IsUpdatingRole).toBool());

    states["a"] = UpdateState::error("Homebrew command failed: boom");
    withUpdate.clear();
    mirror.changedIds.clear();
    model.refreshAll();
    EXPECT_EQ(mirror.changedIds, (QStringList{"a", "b"}));
    const QVariantMap row = model.get(0);
    EXPECT_EQ(row.value("updateState").toString(), "error");
    EXPECT_EQ(row.value("updateMessage").toString(), "Homebrew command failed: boom");
    EXPECT_EQ(row.value("statusCategory").toString(), "none");
}
