// Runs the two big passes that fill the application list: the first discovery, when the list is
// shown empty, and the full refresh, when the user asks for one or after a change that needs it.
// Both ask for the throttled `brew update`, run the discovery pass side by side with an early
// update check (which only warms the update engine's caches), keep the new list and return it with
// the updates found for it.
//
// Like every service it lives on the Qt event loop; its one piece of state, the list the last
// successful discovery found, is touched only between two co_awaits.
#pragma once

#include "core/Async.h"
#include "model/Records.h"
#include "services/DiscoveryService.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace zendry {

class BrewService;
class Logger;
class UpdateService;

// What a pass hands back: the applications and the updates found for them, channel by channel.
struct RefreshResult {
    QList<Application> applications;
    QList<BrewUpdate> brewUpdates;
    QList<SparkleUpdate> sparkleUpdates;
    QList<MASUpdate> masUpdates;
    // Set when the discovery succeeded but the update check after it failed: `applications` is
    // still the new list (show it), the three update lists are empty, and this is the update
    // check's error to report (errorDescription() gives its text). Null when the check succeeded.
    std::exception_ptr updateCheckError;
    // Set when the cask index could not be had: the discovery went on with the applications on
    // disk (matched against the catalogue of the last download, when there was one) and this is
    // what failed, to report beside the list.
    std::optional<CatalogueFailure> catalogueFailure;

    bool updateCheckFailed() const { return bool(updateCheckError); }
};

// The object whose progress value a full refresh drives (the application list's state). Called on
// the GUI thread; the value runs from 0.0 to 1.0.
class DiscoveryProgressTarget {
public:
    virtual ~DiscoveryProgressTarget() = default;
    virtual void setDiscoveryProgress(double value) = 0;
};

class AppCoordinator {
public:
    AppCoordinator(DiscoveryService &discoveryService, UpdateService &updateService, BrewService &brewService, Logger &logger);
    AppCoordinator(const AppCoordinator &) = delete;
    AppCoordinator &operator=(const AppCoordinator &) = delete;

    // The first discovery: checks that `brew --version` works, brings Homebrew up to date when
    // due, discovers the applications (reporting through `progress` exactly what the discovery
    // pass reports) and checks them for updates. Throws the error of `brew --version` (nothing
    // else has run then) or of the discovery pass; a failed update check, and a cask index that
    // could not be had (the pass goes on without it), are returned in the result alongside the
    // new list.
    QCoro::Task<RefreshResult> discoverApplications(DiscoveryProgressHandler progress = {});

    // The full refresh: clears the update caches, brings Homebrew up to date when due, discovers
    // again, keeps the ids of applications found at the same bundle path, and checks the new list
    // for updates. Drives `target` through 0.0, 0.1, 0.1 + 0.8 × p for each report p of the
    // discovery pass, 0.9 and 1.0. Never runs `brew --version`. Throws the discovery pass's error
    // (the progress stays where it was); a failed update check and a cask index that could not be
    // had are returned in the result.
    QCoro::Task<RefreshResult> performFullRefresh(DiscoveryProgressTarget &target);

    // The throttled `brew update`; never fails.
    QCoro::Task<> updateBrewIfNeeded();

    // The list the last successful discovery found (ids as returned); empty before the first.
    QList<Application> currentApplications() const { return m_currentApplications; }

    static constexpr std::chrono::milliseconds earlyCheckPause{1000};
    static constexpr std::chrono::milliseconds earlyCheckPauseAfterRefresh{500};

private:
    // Waits (a cut-short pause is not an error: the check still runs), then checks the list known
    // at that moment for updates and drops the result; only the update engine's caches keep it.
    QCoro::Task<> earlyUpdateCheck(async::CancellationToken cancel);
    QCoro::Task<> earlyUpdateCheckAfterRefresh(async::CancellationToken cancel);
    QCoro::Task<> earlyUpdateCheckAfter(std::chrono::milliseconds pause, async::CancellationToken cancel);

    // The update check of a pass: its error is kept in the result, never thrown.
    // The discovery pass, run while `earlyCheck` (already started) waits beside it. When the pass
    // fails, the early check is cancelled and awaited before the pass's error leaves. A cask index
    // that could not be had does not fail the pass: it ends up in `catalogueFailure`.
    QCoro::Task<QList<Application>> discoverBeside(async::Job<void> earlyCheck, DiscoveryProgressHandler progress,
                                                   std::shared_ptr<std::optional<CatalogueFailure>> catalogueFailure);
    QCoro::Task<RefreshResult> checkUpdates(QList<Application> applications);

    static QList<Application> keepIdsByBundlePath(const QList<Application> &earlier, QList<Application> discovered);

    DiscoveryService &m_discoveryService;
    UpdateService &m_updateService;
    BrewService &m_brewService;
    Logger &m_logger;
    QList<Application> m_currentApplications;
    // A pass or check still going when this object goes never resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
