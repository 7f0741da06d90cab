#include "viewmodels/ApplicationListModel.h"

#include <QSet>

namespace zendry {

ApplicationListModel::ApplicationListModel(QObject *parent) : QAbstractListModel(parent) {}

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

void ApplicationListModel::reindex() {
    m_indexCurrent = true;
    m_rowById.clear();
    m_rowById.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) m_rowById.insert(m_rows[i]->app.id, i);
}

QList<Application> ApplicationListModel::applications() const {
    QList<Application> out;
    out.reserve(m_rows.size());
    for (const auto &row : m_rows) out << row->app;
    return out;
}

int ApplicationListModel::changeRuns(const QSet<QString> &wanted, const QList<Application> &apps) const {
    int runs = 0;
    bool inRun = false;
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const auto &row : m_rows) {
        const bool gone = !wanted.contains(row->app.id);
        if (gone && !inRun) ++runs;
        inRun = gone;
        present.insert(row->app.id);
    }
    inRun = false;
    for (const Application &a : apps) {
        const bool added = !present.contains(a.id);
        if (added && !inRun) ++runs;
        inRun = added;
    }
    return runs;
}

int ApplicationListModel::indexOf(const QString &id) const {
    if (m_indexCurrent) return m_rowById.value(id, -1);
    // Asked from a change announcement while the rows are being rearranged: the rows themselves
    // are already in the announced state, the index only catches up at the end.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->app.id == id) return i;
    return -1;
}

void ApplicationListModel::setApplications(const QList<Application> &apps) {
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    for (const Application &a : apps) wanted.insert(a.id);

    // A search or filter change may keep rows scattered all over the list. Announced run by run,
    // hundreds of removals or insertions cost a view far more than one reset, and after such a
    // change the old scroll position means nothing; the selection is kept by id anyway.
    if (changeRuns(wanted, apps) > kMaxKeyedRuns) {
        beginResetModel();
        QList<std::shared_ptr<Row>> rows;
        rows.reserve(apps.size());
        for (const Application &a : apps) rows << std::make_shared<Row>(Row{a, derive(a)});
        m_rows = std::move(rows);
        reindex();
        endResetModel();
        if (before != m_rows.size()) emit countChanged();
        emit changesApplied();
        return;
    }

    // Views ask for rows by id while they handle each announcement below (a list view keeps its
    // current row on the selected application): until the walk is done, the index is not asked.
    m_indexCurrent = false;

    // 1. Rows whose application is gone, removed back to front in contiguous runs.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (wanted.contains(m_rows[end]->app.id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !wanted.contains(m_rows[start - 1]->app.id)) --start;
        beginRemoveRows({}, start, end);
        m_rows.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }

    // 2. Walk the new order: keep, move into place, or insert; then refresh changed rows. An id
    // that survived step 1 sits at or after the current position, so a set lookup tells an
    // existing row from a new one without scanning.
    QSet<QString> existing;
    existing.reserve(m_rows.size());
    for (const auto &row : std::as_const(m_rows)) existing.insert(row->app.id);
    for (int i = 0; i < apps.size(); ++i) {
        const Application &next = apps[i];
        int found = -1;
        if (existing.contains(next.id)) {
            for (int j = i; j < m_rows.size(); ++j) {
                if (m_rows[j]->app.id == next.id) {
                    found = j;
                    break;
                }
            }
        }
        if (found < 0) {
            // A run of applications that are new to the list goes in with one insertion.
            int last = i;
            while (last + 1 < apps.size() && !existing.contains(apps[last + 1].id)) ++last;
            beginInsertRows({}, i, last);
            for (int k = i; k <= last; ++k) {
                m_rows.insert(k, std::make_shared<Row>(Row{apps[k], derive(apps[k])}));
            }
            endInsertRows();
            i = last;
            continue;
        }
        if (found != i) {
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
        }
        Derived d = derive(next);
        Row &row = *m_rows[i];
        if (!(row.app == next) || !(row.derived == d)) {
            row.app = next;
            row.derived = std::move(d);
            emit dataChanged(index(i), index(i));
        }
    }
    reindex();
    if (before != m_rows.size()) emit countChanged();
    emit changesApplied();
}

void ApplicationListModel::refreshApplication(const QString &id) {
    const int row = indexOf(id);
    if (row < 0) return;
    Derived d = derive(m_rows[row]->app);
    if (d == m_rows[row]->derived) return;
    m_rows[row]->derived = std::move(d);
    emit dataChanged(index(row), index(row));
}

void ApplicationListModel::refreshAll() {
    for (int row = 0; row < m_rows.size(); ++row) {
        Derived d = derive(m_rows[row]->app);
        if (d == m_rows[row]->derived) continue;
        m_rows[row]->derived = std::move(d);
        emit dataChanged(index(row), index(row));
    }
}

int ApplicationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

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
double fractionOf(const UpdateState &s) {
    switch (s.kind()) {
    case UpdateState::Kind::Downloading:
        return s.totalSize() > 0 ? double(s.loadedSize()) / double(s.totalSize()) : 0.0;
    case UpdateState::Kind::Extracting: return s.progress();
    default: return -1.0;
    }
}
} // namespace

QVariant ApplicationListModel::data(const QModelIndex &idx, int role) const {
    if (!idx.isValid() || idx.row() < 0 || idx.row() >= m_rows.size()) return {};
    const Application &a = m_rows[idx.row()]->app;
    const Derived &d = m_rows[idx.row()]->derived;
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

QString ApplicationListModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row]->app.id : QString();
}

QVariantMap ApplicationListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= m_rows.size()) return out;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return out;
}

} // namespace zendry
