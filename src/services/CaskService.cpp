/*
 * Downloads and reads the Homebrew cask index on the thread pool, keeps the list without
 * deprecated casks as one shared catalogue with its lookup tables, caches the installed tokens
 * that brew lists, and answers suggestion and best-match requests. Matching first prepares shared
 * data once (the prepared casks, the installed index or both) in a Matching object, then splits
 * the per-application work into pool chunks that read that object. Every awaited download, pool
 * task or brew run goes through m_scope.guard, so none of them resumes into a destroyed service.
 * m_catalogue is replaced whole, never changed in place, so holders of the old pointer keep a
 * consistent list and tables. Adoption and forced install pass the token through the same brew
 * check that refusalForBrew puts into words, then run brew and drop the installed cache.
 */
#include "services/CaskService.h"

#include "model/CaskToken.h"

#include "core/Clock.h"
#include "core/Locations.h"
#include "platform/Memory.h"
#include "services/CaskIndexParser.h"
#include "services/CaskMatcher.h"
#include "services/CaskScoring.h"
#include "services/ParallelSlices.h"
#include "services/Logger.h"

#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>


namespace zendry {

using caskmatch::AppKeys;
using caskmatch::CaskCatalogue;
using caskmatch::PreparedCasks;

namespace {

// Fresh only when a time is stored and fewer than `lifetime` seconds have passed since it. A
// missing time, never set or cleared, counts as stale. With lifetime 300, 299.9 s is fresh and 300
// s is not.
bool isFresh(const std::optional<QDateTime> &since, double lifetime) { return since && Clock::secondsSince(*since) < lifetime; }

} // namespace

// The match cache is made here and never reset, so findCandidates, preparedFor and
// installedIndexFor can dereference m_matchCache without a check.
CaskService::CaskService(Logger &logger, BrewService &brewService)
    : m_logger(logger), m_brewService(brewService), m_matchCache(std::make_unique<caskmatch::MatchDataCache>()) {}

// Defined in this file, where the caskmatch types it includes are complete, so
// unique_ptr<MatchDataCache> can delete its object.
CaskService::~CaskService() = default;

// --- Catalogue --------------------------------------------------------------------------------

QCoro::Task<QList<Cask>> CaskService::downloadCasks(bool includeDeprecated) {
    // Whatever this awaits (the download, then the pool) may end after this service is gone.
    auto fetch = m_scope.guard(m_brewService.fetchCaskIndexData());
    // The fetch is guarded before the await, so this coroutine does not resume if the service is
    // gone when the download ends.
    QByteArray data = co_await std::move(fetch);
    // Reading the index is split into pool tasks that this coroutine awaits; the bytes and the
    // reader's buffers are let go on the pool as soon as the casks are read.
    auto opening = async::runInPool([data = std::move(data), includeDeprecated]() mutable {
        auto document = std::make_shared<const caskindex::IndexDocument>(data);
        // Drops the captured bytes as soon as the document exists, on the pool thread, instead of
        // whenever the lambda itself is destroyed.
        data = QByteArray();
        return std::make_shared<const caskindex::IndexReading>(caskindex::IndexReading{std::move(document), includeDeprecated});
    });
    auto open = m_scope.guard(std::move(opening));
    std::shared_ptr<const caskindex::IndexReading> reading = co_await std::move(open);
    // The reading is moved in, so this coroutine holds no reference to the document while the
    // slices run.
    auto read = m_scope.guard(async::runSlicedInPool(std::move(reading)));
    co_return co_await std::move(read);
}

QCoro::Task<CaskService::CataloguePtr> CaskService::buildCatalogue() {
    // Deprecated casks are left out: only this list ever becomes the catalogue.
    auto download = downloadCasks(false);
    QList<Cask> casks = co_await std::move(download);

    // Making the list's tables and matching data is split into pool tasks as well.
    auto tablesWork = std::make_shared<const caskmatch::LookupTables::Build>(caskmatch::LookupTables::Build{casks});
    auto preparedWork = std::make_shared<const caskmatch::PreparedCasks::Build>(caskmatch::PreparedCasks::Build{casks});
    // Both Build objects hold the list (QList shares its data), so dropping the local one leaves
    // them as its only holders in this frame.
    casks = QList<Cask>();
    // Both tasks are created before either is awaited, so the tables and the matching data are
    // made side by side.
    auto tablesTask = async::runSlicedInPool(std::move(tablesWork));
    auto preparedTask = async::runSlicedInPool(std::move(preparedWork));
    auto made = std::make_shared<CaskCatalogue>();
    auto tables = m_scope.guard(std::move(tablesTask));
    auto prepared = m_scope.guard(std::move(preparedTask));
    // `made` is filled only after both tasks finish, so a half-built catalogue is never stored.
    made->tables = co_await std::move(tables);
    made->prepared = co_await std::move(prepared);
    CataloguePtr catalogue = std::move(made);

    // The catalogue is as old as its download; of two downloads in flight, the later to finish
    // is the one kept. The one it replaces is freed on the pool.
    CataloguePtr old = std::exchange(m_catalogue, catalogue);
    // This reference is dropped on the pool; if it was the last one, the old list is freed off the
    // GUI thread, while Matching objects or callers still holding it keep it alive.
    async::releaseInPool(std::move(old));
    // Set when this download finishes, so with two overlapping downloads the stored time belongs
    // to the catalogue that was kept.
    m_lastCacheUpdate = Clock::current().now();
    m_logger.info(QString::fromUtf8("Parsed %1 casks from API").arg(catalogue->casks().size()));
    // The reader's buffers and the bytes (about three times the index) are free now.
    platform::handBackFreeMemory();
    co_return catalogue;
}

QCoro::Task<QList<Cask>> CaskService::getAllCasks(bool includeDeprecated) {
    if (includeDeprecated) {
        // Never kept: every request downloads and reads the index again, so each list is the
        // index as it is now and its casks have ids of their own.
        auto download = downloadCasks(true);
        QList<Cask> casks = co_await std::move(download);
        m_logger.info(QString::fromUtf8("Parsed %1 casks from API (including deprecated)").arg(casks.size()));
        platform::handBackFreeMemory();
        co_return casks;
    }
    // Needs both a catalogue and a fresh time: lastKnownCasks still serves a stale catalogue, but
    // this path downloads again once 1800 s have passed.
    if (m_catalogue && isFresh(m_lastCacheUpdate, catalogueLifetime)) {
        m_logger.info(QString::fromUtf8("Using cached casks (%1 items)").arg(m_catalogue->casks().size()));
        co_return m_catalogue->casks();
    }
    // Each request that finds the catalogue missing or stale downloads on its own.
    auto build = buildCatalogue();
    // The built catalogue is returned rather than m_catalogue, which a download finishing during
    // this await may already have replaced.
    const CataloguePtr built = co_await std::move(build);
    co_return built->casks();
}

std::optional<QList<Cask>> CaskService::lastKnownCasks() const {
    if (!m_catalogue) return std::nullopt;
    return m_catalogue->casks();
}

QCoro::Task<QStringList> CaskService::getInstalledCasks() {
    // The cached tokens are reused only within 300 s. clearInstalledCasksCache, adoptCask and
    // forceInstallCask drop them, so the next call runs brew again.
    if (m_cachedInstalledCasks && isFresh(m_lastInstalledCacheUpdate, installedLifetime)) co_return QStringList(*m_cachedInstalledCasks);
    // Listing is read-only: it never asks for administrator rights.
    QStringList arguments;
    arguments << QString::fromUtf8("list") << QString::fromUtf8("--cask");
    auto run = m_scope.guard(m_brewService.runBrewCommand(arguments, false, false, {}, false));
    const QString out = co_await std::move(run);
    QStringList tokens;
    // \R splits on any line break, including \r\n. Lines that are blank after trimming are
    // dropped, so empty output gives an empty list.
    for (const QString &line : out.split(QRegularExpression(QString::fromUtf8("\\R")))) {
        const QString token = line.trimmed();
        if (!token.isEmpty()) tokens << token;
    }
    // The list and its time are stored only after brew succeeds; a run that throws leaves the
    // previous cache as it was.
    m_cachedInstalledCasks = tokens;
    m_lastInstalledCacheUpdate = Clock::current().now();
    m_logger.info(QString::fromUtf8("Found %1 installed casks").arg(tokens.size()));
    co_return tokens;
}

QCoro::Task<std::optional<Cask>> CaskService::findCask(QString token) {
    // A linear search by exact, case-sensitive token over the list without deprecated casks. The
    // first equal name wins.
    const QList<Cask> casks = co_await getAllCasks(false);
    for (const Cask &cask : casks)
        if (cask.name == token) co_return cask;
    co_return std::nullopt;
}

QCoro::Task<> CaskService::clearInstalledCasksCache() {
    // Both the list and its time are reset, so the next getInstalledCasks runs brew.
    m_cachedInstalledCasks.reset();
    m_lastInstalledCacheUpdate.reset();
    m_logger.info(QString::fromUtf8("Cleared installed casks cache"));
    co_return;
}

QList<Cask> CaskService::parseCasks(const QByteArray &data, bool includeDeprecated) {
    return caskindex::parseCasks(data, includeDeprecated);
}

std::optional<Cask> CaskService::caskNameLookup(const QString &key) const {
    if (!m_catalogue) return std::nullopt;
    // A negative result means no cask has this key. Otherwise it indexes this same catalogue's
    // cask list, which the tables were built from.
    const int i = m_catalogue->tables.caskName.lastValue(key);
    if (i < 0) return std::nullopt;
    return m_catalogue->casks()[i];
}

QList<Cask> CaskService::transformedNameLookup(const QString &key) const {
    QList<Cask> out;
    if (m_catalogue)
        for (int i : m_catalogue->tables.transformedName.values(key)) out << m_catalogue->casks()[i];
    return out;
}

QList<Cask> CaskService::officialNameLookup(const QString &key) const {
    QList<Cask> out;
    if (m_catalogue)
        for (int i : m_catalogue->tables.officialName.values(key)) out << m_catalogue->casks()[i];
    return out;
}

// --- Matching ---------------------------------------------------------------------------------

QString CaskService::transformedName(const QString &loweredText) { return caskmatch::transformedName(loweredText); }
double CaskService::matchScore(const Application &application, const Cask &cask) { return caskmatch::matchScore(application, cask); }
bool CaskService::globMatches(const QString &text, const QString &pattern) { return caskmatch::globMatches(text, pattern); }
bool CaskService::isVariantToken(const QString &token, const QStringList &tokens) { return caskmatch::isVariantToken(token, tokens); }

QList<Cask> CaskService::findCandidates(const Application &application, const QList<Cask> &allCasks) const {
    // Uses the catalogue's own prepared data when allCasks is its list, otherwise whatever the
    // match cache holds for that list.
    auto prepared = m_catalogue && m_catalogue->prepared->isSameList(allCasks) ? m_catalogue->prepared : m_matchCache->prepared(allCasks);
    // Failing both, the data is made here, on the calling thread, and is not remembered in the
    // match cache.
    if (!prepared) prepared = PreparedCasks::make(allCasks);
    QList<Cask> out;
    for (const auto &ref : caskmatch::findCandidates(AppKeys::make(application, Locations::current().homeDir), m_catalogue.get(), *prepared))
        out << ref.cask();
    return out;
}

namespace {

// Splits work over the applications into about one chunk per pool thread.
QList<std::pair<qsizetype, qsizetype>> chunks(qsizetype count) {
    // Aims at about 16 applications per chunk, capped by the pool's ideal thread count and at
    // least 1. With 8 threads, 50 applications give min(8, 65/16 = 4) = 4 parts; 200 give 8; 0
    // give 1.
    const qsizetype parts = std::max<qsizetype>(1, std::min<qsizetype>(QThread::idealThreadCount(), (count + 15) / 16));
    QList<std::pair<qsizetype, qsizetype>> out;
    for (qsizetype p = 0; p < parts; ++p) {
        // Integer bounds spread the remainder. With 50 and 4 parts the bounds are 0, 12, 25, 37,
        // 50.
        const qsizetype begin = count * p / parts, end = count * (p + 1) / parts;
        // A range is empty only when count is 0, so no applications means no chunks and no pool
        // tasks.
        if (end > begin) out.append({begin, end});
    }
    return out;
}

// Runs match(begin, end) over chunks of the applications side by side on the pool and hands
// back the answers in order.
template<typename R, typename Match>
QCoro::Task<QList<R>> matchInChunks(qsizetype count, Match match) {
    std::vector<QCoro::Task<QList<R>>> parts;
    for (const auto &chunk : chunks(count)) {
        const qsizetype begin = chunk.first, end = chunk.second;
        // Each task gets its own copy of `match`, so it keeps the captured Matching pointer and
        // application list alive until it ends.
        auto part = async::runInPool([match, begin, end] { return match(begin, end); });
        parts.push_back(std::move(part));
    }
    QList<R> result;
    result.reserve(count);
    // Parts are awaited in the order they were created, so the answers stay in application order
    // whichever chunk finishes first.
    for (auto &part : parts) result << co_await std::move(part);
    co_return result;
}

} // namespace

QCoro::Task<QList<Cask>> CaskService::findCaskOptions(Application application, QList<Cask> allCasks) {
    QList<Application> one;
    one.append(std::move(application));
    auto work = findCaskOptions(std::move(one), std::move(allCasks));
    QList<QList<Cask>> result = co_await std::move(work);
    // The single application yields a single answer; value(0) would give an empty list if there
    // were none.
    co_return result.value(0);
}

std::optional<Cask> CaskService::Matching::bestMatch(const Application &application) const {
    // No installed index means no installed tokens were given, so there is nothing to match
    // against.
    if (!installed) return std::nullopt;
    return installed->findBestMatch(AppKeys::make(application, home));
}

QList<Cask> CaskService::Matching::caskOptions(const Application &application) const {
    if (!prepared) return {};
    return caskmatch::findCaskOptions(AppKeys::make(application, home), application.displayName, catalogue.get(), *prepared, log);
}

QCoro::Task<std::shared_ptr<const PreparedCasks>> CaskService::preparedFor(QList<Cask> casks) {
    // The catalogue's own data, the data a request still using the same list made, or made now.
    // It is made before any matching starts, so no pool task ever waits for another.
    if (m_catalogue && m_catalogue->prepared->isSameList(casks)) co_return m_catalogue->prepared;
    std::shared_ptr<const PreparedCasks> prepared = m_matchCache->prepared(casks);
    if (prepared) co_return prepared;
    // The new data is remembered only after it is built, so two overlapping requests for the same
    // uncached list each build it.
    auto build = m_scope.guard(async::runSlicedInPool(std::make_shared<const PreparedCasks::Build>(PreparedCasks::Build{std::move(casks)})));
    prepared = co_await std::move(build);
    m_matchCache->remember(prepared);
    co_return prepared;
}

QCoro::Task<std::shared_ptr<const caskmatch::InstalledCaskIndex>> CaskService::installedIndexFor(QList<Cask> casks, QStringList tokens) {
    std::shared_ptr<const caskmatch::InstalledCaskIndex> index = m_matchCache->installedIndex(casks, tokens);
    if (index) co_return index;
    // The lists are moved into a single pool task; this index is built in one piece, not in
    // slices.
    auto work = async::runInPool([casks = std::move(casks), tokens = std::move(tokens)] { return caskmatch::InstalledCaskIndex::make(casks, tokens); });
    auto build = m_scope.guard(std::move(work));
    index = co_await std::move(build);
    m_matchCache->remember(index);
    co_return index;
}

std::shared_ptr<CaskService::Matching> CaskService::newMatching() const {
    auto matching = std::make_shared<Matching>();
    matching->catalogue = m_catalogue;
    // Read once, so every application of one pass is matched against the same home folder.
    matching->home = Locations::current().homeDir;
    // Matching runs on the pool and may outlive this service: it logs through a logger of its own.
    matching->log = [logger = m_logger](const QString &message) { logger.info(message); };
    return matching;
}

QCoro::Task<std::shared_ptr<const CaskService::Matching>> CaskService::prepareMatching(QList<Cask> optionCasks, QStringList tokens,
                                                                                      QList<Cask> matchCasks) {
    std::shared_ptr<Matching> matching = newMatching();
    // Both are made side by side on the pool.
    auto preparing = preparedFor(std::move(optionCasks));
    std::optional<QCoro::Task<std::shared_ptr<const caskmatch::InstalledCaskIndex>>> indexing;
    // With no tokens the index is neither built nor awaited and `installed` stays null, so
    // bestMatch answers none.
    if (!tokens.isEmpty()) indexing.emplace(installedIndexFor(std::move(matchCasks), std::move(tokens)));
    matching->prepared = co_await std::move(preparing);
    // The index task was created before `preparing` was awaited, so awaiting it second costs no
    // extra wait.
    if (indexing) matching->installed = co_await std::move(*indexing);
    co_return std::shared_ptr<const Matching>(std::move(matching));
}

QCoro::Task<QList<QList<Cask>>> CaskService::findCaskOptions(QList<Application> applications, QList<Cask> allCasks) {
    std::shared_ptr<Matching> matching = newMatching();
    auto preparing = preparedFor(std::move(allCasks));
    matching->prepared = co_await std::move(preparing);
    std::shared_ptr<const Matching> ready = std::move(matching);
    // The applications are captured by value, so the chunks read one shared list, not this
    // coroutine's frame.
    auto match = [ready, applications](qsizetype begin, qsizetype end) {
        QList<QList<Cask>> out;
        for (qsizetype i = begin; i < end; ++i) out << ready->caskOptions(applications.at(i));
        return out;
    };
    auto work = matchInChunks<QList<Cask>>(applications.size(), std::move(match));
    QList<QList<Cask>> result = co_await std::move(work);
    // The Matching goes to the pool here; if this was its last reference, it and any replaced
    // catalogue it holds are freed off the GUI thread.
    async::releaseInPool(std::move(ready));
    co_return result;
}

QCoro::Task<std::optional<Cask>> CaskService::findBestMatch(Application application, QStringList tokens, QList<Cask> casks) {
    // Without installed tokens no cask can already manage the application, so nothing is computed.
    if (tokens.isEmpty()) co_return std::nullopt;
    QList<Application> one;
    one.append(std::move(application));
    auto work = findBestMatches(std::move(one), std::move(tokens), std::move(casks));
    QList<std::optional<Cask>> result = co_await std::move(work);
    co_return result.value(0);
}

QCoro::Task<QList<std::optional<Cask>>> CaskService::findBestMatches(QList<Application> applications, QStringList tokens,
                                                                      QList<Cask> casks) {
    // One empty answer per application keeps the one-to-one order even when there is nothing to
    // match.
    if (tokens.isEmpty()) co_return QList<std::optional<Cask>>(applications.size());
    std::shared_ptr<Matching> matching = newMatching();
    auto indexing = installedIndexFor(std::move(casks), std::move(tokens));
    matching->installed = co_await std::move(indexing);
    std::shared_ptr<const Matching> ready = std::move(matching);
    auto match = [ready, applications](qsizetype begin, qsizetype end) {
        QList<std::optional<Cask>> out;
        for (qsizetype i = begin; i < end; ++i) out << ready->bestMatch(applications.at(i));
        return out;
    };
    auto work = matchInChunks<std::optional<Cask>>(applications.size(), std::move(match));
    QList<std::optional<Cask>> result = co_await std::move(work);
    async::releaseInPool(std::move(ready));
    co_return result;
}

// --- Custom cask and adoption -----------------------------------------------------------------

bool CaskService::isValidToken(const QString &token) { return isValidCaskToken(token); }

QCoro::Task<CustomCaskValidationResult> CaskService::validateCustomCask(QString token, QList<Application> applications) {
    // The token is looked up as typed: one that differs from a catalogue token only in letter
    // case is not found, like any other unknown one. Only a catalogue cask whose token brew would
    // misread is refused as invalid.
    for (const Application &app : std::as_const(applications)) {
        // A token already adopted by, or suggested for, any listed application is refused before
        // brew or the catalogue is asked.
        if (app.adoptedCask && app.adoptedCask->name == token) co_return CustomCaskValidationResult::alreadyInUse();
        for (const Cask &option : app.caskOptions)
            if (option.name == token) co_return CustomCaskValidationResult::alreadyInUse();
    }
    // Checked before the catalogue lookup, so an installed token is reported as installed even
    // when the catalogue lacks it.
    const QStringList installed = co_await getInstalledCasks();
    if (installed.contains(token)) co_return CustomCaskValidationResult::alreadyInstalled();
    auto lookup = findCask(token);
    std::optional<Cask> cask = co_await std::move(lookup);
    if (!cask) co_return CustomCaskValidationResult::notFound();
    if (!isValidToken(token)) co_return CustomCaskValidationResult::invalidToken();
    co_return CustomCaskValidationResult::valid(std::move(*cask));
}

QCoro::Task<CaskService::BrewTokenCheck> CaskService::checkTokenForBrew(QString token) {
    if (!isValidToken(token)) co_return BrewTokenCheck::InvalidToken;
    // brew fetches a tap it does not have yet from the network: only a token of the catalogue
    // may name one.
    if (!token.contains(QLatin1Char('/'))) co_return BrewTokenCheck::Passes;
    auto lookup = findCask(token);
    const std::optional<Cask> known = co_await std::move(lookup);
    co_return known ? BrewTokenCheck::Passes : BrewTokenCheck::TapTokenNotInCatalogue;
}

QCoro::Task<std::optional<QString>> CaskService::refusalForBrew(QString token) {
    QString failure;
    try {
        auto check = checkTokenForBrew(token);
        // Every enum value returns inside the switch, so only an exception from the check reaches
        // the lines after the try.
        switch (co_await std::move(check)) {
        case BrewTokenCheck::Passes:
            co_return std::nullopt;
        case BrewTokenCheck::InvalidToken:
            co_return QStringLiteral("“%1” is not a valid Homebrew cask name, so Zendry will not pass it to brew").arg(token);
        case BrewTokenCheck::TapTokenNotInCatalogue:
            co_return QStringLiteral("“%1” is not in the Homebrew cask index, so Zendry will not pass it to brew").arg(token);
        }
    } catch (const std::exception &e) {
        failure = errorDescription(e);
    }
    // A tap's token that the catalogue cannot confirm is not passed on.
    m_logger.warning(QStringLiteral("Could not look up \"%1\" in the cask catalogue: %2").arg(token, failure));
    co_return QStringLiteral("The Homebrew cask index could not be loaded (%1), so Zendry cannot confirm “%2” and will not pass it to brew")
        .arg(failure, token);
}

QCoro::Task<> CaskService::refuseTokenBrewMayNotTake(QString token) {
    // A name brew would misread keeps its own error, which tells what a cask name may hold; a
    // valid tap's token is refused for what really stands in its way, as an upgrade says it.
    if (!isValidToken(token)) throw CaskAdoptionError::invalidToken(token);
    // The token is known to be valid here, so any refusal comes from a tap's token; its text is
    // thrown as a BrewRefusal before brew runs.
    auto check = refusalForBrew(token);
    if (const std::optional<QString> refusal = co_await std::move(check)) throw BrewRefusal(*refusal);
}

std::optional<CaskAdoptionError> CaskService::versionMismatch(const QString &description, const QString &token) {
    if (!description.contains(QLatin1String("bundle short version")) && !description.contains(QLatin1String("existing App is different")))
        return std::nullopt;
    // For a description containing "is 1.2 but is 1.3 for", capture 1 is 1.2 and capture 2 is 1.3;
    // they are passed capture 2 first.
    static const QRegularExpression versions(QString::fromUtf8("is (\\S+) but is (\\S+) for"), QRegularExpression::UseUnicodePropertiesOption);
    const auto match = versions.match(description);
    // A recognised mismatch whose versions cannot be read still becomes a version mismatch, with
    // both versions "unknown".
    if (!match.hasMatch()) return CaskAdoptionError::versionMismatch(QString::fromUtf8("unknown"), QString::fromUtf8("unknown"), token);
    return CaskAdoptionError::versionMismatch(match.captured(2), match.captured(1), token);
}

QCoro::Task<> CaskService::adoptCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission) {
    const QString token = cask.name;
    // Runs before any arguments are built, so a refused token never reaches brew.
    co_await refuseTokenBrewMayNotTake(token);
    QStringList arguments;
    arguments << QString::fromUtf8("install") << QString::fromUtf8("--cask") << QString::fromUtf8("--adopt") << token;
    if (noQuarantine) arguments << QString::fromUtf8("--no-quarantine");
    m_logger.info(QString::fromUtf8("Adopting existing app to cask: %1").arg(token));
    try {
        // Passes cask.manualInstaller where forceInstallCask passes false in the same position.
        auto run = m_scope.guard(m_brewService.runBrewCommand(arguments, cask.manualInstaller, false, std::move(output), hasAdminPermission));
        co_await std::move(run);
    } catch (const BrewError &e) {
        // Admin-permission failures are translated first; other BrewErrors are checked for a
        // version mismatch and otherwise rethrown unchanged.
        if (e.kind() == BrewError::Kind::AdminPermissionRequired) throw CaskAdoptionError::adminPermissionRequired();
        if (auto mismatch = versionMismatch(e.description(), token)) throw *mismatch;
        throw;
    } catch (const std::exception &e) {
        // Other exceptions get the same version-mismatch check through their description.
        if (auto mismatch = versionMismatch(errorDescription(e), token)) throw *mismatch;
        throw;
    }
    m_logger.info(QString::fromUtf8("Successfully adopted cask: %1").arg(token));
    m_cachedInstalledCasks.reset();
}

QCoro::Task<> CaskService::forceInstallCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission) {
    const QString token = cask.name;
    co_await refuseTokenBrewMayNotTake(token);
    QStringList arguments;
    arguments << QString::fromUtf8("install") << QString::fromUtf8("--cask") << QString::fromUtf8("--force") << token;
    if (noQuarantine) arguments << QString::fromUtf8("--no-quarantine");
    m_logger.warning(QString::fromUtf8("Force installing cask (will replace existing app): %1").arg(token));
    try {
        auto run = m_scope.guard(m_brewService.runBrewCommand(arguments, false, false, std::move(output), hasAdminPermission));
        co_await std::move(run);
    } catch (const BrewError &e) {
        // A forced install translates only the admin-permission failure; no version-mismatch check
        // is made here.
        if (e.kind() == BrewError::Kind::AdminPermissionRequired) throw CaskAdoptionError::adminPermissionRequired();
        throw;
    }
    m_logger.info(QString::fromUtf8("Successfully force-installed cask: %1").arg(token));
    // Dropping the installed list makes the newly installed cask show on the next
    // getInstalledCasks.
    m_cachedInstalledCasks.reset();
}

} // namespace zendry
