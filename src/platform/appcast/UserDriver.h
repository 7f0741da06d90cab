// What an appcast updater asks of the object that presents it (the user driver) and of its
// delegate. Every callback comes on the GUI thread's event loop. Replies, acknowledgements and
// cancellation blocks may be called at once or later, from the GUI thread; a reply counts once.
//
// A check session starts with showUserInitiatedUpdateCheck and ends with exactly one terminal
// callback: showUpdateNotFound, showUpdaterError, showUpdateInstalledAndRelaunched, or
// dismissUpdateInstallation (the driver answered skip or dismiss to a question). A run that goes on
// to install reports, in order: showDownloadInitiated, the expected length, data received,
// showDownloadDidStartExtractingUpdate, extraction progress, showReadyToInstallAndRelaunch,
// showInstallingUpdate and showUpdateInstalledAndRelaunched.
#pragma once

#include "platform/appcast/AppcastError.h"
#include "platform/appcast/AppcastItem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace zendry::appcast {

class Updater;

// The three answers to "an update was found" and "ready to install".
enum class UpdateChoice { Skip, Install, Dismiss };

struct PermissionRequest {
    bool systemProfileOffered = false;
};
struct PermissionResponse {
    bool automaticUpdateChecks = false;
    bool sendSystemProfile = false;
};

// Where the found update stands.
struct UserUpdateState {
    enum class Stage { NotDownloaded, Downloaded, Installing };
    Stage stage = Stage::NotDownloaded;
    bool userInitiated = true;
};

using Acknowledgement = std::function<void()>;
using CancellationBlock = std::function<void()>;

class UserDriver {
public:
    virtual ~UserDriver() = default;

    virtual void showUpdatePermissionRequest(const PermissionRequest &request, std::function<void(PermissionResponse)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(CancellationBlock cancellation) = 0;
    virtual void showUpdateFound(const AppcastItem &item, const UserUpdateState &state, std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray &data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const Error &error) = 0;
    virtual void showUpdateNotFound(const Error &error, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const Error &error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated(CancellationBlock cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUserInitiatedUpdateCheck() = 0;
    virtual void showSendingTerminationSignal() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The feed to use for this updater; none or empty falls back to the updater's own setting and
    // then to the bundle's "SUFeedURL".
    virtual std::optional<QString> feedURLString(const Updater &updater) = 0;
};

} // namespace zendry::appcast
