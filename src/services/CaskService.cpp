#include "services/CaskService.h"

#include "model/CaskToken.h"

#include "core/Clock.h"
#include "core/Locations.h"
#include "services/CaskIndexParser.h"
#include "services/CaskMatcher.h"
#include "services/CaskScoring.h"
#include "services/Logger.h"

#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <mutex>

namespace zendry {

using caskmatch::AppKeys;
using caskmatch::CaskCatalogue;

struct CaskService::IndexBytes {
    QByteArray data; // allocated with room for the parser to read past the end
    QDateTime fetchedAt;
};

// One reusable index reader; parses take turns.
struct CaskService::Parser {
    std::mutex mutex;
    caskindex::IndexParser reader;
    QList<Cask> parse(const QByteArray &data, bool includeDeprecated) {
        std::lock_guard lock(mutex);
        return reader.parse(data, includeDeprecated);
    }
};

namespace {

bool isFresh(const std::optional<QDateTime> &since, double lifetime) { return since && Clock::secondsSince(*since) < lifetime; }

} // namespace

CaskService::CaskService(Logger &logger, BrewService &brewService)
    : m_logger(logger), m_brewService(brewService), m_parser(std::make_shared<Parser>()),
      m_matchCache(std::make_shared<caskmatch::MatchDataCache>()) {}

CaskService::~CaskService() = default;

// --- Catalogue --------------------------------------------------------------------------------

QCoro::Task<CaskService::BytesPtr> CaskService::indexBytes() {
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    if (m_indexBytes && isFresh(m_indexBytes->fetchedAt, catalogueLifetime)) co_return BytesPtr(m_indexBytes);
    if (!m_download.isValid() || m_download.isFinished())
        m_download = async::Job<BytesPtr>::start([this](async::CancellationToken) { return downloadIndex(); });
    const auto job = m_download;
    co_return co_await job.result();
}

QCoro::Task<CaskService::BytesPtr> CaskService::downloadIndex() {
    const QByteArray data = co_await m_brewService.fetchCaskIndexData();
    auto bytes = std::make_shared<IndexBytes>();
    bytes->data = caskindex::withPadding(data);
    bytes->fetchedAt = Clock::current().now();
    m_indexBytes = bytes;
    co_return bytes;
}

// Bytes that do not parse are not kept, so that the next request downloads the index again.
void CaskService::forgetBytes(const BytesPtr &bytes) {
    if (m_indexBytes == bytes) m_indexBytes.reset();
}

QCoro::Task<CaskService::CataloguePtr> CaskService::buildCatalogue() {
    const BytesPtr bytes = co_await indexBytes();
    const auto parser = m_parser;
    // Tasks are made in a statement of their own: g++ 12 destroys temporaries of a co_await
    // expression twice, which would release the captured pointers once too often.
    auto work = async::runInPool([bytes, parser] { return CaskCatalogue::make(parser->parse(bytes->data, false)); });
    CataloguePtr catalogue;
    try {
        catalogue = co_await std::move(work);
    } catch (...) {
        forgetBytes(bytes);
        throw;
    }
    // The catalogue is as old as the bytes it was read from. The one it replaces is freed on the
    // pool: thousands of casks take milliseconds to free.
    if (CataloguePtr old = std::exchange(m_catalogue, catalogue)) QThreadPool::globalInstance()->start([old]() mutable { old.reset(); });
    m_lastCacheUpdate = bytes->fetchedAt;
    m_logger.info(QString::fromUtf8("Parsed %1 casks from API").arg(catalogue->casks().size()));
    co_return catalogue;
}

QCoro::Task<QList<Cask>> CaskService::getAllCasks(bool includeDeprecated) {
    if (includeDeprecated) {
        const BytesPtr bytes = co_await indexBytes();
        const auto parser = m_parser;
        auto work = async::runInPool([bytes, parser] { return parser->parse(bytes->data, true); });
        QList<Cask> casks;
        try {
            casks = co_await std::move(work);
        } catch (...) {
            forgetBytes(bytes);
            throw;
        }
        m_logger.info(QString::fromUtf8("Parsed %1 casks from API (including deprecated)").arg(casks.size()));
        co_return casks;
    }
    if (m_catalogue && isFresh(m_lastCacheUpdate, catalogueLifetime)) {
        m_logger.info(QString::fromUtf8("Using cached casks (%1 items)").arg(m_catalogue->casks().size()));
        co_return m_catalogue->casks();
    }
    if (!m_catalogueBuild.isValid() || m_catalogueBuild.isFinished())
        m_catalogueBuild = async::Job<CataloguePtr>::start([this](async::CancellationToken) { return buildCatalogue(); });
    const auto job = m_catalogueBuild;
    const CataloguePtr catalogue = co_await job.result();
    co_return catalogue->casks();
}

QCoro::Task<QStringList> CaskService::getInstalledCasks() {
    if (m_cachedInstalledCasks && isFresh(m_lastInstalledCacheUpdate, installedLifetime)) co_return QStringList(*m_cachedInstalledCasks);
    // Listing is read-only: it never asks for administrator rights.
    QStringList arguments;
    arguments << QString::fromUtf8("list") << QString::fromUtf8("--cask");
    auto run = m_brewService.runBrewCommand(arguments, false, false, {}, false);
    const QString out = co_await std::move(run);
    QStringList tokens;
    for (const QString &line : out.split(QRegularExpression(QString::fromUtf8("\\R")))) {
        const QString token = line.trimmed();
        if (!token.isEmpty()) tokens << token;
    }
    m_cachedInstalledCasks = tokens;
    m_lastInstalledCacheUpdate = Clock::current().now();
    m_logger.info(QString::fromUtf8("Found %1 installed casks").arg(tokens.size()));
    co_return tokens;
}

QCoro::Task<std::optional<Cask>> CaskService::findCask(QString token) {
    const QList<Cask> casks = co_await getAllCasks(false);
    for (const Cask &cask : casks)
        if (cask.name == token) co_return cask;
    co_return std::nullopt;
}

QCoro::Task<> CaskService::clearInstalledCasksCache() {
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
    const auto prepared = m_catalogue && m_catalogue->prepared->isSameList(allCasks) ? m_catalogue->prepared : m_matchCache->prepared(allCasks);
    QList<Cask> out;
    for (const auto &ref : caskmatch::findCandidates(AppKeys::make(application, Locations::current().homeDir), m_catalogue.get(), *prepared))
        out << ref.cask();
    return out;
}

namespace {

// Splits work over the applications into about one chunk per pool thread.
QList<std::pair<qsizetype, qsizetype>> chunks(qsizetype count) {
    const qsizetype parts = std::max<qsizetype>(1, std::min<qsizetype>(QThread::idealThreadCount(), (count + 15) / 16));
    QList<std::pair<qsizetype, qsizetype>> out;
    for (qsizetype p = 0; p < parts; ++p) {
        const qsizetype begin = count * p / parts, end = count * (p + 1) / parts;
        if (end > begin) out.append({begin, end});
    }
    return out;
}

} // namespace

QCoro::Task<QList<Cask>> CaskService::findCaskOptions(Application application, QList<Cask> allCasks) {
    QList<Application> one;
    one.append(std::move(application));
    auto work = findCaskOptions(std::move(one), std::move(allCasks));
    QList<QList<Cask>> result = co_await std::move(work);
    co_return result.value(0);
}

QCoro::Task<QList<QList<Cask>>> CaskService::findCaskOptions(QList<Application> applications, QList<Cask> allCasks) {
    const CataloguePtr catalogue = m_catalogue;
    const auto cache = m_matchCache;
    const QString home = Locations::current().homeDir;
    Logger *logger = &m_logger;
    const auto log = [logger](const QString &message) { logger->info(message); };
    std::vector<QCoro::Task<QList<QList<Cask>>>> parts;
    for (auto [begin, end] : chunks(applications.size())) {
        // Named copies of the bounds: clang 14 refuses a lambda that captures structured bindings.
        parts.push_back(async::runInPool([=, begin = begin, end = end] {
            const auto prepared = catalogue && catalogue->prepared->isSameList(allCasks) ? catalogue->prepared : cache->prepared(allCasks);
            QList<QList<Cask>> out;
            for (qsizetype i = begin; i < end; ++i) {
                const Application &app = applications[i];
                out << caskmatch::findCaskOptions(AppKeys::make(app, home), app.displayName, catalogue.get(), *prepared, log);
            }
            return out;
        }));
    }
    QList<QList<Cask>> result;
    for (auto &part : parts) result << co_await std::move(part);
    co_return result;
}

QCoro::Task<std::optional<Cask>> CaskService::findBestMatch(Application application, QStringList tokens, QList<Cask> casks) {
    if (tokens.isEmpty()) co_return std::nullopt;
    QList<Application> one;
    one.append(std::move(application));
    auto work = findBestMatches(std::move(one), std::move(tokens), std::move(casks));
    QList<std::optional<Cask>> result = co_await std::move(work);
    co_return result.value(0);
}

QCoro::Task<QList<std::optional<Cask>>> CaskService::findBestMatches(QList<Application> applications, QStringList tokens,
                                                                      QList<Cask> casks) {
    if (tokens.isEmpty()) co_return QList<std::optional<Cask>>(applications.size());
    const auto cache = m_matchCache;
    const QString home = Locations::current().homeDir;
    std::vector<QCoro::Task<QList<std::optional<Cask>>>> parts;
    for (auto [begin, end] : chunks(applications.size())) {
        parts.push_back(async::runInPool([=, begin = begin, end = end] {
            const auto index = cache->installedIndex(casks, tokens);
            QList<std::optional<Cask>> out;
            for (qsizetype i = begin; i < end; ++i) out << index->findBestMatch(AppKeys::make(applications[i], home));
            return out;
        }));
    }
    QList<std::optional<Cask>> result;
    for (auto &part : parts) result << co_await std::move(part);
    co_return result;
}

// --- Custom cask and adoption -----------------------------------------------------------------

bool CaskService::isValidToken(const QString &token) { return isValidCaskToken(token); }

QCoro::Task<CustomCaskValidationResult> CaskService::validateCustomCask(QString token, QList<Application> applications) {
    if (!isValidToken(token)) co_return CustomCaskValidationResult::invalidToken();
    for (const Application &app : applications) {
        if (app.adoptedCask && app.adoptedCask->name == token) co_return CustomCaskValidationResult::alreadyInUse();
        for (const Cask &option : app.caskOptions)
            if (option.name == token) co_return CustomCaskValidationResult::alreadyInUse();
    }
    const QStringList installed = co_await getInstalledCasks();
    if (installed.contains(token)) co_return CustomCaskValidationResult::alreadyInstalled();
    auto lookup = findCask(token);
    std::optional<Cask> cask = co_await std::move(lookup);
    if (!cask) co_return CustomCaskValidationResult::notFound();
    co_return CustomCaskValidationResult::valid(std::move(*cask));
}

std::optional<CaskAdoptionError> CaskService::versionMismatch(const QString &description, const QString &token) {
    if (!description.contains(QLatin1String("bundle short version")) && !description.contains(QLatin1String("existing App is different")))
        return std::nullopt;
    static const QRegularExpression versions(QString::fromUtf8("is (\\S+) but is (\\S+) for"), QRegularExpression::UseUnicodePropertiesOption);
    const auto match = versions.match(description);
    if (!match.hasMatch()) return CaskAdoptionError::versionMismatch(QString::fromUtf8("unknown"), QString::fromUtf8("unknown"), token);
    return CaskAdoptionError::versionMismatch(match.captured(2), match.captured(1), token);
}

QCoro::Task<> CaskService::adoptCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission) {
    const QString token = cask.name;
    if (!isValidToken(token)) throw CaskAdoptionError::invalidToken(token);
    QStringList arguments;
    arguments << QString::fromUtf8("install") << QString::fromUtf8("--cask") << QString::fromUtf8("--adopt") << token;
    if (noQuarantine) arguments << QString::fromUtf8("--no-quarantine");
    m_logger.info(QString::fromUtf8("Adopting existing app to cask: %1").arg(token));
    try {
        auto run = m_brewService.runBrewCommand(arguments, cask.manualInstaller, false, std::move(output), hasAdminPermission);
        co_await std::move(run);
    } catch (const BrewError &e) {
        if (e.kind() == BrewError::Kind::AdminPermissionRequired) throw CaskAdoptionError::adminPermissionRequired();
        if (auto mismatch = versionMismatch(e.description(), token)) throw *mismatch;
        throw;
    } catch (const std::exception &e) {
        if (auto mismatch = versionMismatch(errorDescription(e), token)) throw *mismatch;
        throw;
    }
    m_logger.info(QString::fromUtf8("Successfully adopted cask: %1").arg(token));
    m_cachedInstalledCasks.reset();
}

QCoro::Task<> CaskService::forceInstallCask(Cask cask, bool noQuarantine, ProgressCallback output, bool hasAdminPermission) {
    const QString token = cask.name;
    if (!isValidToken(token)) throw CaskAdoptionError::invalidToken(token);
    QStringList arguments;
    arguments << QString::fromUtf8("install") << QString::fromUtf8("--cask") << QString::fromUtf8("--force") << token;
    if (noQuarantine) arguments << QString::fromUtf8("--no-quarantine");
    m_logger.warning(QString::fromUtf8("Force installing cask (will replace existing app): %1").arg(token));
    try {
        auto run = m_brewService.runBrewCommand(arguments, false, false, std::move(output), hasAdminPermission);
        co_await std::move(run);
    } catch (const BrewError &e) {
        if (e.kind() == BrewError::Kind::AdminPermissionRequired) throw CaskAdoptionError::adminPermissionRequired();
        throw;
    }
    m_logger.info(QString::fromUtf8("Successfully force-installed cask: %1").arg(token));
    m_cachedInstalledCasks.reset();
}

} // namespace zendry
