/*
 * Checks one application's appcast feed through an appcast::Updater and turns whatever the updater
 * reports into a single Result for the completion callback. start() builds the updater with this
 * object passed as both a shared and a weak pointer, starts it and asks for a check; the updater
 * then answers through the show… methods. Items found, and "no update" errors that still carry the
 * latest item, are judged by composeVersion and sparkleVersionIsNewer. Errors and items no newer
 * than the installed version give an empty Result. deliver() passes on only the first Result, then
 * drops the updater on a later turn of the event loop.
 */
#include "services/SparkleUpdateCheckerOperation.h"

#include "platform/appcast/Updater.h"
#include "services/VersionRules.h"

#include <QCoreApplication>

#include <limits>

namespace zendry {

SparkleUpdateCheckerOperation::SparkleUpdateCheckerOperation(Application application, SparkleInfo sparkleInfo, appcast::Bundle bundle,
                                                             Completion completion)
    : m_application(std::move(application)), m_sparkleInfo(std::move(sparkleInfo)), m_bundle(std::move(bundle)),
      m_completion(std::move(completion)) {}

// shared_from_this() and weak_from_this() need this object to be owned by a std::shared_ptr
// already, as SparkleService's make_shared provides.
void SparkleUpdateCheckerOperation::start() {
    auto updater = appcast::Updater::create(m_bundle, m_bundle, shared_from_this(), weak_from_this());
    try {
        updater->start();
    } catch (const appcast::Error &error) {
        // A start failure is the only path that hands the completion an error; m_updater stays
        // empty.
        deliver({std::nullopt, std::make_exception_ptr(error)});
        return;
    }
    updater->checkForUpdates();
    // Stored after checkForUpdates. A Result delivered during that call still finds the updater
    // here, because deliver() queues the reset instead of doing it at once.
    m_updater = std::move(updater);
}

void SparkleUpdateCheckerOperation::handleFoundItem(const appcast::AppcastItem &item) {
    // Both sides are composed the same way, so the comparison sees display version and build
    // alike, e.g. a remote "2.1" against a local "2.0".
    const ComposedVersion remote = composeVersion(item.displayVersionString, item.versionString);
    const ComposedVersion local = composeVersion(m_application.shortVersion, m_application.bundleVersion);
    if (!sparkleVersionIsNewer(remote.text, remote.buildAppended, local.text, local.buildAppended)) {
        // An empty Result is "no update", not an error.
        deliver({});
        return;
    }
    SparkleUpdate update;
    // For example, application "app" with remote text "2.1" gives the id "app_2.1".
    update.id = m_application.id + QLatin1Char('_') + remote.text;
    update.applicationId = m_application.id;
    update.bundleIdentifier = m_application.bundleIdentifier;
    update.feedURL = m_sparkleInfo.feedURL;
    update.currentVersion = local.text;
    update.availableVersion = remote.text;
    update.releaseNotes = item.itemDescription;
    update.downloadURL = item.fileURL ? item.fileURL->toString(QUrl::FullyEncoded) : QString();
    update.requiresRestart = true;
    update.publishedDate = item.date;
    // The size is kept only when it is positive and fits qint64; otherwise fileSize is left as
    // default-constructed rather than wrapping negative.
    if (item.contentLength > 0 && item.contentLength <= quint64(std::numeric_limits<qint64>::max())) update.fileSize = qint64(item.contentLength);
    deliver({update, nullptr});
}

void SparkleUpdateCheckerOperation::handleUpdateNotFound(const appcast::Error &error, const appcast::Acknowledgement &acknowledgement) {
    const QVariant latest = error.userInfo().value(QString::fromLatin1(appcast::kLatestItemKey));
    // Only a plain NoUpdate with a real item and no underlying error is re-judged; any other
    // not-found outcome is an empty Result.
    if (error.is(appcast::Error::NoUpdate) && latest.metaType() == QMetaType::fromType<appcast::AppcastItem>() &&
        !error.userInfo().contains(QString::fromLatin1(appcast::kUnderlyingErrorKey))) {
        // Our own rule decides, even when the updater found nothing newer by its reading.
        handleFoundItem(latest.value<appcast::AppcastItem>());
    } else {
        deliver({});
    }
    // Acknowledged after delivering, so the completion already holds the Result when the updater
    // moves on.
    if (acknowledgement) acknowledgement();
}

void SparkleUpdateCheckerOperation::deliver(const Result &result) {
    // The updater may report more than once, for example a found item followed by an error; only
    // the first report reaches the completion.
    if (m_delivered) return;
    m_delivered = true;
    if (m_completion) m_completion(result);
    // The check is over: let go of the updater (and so, once its session ends, of this object).
    std::weak_ptr<SparkleUpdateCheckerOperation> weak = weak_from_this();
    if (!weak.expired())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
            if (auto self = weak.lock()) self->m_updater.reset();
        }, Qt::QueuedConnection);
}

std::optional<QString> SparkleUpdateCheckerOperation::feedURLString(const appcast::Updater &) { return m_sparkleInfo.feedURL; }

void SparkleUpdateCheckerOperation::showUpdatePermissionRequest(const appcast::PermissionRequest &,
                                                                std::function<void(appcast::PermissionResponse)> reply) {
    // Answered at once with both flags false, so the check never waits on a prompt.
    if (reply) reply(appcast::PermissionResponse{false, false});
}

void SparkleUpdateCheckerOperation::showUpdateFound(const appcast::AppcastItem &item, const appcast::UserUpdateState &,
                                                    std::function<void(appcast::UpdateChoice)> reply) {
    handleFoundItem(item);
    // The item is judged before the updater gets its reply; the reply is always Skip.
    if (reply) reply(appcast::UpdateChoice::Skip);
}

void SparkleUpdateCheckerOperation::showUpdateNotFound(const appcast::Error &error, appcast::Acknowledgement acknowledgement) {
    handleUpdateNotFound(error, acknowledgement);
}

void SparkleUpdateCheckerOperation::showUpdaterError(const appcast::Error &, appcast::Acknowledgement acknowledgement) {
    // A feed that cannot be read counts as "no update" for a check.
    deliver({});
    if (acknowledgement) acknowledgement();
}

void SparkleUpdateCheckerOperation::showUpdateInstalledAndRelaunched(bool, appcast::Acknowledgement acknowledgement) {
    if (acknowledgement) acknowledgement();
}

// The remaining events concern UI, download and installation, which a check never acts on: each is
// ignored.
void SparkleUpdateCheckerOperation::showUserInitiatedUpdateCheck(appcast::CancellationBlock) {}
void SparkleUpdateCheckerOperation::showUpdateReleaseNotes(const QByteArray &) {}
void SparkleUpdateCheckerOperation::showUpdateReleaseNotesFailedToDownload(const appcast::Error &) {}
void SparkleUpdateCheckerOperation::showUpdateInFocus() {}
void SparkleUpdateCheckerOperation::showDownloadInitiated(appcast::CancellationBlock) {}
void SparkleUpdateCheckerOperation::showDownloadDidReceiveExpectedContentLength(quint64) {}
void SparkleUpdateCheckerOperation::showDownloadDidReceiveData(quint64) {}
void SparkleUpdateCheckerOperation::showDownloadDidStartExtractingUpdate() {}
void SparkleUpdateCheckerOperation::showExtractionReceivedProgress(double) {}
void SparkleUpdateCheckerOperation::showReadyToInstallAndRelaunch(std::function<void(appcast::UpdateChoice)>) {}
void SparkleUpdateCheckerOperation::showInstallingUpdate(bool, std::function<void()>) {}
void SparkleUpdateCheckerOperation::dismissUserInitiatedUpdateCheck() {}
void SparkleUpdateCheckerOperation::showSendingTerminationSignal() {}
void SparkleUpdateCheckerOperation::dismissUpdateInstallation() {}

} // namespace zendry
