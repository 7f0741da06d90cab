/*
 * Finds and runs application updates from Homebrew casks, appcast feeds and the Mac App Store.
 * discoverUpdates runs the cask check and the feed check as two concurrent jobs, drops versions
 * the skip service has marked, and adds App Store updates only when the setting is on. The cask
 * check parses `brew outdated` JSON into BrewUpdate records kept in m_brewUpdatesCache, whose
 * check stamp lets them be reused for kCacheLifetimeSeconds. A cask run registers in
 * m_activeBrewUpdates to refuse a second start, then cleans up, upgrades and verifies. Feed work
 * is handed to m_sparkleChannel, and each awaited task goes through m_scope.guard.
 */
#include "services/UpdateService.h"

#include "model/CaskToken.h"

#include "core/Clock.h"
#include "core/SettingsStore.h"
#include "model/Error.h"
#include "services/CaskService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/VersionRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringEncoder>

#include <chrono>
#include <exception>

namespace zendry {

namespace {

// Settings key read once at the start of each discovery; when it is absent, the App Store check is
// off.
const QString kEnableMASSupport = QStringLiteral("enableMASSupport");

// Pause between cleanup and upgrade; the wait takes the run's cancellation token.
constexpr std::chrono::milliseconds kPauseAfterCleanup{500};

// Thrown only when a permission-related failure happened although the run had administrator
// permission.
const QString kManualUpdateMessage =
    QStringLiteral("Zendry cannot update this cask through brew even with Admin Password permission. You will need to update manually");

// The brew argument lists. Built outside the coroutines: GCC 12 miscompiles braced
// initializer lists that live across a co_await.
QStringList outdatedCheckArguments() {
    // JSON form, which parseBrewOutdatedOutput reads.
    return {QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("--greedy"), QStringLiteral("--json")};
}
QStringList cleanupArguments(const QString &token) { return {QStringLiteral("cleanup"), token}; }
// The token comes after --force and before --no-quarantine; runBrewUpgrade has already checked it
// with refusalForBrew.
QStringList upgradeArguments(const QString &token) {
    return {QStringLiteral("upgrade"), QStringLiteral("--cask"), QStringLiteral("--force"), token, QStringLiteral("--no-quarantine")};
}
// Plain text output, without --json: verifyBrewUpdate only searches it for the token as a whole
// word.
QStringList verifyArguments(const QString &token) { return {QStringLiteral("outdated"), QStringLiteral("--cask"), token}; }

// No stamp (never checked, or reset by clearAllCaches) is never fresh. Otherwise the results are
// fresh for fewer than kCacheLifetimeSeconds after the stamp.
bool isFresh(const std::optional<QDateTime> &stamp) {
    return stamp && Clock::secondsSince(*stamp) < UpdateService::kCacheLifetimeSeconds;
}

QString describe(std::exception_ptr e) { return errorDescription(e); }

// A list of JSON values when every one of them is an object.
std::optional<QJsonArray> objectArray(const QJsonValue &value) {
    // One non-object element rejects the whole list; an empty array passes as an empty list.
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const auto &item : array)
        if (!item.isObject()) return std::nullopt;
    return array;
}

// The installed versions of an outdated entry: "installed_versions" when it is a list of texts,
// else "installed_version" as a list of one; none when neither is there.
std::optional<QStringList> installedVersions(const QJsonObject &entry) {
    // A list with any non-text element is dropped as a whole in favour of the single field:
    // ["1.0", 2] with installed_version "0.9" gives ["0.9"]. An empty list is returned as it is,
    // and the caller skips it.
    const QJsonValue list = entry.value(QLatin1String("installed_versions"));
    if (list.isArray()) {
        QStringList out;
        bool allTexts = true;
        for (const auto &v : list.toArray()) {
            if (!v.isString()) {
                allTexts = false;
                break;
            }
            out << v.toString();
        }
        if (allTexts) return out;
    }
    const QJsonValue single = entry.value(QLatin1String("installed_version"));
    if (single.isString()) return QStringList{single.toString()};
    return std::nullopt;
}

// current_version wins over latest_version; a value that is not a text counts as absent.
std::optional<QString> offeredVersion(const QJsonObject &entry) {
    const QJsonValue current = entry.value(QLatin1String("current_version"));
    if (current.isString()) return current.toString();
    const QJsonValue latest = entry.value(QLatin1String("latest_version"));
    if (latest.isString()) return latest.toString();
    return std::nullopt;
}

// For the log only: keys a and b give ["a", "b"].
QString quotedKeyList(const QStringList &keys) {
    QStringList quoted;
    for (const auto &k : keys) quoted << QLatin1Char('"') + k + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Only lower-case letters, digits and - _ . @ + / count; an upper-case letter ends a token.
bool isTokenCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('@') ||
           c == QLatin1Char('+') || c == QLatin1Char('/');
}

// Whether `text` names `token` as a whole word: an occurrence not glued to further token
// characters, so that "firefox" is not found inside "firefox-nightly".
bool namesToken(const QString &text, const QString &token) {
    // Each occurrence is tried in turn, and the search resumes one past a rejected one. A '/'
    // before the match counts as a clean start, so "org/tap/firefox 1 != 2" names "firefox"; in
    // "firefox-nightly 1" the '-' after the match rejects it.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(token, from);
        if (at < 0) return false;
        const qsizetype end = at + token.size();
        const bool cleanStart = at == 0 || !isTokenCharacter(text.at(at - 1)) || text.at(at - 1) == QLatin1Char('/');
        const bool cleanEnd = end == text.size() || !isTokenCharacter(text.at(end));
        if (cleanStart && cleanEnd) return true;
        from = at + 1;
    }
}

} // namespace

// Keeps references to the services, so each must outlive this object; the feed channel is built
// from the same logger and SparkleService.
UpdateService::UpdateService(Logger &logger, BrewService &brewService, CaskService &caskService, SparkleService &sparkleService,
                             SkipUpdateService &skipUpdateService, MASService &masService)
    : m_logger(logger), m_brewService(brewService), m_caskService(caskService), m_sparkleService(sparkleService),
      m_skipUpdateService(skipUpdateService), m_masService(masService), m_sparkleChannel(logger, sparkleService) {}

// Sets the shared flag false, so a detached job from refreshSparkleCache, which holds the flag
// only weakly, stops before touching the SparkleService reference.
UpdateService::~UpdateService() { *m_alive = false; }

// ---------------------------------------------------------------------------------------------
// Discovery and skip filters

QCoro::Task<UpdateDiscoveryResult> UpdateService::discoverUpdates(QList<Application> applications, bool hasAdminPermission) {
    // Read once up front: a change of the setting while this discovery runs counts from the next.
    const bool masEnabled = SettingsStore::standard().boolValue(kEnableMASSupport, false);
    m_logger.info(QStringLiteral("Starting comprehensive update discovery for %1 applications").arg(applications.size()));

    // Both jobs start before either is awaited, so the cask check and the feed check run at the
    // same time; the token each job receives is not passed on.
    auto brewJob = async::Job<QList<BrewUpdate>>::start(
        [this, applications, hasAdminPermission](async::CancellationToken) { return checkBrewUpdates(applications, hasAdminPermission); });
    auto sparkleJob = async::Job<QList<SparkleUpdate>>::start(
        [this, applications](async::CancellationToken) { return checkSparkleUpdates(applications); });

    QList<BrewUpdate> brewUpdates;
    std::exception_ptr brewFailure;
    try {
        // A cask failure is held rather than thrown at once, so the feed job can be ended first.
        auto checkingBrew = m_scope.guard(brewJob.result());
        brewUpdates = co_await std::move(checkingBrew);
    } catch (...) {
        brewFailure = std::current_exception();
    }
    if (brewFailure) {
        // The feed check is asked to stop, but the discovery still ends only after it has ended,
        // so no half-finished check outlives the failed discovery unnoticed.
        sparkleJob.cancel();
        try {
            auto ending = m_scope.guard(sparkleJob.result());
            co_await std::move(ending);
        } catch (...) {
        }
        // The cask failure is what the discovery reports; the feed job's own outcome, result or
        // error, is dropped.
        std::rethrow_exception(brewFailure);
    }
    // A feed failure after a successful cask check ends the discovery with that failure and no
    // results.
    auto checkingFeeds = m_scope.guard(sparkleJob.result());
    QList<SparkleUpdate> sparkleUpdates = co_await std::move(checkingFeeds);

    // The filters run one after the other and keep order; the App Store updates below never go
    // through the skip filter.
    const QList<BrewUpdate> shownBrew = co_await filterSkippedBrewUpdates(std::move(brewUpdates));
    const QList<SparkleUpdate> shownSparkle = co_await filterSkippedSparkleUpdates(std::move(sparkleUpdates));

    QList<MASUpdate> masUpdates;
    // Asked only when the setting was on at the start of this discovery.
    if (masEnabled) masUpdates = co_await checkMASUpdates(applications);

    m_logger.info(QStringLiteral("Update discovery completed: %1 brew, %2 sparkle, %3 MAS updates")
                      .arg(shownBrew.size())
                      .arg(shownSparkle.size())
                      .arg(masUpdates.size()));
    co_return UpdateDiscoveryResult{shownBrew, shownSparkle, masUpdates};
}

namespace {
QString skipLabel(const BrewUpdate &u) { return u.caskName; }
QString skipLabel(const SparkleUpdate &u) { return u.applicationId; }
} // namespace

// Keeps, in input order, every update whose bundle identifier and available version the skip
// service has not marked. The label in the logs is the cask name for casks and the application id
// for feed updates, and `kind` only changes the log text. Three updates with one skipped give 2
// kept, 1 skipped, started with 3.
template<typename Update>
QCoro::Task<QList<Update>> UpdateService::filterSkipped(QList<Update> updates, bool sparkle) {
    const QString kind = sparkle ? QStringLiteral("Sparkle ") : QString();
    const auto total = updates.size();
    m_logger.info(QStringLiteral("Filtering %1 %2 updates for skipped versions").arg(total).arg(sparkle ? QStringLiteral("Sparkle") : QStringLiteral("Brew")));
    QList<Update> kept;
    int skipped = 0;
    for (const Update &update : updates) {
        const bool isSkipped = m_skipUpdateService.isVersionSkipped(update.bundleIdentifier, update.availableVersion);
        if (isSkipped)
            m_logger.info(QStringLiteral("Hiding update for app %1 version %2 - was previously skipped")
                              .arg(update.bundleIdentifier, update.availableVersion));
        m_logger.info(QStringLiteral("Update %1 v%2: shouldShow = %3")
                          .arg(skipLabel(update), update.availableVersion, isSkipped ? QStringLiteral("false") : QStringLiteral("true")));
        if (isSkipped) {
            ++skipped;
            m_logger.info(QStringLiteral("Skipping %1update for %2 v%3 - version was previously skipped")
                              .arg(kind, skipLabel(update), update.availableVersion));
        } else {
            kept.append(update);
        }
    }
    m_logger.info(QStringLiteral("Filtered result: %1 %2updates after removing %3 skipped versions (started with %4)")
                      .arg(kept.size())
                      .arg(kind)
                      .arg(skipped)
                      .arg(total));
    co_return kept;
}

QCoro::Task<QList<BrewUpdate>> UpdateService::filterSkippedBrewUpdates(QList<BrewUpdate> updates) {
    // The two wrappers differ only in the log wording they choose.
    co_return co_await filterSkipped(std::move(updates), false);
}

QCoro::Task<QList<SparkleUpdate>> UpdateService::filterSkippedSparkleUpdates(QList<SparkleUpdate> updates) {
    co_return co_await filterSkipped(std::move(updates), true);
}

// The skip is recorded per bundle identifier, while the cache entry is keyed by application id.
QCoro::Task<> UpdateService::skipBrewUpdate(QString applicationId, QString version, QString bundleIdentifier) {
    m_skipUpdateService.skipVersion(bundleIdentifier, version);
    // Only the entry goes; the check time stays, so the skipped update does not come back from
    // the cache before the next real check.
    m_brewUpdatesCache.remove(applicationId);
    m_logger.info(QStringLiteral("Skipped Brew update version %1 for bundle %2").arg(version, bundleIdentifier));
    co_return;
}

// Same as skipBrewUpdate, but for the feed channel's cache, which the channel keeps itself.
QCoro::Task<> UpdateService::skipSparkleUpdate(QString applicationId, QString version, QString bundleIdentifier) {
    m_skipUpdateService.skipVersion(bundleIdentifier, version);
    m_sparkleChannel.removeCachedUpdate(applicationId);
    m_logger.info(QStringLiteral("Skipped Sparkle update version %1 for bundle %2").arg(version, bundleIdentifier));
    co_return;
}

// ---------------------------------------------------------------------------------------------
// Mac App Store

QCoro::Task<QList<MASUpdate>> UpdateService::checkMASUpdates(QList<Application> applications) {
    // Counts the applications with an App Store record; with none, the App Store tool is not asked
    // at all.
    int records = 0;
    for (const auto &app : std::as_const(applications))
        if (app.masApp) ++records;
    if (records == 0) {
        m_logger.info(QStringLiteral("No MAS apps found for update checking"));
        co_return QList<MASUpdate>{};
    }
    m_logger.info(QStringLiteral("Checking MAS updates for %1 apps").arg(records));

    QList<MASUpdate> outdated;
    bool toolMissing = false;
    // A missing tool is the one failure that yields an empty list. Any other MASError or
    // std::exception is logged and rethrown, and other exception types pass through unlogged.
    try {
        auto listing = m_scope.guard(m_masService.getOutdatedApps());
        outdated = co_await std::move(listing);
    } catch (const MASError &e) {
        if (e.kind() != MASError::Kind::NotInstalled) {
            m_logger.error(QStringLiteral("Failed to check MAS updates: ") + e.description());
            throw;
        }
        toolMissing = true;
    } catch (const std::exception &e) {
        m_logger.error(QStringLiteral("Failed to check MAS updates: ") + errorDescription(e));
        throw;
    }
    // The warning and the empty result come after the handler, driven by the flag set inside it.
    if (toolMissing) {
        m_logger.warning(QStringLiteral("MAS CLI not found - skipping MAS update check"));
        co_return QList<MASUpdate>{};
    }

    QList<MASUpdate> result;
    // The tool may list apps outside the given list; only entries whose appId equals the App Store
    // id of a given application are kept.
    for (const MASUpdate &entry : outdated) {
        const bool belongsToApp = std::any_of(applications.cbegin(), applications.cend(),
                                              [&](const Application &app) { return app.masApp && app.masApp->id == entry.appId; });
        if (!belongsToApp) continue;
        result.append(entry);
        m_logger.info(QStringLiteral("Found MAS update for %1: %2 -> %3").arg(entry.appName, entry.currentVersion, entry.availableVersion));
    }
    co_return result;
}

QCoro::Task<> UpdateService::updateMASApp(MASUpdate update, ProgressCallback progressHandler) {
    m_logger.info(QStringLiteral("Starting MAS update for app ID: ") + update.appId);
    // Any failure is logged with the app's name and rethrown unchanged.
    try {
        auto upgrading = m_scope.guard(m_masService.upgradeApp(update.appId, progressHandler));
        co_await std::move(upgrading);
    } catch (...) {
        m_logger.error(QStringLiteral("Failed to update MAS app %1: %2").arg(update.appName, describe(std::current_exception())));
        throw;
    }
    m_logger.info(QStringLiteral("Successfully updated MAS app: ") + update.appName);
}

// ---------------------------------------------------------------------------------------------
// Cask update check

QCoro::Task<QList<BrewUpdate>> UpdateService::checkBrewUpdates(QList<Application> applications, bool hasAdminPermission) {
    // `brew outdated` only reads Homebrew's state and never needs root. It therefore always runs
    // without administrator rights, whatever the caller allows: a failing check must never make
    // the runner retry through the askpass password dialog for a command that cannot need it.
    Q_UNUSED(hasAdminPermission);

    // Within the cache lifetime the cached updates come back without running brew, whatever list
    // of applications is passed.
    if (isFresh(m_lastBrewUpdateCheck)) {
        m_logger.info(QStringLiteral("Using cached Brew update results"));
        co_return m_brewUpdatesCache.values();
    }
    m_logger.info(QStringLiteral("Checking for Brew updates..."));

    // Only applications that are both marked adopted and carry an adopted cask take part.
    QList<Application> adopted;
    for (const auto &app : std::as_const(applications)) // a shared list: reading must not copy it
        if (app.alreadyAdopted && app.adoptedCask) adopted.append(app);
    // Having no adopted applications still counts as a check: the stamp is set and the cache
    // emptied, so calls within the lifetime return nothing without running brew.
    if (adopted.isEmpty()) {
        m_logger.info(QStringLiteral("No Brew-managed applications found"));
        m_lastBrewUpdateCheck = Clock::current().now();
        m_brewUpdatesCache.clear();
        co_return QList<BrewUpdate>{};
    }
    m_logger.info(QStringLiteral("Checking updates for %1 Brew-managed applications").arg(adopted.size()));

    // Both administrator flags are off, as the comment above requires; the output goes to the
    // parser along with the adopted list.
    auto run = m_scope.guard(m_brewService.runBrewCommand(outdatedCheckArguments(), /*requiresAdmin*/ false,
                                                          /*toleratesOutdatedExit*/ true, /*output*/ {},
                                                          /*hasAdminPermission*/ false));
    const QString output = co_await std::move(run);
    co_return parseBrewOutdatedOutput(output, adopted);
}

QList<BrewUpdate> UpdateService::parseBrewOutdatedOutput(const QString &output, const QList<Application> &adoptedApplications) {
    // Empty output or an empty JSON list means nothing is outdated. It counts as a completed
    // check, stamped, with an empty cache.
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("[]")) {
        m_logger.info(QStringLiteral("No outdated casks found"));
        m_lastBrewUpdateCheck = Clock::current().now();
        m_brewUpdatesCache.clear();
        return {};
    }

    // Stateless UTF-8 encoding of the whole text; an encoding error throws rather than passing
    // damaged bytes to the JSON parser.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(trimmed);
    if (encoder.hasError()) {
        m_logger.error(QStringLiteral("Failed to convert outdated result to UTF-8 data"));
        throw BrewError::commandFailed(QStringLiteral("Invalid character encoding in brew output"), std::nullopt);
    }

    QJsonArray entries;
    std::optional<BrewError> parseFailure;
    QString parseFailureText;
    QJsonParseError jsonError;
    // Two shapes are accepted: an object whose "casks" is a list of objects, or a top-level list
    // of objects.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &jsonError);
    if (jsonError.error != QJsonParseError::NoError) {
        parseFailureText = QStringLiteral("%1 at offset %2").arg(jsonError.errorString()).arg(jsonError.offset);
        parseFailure = BrewError::commandFailed(QStringLiteral("Could not read the JSON from brew outdated: ") + parseFailureText, std::nullopt);
    } else if (document.isObject()) {
        const QJsonObject root = document.object();
        // An empty object, or one without a valid "casks" list, only warns and leaves entries
        // empty, which below counts as nothing outdated. For example, {"formulae": []} logs
        // ["formulae"] and clears the cache.
        const auto casks = root.isEmpty() ? std::nullopt : objectArray(root.value(QLatin1String("casks")));
        if (casks) {
            entries = *casks;
        } else {
            m_logger.warning(QStringLiteral("Root object exists but no 'casks' array found. Keys: ") + quotedKeyList(root.keys()));
        }
    } else if (auto list = objectArray(document.array()); document.isArray() && list) {
        entries = *list;
    } else {
        m_logger.error(QStringLiteral("Unexpected JSON structure - not an object or array"));
        parseFailure = BrewError::commandFailed(QStringLiteral("Unexpected JSON structure from brew outdated"), std::nullopt);
        parseFailureText = parseFailure->debugText();
    }

    // A failed parse does not update the stamp, so the next call runs brew again. Meanwhile the
    // cached updates stand in, and with none cached the failure is thrown.
    if (parseFailure) {
        m_logger.error(QStringLiteral("JSON parsing error: ") + parseFailureText);
        if (!m_brewUpdatesCache.isEmpty()) {
            m_logger.info(QStringLiteral("JSON parsing failed, using cached update data (%1 updates)").arg(m_brewUpdatesCache.size()));
            return m_brewUpdatesCache.values();
        }
        m_logger.warning(QStringLiteral("JSON parsing failed and no cached data available, will retry on next request"));
        throw *parseFailure;
    }

    // Stamped like a real check, so the empty result holds for the cache lifetime.
    if (entries.isEmpty()) {
        m_logger.info(QStringLiteral("No outdated casks in JSON result"));
        m_lastBrewUpdateCheck = Clock::current().now();
        m_brewUpdatesCache.clear();
        return {};
    }

    // The cache is rebuilt from this output alone: a cask no longer listed drops out.
    m_brewUpdatesCache.clear();
    QList<BrewUpdate> result;
    for (const auto &value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        const QJsonValue nameValue = entry.value(QLatin1String("name"));
        if (!nameValue.isString()) {
            m_logger.warning(QStringLiteral("Cask missing 'name' field, skipping"));
            continue;
        }
        const QString name = nameValue.toString();
        const auto installed = installedVersions(entry);
        const auto offered = offeredVersion(entry);
        // Entries without a name text or without version information are skipped with a warning;
        // the first installed version stands for the entry.
        if (!installed || installed->isEmpty() || !offered) {
            m_logger.warning(QStringLiteral("Cask '") + name + QStringLiteral("' missing version information, skipping"));
            continue;
        }
        const QString installedVersion = installed->first();

        const auto app = std::find_if(adoptedApplications.cbegin(), adoptedApplications.cend(),
                                      [&](const Application &a) { return a.adoptedCask && a.adoptedCask->name == name; });
        // Outdated casks that belong to no adopted application are skipped without a log.
        if (app == adoptedApplications.cend()) continue;

        // Equal texts are skipped without comparing; different ones still need caskVersionIsNewer
        // to call the offered version newer.
        if (installedVersion == *offered || !isVersion(*offered, installedVersion)) {
            m_logger.info(QStringLiteral("Skipping cask update for ") + name + QStringLiteral(": versions are the same or not newer"));
            continue;
        }
        BrewUpdate update;
        // Application id abc offered 2.0 gives the id abc_2.0; the cache is keyed by the
        // application id alone.
        update.id = app->id + QLatin1Char('_') + *offered;
        update.applicationId = app->id;
        update.bundleIdentifier = app->bundleIdentifier;
        update.caskName = name;
        update.currentVersion = installedVersion;
        update.availableVersion = *offered;
        update.updateType = BrewUpdate::UpdateType::CaskUpdate;
        result.append(update);
        m_brewUpdatesCache.insert(app->id, update);
    }
    // The stamp is set only after a complete parse.
    m_lastBrewUpdateCheck = Clock::current().now();
    return result;
}

// Thin forwards to the shared version and token rules; isVersion(candidate, reference) is true
// when candidate is newer by the cask rule.
QList<qint64> UpdateService::normalizedVersionComponents(const QString &version) { return caskVersionComponents(version); }

bool UpdateService::isVersion(const QString &candidate, const QString &reference) { return caskVersionIsNewer(candidate, reference); }

bool UpdateService::isValidCaskToken(const QString &token) { return zendry::isValidCaskToken(token); }

// ---------------------------------------------------------------------------------------------
// Cask update run

QCoro::Task<bool> UpdateService::updateViaBrew(BrewUpdate update, bool hasAdminPermission, async::CancellationToken cancel) {
    const QString key = update.applicationId;
    // A second start for an application with a running update returns false instead of failing.
    if (m_activeBrewUpdates.contains(key)) {
        m_logger.warning(QStringLiteral("Brew update already in progress for application ") + key);
        co_return false;
    }
    // Cancelled before it starts: nothing is registered, and the caller gets CancelledError.
    if (cancel.isCancelled()) {
        m_logger.info(QStringLiteral("Brew update for application %1 was cancelled before it started").arg(key));
        throw async::CancelledError();
    }
    m_logger.info(QStringLiteral("Updating application ") + key + QStringLiteral(" via Brew"));

    // The run is a job of its own: it goes on to its end even when the caller stops waiting, and
    // until then a new start for this application is refused. The caller's cancel stops it
    // between its steps.
    auto job = async::Job<void>::start([this, update, hasAdminPermission, key, cancel](async::CancellationToken) {
        return runBrewUpgrade(update, hasAdminPermission, key, cancel);
    });
    // Registered before the first await, so a start that arrives while this one waits is refused.
    m_activeBrewUpdates.insert(key, job);

    std::exception_ptr failure;
    try {
        auto running = m_scope.guard(job.result());
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry is removed only if it still belongs to this job, so an entry of a different job is
    // left alone. This also runs on failure, before the failure is rethrown.
    if (m_activeBrewUpdates.value(key).sameAs(job)) removeActiveBrewUpdate(key);
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

void UpdateService::removeActiveBrewUpdate(const QString &applicationId) {
    m_activeBrewUpdates.remove(applicationId);
    m_logger.info(QStringLiteral("Cleaned up active brew update task for ") + applicationId);
}

QCoro::Task<> UpdateService::runBrewUpgrade(BrewUpdate update, bool hasAdminPermission, QString applicationId,
                                             async::CancellationToken cancel) {
    // The cask name is the token brew receives.
    const QString token = update.caskName;
    // The token becomes an argument of brew: one that looks like an option or a path would change
    // what the command does, and an unknown tap's would make brew fetch that tap, so it never gets
    // that far.
    auto check = m_scope.guard(m_caskService.refusalForBrew(token));
    if (const std::optional<QString> refusal = co_await std::move(check)) {
        m_logger.error(QStringLiteral("Refusing to update via Brew: ") + *refusal);
        throw BrewRefusal(*refusal);
    }

    // A failed cleanup never ends the run. The cancel check after it is the last point where a
    // cancel stops the run, since the upgrade itself runs to its end.
    co_await cleanupBeforeUpgrade(token, cancel);
    stopIfCancelled(cancel, token, QStringLiteral("before the upgrade"));

    m_logger.info(QStringLiteral("Upgrading ") + token + QStringLiteral(" with --force"));
    std::exception_ptr failure;
    try {
        // Only the upgrade passes the caller's administrator permission to the runner.
        auto upgrading = m_scope.guard(m_brewService.runBrewCommand(
            upgradeArguments(token),
            /*requiresAdmin*/ false, /*toleratesOutdatedExit*/ true, /*output*/ {}, hasAdminPermission));
        co_await std::move(upgrading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString description = describe(failure);
        m_logger.error(QStringLiteral("Update failed for ") + token + QStringLiteral(": ") + description);
        // "even with Admin Password permission" is only true when the run had it (the runner then
        // retried as administrator). Without it, the runner's own failure is the right message:
        // the missing permission when sudo wanted a password, else brew's error as it is.
        const bool permissionRelated = description.contains(QLatin1String("Operation not permitted")) ||
                                       description.contains(QLatin1String("sudo: a terminal is required")) ||
                                       description.contains(QLatin1String("sudo: a password is required"));
        // Without administrator permission, or for a failure of another kind, brew's failure is
        // rethrown unchanged.
        if (permissionRelated && hasAdminPermission) {
            m_logger.error(QStringLiteral("Permission-related update failure for ") + token);
            throw BrewError::commandFailed(kManualUpdateMessage, std::nullopt);
        }
        std::rethrow_exception(failure);
    }

    // Once brew has upgraded, a cancel no longer counts: the run verifies and reports what is on
    // disk now, so the caller can show it.
    if (cancel.isCancelled()) m_logger.info(QStringLiteral("Cancelled update of %1 had already been upgraded by brew").arg(token));
    // verifyBrewUpdate counts a check it could not run as success, so only a listing that still
    // names the cask fails here.
    const bool verified = co_await verifyBrewUpdate(token);
    if (!verified) {
        // brew ended without an error, yet still lists the cask as outdated: the new version is
        // not installed. Calling that a success would hide the update until the next check, so
        // the run fails and the update stays in the cache and in the user's list.
        m_logger.warning(QStringLiteral("Update may have failed for ") + token + QStringLiteral(" - version check failed"));
        throw BrewError::commandFailed(
            QStringLiteral("brew upgrade finished, but Homebrew still lists %1 as outdated. The update was not installed; try again or update manually")
                .arg(token),
            std::nullopt);
    }
    m_logger.info(QStringLiteral("Update verified successful for ") + token);
    // The cache entry goes only after a verified success; on any failure it stays, so the update
    // remains listed.
    m_brewUpdatesCache.remove(applicationId);
    m_logger.info(QStringLiteral("Successfully updated ") + token);
}

QCoro::Task<> UpdateService::cleanupBeforeUpgrade(QString token, async::CancellationToken cancel) {
    // The token is checked again here, and a refusal skips the cleanup with a warning instead of
    // failing the run.
    auto check = m_scope.guard(m_caskService.refusalForBrew(token));
    if (const std::optional<QString> refusal = co_await std::move(check)) {
        m_logger.warning(QStringLiteral("Cleanup skipped: ") + *refusal);
        co_return;
    }
    m_logger.info(QStringLiteral("Cleaning up before upgrade for ") + token);
    // A failed cleanup is logged, and the upgrade goes on.
    try {
        auto cleaning = m_scope.guard(m_brewService.runBrewCommand(cleanupArguments(token), /*requiresAdmin*/ false,
                                                                   /*toleratesOutdatedExit*/ true, /*output*/ {},
                                                                   /*hasAdminPermission*/ false));
        co_await std::move(cleaning);
        m_logger.info(QStringLiteral("Cleanup completed for ") + token);
    } catch (...) {
        m_logger.warning(QStringLiteral("Cleanup failed for ") + token + QStringLiteral(", continuing anyway: ") +
                         describe(std::current_exception()));
    }
    // A short breath between cleanup and upgrade; an early end of the wait is no failure.
    auto pausing = m_scope.guard(async::sleep(kPauseAfterCleanup, cancel));
    co_await std::move(pausing);
}

// Throws CancelledError when the token is cancelled, after logging where the run stopped.
void UpdateService::stopIfCancelled(const async::CancellationToken &cancel, const QString &token, const QString &where) {
    if (!cancel.isCancelled()) return;
    m_logger.info(QStringLiteral("Cancelled update of %1 stopped %2").arg(token, where));
    throw async::CancelledError();
}

QCoro::Task<bool> UpdateService::verifyBrewUpdate(QString token) {
    QString output;
    // A verification that cannot run counts as success, so a working upgrade is not reported as
    // failed because of a failed check.
    try {
        auto verifying = m_scope.guard(m_brewService.runBrewCommand(verifyArguments(token),
                                                                    /*requiresAdmin*/ false, /*toleratesOutdatedExit*/ true,
                                                                    /*output*/ {}, /*hasAdminPermission*/ false));
        output = co_await std::move(verifying);
    } catch (...) {
        m_logger.warning(QStringLiteral("Could not verify update status for ") + token + QStringLiteral(": ") +
                         describe(std::current_exception()));
        co_return true;
    }
    // The cask counts as outdated only when the output names it as a whole word: output listing
    // just firefox-nightly does not make firefox outdated.
    if (!output.isEmpty() && namesToken(output, token)) {
        m_logger.warning(QStringLiteral("Verification: ") + token + QStringLiteral(" still shows as outdated"));
        co_return false;
    }
    m_logger.info(QStringLiteral("Verification: ") + token + QStringLiteral(" is up-to-date"));
    co_return true;
}

// ---------------------------------------------------------------------------------------------
// Feed updates

// The feed channel keeps its own cache and running updates; these two only hand over to it.
QCoro::Task<QList<SparkleUpdate>> UpdateService::checkSparkleUpdates(QList<Application> applications) {
    auto check = m_sparkleChannel.checkSparkleUpdates(std::move(applications));
    co_return co_await std::move(check);
}

QCoro::Task<bool> UpdateService::updateViaSparkle(Application application, SparkleProgressHandler progressHandler,
                                                  async::CancellationToken cancel) {
    auto run = m_sparkleChannel.updateViaSparkle(std::move(application), std::move(progressHandler), std::move(cancel));
    co_return co_await std::move(run);
}

// ---------------------------------------------------------------------------------------------
// Cache clearing

QCoro::Task<> UpdateService::clearCache(QString applicationId) {
    // Drops this application's entries but keeps the stamp, so within the lifetime the cached list
    // comes back without it.
    m_brewUpdatesCache.remove(applicationId);
    m_sparkleChannel.removeCachedUpdate(applicationId);
    m_logger.info(QStringLiteral("Cleared update cache for application: ") + applicationId);
    co_return;
}

// Only the cask service's installed-casks cache is cleared; the update caches stay.
QCoro::Task<> UpdateService::clearAdoptionCaches() {
    auto clearing = m_scope.guard(m_caskService.clearInstalledCasksCache());
    co_await std::move(clearing);
    m_logger.info(QStringLiteral("Cleared adoption-related caches"));
    co_return;
}

QCoro::Task<> UpdateService::clearAllCaches() {
    // Resetting the stamp makes the next cask check run brew, however recent the last one was.
    m_lastBrewUpdateCheck.reset();
    m_brewUpdatesCache.clear();
    m_logger.info(QStringLiteral("Brew update cache refreshed"));
    refreshSparkleCache();
    m_masService.clearCache();
    m_logger.info(QStringLiteral("MAS update cache cleared"));
    m_logger.info(QStringLiteral("All update caches cleared"));
    co_return;
}

void UpdateService::refreshSparkleCache() {
    // The channel's cache is cleared at once, during the caller's pass.
    m_sparkleChannel.clearCache();
    // SparkleService's own caches (and any running feed update) are cleared by a job of its own
    // that starts on a later pass of the event loop; nobody waits for it.
    [](std::weak_ptr<bool> alive, SparkleService &sparkle) -> QCoro::Task<> {
        co_await async::yieldToEventLoop();
        // The SparkleService reference is used only if the flag still exists and is true. Either a
        // gone owner or the destructor's false stops the job first.
        const auto guard = alive.lock();
        if (!guard || !*guard) co_return;
        sparkle.clearCache();
    }(m_alive, m_sparkleService);
    m_logger.info(QStringLiteral("Sparkle update cache refreshed"));
}

} // namespace zendry
