/*
 * Connects the program's update check to the appcast updater and turns the updater's callbacks
 * into a small state for a dialog. checkForUpdates builds a described bundle from the build's
 * version and the configured feed, makes a new appcast::Updater around the shared Driver, and
 * starts a check. The Driver's callbacks call present, which stores state, message, notes and
 * download address and emits changed only when one of them differs. The cancellation the updater
 * hands over is kept until dismiss uses it or the updater dismisses the check itself.
 */
#include "platform/SelfUpdater.h"

#include "core/AppIdentity.h"
#include "core/Locations.h"
#include "platform/Desktop.h"
#include "platform/appcast/Updater.h"
#include "services/Logger.h"

#include <QCoreApplication>
#include <QPointer>

namespace zendry::platform {

// Answers the appcast updater for the program itself: everything ends in a state the dialog
// shows; a found update is never installed in place (there is no bundle to swap here).
class SelfUpdater::Driver : public appcast::UserDriver {
public:
    explicit Driver(SelfUpdater *owner) : m_owner(owner) {}

    void showUpdatePermissionRequest(const appcast::PermissionRequest &, std::function<void(appcast::PermissionResponse)> reply) override {
        // Answered at once with a default-made response, without asking the user.
        reply(appcast::PermissionResponse{});
    }
    void showUserInitiatedUpdateCheck(appcast::CancellationBlock cancellation) override {
        // m_owner turns null once the SelfUpdater is destroyed; later callbacks then present
        // nothing.
        if (!m_owner) return;
        // Kept so that dismiss() can stop the check; dismissUserInitiatedUpdateCheck clears it.
        m_owner->m_cancel = std::move(cancellation);
        m_owner->present(State::Checking, QStringLiteral("Checking for updates…"));
    }
    void showUpdateFound(const appcast::AppcastItem &item, const appcast::UserUpdateState &,
                         std::function<void(appcast::UpdateChoice)> reply) override {
        if (m_owner) {
            // The display version wins when it is set: a display version "2.1" over a version
            // string "2100" shows "2.1".
            const QString version = item.displayVersionString.isEmpty() ? item.versionString : item.displayVersionString;
            m_owner->present(State::UpdateAvailable,
                             QStringLiteral("Zendry %1 is available — you have %2.").arg(version, SelfUpdater::currentVersion()),
                             item.itemDescription.value_or(QString()), item.fileURL ? item.fileURL->toString() : QString());
        }
        // Replied to even when the owner is gone, so the updater is not left waiting; the choice
        // is always Dismiss.
        reply(appcast::UpdateChoice::Dismiss);
    }
    void showUpdateReleaseNotes(const QByteArray &) override {}
    void showUpdateReleaseNotesFailedToDownload(const appcast::Error &) override {}
    void showUpdateNotFound(const appcast::Error &, appcast::Acknowledgement ack) override {
        if (m_owner)
            m_owner->present(State::UpToDate,
                             QStringLiteral("You're up to date: Zendry %1 is the newest version available.").arg(SelfUpdater::currentVersion()));
        ack();
    }
    void showUpdaterError(const appcast::Error &error, appcast::Acknowledgement ack) override {
        if (m_owner) m_owner->present(State::Failed, QStringLiteral("The update check failed: ") + error.description());
        ack();
    }
    // Download, extraction and install progress have nothing to show: the dialog's states stop at
    // the check's outcome.
    void showDownloadInitiated(appcast::CancellationBlock) override {}
    void showDownloadDidReceiveExpectedContentLength(quint64) override {}
    void showDownloadDidReceiveData(quint64) override {}
    void showDownloadDidStartExtractingUpdate() override {}
    void showExtractionReceivedProgress(double) override {}
    void showReadyToInstallAndRelaunch(std::function<void(appcast::UpdateChoice)> reply) override { reply(appcast::UpdateChoice::Dismiss); }
    void showInstallingUpdate(bool, std::function<void()>) override {}
    void showUpdateInstalledAndRelaunched(bool, appcast::Acknowledgement ack) override { ack(); }
    void showUpdateInFocus() override {}
    void dismissUserInitiatedUpdateCheck() override {
        if (m_owner) m_owner->m_cancel = nullptr;
    }
    void showSendingTerminationSignal() override {}
    void dismissUpdateInstallation() override {}

private:
    QPointer<SelfUpdater> m_owner;
};

SelfUpdater::SelfUpdater(Logger &logger, QObject *parent) : QObject(parent), m_logger(logger) {
    m_driver = std::make_shared<Driver>(this);
}

SelfUpdater::~SelfUpdater() = default;

QString SelfUpdater::currentVersion() { return QStringLiteral(ZENDRY_VERSION); }

// Before the first check there is no updater, so a check may always start; afterwards the latest
// updater decides.
bool SelfUpdater::canCheckForUpdates() const { return !m_updater || m_updater->canCheckForUpdates(); }

void SelfUpdater::checkForUpdates() {
    if (!canCheckForUpdates()) return;
    const QString feed = Locations::current().selfUpdateFeedUrl;
    // With no feed no updater is made and the dialog shows the failure.
    if (feed.isEmpty()) {
        m_logger.info(QStringLiteral("No update feed configured for Zendry; skipping the update check"));
        present(State::Failed, QStringLiteral("No update feed is configured for Zendry."));
        return;
    }
    m_logger.info(QStringLiteral("Checking for Zendry updates at ") + feed);
    // The program's identity and version stand in for a bundle's Info.plist. Automatic checks are
    // off: the program only checks when the user asks.
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleIdentifier"), kAppBundleIdentifier);
    info.insert(QStringLiteral("CFBundleName"), QStringLiteral("Zendry"));
    info.insert(QStringLiteral("CFBundleShortVersionString"), currentVersion());
    info.insert(QStringLiteral("CFBundleVersion"), currentVersion());
    info.insert(QStringLiteral("SUFeedURL"), feed);
    info.insert(QStringLiteral("SUEnableAutomaticChecks"), false);
    const auto self = appcast::Bundle::described(QCoreApplication::applicationDirPath(), info);
    // Each check makes a fresh updater, dropping the previous one; the driver is shared, so it
    // outlives any single updater.
    m_updater = appcast::Updater::create(self, self, m_driver);
    try {
        m_updater->start();
        m_updater->checkForUpdates();
    } catch (const std::exception &e) {
        present(State::Failed, QStringLiteral("The update check failed: ") + errorDescription(e));
    }
}

void SelfUpdater::dismiss() {
    if (m_cancel) {
        // Moved out and cleared before the call, since a moved-from function need not be empty: a
        // callback reached during cancel() then finds nothing left to cancel.
        auto cancel = std::move(m_cancel);
        m_cancel = nullptr;
        cancel();
    }
    present(State::Idle, {});
}

void SelfUpdater::openDownload() {
    // Empty unless the last outcome was an update with a file address; then nothing opens.
    if (!m_downloadUrl.isEmpty()) Desktop::current().openUrl(QUrl(m_downloadUrl));
}

void SelfUpdater::present(State state, const QString &message, const QString &notes, const QString &download) {
    // Two presents of the same outcome emit changed once.
    if (m_state == state && m_message == message && m_releaseNotes == notes && m_downloadUrl == download) return;
    m_state = state;
    m_message = message;
    m_releaseNotes = notes;
    m_downloadUrl = download;
    emit changed();
}

} // namespace zendry::platform
