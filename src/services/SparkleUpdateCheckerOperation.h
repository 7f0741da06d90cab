// One feed check of one application: creates an appcast updater for the application's bundle,
// acts as its user driver and delegate, and turns the updater's answer into exactly one result:
// the update when the feed offers a version newer than the installed one by the feed rule, none
// when it does not, or the updater's error when it cannot start. It never downloads anything.
// Lives on the GUI thread; the updater it owns holds it until the check session ends.
#pragma once

#include "model/Records.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/UserDriver.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zendry {

namespace appcast {
class Updater;
}

class SparkleUpdateCheckerOperation : public appcast::UserDriver,
                                      public appcast::UpdaterDelegate,
                                      public std::enable_shared_from_this<SparkleUpdateCheckerOperation> {
public:
    struct Result {
        std::optional<SparkleUpdate> update;
        std::exception_ptr error; // set when the check failed
    };
    using Completion = std::function<void(const Result &)>;

    // Create with std::make_shared: start() hands the updater a shared reference to this object.
    SparkleUpdateCheckerOperation(Application application, SparkleInfo sparkleInfo, appcast::Bundle bundle, Completion completion);

    void start();
    void handleFoundItem(const appcast::AppcastItem &item);
    void handleUpdateNotFound(const appcast::Error &error, const appcast::Acknowledgement &acknowledgement);

    const std::shared_ptr<appcast::Updater> &updater() const { return m_updater; }

    // Delegate
    std::optional<QString> feedURLString(const appcast::Updater &updater) override;
    // User driver
    void showUpdatePermissionRequest(const appcast::PermissionRequest &request,
                                     std::function<void(appcast::PermissionResponse)> reply) override;
    void showUpdateFound(const appcast::AppcastItem &item, const appcast::UserUpdateState &state,
                         std::function<void(appcast::UpdateChoice)> reply) override;
    void showUpdateNotFound(const appcast::Error &error, appcast::Acknowledgement acknowledgement) override;
    void showUpdaterError(const appcast::Error &error, appcast::Acknowledgement acknowledgement) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, appcast::Acknowledgement acknowledgement) override;
    void showUserInitiatedUpdateCheck(appcast::CancellationBlock cancellation) override;
    void showUpdateReleaseNotes(const QByteArray &data) override;
    void showUpdateReleaseNotesFailedToDownload(const appcast::Error &error) override;
    void showUpdateInFocus() override;
    void showDownloadInitiated(appcast::CancellationBlock cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(std::function<void(appcast::UpdateChoice)> reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void dismissUserInitiatedUpdateCheck() override;
    void showSendingTerminationSignal() override;
    void dismissUpdateInstallation() override;

private:
    void deliver(const Result &result);

    Application m_application;
    SparkleInfo m_sparkleInfo;
    appcast::Bundle m_bundle;
    Completion m_completion;
    std::shared_ptr<appcast::Updater> m_updater;
    bool m_delivered = false;
};

} // namespace zendry
