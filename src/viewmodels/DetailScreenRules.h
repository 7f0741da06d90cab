// The decisions of the detail screens: which sub-screen and which main piece an application gets,
// what the version line shows, when the adopted-cask card offers its update actions and notes,
// the status texts, the texts of the error panel and of the skip confirmation, and which homepage
// texts may be opened. Each reads only its arguments (the sub-screen choice also the
// "enableMASSupport" setting), so the screens stay thin and the rules are tested as a table.
//
// `DetailScreens` hands the same rules to QML, which holds records as maps (RecordMaps.h), and
// carries the few desktop actions the screens start: opening a homepage, revealing a bundle and
// copying a command.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace zendry::detail {

// The sub-screen under the header: "brewCaskAdoptedView", "masView" or "caskAndMASView".
QString subScreen(const Application &application, bool masSupportEnabled);
// Whether the user turned on Mac App Store support ("enableMASSupport", off when absent).
bool masSupportEnabled();

// The main piece of the brew detail screen: "excludedAndAdopted" (the excluded notice above the
// adopted-cask card) or the name of the application's display state.
QString brewMainPiece(const Application &application);

// The header carries an application's feed update only for an application that is neither
// adopted nor from the App Store.
bool isFeedUpdateCase(const Application &application, const std::optional<SparkleUpdate> &sparkleUpdate);

struct VersionLine {
    QString currentVersion;
    bool recentlyUpdated = false;
    // The update part: the available version as the update carries it, and its channel's colour.
    std::optional<QString> availableVersion;
    QString channel; // "sparkle", "brew" or "mas"; empty without an update part
    bool operator==(const VersionLine &) const = default;
};
VersionLine versionLine(const Application &application, const std::optional<BrewUpdate> &brewUpdate,
                        const std::optional<SparkleUpdate> &sparkleUpdate, const std::optional<MASUpdate> &masUpdate,
                        const std::optional<Cask> &cask, bool showCaskVersion, bool inRecentlyUpdated);

// The status text the brew screen hands to the adopted-cask card.
std::optional<QString> brewScreenStatusText(const UpdateState &state);
// The status text the adopted-cask card shows beside its progress.
std::optional<QString> adoptedCaskStatusText(bool hasBrewUpdate, bool alreadyAdopted, const UpdateState &state,
                                             const std::optional<QString> &builderText);
// The card offers its update actions (or the permission notice in their place) at all.
bool showsBrewActionArea(bool hasBrewUpdate, const Application &application);
// The update actions themselves rather than the permission notice.
bool brewUpdatePermitted(bool hasBrewUpdate, bool hasAppManagementPermission, bool alreadyAdopted, bool manualInstaller,
                         bool hasAdminPasswordPermission);
// The note that the cask versions its releases differently from the installed application.
bool showsVersionDifferenceNote(const Application &application, const Cask &cask, bool hasBrewUpdate);
// The "Cask Update Available" note, and its explanation.
bool showsCaskUpdateNote(const Application &application, const std::optional<BrewUpdate> &brewUpdate);
QString caskUpdateNoteText(const Application &application, const BrewUpdate &brewUpdate);

// The skip confirmation's message for one version of one application.
QString skipConfirmationMessage(const QString &availableVersion, const QString &displayName);

// The error panel: the failure line without brew's generic prefix, and the manual command.
QString brewFailureLine(const QString &errorMessage);
QString manualUpgradeCommand(const QString &caskName);

// The address a homepage text opens: only an http or https address with a host; none otherwise.
std::optional<QUrl> homepageUrl(const QString &text);

// The records back from the maps QML holds (only the fields the screens read).
Application applicationFromMap(const QVariantMap &map);
Cask caskFromMap(const QVariantMap &map);
std::optional<Cask> optionalCaskFromMap(const QVariantMap &map);
std::optional<BrewUpdate> brewUpdateFromMap(const QVariantMap &map);
std::optional<SparkleUpdate> sparkleUpdateFromMap(const QVariantMap &map);
std::optional<MASUpdate> masUpdateFromMap(const QVariantMap &map);
UpdateState updateStateFromMap(const QVariantMap &map);

} // namespace zendry::detail

namespace zendry {

class DetailScreens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QString subScreen(const QVariantMap &application) const;
    Q_INVOKABLE QString brewMainPiece(const QVariantMap &application) const;
    Q_INVOKABLE bool isFeedUpdateCase(const QVariantMap &application, const QVariantMap &sparkleUpdate) const;
    // {currentVersion, recentlyUpdated, hasUpdate, availableVersion, channel}
    Q_INVOKABLE QVariantMap versionLine(const QVariantMap &application, const QVariantMap &brewUpdate, const QVariantMap &sparkleUpdate,
                                        const QVariantMap &masUpdate, const QVariantMap &cask, bool showCaskVersion,
                                        const QStringList &recentlyUpdatedIds) const;
    Q_INVOKABLE QString brewScreenStatusText(const QVariantMap &updateState) const;
    // Everything the adopted-cask card decides: {statusText, showsActionArea, updatePermitted,
    // showsCaskUpdateNote, caskUpdateNoteText, showsVersionDifferenceNote, isError, errorMessage,
    // skipMessage}.
    Q_INVOKABLE QVariantMap adoptedCaskCard(const QVariantMap &application, const QVariantMap &cask, const QVariantMap &brewUpdate,
                                            const QVariantMap &updateState, const QString &builderStatusText,
                                            bool hasAppManagementPermission, bool hasAdminPasswordPermission) const;
    Q_INVOKABLE QString skipConfirmationMessage(const QString &availableVersion, const QString &displayName) const;
    Q_INVOKABLE QString brewFailureLine(const QString &errorMessage) const;
    Q_INVOKABLE QString manualUpgradeCommand(const QString &caskName) const;

    // Desktop actions. A homepage opens only as an http or https address; false when nothing opened.
    Q_INVOKABLE bool openHomepage(const QString &text) const;
    Q_INVOKABLE void revealBundle(const QString &bundlePath) const;
    Q_INVOKABLE void copyToClipboard(const QString &text) const;
};

} // namespace zendry
