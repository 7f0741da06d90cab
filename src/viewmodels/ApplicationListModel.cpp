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
    in.recentlyUpdated = d.recentlyUpdated;
    in.hasAppManagementPermission = m_lookups.hasAppManagementPermission && m_lookups.hasAppManagementPermission();
    in.hasAdminPasswordPermission = m_lookups.hasAdminPasswordPermission && m_lookups.hasAdminPasswordPermission();
    d.row = presentRow(app, in);
    return d;
}

void ApplicationListModel::reindex() {
    m_rowById.clear();
    m_rowById.reserve(m_applications.size());
    for (int i = 0; i < m_applications.size(); ++i) m_rowById.insert(m_applications[i].id, i);
}

int ApplicationListModel::indexOf(const QString &id) const { return m_rowById.value(id, -1); }

void ApplicationListModel::setApplications(const QList<Application> &apps) {
    const int before = int(m_applications.size());
    QSet<QString> wanted;
    for (const Application &a : apps) wanted.insert(a.id);

    // 1. Rows whose application is gone, removed back to front in contiguous runs.
    for (int end = int(m_applications.size()) - 1; end >= 0;) {
        if (wanted.contains(m_applications[end].id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !wanted.contains(m_applications[start - 1].id)) --start;
        beginRemoveRows({}, start, end);
        m_applications.remove(start, end - start + 1);
        m_derived.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }

    // 2. Walk the new order: keep, move into place, or insert; then refresh changed rows.
    for (int i = 0; i < apps.size(); ++i) {
        const Application &next = apps[i];
        int found = -1;
        for (int j = i; j < m_applications.size(); ++j) {
            if (m_applications[j].id == next.id) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            // A run of applications that are new to the list goes in with one insertion.
            int last = i;
            while (last + 1 < apps.size()) {
                bool present = false;
                for (int j = i; j < m_applications.size(); ++j)
                    if (m_applications[j].id == apps[last + 1].id) {
                        present = true;
                        break;
                    }
                if (present) break;
                ++last;
            }
            beginInsertRows({}, i, last);
            for (int k = i; k <= last; ++k) {
                m_applications.insert(k, apps[k]);
                m_derived.insert(k, derive(apps[k]));
            }
            endInsertRows();
            i = last;
            continue;
        }
        if (found != i) {
            beginMoveRows({}, found, found, {}, i);
            m_applications.move(found, i);
            m_derived.move(found, i);
            endMoveRows();
        }
        Derived d = derive(next);
        if (!(m_applications[i] == next) || !(m_derived[i] == d)) {
            m_applications[i] = next;
            m_derived[i] = std::move(d);
            emit dataChanged(index(i), index(i));
        }
    }
    reindex();
    if (before != m_applications.size()) emit countChanged();
}

void ApplicationListModel::refreshApplication(const QString &id) {
    const int row = indexOf(id);
    if (row < 0) return;
    Derived d = derive(m_applications[row]);
    if (d == m_derived[row]) return;
    m_derived[row] = std::move(d);
    emit dataChanged(index(row), index(row));
}

void ApplicationListModel::refreshAll() {
    for (int row = 0; row < m_applications.size(); ++row) {
        Derived d = derive(m_applications[row]);
        if (d == m_derived[row]) continue;
        m_derived[row] = std::move(d);
        emit dataChanged(index(row), index(row));
    }
}

int ApplicationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_applications.size());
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
    if (!idx.isValid() || idx.row() < 0 || idx.row() >= m_applications.size()) return {};
    const Application &a = m_applications[idx.row()];
    const Derived &d = m_derived[idx.row()];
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
    return row >= 0 && row < m_applications.size() ? m_applications[row].id : QString();
}

QVariantMap ApplicationListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= m_applications.size()) return out;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return out;
}

} // namespace zendry
