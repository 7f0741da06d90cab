// What the main window shows, decided from the list and update state: one row's version line,
// status icons and menu; the list header; the banner of running updates; the toolbar's update-all
// slot and its confirmation dialog; the discovery status line; the progress row of an action.
// Pure functions, so the views stay thin and every rule is tested in one table.
//
// Colours are named by role ("green", "orange", "red", "blue", "secondary"); the views map each
// name to the shade of the light or dark theme. Symbols carry the names the symbol table knows.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"
#include "viewmodels/ApplicationListRules.h"
#include "viewmodels/BadgeDisplayMode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zendry {

// Everything one row is drawn from.
struct RowInputs {
    std::optional<BrewUpdate> brewUpdate;
    std::optional<SparkleUpdate> sparkleUpdate;
    std::optional<MASUpdate> masUpdate;
    bool isUpdating = false;
    bool cancelling = false; // a cancel of the application's update is under way
    bool recentlyUpdated = false;
    bool hasAppManagementPermission = false;
    bool hasAdminPasswordPermission = false;
};

struct RowPresentation {
    // Version line: the displayed version, then (when `availableVersion` is not empty) an arrow
    // and the available version in `availableColor`. `caskUpdateLabel` replaces the whole line by
    // the green text "Cask Update".
    QString currentVersion;
    QString availableVersion;
    QString availableColor;
    bool caskUpdateLabel = false;
    // Shown in place of the version line while not empty ("Cancelling...").
    QString activityText;

    // Update indicator: "" (none), "spinner" or "arrow"; the arrow in `indicatorColor`.
    QString indicator;
    QString indicatorColor;
    QString indicatorHelp;

    // Category icon; an empty symbol shows nothing. `categoryPlaceholder`: the icon gives way to an
    // empty placeholder because the indicator is shown.
    QString categorySymbol;
    QString categoryColor;
    double categoryOpacity = 1.0;
    QString categoryHelp;
    bool categoryPlaceholder = false;

    // Context menu: the update item shows only with update activity; it is enabled by canUpdate,
    // never while an update of the application runs or is being cancelled (it would be refused).
    bool hasUpdateActivity = false;
    bool showsUpdateItem = false;
    bool canUpdate = false;
    QString updateItemText;

    bool operator==(const RowPresentation &) const = default;
};

RowPresentation presentRow(const Application &app, const RowInputs &in);

// The list header.
struct HeaderPresentation {
    QString title;     // "Applications", "Application" or the filter's raw value
    QString countText; // "(12)"
    // Trailing control: "clearFilter", "badge" or "" (none).
    QString trailing;
    QString badgeTitle;
    QString badgeColor;
    int badgeCount = 0;
    AppFilter badgeFilter = AppFilter::All;
    bool operator==(const HeaderPresentation &) const = default;
};

HeaderPresentation presentHeader(AppFilter filter, int listedCount, int adoptableCount, int updatesCount,
                                 BadgeDisplayMode badgeMode);

// The banner of running updates: shown from two running updates on.
struct BannerPresentation {
    bool visible = false;
    QString title;     // "Updating 3 apps..."
    QString errorText; // "1 error occurred", empty without errors
    bool operator==(const BannerPresentation &) const = default;
};

BannerPresentation presentBanner(const QHash<QString, UpdateState> &updateProgress);

// The toolbar's update-all slot, from U (updatable applications), A (running updates) and whether
// the user allowed App Management. Without that permission no row offers an update, so neither
// does the toolbar: "Update All" stays in place, disabled.
enum class UpdateAllSlot { None, UpdateAll, UpdateAllDisabled, CancelAll };
UpdateAllSlot updateAllSlot(int updatable, int active, bool hasAppManagementPermission);
QString updateAllSlotName(UpdateAllSlot slot); // "none", "updateAll", "updateAllDisabled", "cancelAll"
// The refresh button is disabled from two running updates on.
bool refreshEnabled(int active);

// The "Update All Applications" confirmation dialog for the updatable applications' names.
struct UpdateAllDialogText {
    QString buttonText; // "Update 1 App", "Update 3 Apps"
    QString message;    // "This will update 3 applications that don't require administrator permissions."
    QStringList nameLines; // "• Name" ..., then "• and 5 more..." past five
    bool operator==(const UpdateAllDialogText &) const = default;
};
UpdateAllDialogText updateAllDialogText(const QStringList &names);

// The sidebar's status line while a discovery runs.
QString discoveryStatusText(double progress);

// The indicator of an action's progress row: determinate with a fraction, or indeterminate
// (fraction below 0); and whether the row offers Cancel.
struct ProgressIndicator {
    double fraction = -1.0;
    bool showsCancel = false;
    bool operator==(const ProgressIndicator &) const = default;
};
ProgressIndicator progressIndicatorFor(const UpdateState &state);

} // namespace zendry
