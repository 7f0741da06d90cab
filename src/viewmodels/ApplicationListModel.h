// The rows of the application list: the filtered, sorted applications together with what the
// update state says about each (pending update, progress, running, recently updated). A new list
// is applied as the smallest set of removals, moves, insertions and changes keyed by application
// id, so a view showing the list keeps its rows and its selection through the change; a change of
// one application's update progress touches that row alone. The rows point into the list they were
// given (shared, never copied), and what the update state says of a row is worked out when the
// row is first read: a list of thousands costs a view only the rows it shows.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"
#include "viewmodels/ListPresentation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace zendry {

class ApplicationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DisplayNameRole,
        BundlePathRole,
        BundleIdentifierRole,
        ShortVersionRole,
        BundleVersionRole,
        StatusCategoryRole, // "managedByHomebrew", "availableForAdoption", "excluded", "managedByMacAppStore", "none"
        ExcludedRole,
        AlreadyAdoptedRole,
        AdoptedCaskNameRole,
        CaskOptionCountRole,
        HasMasAppRole,
        HasSparkleFeedRole,
        HasUpdateRole,
        AvailableVersionRole, // of the pending update, empty when none
        UpdateStateRole,      // "none", "pending", "initializing", "downloading", ... "cancelling"
        UpdateProgressRole,   // fraction 0..1 while downloading or extracting, else -1
        UpdateMessageRole,    // the error text of a failed update
        IsUpdatingRole,
        IsUpdateActiveRole,   // the progress state counts as running
        RecentlyUpdatedRole,
        // How the row shows it (see ListPresentation.h).
        CurrentVersionRole,
        RowAvailableVersionRole, // empty when the version line shows the current version alone
        AvailableColorRole,
        CaskUpdateLabelRole,
        ActivityTextRole, // in place of the version line when not empty
        IndicatorRole,
        IndicatorColorRole,
        IndicatorHelpRole,
        CategorySymbolRole,
        CategoryColorRole,
        CategoryOpacityRole,
        CategoryHelpRole,
        CategoryPlaceholderRole,
        ShowsUpdateItemRole,
        CanUpdateRole,
        UpdateItemTextRole,
    };
    Q_ENUM(Role)

    // What the model asks about each application; an unset lookup answers no / none.
    struct Lookups {
        std::function<bool(const Application &)> hasUpdate;
        std::function<QString(const Application &)> availableVersion;
        std::function<UpdateState(const QString &id)> updateState;
        std::function<bool(const QString &id)> isUpdating;
        std::function<bool(const QString &id)> isRecentlyUpdated;
        std::function<std::optional<BrewUpdate>(const QString &id)> brewUpdate;
        std::function<std::optional<SparkleUpdate>(const QString &id)> sparkleUpdate;
        std::function<std::optional<MASUpdate>(const QString &storeId)> masUpdate;
        std::function<bool()> hasAppManagementPermission;
        std::function<bool()> hasAdminPasswordPermission;
    };

    explicit ApplicationListModel(QObject *parent = nullptr);

    void setLookups(Lookups lookups) { m_lookups = std::move(lookups); }

    // Shows the applications at `rows` (positions in `source`, in the order shown) with minimal
    // changes (removes, moves, inserts, dataChanged). The model keeps `source` as it is given.
    void setRows(const QList<Application> &source, const std::vector<qsizetype> &rows);
    // Shows all of `apps`, in their order.
    void setApplications(const QList<Application> &apps);
    // Recomputes what the lookups say about one application; dataChanged for its row only.
    void refreshApplication(const QString &id);
    // The same for every row (after the update lists changed).
    void refreshAll();

    QList<Application> applications() const;
    int indexOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int rowOf(const QString &id) const { return indexOf(id); }
    Q_INVOKABLE QString idAt(int row) const;
    // Every role of one row by name, for views that look a row up by id.
    Q_INVOKABLE QVariantMap get(int row) const;

    static QString statusCategoryName(ApplicationDisplayCategory category);
    static QString updateStateName(UpdateState::Kind kind);

signals:
    void countChanged();
    // A new list is about to be applied: no removal, move, insertion or change of it has been
    // announced yet, so a view still shows the rows as they were (where the selected row showed on
    // screen, say).
    void changesAboutToBeApplied();
    // A new list has been applied: every removal, move, insertion and change it took has been
    // announced. A view that keeps a row current by id looks it up now, not in its handler of one
    // of those announcements: Qt calls the handlers of one signal in the order they were
    // connected, so a handler that runs before the view's own item model has taken in the change
    // would have the view lay out rows that no longer exist. `rowsChanged`: rows were removed,
    // inserted or moved, not only changed in place.
    void changesApplied(bool rowsChanged);

private:
    struct Derived {
        bool hasUpdate = false;
        QString availableVersion;
        UpdateState state;
        bool isUpdating = false;
        bool recentlyUpdated = false;
        RowPresentation row;
        bool operator==(const Derived &) const = default;
    };
    Derived derive(const Application &app) const;
    // What the row shows of the update state, worked out on its first read.
    const Derived &derived(const Application &app) const;
    void applyRows(std::vector<const Application *> next);
    static constexpr int kMaxKeyedRuns = 32;

    Lookups m_lookups;
    // The list the rows point into, and the one before it while a new list is being applied.
    QList<Application> m_source;
    QList<Application> m_previousSource;
    std::vector<const Application *> m_rows;
    // By application id, for the rows read so far.
    mutable QHash<QString, Derived> m_derived;
};

} // namespace zendry
