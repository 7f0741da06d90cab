/*
 * Decides what the detail screens show for one application: the sub-screen and main piece, the
 * version line with its update channel, the status lines and notes of the adopted cask card, and
 * fixed texts for skipping and manual upgrades. The decisions are free functions in zendry::detail
 * that work on records; QML passes record maps, which the *FromMap functions turn back into
 * records, an empty map standing for an absent optional. The DetailScreens methods convert their
 * arguments, call the matching rule and flatten the result into strings or a map, an absent text
 * becoming "". Homepages, bundle paths and clipboard text go to the platform desktop, homepages
 * only after detail::homepageUrl accepts them.
 */
#include "viewmodels/DetailScreenRules.h"

#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "services/VersionRules.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/DetailViewModel.h"

namespace zendry::detail {
namespace {
// Stripped by brewFailureLine so the shown line does not carry this prefix after its own "Update
// failed: ".
const QString kBrewFailurePrefix = QStringLiteral("Homebrew command failed: ");

// nullopt for a missing key or an invalid QVariant; a key holding an empty string gives "" rather
// than nullopt.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !it->isValid()) return std::nullopt;
    return it->toString();
}
} // namespace

// The store screens need both the setting and a store record; a store app counts as caskAndMASView
// only when it is adopted and has an adopted cask, everything else lands on brewCaskAdoptedView.
QString subScreen(const Application &application, bool masSupport) {
    if (masSupport && application.masApp) {
        if (application.alreadyAdopted && application.adoptedCask) return QStringLiteral("caskAndMASView");
        return QStringLiteral("masView");
    }
    return QStringLiteral("brewCaskAdoptedView");
}

// Read from the settings at each call, false when unset, so a change takes effect on the next
// subScreen call.
bool masSupportEnabled() { return SettingsStore::standard().boolValue(QStringLiteral("enableMASSupport"), false); }

// An excluded, adopted application with an adopted cask overrides the display state; otherwise the
// name of DetailViewModel's display-state kind is used.
QString brewMainPiece(const Application &application) {
    if (application.excluded && application.alreadyAdopted && application.adoptedCask) return QStringLiteral("excludedAndAdopted");
    return ApplicationDisplayState::name(DetailViewModel::displayState(application).kind);
}

// The same test that picks the sparkle channel in versionLine, so the two agree on which apps take
// their update from the feed.
bool isFeedUpdateCase(const Application &application, const std::optional<SparkleUpdate> &sparkleUpdate) {
    return sparkleUpdate && !application.alreadyAdopted && !application.masApp;
}

VersionLine versionLine(const Application &application, const std::optional<BrewUpdate> &brewUpdate,
                        const std::optional<SparkleUpdate> &sparkleUpdate, const std::optional<MASUpdate> &masUpdate,
                        const std::optional<Cask> &cask, bool showCaskVersion, bool inRecentlyUpdated) {
    // The shown version prefers the brew update's current version, then the cask's version, and
    // only then the application's own displayVersion; showCaskVersion off always gives the last.
    VersionLine line;
    if (showCaskVersion && brewUpdate) line.currentVersion = brewUpdate->currentVersion;
    else if (showCaskVersion && cask) line.currentVersion = cask->version;
    else line.currentVersion = displayVersion(application);
    // An application shown against a cask never reads as recently updated.
    line.recentlyUpdated = !cask && inRecentlyUpdated;
    // An excluded application keeps its version line but never gets an update part.
    if (application.excluded) return line;

    // The first channel whose condition holds decides, even when it yields no update part.
    QString current;
    QString available;
    QString channel;
    // The three conditions overlap only between brew and store: an adopted store app with a cask,
    // a brew update and a store update takes the brew channel, and if the brew versions match it
    // shows no update even when the store versions differ.
    if (sparkleUpdate && !application.alreadyAdopted && !application.masApp) {
        current = sparkleUpdate->currentVersion;
        available = sparkleUpdate->availableVersion;
        channel = QStringLiteral("sparkle");
    } else if (brewUpdate && cask && application.alreadyAdopted) {
        // Brew compares against the line's current version, which may be the brew update's, the
        // cask's or the installed one depending on showCaskVersion.
        current = line.currentVersion;
        available = brewUpdate->availableVersion;
        channel = QStringLiteral("brew");
    } else if (masUpdate && application.masApp) {
        current = masUpdate->currentVersion;
        available = masUpdate->availableVersion;
        channel = QStringLiteral("mas");
    } else {
        return line;
    }
    // Commas become dots only for the comparison: "1.2,300" and "1.2,301" are compared as
    // "1.2.300" and "1.2.301", while the stored available version keeps its commas.
    const QString currentDots = QString(current).replace(QLatin1Char(','), QLatin1Char('.'));
    const QString availableDots = QString(available).replace(QLatin1Char(','), QLatin1Char('.'));
    // An update part is set only when the versions differ after that change and isVersion accepts
    // the available version against the current one.
    if (currentDots == availableDots || !isVersion(availableDots, currentDots)) return line;
    line.availableVersion = available;
    line.channel = channel;
    return line;
}

// Only error, initializing and installing produce text; every other kind gives nullopt, which
// DetailScreens turns into "".
std::optional<QString> brewScreenStatusText(const UpdateState &state) {
    switch (state.kind()) {
    case UpdateState::Kind::Error: return QStringLiteral("Failed: ") + state.message();
    case UpdateState::Kind::Initializing: return QStringLiteral("Preparing...");
    case UpdateState::Kind::Installing: return QStringLiteral("Updating...");
    default: return std::nullopt;
    }
}

std::optional<QString> adoptedCaskStatusText(bool hasBrewUpdate, bool alreadyAdopted, const UpdateState &state,
                                             const std::optional<QString> &builderText) {
    // No status line at all without both a pending brew update and an adopted application.
    if (!hasBrewUpdate || !alreadyAdopted) return std::nullopt;
    switch (state.kind()) {
    case UpdateState::Kind::Error: return QStringLiteral("Failed: ") + state.message();
    case UpdateState::Kind::Initializing: return QStringLiteral("Preparing...");
    // Installing prefers the builder's text; the other kinds not listed (pending, downloading,
    // completed and so on) show the builder's text as it is, possibly nullopt.
    case UpdateState::Kind::Installing: return builderText ? builderText : QStringLiteral("Updating...");
    default: return builderText;
    }
}

bool showsBrewActionArea(bool hasBrewUpdate, const Application &application) {
    return hasBrewUpdate && application.alreadyAdopted && !application.excluded;
}

bool brewUpdatePermitted(bool hasBrewUpdate, bool hasAppManagementPermission, bool alreadyAdopted, bool manualInstaller,
                         bool hasAdminPasswordPermission) {
    // A manual installer additionally needs the admin password permission: with every other flag
    // true, manualInstaller true and no admin permission gives false.
    return hasBrewUpdate && hasAppManagementPermission && alreadyAdopted && (!manualInstaller || hasAdminPasswordPermission);
}

// Hidden when the versions are equal; for an excluded app shown unless isVersion accepts the
// installed version against the cask's; otherwise shown when there is no brew update or the app is
// not adopted.
bool showsVersionDifferenceNote(const Application &application, const Cask &cask, bool hasBrewUpdate) {
    const QString installed = displayVersion(application);
    if (installed == cask.version) return false;
    if (application.excluded) return !isVersion(installed, cask.version);
    return !hasBrewUpdate || !application.alreadyAdopted;
}

bool showsCaskUpdateNote(const Application &application, const std::optional<BrewUpdate> &brewUpdate) {
    if (!brewUpdate || !application.alreadyAdopted) return false;
    const QString installed = displayVersion(application);
    // Shown when the installed version equals the update's available version or isVersion accepts
    // it against that version.
    return installed == brewUpdate->availableVersion || isVersion(installed, brewUpdate->availableVersion);
}

// %1 is the cask's current version, %2 the installed version, %3 the available version; the
// multi-argument arg fills all three in one pass, so a "%" inside a version is not substituted
// again.
QString caskUpdateNoteText(const Application &application, const BrewUpdate &brewUpdate) {
    return QStringLiteral("The installed cask version (%1) differs from your installed app version (%2). Updating will sync the cask "
                          "and may reinstall the app to version %3.")
        .arg(brewUpdate.currentVersion, displayVersion(application), brewUpdate.availableVersion);
}

// The text after "?" starts with a space before the two line breaks.
QString skipConfirmationMessage(const QString &availableVersion, const QString &displayName) {
    return QStringLiteral("Skip version %1 for %2? \n\nThis will hide this specific version, but you'll still be notified when newer "
                          "versions become available.")
        .arg(availableVersion, displayName);
}

QString brewFailureLine(const QString &errorMessage) {
    // "Homebrew command failed: exit 1" gives "Update failed: exit 1"; a message without the
    // prefix is kept whole.
    const QString rest = errorMessage.startsWith(kBrewFailurePrefix) ? errorMessage.mid(kBrewFailurePrefix.size()) : errorMessage;
    return QStringLiteral("Update failed: ") + rest;
}

QString manualUpgradeCommand(const QString &caskName) {
    // The name goes in as given between the flags: "foo" gives "brew upgrade --cask --force foo
    // --no-quarantine".
    return QStringLiteral("brew upgrade --cask --force ") + caskName + QStringLiteral(" --no-quarantine");
}

std::optional<QUrl> homepageUrl(const QString &text) {
    // The index is downloaded: a "file:", "javascript:" or custom-scheme address must not reach
    // the desktop's handler, so only web addresses open.
    const QUrl url(text, QUrl::StrictMode);
    // A strict parse must succeed and yield a host, so "mailto:x" and "https:/path" are refused.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

// --- maps back to records ---------------------------------------------------------------------

Cask caskFromMap(const QVariantMap &map) {
    // Missing keys give empty strings, false and empty lists; only homepage and description keep
    // the difference between absent and empty through optionalText.
    Cask c;
    c.id = map.value(QStringLiteral("id")).toString();
    c.name = map.value(QStringLiteral("name")).toString();
    c.version = map.value(QStringLiteral("version")).toString();
    c.rawVersion = map.value(QStringLiteral("rawVersion")).toString();
    c.homepage = optionalText(map, QStringLiteral("homepage"));
    c.description = optionalText(map, QStringLiteral("description"));
    c.caveats = map.value(QStringLiteral("caveats")).toStringList();
    c.warnings = map.value(QStringLiteral("warnings")).toStringList();
    c.manualInstaller = map.value(QStringLiteral("manualInstaller")).toBool();
    c.bundleIdentifiers = map.value(QStringLiteral("bundleIdentifiers")).toStringList();
    c.officialNames = map.value(QStringLiteral("officialNames")).toStringList();
    return c;
}

std::optional<Cask> optionalCaskFromMap(const QVariantMap &map) {
    // Only an empty map counts as absent; a non-empty map without "id" still yields a Cask with an
    // empty id.
    if (map.isEmpty()) return std::nullopt;
    return caskFromMap(map);
}

Application applicationFromMap(const QVariantMap &map) {
    Application a;
    a.id = map.value(QStringLiteral("id")).toString();
    a.name = map.value(QStringLiteral("name")).toString();
    a.displayName = map.value(QStringLiteral("displayName")).toString();
    a.bundlePath = map.value(QStringLiteral("bundlePath")).toString();
    a.bundleIdentifier = map.value(QStringLiteral("bundleIdentifier")).toString();
    a.bundleVersion = map.value(QStringLiteral("bundleVersion")).toString();
    a.shortVersion = map.value(QStringLiteral("shortVersion")).toString();
    a.excluded = map.value(QStringLiteral("excluded")).toBool();
    a.alreadyAdopted = map.value(QStringLiteral("alreadyAdopted")).toBool();
    a.adoptedCask = optionalCaskFromMap(map.value(QStringLiteral("adoptedCask")).toMap());
    // Each option is converted with caskFromMap; an option that is not a map converts to an empty
    // map and so to an empty Cask.
    for (const QVariant &option : map.value(QStringLiteral("caskOptions")).toList()) a.caskOptions << caskFromMap(option.toMap());
    const QVariantMap mas = map.value(QStringLiteral("masApp")).toMap();
    // The store record is set only for a non-empty "masApp" map, matching the
    // empty-map-means-absent rule of the other converters.
    if (!mas.isEmpty())
        a.masApp = MASApp{mas.value(QStringLiteral("id")).toString(), mas.value(QStringLiteral("name")).toString(),
                          mas.value(QStringLiteral("version")).toString()};
    return a;
}

std::optional<BrewUpdate> brewUpdateFromMap(const QVariantMap &map) {
    // An empty map means no update, which is what the version and card rules test through
    // has_value.
    if (map.isEmpty()) return std::nullopt;
    BrewUpdate u;
    u.id = map.value(QStringLiteral("id")).toString();
    u.applicationId = map.value(QStringLiteral("applicationId")).toString();
    u.caskName = map.value(QStringLiteral("caskName")).toString();
    u.currentVersion = map.value(QStringLiteral("currentVersion")).toString();
    u.availableVersion = map.value(QStringLiteral("availableVersion")).toString();
    return u;
}

std::optional<SparkleUpdate> sparkleUpdateFromMap(const QVariantMap &map) {
    // As with brew updates, an empty map means no feed update.
    if (map.isEmpty()) return std::nullopt;
    SparkleUpdate u;
    u.id = map.value(QStringLiteral("id")).toString();
    u.applicationId = map.value(QStringLiteral("applicationId")).toString();
    u.currentVersion = map.value(QStringLiteral("currentVersion")).toString();
    u.availableVersion = map.value(QStringLiteral("availableVersion")).toString();
    return u;
}

std::optional<MASUpdate> masUpdateFromMap(const QVariantMap &map) {
    // An empty map means no store update.
    if (map.isEmpty()) return std::nullopt;
    MASUpdate u;
    u.id = map.value(QStringLiteral("id")).toString();
    u.appId = map.value(QStringLiteral("appId")).toString();
    u.currentVersion = map.value(QStringLiteral("currentVersion")).toString();
    u.availableVersion = map.value(QStringLiteral("availableVersion")).toString();
    return u;
}

UpdateState updateStateFromMap(const QVariantMap &map) {
    const QString name = map.value(QStringLiteral("state")).toString();
    // The name is matched against ApplicationListModel's name for each listed kind, so the two
    // stay in step; an empty or unknown name falls through to none.
    for (auto kind : {UpdateState::Kind::Pending, UpdateState::Kind::Initializing, UpdateState::Kind::Downloading,
                      UpdateState::Kind::Extracting, UpdateState::Kind::Installing, UpdateState::Kind::Completed,
                      UpdateState::Kind::Error, UpdateState::Kind::Cancelling}) {
        if (ApplicationListModel::updateStateName(kind) != name) continue;
        switch (kind) {
        case UpdateState::Kind::Pending: return UpdateState::pending();
        case UpdateState::Kind::Initializing: return UpdateState::initializing();
        case UpdateState::Kind::Downloading:
            // Missing sizes or fraction convert to 0, and a missing message to "".
            return UpdateState::downloading(map.value(QStringLiteral("loadedSize")).toLongLong(),
                                            map.value(QStringLiteral("totalSize")).toLongLong());
        case UpdateState::Kind::Extracting: return UpdateState::extracting(map.value(QStringLiteral("fraction")).toDouble());
        case UpdateState::Kind::Installing: return UpdateState::installing();
        case UpdateState::Kind::Completed: return UpdateState::completed();
        case UpdateState::Kind::Error: return UpdateState::error(map.value(QStringLiteral("message")).toString());
        case UpdateState::Kind::Cancelling: return UpdateState::cancelling(map.value(QStringLiteral("message")).toString());
        case UpdateState::Kind::None: break;
        }
    }
    return UpdateState::none();
}

} // namespace zendry::detail

namespace zendry {

QString DetailScreens::subScreen(const QVariantMap &application) const {
    // The application map is converted again and the setting read again on every call; nothing is
    // cached.
    return detail::subScreen(detail::applicationFromMap(application), detail::masSupportEnabled());
}

QString DetailScreens::brewMainPiece(const QVariantMap &application) const {
    return detail::brewMainPiece(detail::applicationFromMap(application));
}

bool DetailScreens::isFeedUpdateCase(const QVariantMap &application, const QVariantMap &sparkleUpdate) const {
    return detail::isFeedUpdateCase(detail::applicationFromMap(application), detail::sparkleUpdateFromMap(sparkleUpdate));
}

QVariantMap DetailScreens::versionLine(const QVariantMap &application, const QVariantMap &brewUpdate, const QVariantMap &sparkleUpdate,
                                       const QVariantMap &masUpdate, const QVariantMap &cask, bool showCaskVersion,
                                       const QStringList &recentlyUpdatedIds) const {
    const Application app = detail::applicationFromMap(application);
    // recentlyUpdated is decided by whether the application's id appears in the given list.
    const detail::VersionLine line =
        detail::versionLine(app, detail::brewUpdateFromMap(brewUpdate), detail::sparkleUpdateFromMap(sparkleUpdate),
                            detail::masUpdateFromMap(masUpdate), detail::optionalCaskFromMap(cask), showCaskVersion,
                            recentlyUpdatedIds.contains(app.id));
    // hasUpdate mirrors whether an available version was set; without one availableVersion is ""
    // and channel stays empty.
    return {{QStringLiteral("currentVersion"), line.currentVersion},
            {QStringLiteral("recentlyUpdated"), line.recentlyUpdated},
            {QStringLiteral("hasUpdate"), line.availableVersion.has_value()},
            {QStringLiteral("availableVersion"), line.availableVersion.value_or(QString())},
            {QStringLiteral("channel"), line.channel}};
}

QString DetailScreens::brewScreenStatusText(const QVariantMap &updateState) const {
    // "" stands for no status line.
    return detail::brewScreenStatusText(detail::updateStateFromMap(updateState)).value_or(QString());
}

QVariantMap DetailScreens::adoptedCaskCard(const QVariantMap &application, const QVariantMap &cask, const QVariantMap &brewUpdate,
                                           const QVariantMap &updateState, const QString &builderStatusText,
                                           bool hasAppManagementPermission, bool hasAdminPasswordPermission) const {
    const Application app = detail::applicationFromMap(application);
    const Cask theCask = detail::caskFromMap(cask);
    const std::optional<BrewUpdate> update = detail::brewUpdateFromMap(brewUpdate);
    const UpdateState state = detail::updateStateFromMap(updateState);
    // A failure is that of the pending update: once the update is gone (its version skipped, or
    // no longer found), the card drops the failure with it.
    const bool isError = state.kind() == UpdateState::Kind::Error && update.has_value();
    // An empty builder text is treated as none, so the status rules fall back to their own texts.
    const std::optional<QString> builderText = builderStatusText.isEmpty() ? std::nullopt : std::optional<QString>(builderStatusText);
    // Both notes are suppressed while an error is shown; the note text is built only when the note
    // shows, which also guarantees update holds a value there.
    const bool updateNote = !isError && detail::showsCaskUpdateNote(app, update);
    return {{QStringLiteral("statusText"),
             detail::adoptedCaskStatusText(update.has_value(), app.alreadyAdopted, state, builderText).value_or(QString())},
            {QStringLiteral("showsActionArea"), detail::showsBrewActionArea(update.has_value(), app)},
            {QStringLiteral("updatePermitted"), detail::brewUpdatePermitted(update.has_value(), hasAppManagementPermission, app.alreadyAdopted,
                                                                            theCask.manualInstaller, hasAdminPasswordPermission)},
            {QStringLiteral("showsCaskUpdateNote"), updateNote},
            {QStringLiteral("caskUpdateNoteText"), updateNote ? detail::caskUpdateNoteText(app, *update) : QString()},
            {QStringLiteral("showsVersionDifferenceNote"), !isError && detail::showsVersionDifferenceNote(app, theCask, update.has_value())},
            {QStringLiteral("isError"), isError},
            {QStringLiteral("errorMessage"), isError ? state.message() : QString()},
            {QStringLiteral("skipMessage"),
             update ? detail::skipConfirmationMessage(update->availableVersion, app.displayName) : QString()}};
}

// QML-facing wrappers that return the detail texts unchanged.
QString DetailScreens::skipConfirmationMessage(const QString &availableVersion, const QString &displayName) const {
    return detail::skipConfirmationMessage(availableVersion, displayName);
}

QString DetailScreens::brewFailureLine(const QString &errorMessage) const { return detail::brewFailureLine(errorMessage); }

QString DetailScreens::manualUpgradeCommand(const QString &caskName) const { return detail::manualUpgradeCommand(caskName); }

bool DetailScreens::openHomepage(const QString &text) const {
    // Uses detail::homepageUrl, so only http or https addresses with a host are opened; false
    // means nothing was handed to the desktop.
    const std::optional<QUrl> url = detail::homepageUrl(text);
    if (!url) return false;
    platform::Desktop::current().openUrl(*url);
    return true;
}

void DetailScreens::revealBundle(const QString &bundlePath) const {
    // An empty path is ignored rather than passed to the file manager.
    if (!bundlePath.isEmpty()) platform::Desktop::current().revealInFileManager(bundlePath);
}

// The text is passed on unchanged, an empty one included.
void DetailScreens::copyToClipboard(const QString &text) const { platform::Desktop::current().copyToClipboard(text); }

} // namespace zendry
