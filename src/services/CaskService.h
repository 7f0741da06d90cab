// The one place that knows which casks exist and which are installed: the catalogue from the
// Homebrew cask index (cached 1800 s with its name tables), the installed casks (`brew list
// --cask`, cached 300 s), the suggestions and best match for an application, the check of a
// typed cask token and the adoption of an application into Homebrew.
//
// Lives on the GUI thread like every service; parsing the index and matching run on the thread
// pool and are awaited, split into pool tasks that never wait for one another. Only the list
// without deprecated casks is kept; the list with them is downloaded and read anew on every
// request. Neither the bytes nor the reader's buffers are kept.
#pragma once

#include "core/Async.h"
#include "model/CaskAdoptionError.h"
#include "model/CaskError.h"
#include "model/CustomCaskValidationResult.h"
#include "model/Records.h"
#include "services/BrewService.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zendry {

class Logger;

namespace caskmatch {
struct CaskCatalogue;
class InstalledCaskIndex;
class MatchDataCache;
class PreparedCasks;
} // namespace caskmatch

class CaskService {
public:
    static constexpr double catalogueLifetime = 1800;
    static constexpr double installedLifetime = 300;

    CaskService(Logger &logger, BrewService &brewService);
    ~CaskService();
    CaskService(const CaskService &) = delete;
    CaskService &operator=(const CaskService &) = delete;

    // Whether a typed token can be used to adopt an application (the token exactly as given).
    // A token is looked up as typed; one that the catalogue has but that brew would misread is
    // answered InvalidToken.
    QCoro::Task<CustomCaskValidationResult> validateCustomCask(QString token, QList<Application> applications);

    // The catalogue in index order. Without deprecated casks it is cached for 1800 s together
    // with its lookup tables; with them it is downloaded and read anew (fresh ids) on every
    // request and never kept. Requests are never merged: each one that finds no fresh catalogue
    // downloads the index itself.
    QCoro::Task<QList<Cask>> getAllCasks(bool includeDeprecated);
    // The catalogue (without deprecated casks) of the last successful download however old, for a
    // pass that could not fetch the index anew; none before the first.
    std::optional<QList<Cask>> lastKnownCasks() const;
    // The installed cask tokens from `brew list --cask`, cached for 300 s.
    QCoro::Task<QStringList> getInstalledCasks();
    // The installed cask that already manages the application: the cask of the earliest token
    // scoring highest above 0.5, or none.
    QCoro::Task<std::optional<Cask>> findBestMatch(Application application, QStringList tokens, QList<Cask> casks);
    // Up to five suggestions, best first, with their confidence.
    QCoro::Task<QList<Cask>> findCaskOptions(Application application, QList<Cask> allCasks);
    // The same for many applications at once (one answer per application, in order), spread over
    // the thread pool.
    QCoro::Task<QList<QList<Cask>>> findCaskOptions(QList<Application> applications, QList<Cask> allCasks);
    QCoro::Task<QList<std::optional<Cask>>> findBestMatches(QList<Application> applications, QStringList tokens, QList<Cask> casks);

    // What matching many applications against given lists needs, made once on the pool: the
    // answers are those of findBestMatch and findCaskOptions, and may be asked for on any thread.
    struct Matching {
        // The installed cask that manages the application (none without installed tokens).
        std::optional<Cask> bestMatch(const Application &application) const;
        // Up to five suggestions, best first.
        QList<Cask> caskOptions(const Application &application) const;

        std::shared_ptr<const caskmatch::CaskCatalogue> catalogue; // whose tables the suggestions use
        std::shared_ptr<const caskmatch::PreparedCasks> prepared;
        std::shared_ptr<const caskmatch::InstalledCaskIndex> installed;
        QString home;
        std::function<void(const QString &)> log;
    };
    // Suggestions from `optionCasks`, best matches among `tokens` within `matchCasks`.
    QCoro::Task<std::shared_ptr<const Matching>> prepareMatching(QList<Cask> optionCasks, QStringList tokens, QList<Cask> matchCasks);

    // `brew install --cask --adopt <token>` (then "--no-quarantine" when asked). A token brew would
    // misread is refused with CaskAdoptionError::invalidToken before brew runs; a tap's
    // "user/repo/token" that the catalogue does not have, or cannot confirm because it could not be
    // loaded, with a BrewRefusal saying so in the words of refusalForBrew (no command ran).
    QCoro::Task<> adoptCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission);
    // `brew install --cask --force <token>` (then "--no-quarantine" when asked); refused as above.
    QCoro::Task<> forceInstallCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission);
    // The catalogue cask (without deprecated casks) whose token is exactly this one.
    QCoro::Task<std::optional<Cask>> findCask(QString token);
    QCoro::Task<> clearInstalledCasksCache();

    // The candidate pool of the suggestions (on the calling thread).
    QList<Cask> findCandidates(const Application &application, const QList<Cask> &allCasks) const;
    // The casks of the index bytes; throws JsonReadError or CaskError.
    static QList<Cask> parseCasks(const QByteArray &data, bool includeDeprecated);

    static QString transformedName(const QString &loweredText);
    static double matchScore(const Application &application, const Cask &cask);
    static bool globMatches(const QString &text, const QString &pattern);
    static bool isVariantToken(const QString &token, const QStringList &tokens);
    // Homebrew's token alphabet: lower-case letters, digits, "-", "_", ".", "@", "+", and "/" for a
    // tap ("user/repo/token"); never a leading "-" and never the name of a cask file.
    static bool isValidToken(const QString &token);
    // Whether a token may go to brew's command line, for any command built from it: valid, and a
    // tap's token only when the catalogue has it (brew would fetch any other tap from the
    // network). Throws what the catalogue request throws, for a tap's token only.
    enum class BrewTokenCheck { Passes, InvalidToken, TapTokenNotInCatalogue };
    QCoro::Task<BrewTokenCheck> checkTokenForBrew(QString token);
    // The same check, answered in words for the user: none when the token may go to brew, else
    // why not. A catalogue that cannot be had confirms no tap's token (its failure is logged).
    QCoro::Task<std::optional<QString>> refusalForBrew(QString token);

    // What the caches and tables hold now.
    std::optional<QStringList> cachedInstalledCasks() const { return m_cachedInstalledCasks; }
    std::optional<QDateTime> lastInstalledCacheUpdate() const { return m_lastInstalledCacheUpdate; }
    std::optional<QDateTime> lastCacheUpdate() const { return m_lastCacheUpdate; }
    std::optional<Cask> caskNameLookup(const QString &key) const;
    QList<Cask> transformedNameLookup(const QString &key) const;
    QList<Cask> officialNameLookup(const QString &key) const;

private:
    using CataloguePtr = std::shared_ptr<const caskmatch::CaskCatalogue>;

    // The casks of a fresh download of the index, read on the pool.
    QCoro::Task<QList<Cask>> downloadCasks(bool includeDeprecated);
    // Downloads the catalogue without deprecated casks, builds its tables and stores it.
    QCoro::Task<CataloguePtr> buildCatalogue();
    std::shared_ptr<Matching> newMatching() const;
    QCoro::Task<std::shared_ptr<const caskmatch::PreparedCasks>> preparedFor(QList<Cask> casks);
    QCoro::Task<std::shared_ptr<const caskmatch::InstalledCaskIndex>> installedIndexFor(QList<Cask> casks, QStringList tokens);
    // Throws before an adoption or forced install runs brew when the token may not reach it.
    QCoro::Task<> refuseTokenBrewMayNotTake(QString token);
    // The version-mismatch failure that a failed adoption's description reveals, if any.
    static std::optional<CaskAdoptionError> versionMismatch(const QString &description, const QString &token);

    Logger &m_logger;
    BrewService &m_brewService;
    CataloguePtr m_catalogue; // the list without deprecated casks and its tables
    std::optional<QDateTime> m_lastCacheUpdate;
    std::optional<QStringList> m_cachedInstalledCasks;
    std::optional<QDateTime> m_lastInstalledCacheUpdate;

    std::unique_ptr<caskmatch::MatchDataCache> m_matchCache;
    // A download, pool work or brew run still going when this service goes never resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
