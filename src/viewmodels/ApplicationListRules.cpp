#include "viewmodels/ApplicationListRules.h"

#include <QCollator>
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

namespace {
// What the search compares: the user's language's lower case.
QString folded(const QString &text) { return QLocale().toLower(text); }
} // namespace

bool matchesSearch(const Application &app, const QString &searchText) {
    if (searchText.isEmpty()) return true;
    const QString needle = folded(searchText);
    for (const QString *field : {&app.displayName, &app.name, &app.bundleIdentifier})
        if (folded(*field).contains(needle)) return true;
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
    const ListIndex index = indexApplications(apps);
    QList<Application> out;
    for (const qsizetype i : filterIndex(index, criteria)) out << apps.at(i);
    return out;
}

ListIndex indexApplications(const QList<Application> &apps, const ListIndex *previous) {
    ListIndex index;
    index.applications = apps;
    const qsizetype n = apps.size();
    // A list whose names are those of the previous one, position by position, keeps its order (a
    // refresh that changed versions or flags); the folded fields are lent field by field.
    const bool sameSize = previous && previous->applications.size() == n;
    bool sameNames = sameSize;
    index.folded.reserve(3 * n);
    for (qsizetype i = 0; i < n; ++i) {
        const Application &a = apps.at(i);
        const Application *before = sameSize ? &previous->applications.at(i) : nullptr;
        sameNames = sameNames && before->displayName == a.displayName;
        index.folded << (before && before->displayName == a.displayName ? previous->folded.at(3 * i) : folded(a.displayName))
                     << (before && before->name == a.name ? previous->folded.at(3 * i + 1) : folded(a.name))
                     << (before && before->bundleIdentifier == a.bundleIdentifier ? previous->folded.at(3 * i + 2)
                                                                                   : folded(a.bundleIdentifier));
    }
    if (sameNames) {
        index.byName = previous->byName;
        return index;
    }
    // By display name as the user's language orders names, ignoring case; equal names keep the
    // list's order. Each name's collation key is made once: comparing two keys is a byte compare,
    // comparing two names through the collator is not. (Keys are made from the lower-case name:
    // not every collation back end folds case in its keys, as its comparisons do.)
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    for (const Application &a : apps) keys.push_back(collator.sortKey(a.displayName.toLower()));
    index.byName.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) index.byName[size_t(i)] = i;
    std::stable_sort(index.byName.begin(), index.byName.end(),
                     [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    return index;
}

std::vector<qsizetype> filterIndex(const ListIndex &index, const ListCriteria &criteria) {
    const QString needle = folded(criteria.searchText);
    std::vector<qsizetype> kept;
    kept.reserve(index.byName.size());
    for (const qsizetype i : index.byName) {
        if (!needle.isEmpty() && !index.folded.at(3 * i).contains(needle) && !index.folded.at(3 * i + 1).contains(needle) &&
            !index.folded.at(3 * i + 2).contains(needle))
            continue;
        if (matchesFilter(index.applications.at(i), criteria)) kept.push_back(i);
    }
    return kept;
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
