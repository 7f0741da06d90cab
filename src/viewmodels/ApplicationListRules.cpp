#include "viewmodels/ApplicationListRules.h"

#include <QCollator>

#include <vector>
#include <QLocale>

#include <algorithm>

namespace zendry {

QString appFilterRawValue(AppFilter filter) {
    switch (filter) {
    case AppFilter::All: return QStringLiteral("All");
    case AppFilter::Adoptable: return QStringLiteral("Adoptable");
    case AppFilter::Updates: return QStringLiteral("Updates");
    case AppFilter::Mas: return QStringLiteral("Mac App Store");
    case AppFilter::Managed: return QStringLiteral("Managed");
    case AppFilter::Unmanaged: return QStringLiteral("Unmanaged");
    case AppFilter::Excluded: return QStringLiteral("Excluded");
    }
    return {};
}

std::optional<AppFilter> appFilterFromRaw(const QString &raw) {
    for (AppFilter f : allAppFilters)
        if (appFilterRawValue(f) == raw) return f;
    return std::nullopt;
}

QStringList appFilterRawValues() {
    QStringList out;
    for (AppFilter f : allAppFilters) out << appFilterRawValue(f);
    return out;
}

bool isAdoptable(const Application &app) {
    return !app.excluded && !app.alreadyAdopted && !app.masApp && (app.adoptedCask || !app.caskOptions.isEmpty());
}

bool matchesSearch(const Application &app, const QString &searchText) {
    if (searchText.isEmpty()) return true;
    const QLocale locale;
    const QString needle = locale.toLower(searchText);
    for (const QString *field : {&app.displayName, &app.name, &app.bundleIdentifier})
        if (locale.toLower(*field).contains(needle)) return true;
    return false;
}

bool matchesFilter(const Application &app, const ListCriteria &c) {
    const auto asked = [&] { return c.hasUpdates && c.hasUpdates(app); };
    switch (c.filter) {
    case AppFilter::All: {
        if (c.hideExcludedApps && app.excluded) return false;
        // The lookup is asked even when the answer does not matter, as the list always did.
        const bool hasUpdate = asked();
        if (!c.hideMASApps || !app.masApp || !c.searchText.isEmpty()) return true;
        return hasUpdate;
    }
    case AppFilter::Adoptable: return isAdoptable(app);
    case AppFilter::Updates: return asked();
    case AppFilter::Mas: return bool(app.masApp);
    case AppFilter::Managed: return app.alreadyAdopted;
    case AppFilter::Unmanaged: return !app.excluded && !app.alreadyAdopted && !app.masApp;
    case AppFilter::Excluded: return app.excluded;
    }
    return false;
}

QList<Application> filterApplications(const QList<Application> &apps, const ListCriteria &criteria) {
    QList<qsizetype> kept;
    kept.reserve(apps.size());
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (matchesSearch(apps[i], criteria.searchText) && matchesFilter(apps[i], criteria)) kept << i;
    // By display name as the user's language orders names, ignoring case; equal names keep the
    // list's order. Each name's collation key is made once: comparing two keys is a byte compare,
    // comparing two names through the collator is not.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(kept.size()));
    // (Keys are made from the lower-case name: not every collation back end folds case in its
    // keys, as its comparisons do.)
    for (const qsizetype i : kept) keys.push_back(collator.sortKey(apps[i].displayName.toLower()));
    std::vector<qsizetype> order(size_t(kept.size()));
    for (size_t k = 0; k < order.size(); ++k) order[k] = qsizetype(k);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<Application> out;
    out.reserve(kept.size());
    for (const qsizetype k : order) out << apps[kept[k]];
    return out;
}

int adoptableCount(const QList<Application> &apps) {
    return int(std::count_if(apps.begin(), apps.end(), isAdoptable));
}

int updatesCount(const QList<Application> &apps, const HasUpdatesLookup &hasUpdates) {
    if (!hasUpdates) return 0;
    return int(std::count_if(apps.begin(), apps.end(), [&](const Application &a) { return hasUpdates(a); }));
}

QList<Application> updatableApplications(const QList<Application> &apps, const HasUpdatesLookup &hasUpdates) {
    QList<Application> out;
    if (!hasUpdates) return out;
    for (const Application &app : apps) {
        if (app.excluded || !hasUpdates(app)) continue;
        if (app.alreadyAdopted && app.adoptedCask && app.adoptedCask->manualInstaller) continue;
        out << app;
    }
    return out;
}

int activeUpdatesCount(const QList<Application> &apps, const UpdateStateLookup &updateState) {
    if (!updateState) return 0;
    return int(std::count_if(apps.begin(), apps.end(), [&](const Application &a) { return updateState(a.id).isActive(); }));
}

QString badgeLabel(int count) { return count == 0 ? QString() : QString::number(count); }

} // namespace zendry
