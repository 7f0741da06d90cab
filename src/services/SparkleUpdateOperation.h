// One feed update of one application: creates an appcast updater for the application's bundle,
// acts as its user driver and delegate, answers "install" to every question that offers it, turns
// the updater's callbacks into progress states and ends with exactly one result. Lives on the GUI
// thread. After cancel() it ignores progress, answers "dismiss", calls any cancellation block it
// is handed at once, and lets only a cancellation finish it. Once the updater has begun to
// install, a cancel() changes nothing: the run reports the installation's real outcome.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"
#include "platform/appcast/UserDriver.h"

#include <exception>
#include <functional>
#include <memory>

namespace zendry {

class Logger;
namespace appcast {
class Updater;
}

class SparkleUpdateOperation : public appcast::UserDriver,
                               public appcast::UpdaterDelegate,
                               public std::enable_shared_from_this<SparkleUpdateOperation> {
public:
    using ProgressHandler = std::function<void(const UpdateState &)>;
    // Receives nullptr on success, else the failure (async::CancelledError for a cancellation).
    using CompletionHandler = std::function<void(std::exception_ptr)>;

    // Create with std::make_shared: start() hands the updater a shared reference to this object.
    SparkleUpdateOperation(Application application, SparkleInfo sparkleInfo, Logger &logger);

    void start();
    void cancel();
    void finish(std::exception_ptr error);

    ProgressHandler progressHandler;
    CompletionHandler completionHandler;

    const UpdateState &progressState() const { return m_progressState; }
    bool isOperationCancelled() const { return m_isOperationCancelled; }
    const std::shared_ptr<appcast::Updater> &updater() const { return m_updater; }
    quint64 expectedContentLength() const { return m_expectedContentLength; }
    quint64 receivedLength() const { return m_receivedLength; }

    // Delegate
    std::optional<QString> feedURLString(const appcast::Updater &updater) override;
    // User driver
    void showUpdatePermissionRequest(const appcast::PermissionRequest &request,
                                     std::function<void(appcast::PermissionResponse)> reply) override;
    void showUserInitiatedUpdateCheck(appcast::CancellationBlock cancellation) override;
    void showUpdateFound(const appcast::AppcastItem &item, const appcast::UserUpdateState &state,
                         std::function<void(appcast::UpdateChoice)> reply) override;
    void showUpdateNotFound(const appcast::Error &error, appcast::Acknowledgement acknowledgement) override;
    void showUpdaterError(const appcast::Error &error, appcast::Acknowledgement acknowledgement) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, appcast::Acknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void showDownloadInitiated(appcast::CancellationBlock cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(std::function<void(appcast::UpdateChoice)> reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void dismissUserInitiatedUpdateCheck() override;
    void showUpdateReleaseNotes(const QByteArray &data) override;
    void showUpdateReleaseNotesFailedToDownload(const appcast::Error &error) override;
    void showSendingTerminationSignal() override;
    void dismissUpdateInstallation() override;

private:
    void setProgressState(const UpdateState &state);
    void releaseUpdaterLater();

    std::shared_ptr<appcast::Updater> m_updater;
    std::function<void()> m_cancellationCallback;
    bool m_isOperationCancelled = false;
    bool m_installStarted = false; // the updater is swapping the new version into place
    UpdateState m_progressState = UpdateState::none();
    Application m_application;
    SparkleInfo m_sparkleInfo;
    Logger &m_logger;
    quint64 m_expectedContentLength = 0;
    quint64 m_receivedLength = 0;
    bool m_delivered = false;
};

} // namespace zendry
