/*
 * Drives one feed update through the appcast updater and reports it as progress states plus a
 * single completion. start() loads the bundle and, on a later event-loop pass, creates the updater
 * with this object as its driver and delegate, starts it and asks for a check. The updater's
 * callbacks then move m_progressState, and finish() turns the outcome into at most one call of
 * completionHandler, guarded by m_delivered. cancel() sets m_isOperationCancelled, which the later
 * callbacks and finish() read, unless m_installStarted already holds. The updater is dropped
 * through releaseUpdaterLater, after the current call has returned.
 */
#include "services/SparkleUpdateOperation.h"

#include "core/Async.h"
#include "model/Error.h"
#include "model/SparkleErrors.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/Updater.h"
#include "services/Logger.h"

#include <QCoreApplication>

#include <limits>

namespace zendry {
namespace {

// Rethrows the stored exception to tell a cancellation from any other failure. Only
// async::CancelledError gives true; a null pointer (success) and every other type, appcast errors
// included, give false.
bool isCancellation(const std::exception_ptr &e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const async::CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Saturating narrowing for the signed sizes of UpdateState::downloading: a count above the largest
// qint64 becomes that maximum instead of turning negative.
qint64 clampSize(quint64 n) { return n > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(n); }

// Queues the job on the QCoreApplication instance's thread, so it runs on a later event-loop pass
// and never inside the call that posts it.
void post(std::function<void()> job) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection); }

} // namespace

SparkleUpdateOperation::SparkleUpdateOperation(Application application, SparkleInfo sparkleInfo, Logger &logger)
    : m_application(std::move(application)), m_sparkleInfo(std::move(sparkleInfo)), m_logger(logger) {}

// The state is stored even after cancellation, so progressState() stays current, but
// progressHandler hears only states set while the run is not cancelled. cancel() raises the flag
// first, so its cancelling() and the final none() are not reported.
void SparkleUpdateOperation::setProgressState(const UpdateState &state) {
    m_progressState = state;
    if (!m_isOperationCancelled && progressHandler) progressHandler(state);
}

// Without a shared owner (weak_from_this expired) no queued job could reach this object, so the
// updater goes at once. Otherwise the reset is queued holding only a weak reference, so the job
// neither keeps the operation alive nor touches it once it is gone.
void SparkleUpdateOperation::releaseUpdaterLater() {
    std::weak_ptr<SparkleUpdateOperation> weak = weak_from_this();
    if (weak.expired()) {
        m_updater.reset();
        return;
    }
    post([weak] {
        if (auto self = weak.lock()) self->m_updater.reset();
    });
}

void SparkleUpdateOperation::start() {
    // A cancel() before start() ends the run at once without loading anything.
    if (m_isOperationCancelled) {
        finish(std::make_exception_ptr(async::CancelledError()));
        return;
    }
    m_logger.info(QStringLiteral("Starting Sparkle update for %1").arg(m_application.displayName));
    setProgressState(UpdateState::initializing());
    const auto bundle = appcast::Bundle::load(m_application.bundlePath);
    // A bundle that cannot be loaded ends the run with an updateFailed error before any updater
    // exists.
    if (!bundle) {
        finish(std::make_exception_ptr(SparkleUpdateError::updateFailed(QStringLiteral("Could not load app bundle"))));
        return;
    }
    // Needs a shared owner; the queued job keeps the operation alive until it runs.
    auto self = shared_from_this();
    post([self, bundle = *bundle] {
        // cancel() may have come between start() and this pass of the event loop, so the flag is
        // read here and once more after updater->start().
        if (self->m_isOperationCancelled) {
            self->finish(std::make_exception_ptr(async::CancelledError()));
            return;
        }
        // The loaded bundle goes in both bundle parameters, and this object serves as both user
        // driver and delegate.
        auto updater = appcast::Updater::create(bundle, bundle, self, self);
        // Only an appcast::Error from start() becomes the run's result, and the updater is then
        // not kept.
        try {
            updater->start();
        } catch (const appcast::Error &error) {
            self->finish(std::make_exception_ptr(error));
            return;
        }
        if (self->m_isOperationCancelled) {
            self->finish(std::make_exception_ptr(async::CancelledError()));
            return;
        }
        updater->checkForUpdates();
        // The updater is kept only once the check has been asked for. It holds a shared reference
        // to this operation in turn, so the two stay alive together until releaseUpdaterLater
        // resets this pointer.
        self->m_updater = std::move(updater);
    });
}

// Order matters: the flag is set first, so anything the updater's cancellation block triggers
// already sees a cancelled run. Then the block runs, the updater is released, and finish()
// delivers the CancelledError, or does nothing when a result was already delivered.
void SparkleUpdateOperation::cancel() {
    m_logger.info(QStringLiteral("Cancelling Sparkle update for %1").arg(m_application.displayName));
    if (m_installStarted) {
        // The new version is being swapped into place, which cannot be stopped half-way: the run
        // ends with what the swap did (installed, or the old version restored after a failure).
        m_logger.info(QStringLiteral("Sparkle update for %1 is already installing; it ends with the installation's outcome")
                          .arg(m_application.displayName));
        return;
    }
    m_isOperationCancelled = true;
    setProgressState(UpdateState::cancelling());
    if (m_cancellationCallback) m_cancellationCallback();
    releaseUpdaterLater();
    finish(std::make_exception_ptr(async::CancelledError()));
}

void SparkleUpdateOperation::finish(std::exception_ptr error) {
    // At most one delivery: every later call returns here. For example, an updater error arriving
    // after cancel() has delivered the cancellation is dropped.
    if (m_delivered) return;
    const bool cancellation = isCancellation(error);
    // After cancel() only a cancellation may end the run; a late success or error from the updater
    // is ignored.
    if (m_isOperationCancelled && !cancellation) return;
    if (cancellation) {
        m_logger.info(QStringLiteral("Sparkle update cancelled for %1").arg(m_application.displayName));
        setProgressState(UpdateState::none());
        m_delivered = true;
        if (completionHandler) completionHandler(error);
    } else if (error) {
        setProgressState(UpdateState::error(errorDescription(error)));
        m_delivered = true;
        if (completionHandler) completionHandler(error);
    } else if (m_progressState.kind() != UpdateState::Kind::Completed) {
        setProgressState(UpdateState::completed());
        m_delivered = true;
        if (completionHandler) completionHandler(nullptr);
    }
    // The updater is released on every call, even one that delivered nothing.
    releaseUpdaterLater();
}

std::optional<QString> SparkleUpdateOperation::feedURLString(const appcast::Updater &) { return m_sparkleInfo.feedURL; }

// Every permission request gets two false flags at once, without asking the user.
void SparkleUpdateOperation::showUpdatePermissionRequest(const appcast::PermissionRequest &,
                                                         std::function<void(appcast::PermissionResponse)> reply) {
    if (reply) reply(appcast::PermissionResponse{false, false});
}

// If the run is already cancelled, the check's block runs at once instead of being kept. Otherwise
// it is stored for cancel(), wrapped so that a null block is harmless.
void SparkleUpdateOperation::showUserInitiatedUpdateCheck(appcast::CancellationBlock cancellation) {
    if (m_isOperationCancelled) {
        if (cancellation) cancellation();
        return;
    }
    setProgressState(UpdateState::initializing());
    m_cancellationCallback = [cancellation] { if (cancellation) cancellation(); };
}

void SparkleUpdateOperation::showUpdateFound(const appcast::AppcastItem &, const appcast::UserUpdateState &,
                                             std::function<void(appcast::UpdateChoice)> reply) {
    // Install, unless cancel() came first; showReadyToInstallAndRelaunch follows the same rule.
    if (reply) reply(m_isOperationCancelled ? appcast::UpdateChoice::Dismiss : appcast::UpdateChoice::Install);
}

// The updater finding nothing ends the run as a failure carrying its error. The result is settled
// before the acknowledgement is called.
void SparkleUpdateOperation::showUpdateNotFound(const appcast::Error &error, appcast::Acknowledgement acknowledgement) {
    finish(std::make_exception_ptr(error));
    if (acknowledgement) acknowledgement();
}

void SparkleUpdateOperation::showUpdaterError(const appcast::Error &error, appcast::Acknowledgement acknowledgement) {
    finish(std::make_exception_ptr(error));
    if (acknowledgement) acknowledgement();
}

// Counts as success whether or not the application was relaunched; here the acknowledgement comes
// before finish().
void SparkleUpdateOperation::showUpdateInstalledAndRelaunched(bool, appcast::Acknowledgement acknowledgement) {
    if (acknowledgement) acknowledgement();
    finish(nullptr);
}

void SparkleUpdateOperation::showUpdateInFocus() {}

// The download's block replaces the check's, so cancel() stops whichever stage came last.
void SparkleUpdateOperation::showDownloadInitiated(appcast::CancellationBlock cancellation) {
    if (m_isOperationCancelled) {
        if (cancellation) cancellation();
        return;
    }
    m_cancellationCallback = [cancellation] { if (cancellation) cancellation(); };
}

// A new expected length restarts the received count, and the state shows 0 of it.
void SparkleUpdateOperation::showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) {
    if (m_isOperationCancelled) return;
    m_expectedContentLength = expectedContentLength;
    m_receivedLength = 0;
    setProgressState(UpdateState::downloading(0, clampSize(m_expectedContentLength)));
}

// Chunks are summed with saturation at the largest quint64, and the expected length is raised to
// what has arrived. Expected 100 with chunks of 60 then 70 gives 130 received; expected becomes
// 130, reported as 130 of 130.
void SparkleUpdateOperation::showDownloadDidReceiveData(quint64 length) {
    if (m_isOperationCancelled) return;
    m_receivedLength = length > std::numeric_limits<quint64>::max() - m_receivedLength ? std::numeric_limits<quint64>::max()
                                                                                        : m_receivedLength + length;
    m_expectedContentLength = std::max(m_expectedContentLength, m_receivedLength);
    setProgressState(UpdateState::downloading(clampSize(m_receivedLength), clampSize(m_expectedContentLength)));
}

void SparkleUpdateOperation::showDownloadDidStartExtractingUpdate() {
    if (m_isOperationCancelled) return;
    setProgressState(UpdateState::extracting(0.0));
}

void SparkleUpdateOperation::showExtractionReceivedProgress(double progress) {
    if (m_isOperationCancelled) return;
    setProgressState(UpdateState::extracting(progress));
}

void SparkleUpdateOperation::showReadyToInstallAndRelaunch(std::function<void(appcast::UpdateChoice)> reply) {
    if (reply) reply(m_isOperationCancelled ? appcast::UpdateChoice::Dismiss : appcast::UpdateChoice::Install);
}

// Marks the point from which cancel() no longer acts, and a cancelled run never sets it. The retry
// callback is not used.
void SparkleUpdateOperation::showInstallingUpdate(bool, std::function<void()>) {
    if (m_isOperationCancelled) return;
    m_installStarted = true;
    setProgressState(UpdateState::installing());
}

// The remaining driver callbacks are ignored.
void SparkleUpdateOperation::dismissUserInitiatedUpdateCheck() {}
void SparkleUpdateOperation::showUpdateReleaseNotes(const QByteArray &) {}
void SparkleUpdateOperation::showUpdateReleaseNotesFailedToDownload(const appcast::Error &) {}
void SparkleUpdateOperation::showSendingTerminationSignal() {}
void SparkleUpdateOperation::dismissUpdateInstallation() {}

} // namespace zendry
