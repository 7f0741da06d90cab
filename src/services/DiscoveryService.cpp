#include "services/DiscoveryService.h"

#include "core/Async.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/Memory.h"
#include "services/BundleScanner.h"
#include "services/CaskService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <utility>

namespace zendry {
namespace {

struct ExclusionSets {
    QSet<QString> user;
    QSet<QString> hardCoded;
};

// Seconds since the timer started, as the log lines show durations: two decimals.
QString secondsSince(const QElapsedTimer &timer) { return QString::asprintf("%.2f", double(timer.nsecsElapsed()) / 1e9); }

// The caller's handler may await: its answer too comes back only while the service lasts.
QCoro::Task<> report(const async::WorkScope &scope, const DiscoveryProgressHandler &progress, double value) {
    if (!progress) co_return;
    auto reported = scope.guard(progress(value));
    co_await std::move(reported);
}

// Both exclusion sets, read side by side.
QCoro::Task<ExclusionSets> readExclusions(ExclusionService &service) {
    ExclusionService *svc = &service;
    auto user = async::Job<QSet<QString>>::start([svc](async::CancellationToken) { return svc->userExclusions(); });
    auto hardCoded = async::Job<QSet<QString>>::start([svc](async::CancellationToken) { return svc->hardCodedExclusions(); });
    ExclusionSets sets;
    sets.user = co_await user.result();
    sets.hardCoded = co_await hardCoded.result();
    co_return sets;
}

// A side-by-side operation of a pass. Whatever the pass has not awaited by the time it fails is
// cancelled and awaited before the failure leaves, so no child outlives its pass unobserved.
template<typename T>
struct Child {
    async::Job<T> job;
    bool awaited = false;

    QCoro::Task<T> take() {
        awaited = true;
        // The job keeps its result for further awaiters; letting it go once the result is taken
        // leaves the caller the only holder, so a list of thousands of casks is freed where the
        // caller lets it go (on the pool) rather than when the pass ends on this thread.
        const auto handle = std::exchange(job, async::Job<T>());
        co_return co_await handle.result();
    }
    QCoro::Task<> drain() {
        if (awaited) co_return;
        awaited = true;
        job.cancel();
        const auto handle = job;
        try {
            co_await handle.result();
        } catch (...) {
            // The pass already fails with an earlier error; this one is dropped.
        }
    }
};

// A catalogue request of the pass. When it fails and the pass is to go on without it, the
// catalogue of the last download stands in (an empty list before the first; it holds no
// deprecated casks, since none are kept), followed by `alsoKnown`, and the first such failure is
// kept in `failure`. Nothing resumes once the pass's service (`scope`) has gone.
QCoro::Task<QList<Cask>> takeCatalogue(const async::WorkScope &scope, Child<QList<Cask>> &request, const CaskService &casks, bool goOn,
                                       std::optional<CatalogueFailure> &failure, QList<Cask> alsoKnown = {}) {
    const async::WorkScope::Handle owner = scope.handle();
    std::exception_ptr error;
    try {
        auto taking = owner.guard(request.take());
        co_return co_await std::move(taking);
    } catch (...) {
        if (!goOn) throw;
        error = std::current_exception();
    }
    std::optional<QList<Cask>> known = casks.lastKnownCasks();
    if (!failure) failure = CatalogueFailure{error, known.has_value()};
    if (alsoKnown.isEmpty()) co_return known.value_or(QList<Cask>());
    // Joined on the pool (the catalogue is thousands of records). The catalogue comes first: a
    // token both have is matched with the catalogue's cask.
    auto joining = owner.guard(async::runInPool([known = known.value_or(QList<Cask>()), alsoKnown] { return known + alsoKnown; }));
    co_return co_await std::move(joining);
}

// The casks of the list whose tokens are installed, in the list's order.
QList<Cask> installedOf(const QList<Cask> &casks, const QStringList &installedTokens) {
    const QSet<QString> installed(installedTokens.cbegin(), installedTokens.cend());
    QList<Cask> out;
    for (const Cask &cask : casks)
        if (installed.contains(cask.name)) out.append(cask);
    return out;
}

// One application resolved against the installed casks, the store list and the catalogue.
Application resolveApplication(const CaskService::Matching &matching, const Application &record, const QList<MASApp> &masApps,
                               bool masEnabled, bool hideMASSuggestions) {
    Application app = record;
    app.masApp = masEnabled ? MASService::findMASApp(app, masApps) : std::nullopt;
    app.caskOptions.clear();
    // Every record is matched against the installed casks, excluded ones too.
    app.adoptedCask = matching.bestMatch(app);
    app.alreadyAdopted = app.adoptedCask.has_value();
    if (!app.alreadyAdopted && !app.excluded && !(app.masApp && hideMASSuggestions)) app.caskOptions = matching.caskOptions(app);
    return app;
}

// Applications per pool task of the resolution: enough pieces to keep every pool thread busy
// and the progress moving, few enough that each is worth a task.
qsizetype resolutionPieceSize(qsizetype total) {
    const qsizetype threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    return std::clamp<qsizetype>(total / (threads * 8), 1, 32);
}

} // namespace

DiscoveryService::DiscoveryService(Logger &logger, ExclusionService &exclusionService, CaskService &caskService, MASService &masService)
    : m_logger(logger), m_exclusionService(exclusionService), m_caskService(caskService), m_masService(masService), m_reader(logger) {}

std::optional<SparkleInfo> DiscoveryService::getSparkleInfo(const QVariantMap &infoPlist) { return BundleReader::getSparkleInfo(infoPlist); }

QStringList DiscoveryService::findApplicationBundles(const QString &folder) { return BundleScanner::findApplicationBundles(folder); }

QCoro::Task<std::optional<Application>> DiscoveryService::readApplication(QString bundlePath) const {
    auto read = m_scope.guard(m_reader.readApplicationAsync(std::move(bundlePath)));
    co_return co_await std::move(read);
}

QCoro::Task<QList<MASApp>> DiscoveryService::installedMASAppsOrEmpty() {
    QString failure;
    try {
        auto listing = m_scope.guard(m_masService.getInstalledApps());
        co_return co_await std::move(listing);
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    m_logger.warning(QStringLiteral("Failed to get MAS apps: ") + failure);
    co_return QList<MASApp>();
}

QCoro::Task<QList<Application>> DiscoveryService::discoverApplications(DiscoveryProgressHandler progress,
                                                                        CatalogueFailureHandler onCatalogueFailure) {
    QElapsedTimer passTimer;
    passTimer.start();
    co_await report(m_scope, progress, 0.0);
    m_logger.info(QStringLiteral("Starting application discovery in /Applications"));

    const QString folder = Locations::current().applicationsDir;
    if (!QFileInfo::exists(folder)) {
        m_logger.error(QStringLiteral("/Applications directory not found"));
        throw DiscoveryError::applicationsDirectoryNotFound();
    }

    // Read once: a change of the settings during the pass does not affect it.
    const bool masEnabled = SettingsStore::standard().boolValue(QStringLiteral("enableMASSupport"));
    const bool hideMASSuggestions = SettingsStore::standard().boolValue(QStringLiteral("hideMASAppCaskSuggestions"));

    // The network and tool work starts before the scan so that it overlaps the disk work.
    Child<ExclusionSets> exclusions{
        async::Job<ExclusionSets>::start([this](async::CancellationToken) { return readExclusions(m_exclusionService); })};
    Child<QList<Cask>> casks{async::Job<QList<Cask>>::start([this](async::CancellationToken) { return m_caskService.getAllCasks(false); })};
    Child<QList<Cask>> allCasks{async::Job<QList<Cask>>::start([this](async::CancellationToken) { return m_caskService.getAllCasks(true); })};
    Child<QStringList> installed{
        async::Job<QStringList>::start([this](async::CancellationToken) { return m_caskService.getInstalledCasks(); })};

    // Not a child of the pass: it is never cancelled, and a pass that fails drops its list.
    async::Job<QList<MASApp>> masListing;
    if (masEnabled)
        masListing = async::Job<QList<MASApp>>::start([this](async::CancellationToken) { return installedMASAppsOrEmpty(); });

    std::exception_ptr failure;
    std::optional<CatalogueFailure> catalogueFailure;
    QList<Application> resolved;
    try {
        QElapsedTimer phase;
        phase.start();
        auto scanning = m_scope.guard(BundleScanner::findApplicationBundlesAsync(folder));
        const QStringList bundlePaths = co_await std::move(scanning);
        co_await report(m_scope, progress, 0.1);

        auto reading = m_scope.guard(m_reader.readApplications(bundlePaths));
        QList<Application> records = co_await std::move(reading);
        const qsizetype recordCount = records.size();
        const QString readSeconds = secondsSince(phase);
        co_await report(m_scope, progress, 0.2);
        m_logger.info(QStringLiteral("Application discovery complete. Found %1 applications in %2s").arg(recordCount).arg(readSeconds));

        phase.start();
        auto takingExclusions = m_scope.guard(exclusions.take());
        const ExclusionSets sets = co_await std::move(takingExclusions);
        m_logger.info(QStringLiteral("Loaded exclusions in %1s").arg(secondsSince(phase)));

        // The lists of the pass (thousands of records are megabytes of new memory) are made on
        // the pool; this thread only hands them on.
        auto applyExclusions = async::runInPool([records = std::move(records), sets] {
            QList<Application> kept;
            kept.reserve(records.size());
            for (const Application &record : records) {
                if (sets.hardCoded.contains(record.bundleIdentifier)) continue;
                Application app = record;
                app.excluded = sets.user.contains(record.bundleIdentifier);
                app.caskOptions.clear();
                kept.append(std::move(app));
            }
            return kept;
        });
        auto excluding = m_scope.guard(std::move(applyExclusions));
        QList<Application> kept = co_await std::move(excluding);
        co_await report(m_scope, progress, 0.3);

        // Awaited in this order, so when several fail the catalogue's error is the one that leaves.
        phase.start();
        const bool goOnWithoutCatalogue = bool(onCatalogueFailure);
        auto takingCatalogue = takeCatalogue(m_scope, casks, m_caskService, goOnWithoutCatalogue, catalogueFailure);
        const QList<Cask> catalogue = co_await std::move(takingCatalogue);
        co_await report(m_scope, progress, 0.4);
        auto takingAll = takeCatalogue(m_scope, allCasks, m_caskService, goOnWithoutCatalogue, catalogueFailure, m_installedOfLastList);
        QList<Cask> catalogueWithDeprecated = co_await std::move(takingAll);
        co_await report(m_scope, progress, 0.5);
        if (catalogueFailure)
            m_logger.error((catalogueFailure->keptPrevious ? QStringLiteral("Failed to fetch casks, matching with the casks of the last download: ")
                                                           : QStringLiteral("Failed to fetch casks, no catalogue to match applications with: "))
                           + errorDescription(catalogueFailure->error));
        auto takingInstalled = m_scope.guard(installed.take());
        const QStringList installedTokens = co_await std::move(takingInstalled);
        if (!catalogueFailure) {
            auto keeping = async::runInPool([catalogueWithDeprecated, installedTokens] { return installedOf(catalogueWithDeprecated, installedTokens); });
            auto kept = m_scope.guard(std::move(keeping));
            m_installedOfLastList = co_await std::move(kept);
        }
        co_await report(m_scope, progress, 0.55);

        QList<MASApp> masApps;
        if (masListing.isValid()) {
            auto listed = m_scope.guard(masListing.result());
            masApps = co_await std::move(listed);
        }
        co_await report(m_scope, progress, 0.6);
        m_logger.info(QStringLiteral("Fetched %1 casks, %2 installed casks, and %3 MAS apps in %4s")
                          .arg(catalogue.size())
                          .arg(installedTokens.size())
                          .arg(masApps.size())
                          .arg(secondsSince(phase)));

        const qsizetype total = kept.size();
        m_logger.info(QStringLiteral("Processing %1 apps for cask and MAS discovery").arg(total));
        phase.start();

        // The matching data of both catalogues is made once; then the applications are resolved
        // side by side on the pool, a few at a time, and each resolved application is reported as
        // it comes back, in the order the pieces finish.
        std::shared_ptr<const CaskService::Matching> matching;
        if (total > 0) {
            auto preparing = m_scope.guard(m_caskService.prepareMatching(catalogue, installedTokens, catalogueWithDeprecated));
            matching = co_await std::move(preparing);
        }
        // The list with deprecated casks (thousands of records, each with an id of its own) is
        // let go on the pool.
        async::releaseInPool(std::move(catalogueWithDeprecated));

        async::TaskGroup<QList<Application>> resolving;
        const qsizetype perPiece = resolutionPieceSize(total);
        for (qsizetype begin = 0; begin < total; begin += perPiece) {
            const qsizetype end = std::min(total, begin + perPiece);
            resolving.add(async::runInPool([matching, kept, begin, end, masApps, masEnabled, hideMASSuggestions] {
                QList<Application> piece;
                piece.reserve(end - begin);
                for (qsizetype i = begin; i < end; ++i)
                    piece.append(resolveApplication(*matching, kept.at(i), masApps, masEnabled, hideMASSuggestions));
                return piece;
            }));
        }
        kept = QList<Application>();
        resolved.reserve(total);
        qsizetype done = 0;
        while (true) {
            auto taking = m_scope.guard(resolving.next());
            std::optional<QList<Application>> piece = co_await std::move(taking);
            if (!piece) break;
            for (Application &app : *piece) {
                resolved.append(std::move(app));
                ++done;
                co_await report(m_scope, progress, (double(done) * 0.4) / double(total) + 0.6);
            }
            // Pieces that finished while this thread was busy are taken a turn of the event loop
            // each, so one turn never holds the reports of more than one piece.
            if (resolving.pending() > 0) {
                auto yielding = m_scope.guard(async::yieldToEventLoop());
                co_await std::move(yielding);
            }
        }
        async::releaseInPool(std::move(matching));

        m_logger.info(QStringLiteral("Completed cask and MAS discovery for %1 apps in %2s").arg(total).arg(secondsSince(phase)));
        m_logger.info(QStringLiteral("Discovery complete! Found %1 apps in %2s total").arg(resolved.size()).arg(secondsSince(passTimer)));
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        co_await exclusions.drain();
        co_await casks.drain();
        co_await allCasks.drain();
        co_await installed.drain();
        std::rethrow_exception(failure);
    }
    // The pass's lists and matching data go once it returns.
    platform::handBackFreeMemory();
    if (catalogueFailure) onCatalogueFailure(*catalogueFailure);
    co_return resolved;
}

QCoro::Task<std::optional<Application>> DiscoveryService::refreshApplication(Application application) {
    const std::optional<Application> fresh = co_await readApplication(application.bundlePath);
    if (!fresh) co_return std::nullopt;

    const QString displayName = fresh->displayName;
    std::optional<Cask> adoptedCask = application.adoptedCask;
    bool alreadyAdopted = application.alreadyAdopted;

    // Only an adopted application is checked against Homebrew; the checks run one after another
    // and stop at the first that decides.
    if (application.alreadyAdopted && application.adoptedCask) {
        const QString token = application.adoptedCask->name;
        const auto failedCheck = [&](const QString &description) {
            m_logger.error(QStringLiteral("Failed to verify adoption status for %1: %2").arg(displayName, description));
            alreadyAdopted = true; // the adoption stays as it was
        };
        const auto cleared = [&] {
            adoptedCask.reset();
            alreadyAdopted = false;
        };

        std::optional<QStringList> installedTokens;
        QString failure;
        try {
            auto listing = m_scope.guard(m_caskService.getInstalledCasks());
            installedTokens = co_await std::move(listing);
        } catch (...) {
            failure = errorDescription(std::current_exception());
        }

        std::optional<QList<Cask>> catalogue;
        if (!installedTokens) {
            failedCheck(failure);
        } else if (!installedTokens->contains(token)) {
            m_logger.warning(QStringLiteral("Cask %1 is no longer installed for app %2").arg(token, displayName));
            cleared();
        } else {
            try {
                auto download = m_scope.guard(m_caskService.getAllCasks(true));
                catalogue = co_await std::move(download);
            } catch (...) {
                failure = errorDescription(std::current_exception());
            }
            if (!catalogue) failedCheck(failure);
        }

        if (catalogue) {
            std::optional<Cask> current;
            for (const Cask &cask : *catalogue) {
                if (cask.name == token) {
                    current = cask;
                    break;
                }
            }
            if (!current) {
                m_logger.warning(QStringLiteral("Cask %1 no longer exists for app %2").arg(token, displayName));
                cleared();
            } else {
                auto matching = m_scope.guard(m_caskService.findBestMatch(*fresh, *installedTokens, *catalogue));
                const std::optional<Cask> best = co_await std::move(matching);
                if (best && best->name == token) {
                    m_logger.info(QStringLiteral("Verified %1 is still managed by cask: %2").arg(displayName, token));
                    adoptedCask = current; // the catalogue's current entry, so a new cask version reaches the record
                    alreadyAdopted = true;
                } else {
                    m_logger.warning(QStringLiteral("App %1 is no longer managed by cask %2 after update").arg(displayName, token));
                    cleared();
                }
            }
        }
    }

    Application result = *fresh;
    result.id = application.id;
    result.excluded = application.excluded;
    result.adoptedCask = adoptedCask;
    result.alreadyAdopted = alreadyAdopted;
    result.caskOptions = application.caskOptions;
    result.masApp = application.masApp;
    m_logger.info(QStringLiteral("Refreshed application bundle info for %1").arg(displayName));
    co_return result;
}

} // namespace zendry
