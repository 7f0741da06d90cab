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
    QList<Application> out;
    out.reserve(apps.size());
    for (const Application &app : apps)
        if (matchesSearch(app, criteria.searchText) && matchesFilter(app, criteria)) out << app;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const Application &a, const Application &b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });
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
