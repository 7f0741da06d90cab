// The rules behind the application list: which applications a filter and a search keep, their
// order, and the counts the list header, the toolbar and the dock badge show. Pure functions over
// a list of applications and the lookups the update state offers, so the list state and its tests
// share one definition.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zendry {

namespace ListFilter {
Q_NAMESPACE
enum class AppFilter { All, Adoptable, Updates, Mas, Managed, Unmanaged, Excluded };
Q_ENUM_NS(AppFilter)
} // namespace ListFilter

using AppFilter = ListFilter::AppFilter;

inline constexpr AppFilter allAppFilters[] = {AppFilter::All,     AppFilter::Adoptable, AppFilter::Updates, AppFilter::Mas,
                                              AppFilter::Managed, AppFilter::Unmanaged, AppFilter::Excluded};

QString appFilterRawValue(AppFilter filter);
// Exactly the seven raw values; anything else yields none.
std::optional<AppFilter> appFilterFromRaw(const QString &raw);
QStringList appFilterRawValues();

using HasUpdatesLookup = std::function<bool(const Application &)>;
using UpdateStateLookup = std::function<UpdateState(const QString &applicationId)>;

// Everything a filter decision depends on besides the application itself.
struct ListCriteria {
    QString searchText;
    AppFilter filter = AppFilter::All;
    bool hideExcludedApps = false;
    bool hideMASApps = false; // the setting of that name, read by the caller
    HasUpdatesLookup hasUpdates; // unset: no application has an update
};

// Not excluded, not yet managed, not from the App Store, and a cask to adopt it with.
bool isAdoptable(const Application &app);
// The search: display name, name or bundle identifier contains the text, ignoring case.
bool matchesSearch(const Application &app, const QString &searchText);
bool matchesFilter(const Application &app, const ListCriteria &criteria);
// Search, filter, then a stable sort by display name ignoring case under the user's locale.
QList<Application> filterApplications(const QList<Application> &apps, const ListCriteria &criteria);

// A list of applications made ready for the list's searches and its order: the three searched
// fields of each application in lower case, and the order of the whole list by display name. Made
// once per list (on the pool for a discovery's result), so that a search or a filter change only
// walks it: no sorting, no case folding, no copy of a record.
struct ListIndex {
    QList<Application> applications;
    std::vector<qsizetype> byName; // positions in `applications`, in the order the list shows them
    QStringList folded;            // display name, name and bundle identifier of each, lower-cased
};
// `previous` lends what it made for the applications whose fields are unchanged.
ListIndex indexApplications(const QList<Application> &apps, const ListIndex *previous = nullptr);
// The positions of the applications that the search and the filter keep, in the list's order.
std::vector<qsizetype> filterIndex(const ListIndex &index, const ListCriteria &criteria);

int adoptableCount(const QList<Application> &apps);
int updatesCount(const QList<Application> &apps, const HasUpdatesLookup &hasUpdates);
// What "update all" may run: not excluded, with an update, and not a package-installer cask that
// Homebrew already manages (those need a manual upgrade).
QList<Application> updatableApplications(const QList<Application> &apps, const HasUpdatesLookup &hasUpdates);
int activeUpdatesCount(const QList<Application> &apps, const UpdateStateLookup &updateState);

// The dock badge text for a count: empty (no badge) for zero.
QString badgeLabel(int count);

} // namespace zendry
