/*
 * Implements the application list model. `setApplications` and `setRows` build a list of row
 * pointers into a kept source list and hand it to `applyRows`. `applyRows` turns the difference
 * into keyed removals, moves and insertions, or into one whole removal and insertion when the
 * change is scattered. `data` serves plain record roles straight from the row and the update roles
 * through `derived`, which caches `derive`'s result by id in `m_derived`. `refreshApplication` and
 * `refreshAll` recompute only cached entries and announce a row only when its result differs.
 */
#include "viewmodels/ApplicationListModel.h"

#include <QSet>

#include <numeric>

namespace zendry {

ApplicationListModel::ApplicationListModel(QObject *parent) : QAbstractListModel(parent) {}

// Each unset lookup leaves its field at its default. The available version is asked for only when
// an update is reported, and the store lookup runs only for an application with a store record,
// keyed by that record's id. The row presentation takes the updating, cancelling and recently
// updated flags just worked out, so it agrees with the `Derived` fields.
ApplicationListModel::Derived ApplicationListModel::derive(const Application &app) const {
    Derived d;
    d.hasUpdate = m_lookups.hasUpdate && m_lookups.hasUpdate(app);
    if (d.hasUpdate && m_lookups.availableVersion) d.availableVersion = m_lookups.availableVersion(app);
    if (m_lookups.updateState) d.state = m_lookups.updateState(app.id);
    d.isUpdating = m_lookups.isUpdating && m_lookups.isUpdating(app.id);
    d.recentlyUpdated = m_lookups.isRecentlyUpdated && m_lookups.isRecentlyUpdated(app.id);
    RowInputs in;
    if (m_lookups.brewUpdate) in.brewUpdate = m_lookups.brewUpdate(app.id);
    if (m_lookups.sparkleUpdate) in.sparkleUpdate = m_lookups.sparkleUpdate(app.id);
    if (app.masApp && m_lookups.masUpdate) in.masUpdate = m_lookups.masUpdate(app.masApp->id);
    in.isUpdating = d.isUpdating;
    in.cancelling = d.state.kind() == UpdateState::Kind::Cancelling;
    in.recentlyUpdated = d.recentlyUpdated;
    in.hasAppManagementPermission = m_lookups.hasAppManagementPermission && m_lookups.hasAppManagementPermission();
    in.hasAdminPasswordPermission = m_lookups.hasAdminPasswordPermission && m_lookups.hasAdminPasswordPermission();
    d.row = presentRow(app, in);
    return d;
}

// Fills the cache on first read; `m_derived` is mutable so the const `data` can do so. The
// returned reference is read at once by `data`, since a later insertion into the hash may move its
// entries.
const ApplicationListModel::Derived &ApplicationListModel::derived(const Application &app) const {
    auto it = m_derived.find(app.id);
    if (it == m_derived.end()) it = m_derived.insert(app.id, derive(app));
    return *it;
}

// Copies each shown record, in row order.
QList<Application> ApplicationListModel::applications() const {
    QList<Application> out;
    out.reserve(qsizetype(m_rows.size()));
    for (const Application *row : m_rows) out << *row;
    return out;
}

// A linear scan over the rows; -1 when no row has the id.
int ApplicationListModel::indexOf(const QString &id) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->id == id) return int(i);
    return -1;
}

// Positions 0 to n-1: three applications give {0, 1, 2}, all shown in their given order.
void ApplicationListModel::setApplications(const QList<Application> &apps) {
    std::vector<qsizetype> rows(size_t(apps.size()));
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    setRows(apps, rows);
}

// Every index in `rows` must lie within `source`. `m_previousSource` keeps the old list alive
// while `applyRows` still compares against rows that point into it; replacing `m_source` alone
// could free those records.
void ApplicationListModel::setRows(const QList<Application> &source, const std::vector<qsizetype> &rows) {
    // The rows shown now point into the list they came with: it stays until they have been replaced.
    m_previousSource = std::move(m_source);
    m_source = source;
    std::vector<const Application *> next;
    next.reserve(rows.size());
    for (const qsizetype i : rows) next.push_back(&std::as_const(m_source).at(i)); // read only: the list stays shared
    applyRows(std::move(next));
    // By now every row points into `m_source`, so the old list can go.
    m_previousSource = {};
}

// Emits the about-to signal before anything changes. `wanted` holds the ids of the new order, and
// `present` holds the ids shown now.
void ApplicationListModel::applyRows(std::vector<const Application *> next) {
    emit changesAboutToBeApplied();
    const size_t before = m_rows.size();
    QSet<QString> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (const Application *a : next) wanted.insert(a->id);
    QSet<QString> present;
    present.reserve(qsizetype(m_rows.size()));
    for (const Application *a : m_rows) present.insert(a->id);

    // How many separate runs of removed and of added rows the change takes. A search or filter
    // change may keep rows scattered all over the list: announced run by run, hundreds of removals
    // or insertions cost a view far more than replacing the whole list, and after such a change the
    // old scroll position means nothing; the selection is kept by id anyway. The whole list goes
    // as one removal and comes back as one insertion rather than as a reset: a view that keeps the
    // rows it lets go for reuse shows the new list in those, where a reset has it destroy them all
    // and make every row in view anew.
    int runs = 0;
    // Worked example: rows A B C D become A X C Y, where B and D are gone and X and Y are new.
    // That makes two removal runs (B, D) and two insertion runs (X, Y), four in all, which stays
    // on the keyed path.
    bool inRun = false;
    for (const Application *a : m_rows) {
        const bool gone = !wanted.contains(a->id);
        if (gone && !inRun) ++runs;
        inRun = gone;
    }
    inRun = false;
    for (const Application *a : next) {
        const bool added = !present.contains(a->id);
        if (added && !inRun) ++runs;
        inRun = added;
    }
    // Above `kMaxKeyedRuns` (32 runs), the whole list goes out as one removal and comes back as
    // one insertion. Clearing `m_derived` makes every row derive afresh on its next read.
    if (runs > kMaxKeyedRuns) {
        if (!m_rows.empty()) {
            beginRemoveRows({}, 0, int(m_rows.size()) - 1);
            m_rows.clear();
            m_derived.clear();
            endRemoveRows();
        }
        if (!next.empty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            m_rows = std::move(next);
            endInsertRows();
        }
        if (before != m_rows.size()) emit countChanged();
        emit changesApplied(true);
        return;
    }

    bool rowsChanged = false;
    // 1. Rows whose application is gone, removed back to front in contiguous runs.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (wanted.contains(m_rows[size_t(end)]->id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !wanted.contains(m_rows[size_t(start - 1)]->id)) --start;
        rowsChanged = true;
        beginRemoveRows({}, start, end);
        // Drops the cached update facts of the removed rows.
        for (int k = start; k <= end; ++k) m_derived.remove(m_rows[size_t(k)]->id);
        m_rows.erase(m_rows.begin() + start, m_rows.begin() + end + 1);
        endRemoveRows();
        end = start - 1;
    }

    // 2. Walk the new order: keep, move into place, or insert; then announce changed rows. An id
    // that survived step 1 sits at or after the current position, so a set lookup tells an
    // existing row from a new one without scanning.
    for (size_t i = 0; i < next.size(); ++i) {
        const Application *incoming = next[i];
        size_t found = m_rows.size();
        if (present.contains(incoming->id)) {
            for (size_t j = i; j < m_rows.size(); ++j) {
                if (m_rows[j]->id == incoming->id) {
                    found = j;
                    break;
                }
            }
        }
        // Example: for next A X Y C with X and Y new, at i = 1 `last` reaches 2. Rows 1 to 2 go in
        // at once, `i` is set to 2, and the loop continues at 3.
        if (found == m_rows.size()) {
            // A run of applications that are new to the list goes in with one insertion.
            size_t last = i;
            while (last + 1 < next.size() && !present.contains(next[last + 1]->id)) ++last;
            rowsChanged = true;
            beginInsertRows({}, int(i), int(last));
            m_rows.insert(m_rows.begin() + qsizetype(i), next.begin() + qsizetype(i), next.begin() + qsizetype(last) + 1);
            endInsertRows();
            i = last;
            continue;
        }
        // `found` is never below `i` here, so the row moves up. `i` is then the right destination
        // as given; a move down would need the destination to be one past.
        if (found != i) {
            rowsChanged = true;
            beginMoveRows({}, int(found), int(found), {}, int(i));
            const Application *moved = m_rows[found];
            m_rows.erase(m_rows.begin() + qsizetype(found));
            m_rows.insert(m_rows.begin() + qsizetype(i), moved);
            endMoveRows();
        }
        // The row always takes the incoming pointer, so it points into the new source. It is
        // announced, and its cache entry dropped, only when the record's contents differ.
        const Application *shown = m_rows[i];
        m_rows[i] = incoming;
        if (shown != incoming && !(*shown == *incoming)) {
            m_derived.remove(incoming->id);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // `countChanged` fires only when the size changed. `rowsChanged` is false when rows were
    // changed only in place.
    if (before != m_rows.size()) emit countChanged();
    emit changesApplied(rowsChanged);
}

// Recomputes the facts for one cached row. The row is announced only when the new `Derived`
// differs from the cached one. `indexOf` makes this linear in the row count.
void ApplicationListModel::refreshApplication(const QString &id) {
    // A row nobody has read yet has nothing to announce: its first read works it out afresh.
    const auto cached = m_derived.find(id);
    if (cached == m_derived.end()) return;
    const int row = indexOf(id);
    if (row < 0) return;
    Derived d = derive(*m_rows[size_t(row)]);
    if (d == *cached) return;
    *cached = std::move(d);
    emit dataChanged(index(row), index(row));
}

// Same as `refreshApplication` for every row, skipping rows whose facts were never read.
void ApplicationListModel::refreshAll() {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const auto cached = m_derived.find(m_rows[row]->id);
        if (cached == m_derived.end()) continue;
        Derived d = derive(*m_rows[row]);
        if (d == *cached) continue;
        *cached = std::move(d);
        emit dataChanged(index(int(row)), index(int(row)));
    }
}

// A flat list: any valid parent has no children.
int ApplicationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// These names are what the status category role gives to views. The return after the switch covers
// a value outside the listed enumerators.
QString ApplicationListModel::statusCategoryName(ApplicationDisplayCategory category) {
    switch (category) {
    case ApplicationDisplayCategory::ManagedByHomebrew: return QStringLiteral("managedByHomebrew");
    case ApplicationDisplayCategory::AvailableForAdoption: return QStringLiteral("availableForAdoption");
    case ApplicationDisplayCategory::Excluded: return QStringLiteral("excluded");
    case ApplicationDisplayCategory::ManagedByMacAppStore: return QStringLiteral("managedByMacAppStore");
    case ApplicationDisplayCategory::None: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

QString ApplicationListModel::updateStateName(UpdateState::Kind kind) {
    switch (kind) {
    case UpdateState::Kind::None: return QStringLiteral("none");
    case UpdateState::Kind::Pending: return QStringLiteral("pending");
    case UpdateState::Kind::Initializing: return QStringLiteral("initializing");
    case UpdateState::Kind::Downloading: return QStringLiteral("downloading");
    case UpdateState::Kind::Extracting: return QStringLiteral("extracting");
    case UpdateState::Kind::Installing: return QStringLiteral("installing");
    case UpdateState::Kind::Completed: return QStringLiteral("completed");
    case UpdateState::Kind::Error: return QStringLiteral("error");
    case UpdateState::Kind::Cancelling: return QStringLiteral("cancelling");
    }
    return QStringLiteral("none");
}

namespace {
// While downloading, the fraction is loaded over total: 25 of 100 bytes gives 0.25, and an unknown
// total of zero or less gives 0. While extracting, it is the state's own progress. Any other state
// gives -1.
double fractionOf(const UpdateState &s) {
    switch (s.kind()) {
    case UpdateState::Kind::Downloading:
        return s.totalSize() > 0 ? double(s.loadedSize()) / double(s.totalSize()) : 0.0;
    case UpdateState::Kind::Extracting: return s.progress();
    default: return -1.0;
    }
}
} // namespace

// An invalid index or an out-of-range row gives an empty variant.
QVariant ApplicationListModel::data(const QModelIndex &idx, int role) const {
    if (!idx.isValid() || idx.row() < 0 || size_t(idx.row()) >= m_rows.size()) return {};
    const Application &a = *m_rows[size_t(idx.row())];
    // This relies on the enum order: every role below `HasUpdateRole`, `Qt::DisplayRole` included,
    // is read from the record alone and runs no lookup.
    if (role < HasUpdateRole) {
        switch (role) {
        case Qt::DisplayRole:
        case DisplayNameRole: return a.displayName;
        case IdRole: return a.id;
        case NameRole: return a.name;
        case BundlePathRole: return a.bundlePath;
        case BundleIdentifierRole: return a.bundleIdentifier;
        case ShortVersionRole: return a.shortVersion;
        case BundleVersionRole: return a.bundleVersion;
        case StatusCategoryRole: return statusCategoryName(a.displayCategory());
        case ExcludedRole: return a.excluded;
        case AlreadyAdoptedRole: return a.alreadyAdopted;
        case AdoptedCaskNameRole: return a.adoptedCask ? a.adoptedCask->name : QString();
        case CaskOptionCountRole: return int(a.caskOptions.size());
        case HasMasAppRole: return bool(a.masApp);
        case HasSparkleFeedRole: return bool(a.sparkleInfo);
        default: return {};
        }
    }
    // Only roles from `HasUpdateRole` on reach here, and the first such read of a row derives and
    // caches its facts.
    const Derived &d = derived(a);
    switch (role) {
    case HasUpdateRole: return d.hasUpdate;
    case AvailableVersionRole: return d.availableVersion;
    case UpdateStateRole: return updateStateName(d.state.kind());
    case UpdateProgressRole: return fractionOf(d.state);
    case UpdateMessageRole: return d.state.kind() == UpdateState::Kind::Error ? d.state.message() : QString();
    case IsUpdatingRole: return d.isUpdating;
    case IsUpdateActiveRole: return d.state.isActive();
    case RecentlyUpdatedRole: return d.recentlyUpdated;
    case CurrentVersionRole: return d.row.currentVersion;
    case RowAvailableVersionRole: return d.row.availableVersion;
    case AvailableColorRole: return d.row.availableColor;
    case CaskUpdateLabelRole: return d.row.caskUpdateLabel;
    case ActivityTextRole: return d.row.activityText;
    case IndicatorRole: return d.row.indicator;
    case IndicatorColorRole: return d.row.indicatorColor;
    case IndicatorHelpRole: return d.row.indicatorHelp;
    case CategorySymbolRole: return d.row.categorySymbol;
    case CategoryColorRole: return d.row.categoryColor;
    case CategoryOpacityRole: return d.row.categoryOpacity;
    case CategoryHelpRole: return d.row.categoryHelp;
    case CategoryPlaceholderRole: return d.row.categoryPlaceholder;
    case ShowsUpdateItemRole: return d.row.showsUpdateItem;
    case CanUpdateRole: return d.row.canUpdate;
    case UpdateItemTextRole: return d.row.updateItemText;
    default: return {};
    }
}

// The names views bind to. `get` also uses them as its keys, so `Qt::DisplayRole`, which has no
// name here, is left out of its map.
QHash<int, QByteArray> ApplicationListModel::roleNames() const {
    return {
        {IdRole, "id"},
        {NameRole, "name"},
        {DisplayNameRole, "displayName"},
        {BundlePathRole, "bundlePath"},
        {BundleIdentifierRole, "bundleIdentifier"},
        {ShortVersionRole, "shortVersion"},
        {BundleVersionRole, "bundleVersion"},
        {StatusCategoryRole, "statusCategory"},
        {ExcludedRole, "excluded"},
        {AlreadyAdoptedRole, "alreadyAdopted"},
        {AdoptedCaskNameRole, "adoptedCaskName"},
        {CaskOptionCountRole, "caskOptionCount"},
        {HasMasAppRole, "hasMasApp"},
        {HasSparkleFeedRole, "hasSparkleFeed"},
        {HasUpdateRole, "hasUpdate"},
        {AvailableVersionRole, "availableVersion"},
        {UpdateStateRole, "updateState"},
        {UpdateProgressRole, "updateProgress"},
        {UpdateMessageRole, "updateMessage"},
        {IsUpdatingRole, "isUpdating"},
        {IsUpdateActiveRole, "isUpdateActive"},
        {RecentlyUpdatedRole, "recentlyUpdated"},
        {CurrentVersionRole, "currentVersion"},
        {RowAvailableVersionRole, "rowAvailableVersion"},
        {AvailableColorRole, "availableColor"},
        {CaskUpdateLabelRole, "caskUpdateLabel"},
        {ActivityTextRole, "activityText"},
        {IndicatorRole, "indicator"},
        {IndicatorColorRole, "indicatorColor"},
        {IndicatorHelpRole, "indicatorHelp"},
        {CategorySymbolRole, "categorySymbol"},
        {CategoryColorRole, "categoryColor"},
        {CategoryOpacityRole, "categoryOpacity"},
        {CategoryHelpRole, "categoryHelp"},
        {CategoryPlaceholderRole, "categoryPlaceholder"},
        {ShowsUpdateItemRole, "showsUpdateItem"},
        {CanUpdateRole, "canUpdate"},
        {UpdateItemTextRole, "updateItemText"},
    };
}

// An out-of-range row gives an empty id.
QString ApplicationListModel::idAt(int row) const {
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)]->id : QString();
}

// Reads every named role of the row. Because that includes update roles, calling it caches the
// row's derived facts.
QVariantMap ApplicationListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || size_t(row) >= m_rows.size()) return out;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return out;
}

} // namespace zendry
