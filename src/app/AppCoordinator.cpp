#include "app/AppCoordinator.h"

#include "model/Error.h"
#include "services/BrewService.h"
#include "services/Logger.h"
#include "services/UpdateService.h"

#include <QHash>

namespace zendry {

namespace {

// The update checks of a pass run with administrator rights permitted: the update engine runs
// its read-only `brew outdated` without them anyway and only passes the value along.
constexpr bool kUpdateCheckAdminPermission = true;

QString debugTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorDebugText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString countsText(const RefreshResult &r) {
    return QStringLiteral("%1 apps, %2 brew updates, %3 sparkle updates, and %4 MAS updates")
        .arg(r.applications.size())
        .arg(r.brewUpdates.size())
        .arg(r.sparkleUpdates.size())
        .arg(r.masUpdates.size());
}

QCoro::Task<> reportMappedProgress(DiscoveryProgressTarget *target, double fraction) {
    // The discovery pass runs from 0.0 to 1.0; in the list it fills the band from 0.1 to 0.9.
    target->setDiscoveryProgress(0.1 + 0.8 * fraction);
    co_return;
}

} // namespace

AppCoordinator::AppCoordinator(DiscoveryService &discoveryService, UpdateService &updateService, BrewService &brewService, Logger &logger)
    : m_discoveryService(discoveryService), m_updateService(updateService), m_brewService(brewService), m_logger(logger) {}

QCoro::Task<> AppCoordinator::updateBrewIfNeeded() {
    // The brew service logs and absorbs its own failures.
    auto updating = m_scope.guard(m_brewService.updateBrewIfNeeded());
    co_await std::move(updating);
}

QCoro::Task<RefreshResult> AppCoordinator::discoverApplications(DiscoveryProgressHandler progress) {
    // `--version` only shows that Homebrew works; it never needs root, so it runs without
    // administrator rights: a failing run must not be retried with the password environment.
    std::exception_ptr versionFailure;
    try {
        const QStringList arguments{QStringLiteral("--version")};
        auto run = m_scope.guard(m_brewService.runBrewCommand(arguments, false, false, ProgressCallback(), false));
        co_await std::move(run);
    } catch (...) {
        versionFailure = std::current_exception();
    }
    if (versionFailure) {
        m_logger.error(QStringLiteral("Homebrew configuration issue detected, blocking discovery: ") + errorDescription(versionFailure));
        std::rethrow_exception(versionFailure);
    }

    co_await updateBrewIfNeeded();

    auto earlyCheck = async::Job<void>::start([this](async::CancellationToken cancel) { return earlyUpdateCheck(cancel); });
    auto catalogueFailure = std::make_shared<std::optional<CatalogueFailure>>();
    auto discovering = discoverBeside(earlyCheck, progress, catalogueFailure);
    const QList<Application> applications = co_await std::move(discovering);
    m_currentApplications = applications;

    auto checkedEarly = m_scope.guard(earlyCheck.result());
    co_await std::move(checkedEarly);

    auto checking = checkUpdates(applications);
    RefreshResult result = co_await std::move(checking);
    result.catalogueFailure = *catalogueFailure;
    if (!result.updateCheckFailed())
        m_logger.info(QStringLiteral("Finished processing ") + countsText(result));
    co_return result;
}

QCoro::Task<RefreshResult> AppCoordinator::performFullRefresh(DiscoveryProgressTarget &target) {
    DiscoveryProgressTarget *const progressTarget = &target;

    // The cask catalogue and the installed casks keep their own lifetimes.
    auto clearing = m_scope.guard(m_updateService.clearAllCaches());
    co_await std::move(clearing);
    progressTarget->setDiscoveryProgress(0.0);

    co_await updateBrewIfNeeded();
    m_logger.info(QStringLiteral("Starting full application rediscovery for refresh (with ID preservation)"));
    progressTarget->setDiscoveryProgress(0.1);

    const QList<Application> earlier = m_currentApplications;

    DiscoveryProgressHandler mapped = [progressTarget](double fraction) { return reportMappedProgress(progressTarget, fraction); };
    auto earlyCheck = async::Job<void>::start([this](async::CancellationToken cancel) { return earlyUpdateCheckAfterRefresh(cancel); });
    // On a failure the progress stays where the mapped reports left it.
    auto catalogueFailure = std::make_shared<std::optional<CatalogueFailure>>();
    auto discovering = discoverBeside(earlyCheck, mapped, catalogueFailure);
    QList<Application> discovered = co_await std::move(discovering);

    // Handed over, not shared: giving the records their ids must not copy the whole list.
    const QList<Application> applications = keepIdsByBundlePath(earlier, std::move(discovered));
    m_currentApplications = applications;
    progressTarget->setDiscoveryProgress(0.9);

    auto checkedEarly = m_scope.guard(earlyCheck.result());
    co_await std::move(checkedEarly);

    auto checking = checkUpdates(applications);
    RefreshResult result = co_await std::move(checking);
    result.catalogueFailure = *catalogueFailure;
    // The pass has ended with a list to show even when its update check failed.
    progressTarget->setDiscoveryProgress(1.0);
    if (!result.updateCheckFailed())
        m_logger.info(QStringLiteral("Full refresh completed: ") + countsText(result));
    co_return result;
}

QCoro::Task<QList<Application>> AppCoordinator::discoverBeside(async::Job<void> earlyCheck, DiscoveryProgressHandler progress,
                                                               std::shared_ptr<std::optional<CatalogueFailure>> catalogueFailure) {
    // The applications on disk are worth showing without a fresh catalogue; the caller reports
    // what failed beside them.
    CatalogueFailureHandler keepFailure = [catalogueFailure](const CatalogueFailure &f) { *catalogueFailure = f; };
    auto discovery = async::Job<QList<Application>>::start([this, progress, keepFailure](async::CancellationToken) {
        return m_discoveryService.discoverApplications(progress, keepFailure);
    });
    std::exception_ptr discoveryFailure;
    try {
        auto discovering = m_scope.guard(discovery.result());
        co_return co_await std::move(discovering);
    } catch (...) {
        discoveryFailure = std::current_exception();
    }
    // The discovery pass logged its own failure; the early check ends before the error leaves.
    earlyCheck.cancel();
    auto checkedEarly = m_scope.guard(earlyCheck.result());
    co_await std::move(checkedEarly);
    std::rethrow_exception(discoveryFailure);
}

QCoro::Task<RefreshResult> AppCoordinator::checkUpdates(QList<Application> applications) {
    RefreshResult result;
    result.applications = applications;
    try {
        auto check = m_scope.guard(m_updateService.discoverUpdates(applications, kUpdateCheckAdminPermission));
        const UpdateDiscoveryResult updates = co_await std::move(check);
        result.brewUpdates = updates.brewUpdates;
        result.sparkleUpdates = updates.sparkleUpdates;
        result.masUpdates = updates.masUpdates;
    } catch (...) {
        // A failed update check must not cost the user the list the discovery just found: the
        // caller shows the list and reports this error beside it.
        result.updateCheckError = std::current_exception();
    }
    if (result.updateCheckError)
        m_logger.warning(QStringLiteral("Update check failed after discovery of %1 apps: %2")
                             .arg(applications.size())
                             .arg(debugTextOf(result.updateCheckError)));
    co_return result;
}

QCoro::Task<> AppCoordinator::earlyUpdateCheck(async::CancellationToken cancel) {
    co_await earlyUpdateCheckAfter(earlyCheckPause, cancel);
}

QCoro::Task<> AppCoordinator::earlyUpdateCheckAfterRefresh(async::CancellationToken cancel) {
    co_await earlyUpdateCheckAfter(earlyCheckPauseAfterRefresh, cancel);
}

QCoro::Task<> AppCoordinator::earlyUpdateCheckAfter(std::chrono::milliseconds pause, async::CancellationToken cancel) {
    // A pause cut short (the discovery failed) still runs its check: the caches it warms serve
    // the next attempt.
    auto pausing = m_scope.guard(async::sleep(pause, cancel));
    co_await std::move(pausing);

    const QList<Application> applications = m_currentApplications;
    if (applications.isEmpty()) co_return;

    std::exception_ptr failure;
    try {
        auto check = m_scope.guard(m_updateService.discoverUpdates(applications, kUpdateCheckAdminPermission));
        co_await std::move(check);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) m_logger.warning(QStringLiteral("Early update check failed: ") + debugTextOf(failure));
}

QList<Application> AppCoordinator::keepIdsByBundlePath(const QList<Application> &earlier, QList<Application> discovered) {
    // The first earlier record at a path gives its id; the comparison is exact (case counts).
    QHash<QString, QString> idByPath;
    idByPath.reserve(earlier.size());
    for (const Application &app : earlier)
        if (!idByPath.contains(app.bundlePath)) idByPath.insert(app.bundlePath, app.id);

    // Everything but the id comes from the new record, `excluded` included: the discovery read it
    // from the stored exclusions at the time of this pass, whereas the earlier record holds the
    // flag as the previous pass found it and misses any exclusion the user changed since.
    for (Application &app : discovered) {
        const auto kept = idByPath.constFind(app.bundlePath);
        if (kept != idByPath.constEnd()) app.id = *kept;
    }
    return discovered;
}

} // namespace zendry
