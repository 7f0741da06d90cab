/*
 * Turns an application with its update records, the list filter and counts, and the
 * update-progress map into plain values for the main window's rows, header, banner, toolbar and
 * dialogs. Every function reads only its arguments, keeps no state and can be called in any order.
 * presentRow fills a row in steps (version line, indicator, category icon, menu), later steps
 * reading what earlier ones set. The counting functions share one threshold: two or more running
 * updates put the window in bulk mode (banner, Cancel All, disabled refresh).
 */
#include "viewmodels/ListPresentation.h"

#include "services/VersionRules.h"

namespace zendry {
namespace {

// Empty only for exactly one, so zero reads as plural too.
QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }

struct CategoryIcon {
    const char *symbol;
    const char *color;
    double opacity;
    const char *help;
};

CategoryIcon categoryIcon(ApplicationDisplayCategory category) {
    switch (category) {
    case ApplicationDisplayCategory::ManagedByHomebrew: return {"checkmark", "green", 1.0, "Managed by Homebrew"};
    case ApplicationDisplayCategory::AvailableForAdoption:
        return {"shippingbox.and.arrow.backward", "orange", 1.0, "Available for adoption"};
    case ApplicationDisplayCategory::Excluded: return {"nosign", "secondary", 0.5, "Excluded from discovery"};
    case ApplicationDisplayCategory::ManagedByMacAppStore: return {"bag", "blue", 1.0, "Managed by Mac App Store"};
    case ApplicationDisplayCategory::None: break;
    }
    return {"", "", 1.0, ""};
}

// Only an adopted cask flagged as a manual installer needs the administrator password; without an
// adopted cask it is never needed.
bool requiresAdmin(const Application &app) { return app.adoptedCask && app.adoptedCask->manualInstaller; }

// Exclusion, no activity or no App Management permission refuse up front; then the first match
// decides: a brew update of an adopted app (gated on the admin-password permission for a manual
// installer), a feed update of one not adopted, a store update of a store app.
bool canUpdate(const Application &app, const RowInputs &in, bool hasUpdateActivity) {
    if (app.excluded || !hasUpdateActivity || !in.hasAppManagementPermission) return false;
    if (in.brewUpdate && app.alreadyAdopted) return requiresAdmin(app) ? in.hasAdminPasswordPermission : true;
    if (in.sparkleUpdate && !app.alreadyAdopted) return true;
    if (in.masUpdate && app.masApp) return true;
    return false;
}

} // namespace

RowPresentation presentRow(const Application &app, const RowInputs &in) {
    RowPresentation p;
    p.currentVersion = displayVersion(app);

    // The brew record wins over the feed record, the feed record over the store record.
    if (in.brewUpdate) {
        // A cask update naming the displayed version gets the label instead of an arrow to the
        // same version: 2.1 against 2.1 sets caskUpdateLabel, 2.1 against 2.2 shows 2.2 in green.
        // Other update types show their version even when equal.
        const bool sameVersion = p.currentVersion == in.brewUpdate->availableVersion;
        if (in.brewUpdate->updateType == BrewUpdate::UpdateType::CaskUpdate && sameVersion) {
            p.caskUpdateLabel = true;
        } else {
            p.availableVersion = in.brewUpdate->availableVersion;
            p.availableColor = QStringLiteral("green");
        }
    } else if (in.sparkleUpdate) {
        p.availableVersion = in.sparkleUpdate->availableVersion;
        p.availableColor = QStringLiteral("green");
    } else if (in.masUpdate) {
        p.availableVersion = in.masUpdate->availableVersion;
        p.availableColor = QStringLiteral("blue");
    }

    // A running or cancelling update counts as activity even without any update record, so the row
    // keeps its spinner until the work ends.
    const bool busy = in.isUpdating || in.cancelling;
    p.hasUpdateActivity = in.brewUpdate || in.sparkleUpdate || in.masUpdate || busy || in.recentlyUpdated;
    const bool showsIndicator = !app.excluded && p.hasUpdateActivity;
    // Excluded applications never get an indicator or update item. Branches go from most to least
    // urgent: cancelling, updating, recently updated, then the red admin arrow.
    if (showsIndicator) {
        if (in.cancelling) {
            // brew, mas or the updater may still be at work: the row says so until it has ended.
            p.indicator = QStringLiteral("spinner");
            p.indicatorHelp = QStringLiteral("Cancelling the update of %1...").arg(app.displayName);
            p.activityText = QStringLiteral("Cancelling...");
        } else if (in.isUpdating) {
            p.indicator = QStringLiteral("spinner");
            p.indicatorHelp = QStringLiteral("Updating %1...").arg(app.displayName);
        } else if (in.recentlyUpdated) {
            p.indicator = QStringLiteral("arrow");
            p.indicatorColor = QStringLiteral("green");
            p.indicatorHelp = QStringLiteral("Recently updated");
        } else if (requiresAdmin(app)) {
            p.indicator = QStringLiteral("arrow");
            p.indicatorColor = QStringLiteral("red");
            p.indicatorHelp = QStringLiteral("Update requires administrator privileges");
        } else {
            p.indicator = QStringLiteral("arrow");
            p.indicatorColor = app.masApp ? QStringLiteral("blue") : QStringLiteral("green");
            p.indicatorHelp = QStringLiteral("Update available");
        }
    }

    const ApplicationDisplayCategory category = app.displayCategory();
    const CategoryIcon icon = categoryIcon(category);
    p.categorySymbol = QString::fromLatin1(icon.symbol);
    p.categoryColor = QString::fromLatin1(icon.color);
    p.categoryOpacity = icon.opacity;
    p.categoryHelp = QString::fromLatin1(icon.help);
    // Only the Homebrew and App Store icons give way to the placeholder; the adoption icon stays
    // beside the indicator.
    if (showsIndicator && (category == ApplicationDisplayCategory::ManagedByHomebrew ||
                           category == ApplicationDisplayCategory::ManagedByMacAppStore)) {
        p.categoryPlaceholder = true;
    }

    p.showsUpdateItem = showsIndicator;
    // While busy the item is disabled but still reads "Update", not the permission text.
    p.canUpdate = !busy && canUpdate(app, in, p.hasUpdateActivity);
    if (p.showsUpdateItem)
        p.updateItemText = p.canUpdate || busy ? QStringLiteral("Update") : QStringLiteral("Update (Permission Required)");
    return p;
}

HeaderPresentation presentHeader(AppFilter filter, int listedCount, int adoptableCount, int updatesCount, BadgeDisplayMode badgeMode) {
    HeaderPresentation h;
    // With All the title is "Applications", or "Application" for exactly one; any other filter
    // shows its raw value.
    h.title = filter == AppFilter::All ? QStringLiteral("Application") + (listedCount == 1 ? QString() : QStringLiteral("s"))
                                       : appFilterRawValue(filter);
    h.countText = QStringLiteral("(%1)").arg(listedCount);
    // A filter always gets Clear Filter; under All the badge mode picks one count, and a zero
    // count leaves no trailing control without falling back to the other badge.
    if (filter != AppFilter::All) {
        h.trailing = QStringLiteral("clearFilter");
    } else if (badgeMode == BadgeDisplayMode::Updates) {
        if (updatesCount > 0) {
            h.trailing = QStringLiteral("badge");
            h.badgeTitle = QStringLiteral("Updates");
            h.badgeColor = QStringLiteral("green");
            h.badgeCount = updatesCount;
            h.badgeFilter = AppFilter::Updates;
        }
    } else if (adoptableCount > 0) {
        h.trailing = QStringLiteral("badge");
        h.badgeTitle = QStringLiteral("Adoptable");
        h.badgeColor = QStringLiteral("orange");
        h.badgeCount = adoptableCount;
        h.badgeFilter = AppFilter::Adoptable;
    }
    return h;
}

BannerPresentation presentBanner(const QHash<QString, UpdateState> &updateProgress) {
    int active = 0;
    int errors = 0;
    // Errors are counted only among inactive states. With 1 active and 3 errors nothing shows; 3
    // active and 1 error give "Updating 3 apps..." and "1 error occurred".
    for (const UpdateState &s : updateProgress) {
        if (s.isActive()) ++active;
        else if (s.kind() == UpdateState::Kind::Error) ++errors;
    }
    BannerPresentation b;
    if (active < 2) return b;
    b.visible = true;
    b.title = QStringLiteral("Updating %1 app%2...").arg(active).arg(plural(active));
    if (errors > 0) b.errorText = QStringLiteral("%1 error%2 occurred").arg(errors).arg(plural(errors));
    return b;
}

UpdateAllSlot updateAllSlot(int updatable, int active, bool hasAppManagementPermission) {
    // E.g. 4 updatable with 1 running offers Update All; 4 updatable with 2 running gives Cancel
    // All; 0 updatable with 1 running gives none.
    if (updatable > 0 && active <= 1) return hasAppManagementPermission ? UpdateAllSlot::UpdateAll : UpdateAllSlot::UpdateAllDisabled;
    if (active >= 2) return UpdateAllSlot::CancelAll;
    return UpdateAllSlot::None;
}

QString updateAllSlotName(UpdateAllSlot slot) {
    switch (slot) {
    case UpdateAllSlot::UpdateAll: return QStringLiteral("updateAll");
    case UpdateAllSlot::UpdateAllDisabled: return QStringLiteral("updateAllDisabled");
    case UpdateAllSlot::CancelAll: return QStringLiteral("cancelAll");
    case UpdateAllSlot::None: break;
    }
    return QStringLiteral("none");
}

bool refreshEnabled(int active) { return active < 2; }

UpdateAllDialogText updateAllDialogText(const QStringList &names) {
    const int n = int(names.size());
    UpdateAllDialogText d;
    d.buttonText = QStringLiteral("Update %1 App%2").arg(n).arg(plural(n));
    d.message = QStringLiteral("This will update %1 application%2 that don't require administrator permissions.").arg(n).arg(plural(n));
    // Up to five names are listed in full; from six on, the first three and a remainder line, e.g.
    // 8 names end with "• and 5 more...".
    const QStringList shown = n <= 5 ? names : names.mid(0, 3);
    for (const QString &name : shown) d.nameLines << QStringLiteral("• ") + name;
    if (n > 5) d.nameLines << QStringLiteral("• and %1 more...").arg(n - 3);
    return d;
}

QString discoveryStatusText(double progress) {
    // 0.05 gives "Updating Brew..."; 0.1 and above give the discovery text.
    return progress < 0.1 ? QStringLiteral("Updating Brew...") : QStringLiteral("Discovering applications...");
}

ProgressIndicator progressIndicatorFor(const UpdateState &state) {
    ProgressIndicator p;
    // Downloading is determinate only with a positive total (loaded 25 of 100 gives 0.25);
    // extracting uses the state's own progress; everything else stays at -1.
    if (state.kind() == UpdateState::Kind::Downloading && state.totalSize() > 0)
        p.fraction = double(state.loadedSize()) / double(state.totalSize());
    else if (state.kind() == UpdateState::Kind::Extracting)
        p.fraction = state.progress();
    p.showsCancel = state.isActive();
    return p;
}

} // namespace zendry
