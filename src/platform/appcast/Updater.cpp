/*
 * Runs one user-initiated update check at a time as a chain of coroutines on the event loop.
 * runSession resolves the feed address, fetches the feed through a Transfer, parses it, picks the
 * best item and asks the driver; install then checks the item, downloads it into a private work
 * folder, verifies its signature, extracts it and validates the bundle in the thread pool, asks
 * again and swaps the bundle. Per-check state lives in a shared Session, which the cancellation
 * block, the progress callbacks and the pool tasks reach. Every way out goes through endSession,
 * which removes the work folder before the driver hears the end. start() must succeed before
 * checkForUpdates() does anything.
 */
#include "platform/appcast/Updater.h"

#include "core/Async.h"
#include "core/Locations.h"
#include "core/OneShot.h"
#include "platform/appcast/AppcastParser.h"
#include "platform/appcast/BundleInstaller.h"
#include "platform/appcast/Signature.h"
#include "platform/appcast/Transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <atomic>

namespace zendry::appcast {

// Lives only as long as one check; the updater holds it in m_session, and callbacks hold it weakly
// so that late calls find it gone or ended.
struct Updater::Session {
    // The flag has its own shared allocation so the pool tasks for verification and extraction can
    // take a copy of the pointer and poll it from other threads, while the GUI thread sets it.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Makes endSession run its body once, even if failure and normal end both reach it.
    bool ended = false;
    bool installing = false; // past the point where a cancellation is honoured
    bool extracting = false; // extraction progress from the pool is reported only meanwhile
    // -1 means no fraction has been shown yet; the end of extraction sends a final 1.0 only when
    // the last shown value is below 1.0.
    double extractionProgress = -1.0;
    // A QPointer becomes null if the Transfer is deleted, so the cancellation block never calls
    // into a destroyed object.
    QPointer<Transfer> transfer;
    // Set only while ask() waits for the driver, so a cancellation can answer the open question
    // itself.
    std::optional<async::OneShot<UpdateChoice>> pendingChoice;
    // Created only by install(); the feed check alone never makes a folder.
    std::unique_ptr<QTemporaryDir> workDir;

    bool isCancelled() const { return cancelled->load(); }
};

namespace {

// A function-local static that every updater shares; reset() puts back the defaults by assigning a
// fresh object.
UpdaterSettings &settingsStorage() {
    static UpdaterSettings settings;
    return settings;
}

Error cancelledError() { return Error::make(Error::Cancelled, QStringLiteral("The update was cancelled.")); }

// Deleter for the Transfer in fetch(): it hands the object to the event loop for deletion instead
// of deleting it at once.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// What a download URL's file name says about the kind of update.
std::optional<Error> refuseByName(const QUrl &url, const QString &contentType) {
    // The last path segment, lower-cased: "/dl/App-2.0.DMG" gives "app-2.0.dmg", which matches. A
    // query string is not part of the path.
    const QString name = url.path().section(QLatin1Char('/'), -1).toLower();
    // The content type must match exactly, with the same case.
    if (name.endsWith(QLatin1String(".dmg")) || contentType == QLatin1String("application/x-apple-diskimage"))
        return Error::make(Error::UnsupportedUpdateFormat,
                           QStringLiteral("This update is a disk image (.dmg), which can't be installed on this platform."));
    if (name.endsWith(QLatin1String(".pkg")) || name.endsWith(QLatin1String(".mpkg")))
        return Error::make(Error::UnsupportedUpdateFormat,
                           QStringLiteral("This update is an installer package (.pkg), which can't be installed on this platform."));
    // Passing here does not prove an archive; install() sniffs the downloaded bytes again.
    return std::nullopt;
}

} // namespace

UpdaterSettings &UpdaterSettings::current() { return settingsStorage(); }
void UpdaterSettings::reset() { settingsStorage() = UpdaterSettings{}; }

// Changes the settings that every updater shares; fetch() reads them at each call, so only
// transfers started afterwards use the new list.
void Updater::setAdditionalCaCertificates(const QList<QSslCertificate> &certificates) {
    UpdaterSettings::current().additionalCaCertificates = certificates;
}

Updater::Updater(Bundle hostBundle, Bundle applicationBundle, std::shared_ptr<UserDriver> userDriver,
                 std::weak_ptr<UpdaterDelegate> delegate)
    : m_hostBundle(std::move(hostBundle)), m_applicationBundle(std::move(applicationBundle)), m_driver(std::move(userDriver)),
      m_delegate(std::move(delegate)) {}

Updater::~Updater() = default;

std::shared_ptr<Updater> Updater::create(Bundle hostBundle, Bundle applicationBundle, std::shared_ptr<UserDriver> userDriver,
                                         std::weak_ptr<UpdaterDelegate> delegate) {
    return std::make_shared<Updater>(std::move(hostBundle), std::move(applicationBundle), std::move(userDriver), std::move(delegate));
}

// The same bundle serves as both host and application, so the key, the identifier and the
// installed version all come from it.
std::shared_ptr<Updater> Updater::forBundle(const QString &bundlePath, const QString &feedURL, std::shared_ptr<UserDriver> userDriver) {
    auto bundle = Bundle::load(bundlePath);
    if (!bundle) throw Error::make(Error::InvalidHostBundle, QStringLiteral("No application bundle was found at %1.").arg(bundlePath));
    auto updater = create(*bundle, *bundle, std::move(userDriver));
    updater->setFeedURL(feedURL);
    return updater;
}

// Returns at once once started. Needs an identifier and at least one of the two versions; either
// check may throw, and then m_started stays false.
void Updater::start() {
    if (m_started) return;
    if (m_hostBundle.bundleIdentifier().isEmpty())
        throw Error::make(Error::InvalidHostBundle,
                          QStringLiteral("The application at %1 has no bundle identifier and can't be updated.").arg(m_hostBundle.bundlePath()));
    if (m_hostBundle.shortVersion().isEmpty() && m_hostBundle.version().isEmpty())
        throw Error::make(Error::InvalidHostBundle,
                          QStringLiteral("The application at %1 has no version and can't be updated.").arg(m_hostBundle.bundlePath()));
    m_started = true;
    // Only the presence of the key counts, not its value. The driver is asked once, in the first
    // session.
    m_permissionPending = !m_hostBundle.infoDictionary().contains(QStringLiteral("SUEnableAutomaticChecks"));
}

bool Updater::checkForUpdates() {
    if (!m_started) return false;
    // A running session makes a second check impossible; the driver only brings its window
    // forward.
    if (m_session) {
        m_driver->showUpdateInFocus();
        return false;
    }
    // m_session is set before runSession starts, so a call that comes in before the session
    // reaches the driver is already refused.
    m_session = std::make_shared<Session>();
    runSession(m_session);
    return true;
}

// The weak pointer lets a block that the driver keeps after the session ended do nothing. Once
// installing is set, cancelling is ignored. Otherwise it raises the shared flag, which the pool
// tasks poll, stops any running Transfer (its done() then carries Cancelled) and answers an open
// question with Dismiss.
CancellationBlock Updater::cancellationBlock(const std::shared_ptr<Session> &session) {
    std::weak_ptr<Session> weak = session;
    return [weak] {
        auto s = weak.lock();
        if (!s || s->ended || s->installing) return;
        s->cancelled->store(true);
        if (s->transfer) s->transfer->cancel();
        if (s->pendingChoice) {
            auto choice = *s->pendingChoice;
            // Answer from the event loop so the session does not resume inside the caller.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [choice] { choice.fulfil(UpdateChoice::Dismiss); }, Qt::QueuedConnection);
        }
    };
}

// The address comes from the first non-blank source: the delegate's answer, then setFeedURL(),
// then the bundle's SUFeedURL. For example, a delegate answer of "  " falls through to m_feedURL.
// The address is parsed strictly and needs a scheme and a host before HTTPS is checked.
QUrl Updater::resolveFeedURL() const {
    QString feed;
    if (auto delegate = m_delegate.lock())
        if (auto answer = delegate->feedURLString(*this)) feed = *answer;
    if (feed.trimmed().isEmpty()) feed = m_feedURL;
    if (feed.trimmed().isEmpty()) feed = m_hostBundle.infoString(QStringLiteral("SUFeedURL"));
    feed = feed.trimmed();
    if (feed.isEmpty()) throw Error::make(Error::InvalidFeedURL, QStringLiteral("No update feed address is configured."));
    const QUrl url(feed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw Error::make(Error::InvalidFeedURL, QStringLiteral("The update feed address is not valid: %1").arg(feed));
    if (!isHttpsUrl(url))
        throw Error::make(Error::InsecureURL, QStringLiteral("The update feed must be fetched over HTTPS: %1").arg(feed));
    return url;
}

QCoro::Task<> Updater::endSession(std::shared_ptr<Session> session, std::function<void()> terminal) {
    // Once ended, any later call returns without calling its terminal again.
    if (session->ended) co_return;
    session->ended = true;
    // The work folder is gone before the session is reported over: nothing of it is still being
    // written or removed once the driver (or whoever owns the temporary folder) hears the end.
    if (std::shared_ptr<QTemporaryDir> dir = std::move(session->workDir)) {
        auto removal = async::runInPool([dir] { dir->remove(); });
        co_await std::move(removal);
    }
    // Cleared before terminal(), so a driver that starts a new check from its end callback is not
    // refused. A session that is no longer current leaves m_session alone.
    if (m_session == session) m_session.reset();
    terminal();
}

QCoro::Task<> Updater::failSession(std::shared_ptr<Session> session, Error error) {
    // Before the swap, any failure of a cancelled session is reported as a cancellation, even when
    // the underlying error was, say, an aborted network read. After the swap has begun, the real
    // error is shown.
    const Error reported = session->isCancelled() && !session->installing ? cancelledError() : error;
    auto end = endSession(session, [this, reported] { m_driver->showUpdaterError(reported, [] {}); });
    co_await std::move(end);
}

// The answer is kept in the session so the cancellation block can fulfil it. After the wait, a
// cancelled session yields Dismiss even if the driver said Install.
QCoro::Task<UpdateChoice> Updater::ask(std::shared_ptr<Session> session,
                                       std::function<void(std::function<void(UpdateChoice)>)> present) {
    async::OneShot<UpdateChoice> answer;
    session->pendingChoice = answer;
    present([answer](UpdateChoice choice) { answer.fulfil(choice); });
    const UpdateChoice choice = co_await answer.wait();
    session->pendingChoice.reset();
    co_return session->isCancelled() ? UpdateChoice::Dismiss : choice;
}

// For a file, the body goes to "update.download" in the work folder, so install() must make that
// folder first. The feed stays in memory, with only the idle time-out, its deadline and its size
// cap. No per-byte rate and no cap on the deadline are set for it.
QCoro::Task<QByteArray> Updater::fetch(std::shared_ptr<Session> session, QUrl url, bool toFile, quint64 fallbackLength) {
    const UpdaterSettings &settings = UpdaterSettings::current();
    Transfer::Options options;
    options.url = url;
    options.extraCaCertificates = settings.additionalCaCertificates;
    if (toFile) {
        options.timeout = settings.downloadTimeout;
        options.deadline = settings.downloadDeadline;
        options.minimumBytesPerSecond = settings.downloadMinimumBytesPerSecond;
        options.deadlineCap = settings.downloadDeadlineCap;
        options.maxBytes = settings.maxDownloadSize;
        options.sinkPath = session->workDir->filePath(QStringLiteral("update.download"));
        options.fallbackLength = fallbackLength;
        std::weak_ptr<Session> weak = session;
        // Progress reaches the driver only while the session is alive, not ended and not
        // cancelled.
        options.onExpectedLength = [this, weak](quint64 length) {
            if (auto s = weak.lock(); s && !s->ended && !s->isCancelled()) m_driver->showDownloadDidReceiveExpectedContentLength(length);
        };
        options.onData = [this, weak](quint64 length) {
            if (auto s = weak.lock(); s && !s->ended && !s->isCancelled()) m_driver->showDownloadDidReceiveData(length);
        };
    } else {
        options.timeout = settings.feedTimeout;
        options.deadline = settings.feedDeadline;
        options.maxBytes = settings.maxFeedSize;
    }
    std::unique_ptr<Transfer, DeleteLater> transfer(new Transfer(std::move(options)));
    // The session gets this Transfer so the cancellation block can stop it mid-flight.
    session->transfer = transfer.get();
    transfer->start();
    // start() can finish at once; awaiting done() then would wait for a signal that was already
    // emitted.
    if (!transfer->isFinished()) co_await qCoro(transfer.get(), &Transfer::done);
    // Cleared so that a later cancellation does not touch a finished Transfer that is about to be
    // deleted.
    session->transfer = nullptr;

    switch (transfer->status()) {
    case Transfer::Status::Succeeded:
        // A file download's bytes are already on disk, so nothing is returned for it.
        co_return toFile ? QByteArray() : transfer->body();
    case Transfer::Status::Cancelled:
        throw cancelledError();
    default:
        break;
    }
    // Errors are chosen in this order: insecure redirect, then over the size cap, then any other
    // failure. A feed over its cap is reported as a feed download failure.
    const UnderlyingError underlying{QStringLiteral("Network"), 0, transfer->failure()};
    if (transfer->refusedInsecureRedirect())
        throw Error::make(Error::InsecureURL, QStringLiteral("The update server sent the request to an address that does not use HTTPS."))
            .withUnderlying(underlying);
    if (transfer->tooLarge())
        throw Error::make(toFile ? Error::DownloadTooLarge : Error::FeedDownloadFailed,
                          toFile ? QStringLiteral("The update is larger than the allowed size and was not downloaded.")
                                 : QStringLiteral("The update feed is larger than the allowed size."))
            .withUnderlying(underlying);
    if (toFile)
        throw Error::make(Error::DownloadFailed, QStringLiteral("The update could not be downloaded: %1").arg(transfer->failure()))
            .withUnderlying(underlying);
    throw Error::make(Error::FeedDownloadFailed, QStringLiteral("The update feed could not be fetched: %1").arg(transfer->failure()))
        .withUnderlying(underlying);
}

QCoro::Task<> Updater::runSession(std::shared_ptr<Session> session) {
    // Keeps the updater alive across every suspension of this coroutine, even if its owner lets go
    // meanwhile.
    auto self = shared_from_this(); // the updater lives at least as long as its session
    // Yielding lets checkForUpdates() return before any driver call.
    co_await async::yieldToEventLoop();
    if (m_permissionPending) {
        m_permissionPending = false;
        std::weak_ptr<Updater> weak = self;
        // The check does not wait for this answer; the response only updates the two preferences
        // when it arrives, if the updater still exists.
        m_driver->showUpdatePermissionRequest(PermissionRequest{false}, [weak](PermissionResponse response) {
            if (auto u = weak.lock()) {
                u->m_automaticChecks = response.automaticUpdateChecks;
                u->m_sendsSystemProfile = response.sendSystemProfile;
            }
        });
    }
    m_driver->showUserInitiatedUpdateCheck(cancellationBlock(session));
    std::optional<Error> failure;
    try {
        if (session->isCancelled()) throw cancelledError();
        const QUrl feed = resolveFeedURL();
        // GCC 12 may destroy temporaries of a co_await expression twice: build every task first.
        auto fetchFeed = fetch(session, feed, false, 0);
        const QByteArray body = co_await std::move(fetchFeed);
        const QList<AppcastItem> items = parseAppcast(body);
        const std::optional<AppcastItem> best = selectBestItem(items);
        m_driver->dismissUserInitiatedUpdateCheck();
        if (session->isCancelled()) throw cancelledError();

        const QString installedShort = m_hostBundle.shortVersion();
        const QString installedBuild = m_hostBundle.version();
        // No update when the feed has no usable item or the best one is not newer. The best item
        // still rides along under kLatestItemKey, for the driver to show.
        if (!best || !isItemNewerThanInstalled(*best, installedShort, installedBuild)) {
            QVariantMap info;
            if (best) info.insert(QString::fromLatin1(kLatestItemKey), QVariant::fromValue(*best));
            // Names the short version, or the build number when the bundle has none.
            const Error notFound = Error::make(
                Error::NoUpdate,
                QStringLiteral("You’re up to date: %1 is the newest version available.").arg(installedShort.isEmpty() ? installedBuild : installedShort),
                info);
            auto end = endSession(session, [this, notFound] { m_driver->showUpdateNotFound(notFound, [] {}); });
            co_await std::move(end);
            co_return;
        }

        const AppcastItem item = *best;
        std::function<void(std::function<void(UpdateChoice)>)> presentFound = [this, item](std::function<void(UpdateChoice)> reply) {
            m_driver->showUpdateFound(item, UserUpdateState{UserUpdateState::Stage::NotDownloaded, true}, std::move(reply));
        };
        auto askFound = ask(session, std::move(presentFound));
        const UpdateChoice choice = co_await std::move(askFound);
        if (session->isCancelled()) throw cancelledError();
        // Any answer other than Install ends the session quietly, without an error.
        if (choice != UpdateChoice::Install) {
            auto end = endSession(session, [this] { m_driver->dismissUpdateInstallation(); });
            co_await std::move(end);
            co_return;
        }
        auto installTask = install(session, item);
        co_await std::move(installTask);
    } catch (const Error &e) {
        failure = e;
    } catch (const std::exception &e) {
        failure = Error::make(Error::InstallationFailed, QStringLiteral("The update failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // The failure is reported here because a coroutine cannot co_await inside a catch handler.
    if (failure) {
        auto fail = failSession(session, *failure);
        co_await std::move(fail);
    }
}

QCoro::Task<> Updater::install(std::shared_ptr<Session> session, AppcastItem item) {
    // Everything that can be refused without downloading is refused first.
    if (!item.fileURL || item.fileURL->isEmpty())
        throw Error::make(Error::MissingUpdateFile, QStringLiteral("The update feed names no file to download for this update."));
    if (!isHttpsUrl(*item.fileURL))
        throw Error::make(Error::InsecureURL,
                          QStringLiteral("The update must be downloaded over HTTPS: %1").arg(item.fileURL->toDisplayString()));
    if (auto refusal = refuseByName(*item.fileURL, item.contentType)) throw *refusal;

    // The key comes from the host bundle, the one already installed, never from the update itself.
    const QString keyText = m_hostBundle.infoString(QStringLiteral("SUPublicEDKey"));
    if (keyText.trimmed().isEmpty())
        throw Error::make(Error::MissingPublicKey,
                          QStringLiteral("The update can't be verified: the application has no public signing key (SUPublicEDKey)."));
    const auto publicKey = decodePublicKey(keyText);
    if (!publicKey)
        throw Error::make(Error::InvalidPublicKey, QStringLiteral("The update can't be verified: the application's public signing key is malformed."));
    if (!item.edSignature)
        throw Error::make(Error::MissingSignature, QStringLiteral("The update can't be verified: the update feed gives no signature for it."));
    const auto signature = decodeSignature(*item.edSignature);
    if (!signature)
        throw Error::make(Error::SignatureInvalid, QStringLiteral("The update is improperly signed and could not be validated."));

    // A private folder for the download and its contents.
    const QString tempRoot = Locations::current().tempDir;
    // mkpath succeeds when the folder already exists; the random suffix from the template keeps
    // sessions apart.
    QDir().mkpath(tempRoot);
    session->workDir = std::make_unique<QTemporaryDir>(QDir(tempRoot).filePath(QStringLiteral("zendry-update-XXXXXX")));
    if (!session->workDir->isValid())
        throw Error::make(Error::DownloadFailed, QStringLiteral("No temporary folder could be made for the update."));
    // Owner read, write and search only, so no other user can list the folder or add files to it.
    QFile::setPermissions(session->workDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The driver gets a fresh cancellation block for the download phase, tied to the same session.
    m_driver->showDownloadInitiated(cancellationBlock(session));
    if (session->isCancelled()) throw cancelledError();
    // The feed's declared length serves as the expected length when the server sends none.
    auto download = fetch(session, *item.fileURL, true, item.contentLength);
    co_await std::move(download);
    if (session->isCancelled()) throw cancelledError();

    const QString archivePath = session->workDir->filePath(QStringLiteral("update.download"));
    // Copied so the pool tasks keep the flag alive even if the session is released while they run.
    const auto cancelled = session->cancelled;
    const QByteArray key = *publicKey, sig = *signature;
    auto verify = async::runInPool([archivePath, key, sig, cancelled] { return verifyFileSignature(archivePath, key, sig, cancelled.get()); });
    const SignatureResult verdict = co_await std::move(verify);
    // A verdict of Cancelled or a raised flag both end the session as cancelled.
    if (verdict == SignatureResult::Cancelled || session->isCancelled()) throw cancelledError();
    if (verdict == SignatureResult::Unreadable)
        throw Error::make(Error::DownloadFailed, QStringLiteral("The downloaded update could not be read."));
    if (verdict != SignatureResult::Valid)
        throw Error::make(Error::SignatureInvalid, QStringLiteral("The update is improperly signed and could not be validated."));

    // The bytes are checked again, whatever the file name or content type said.
    switch (sniffUpdateFile(archivePath)) {
    case UpdateFileKind::DiskImage:
        throw Error::make(Error::UnsupportedUpdateFormat,
                          QStringLiteral("This update is a disk image (.dmg), which can't be installed on this platform."));
    case UpdateFileKind::InstallerPackage:
        throw Error::make(Error::UnsupportedUpdateFormat,
                          QStringLiteral("This update is an installer package (.pkg), which can't be installed on this platform."));
    case UpdateFileKind::Archive:
        break;
    }

    m_driver->showDownloadDidStartExtractingUpdate();
    if (session->isCancelled()) throw cancelledError();
    const QString extractDir = session->workDir->filePath(QStringLiteral("extracted"));
    QDir().mkpath(extractDir);
    // Copied now, so the limits stay fixed for this extraction even if the settings change
    // meanwhile.
    const ExtractionLimits limits = UpdaterSettings::current().extraction;
    std::weak_ptr<Updater> weakSelf = weak_from_this();
    std::weak_ptr<Session> weakSession = session;
    // Called on a pool thread. Each report is reposted to the event loop and checked there against
    // the updater, the session and the extracting flag.
    auto progress = [weakSelf, weakSession](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakSelf, weakSession, fraction] {
                auto u = weakSelf.lock();
                auto s = weakSession.lock();
                // Reports may arrive after the extraction ended; those are stale.
                if (!u || !s || s->ended || s->isCancelled() || !s->extracting) return;
                s->extractionProgress = fraction;
                u->m_driver->showExtractionReceivedProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    session->extracting = true;
    auto extract = async::runInPool([archivePath, extractDir, limits, progress, cancelled] {
        extractArchive(archivePath, extractDir, limits, progress, *cancelled);
    });
    co_await std::move(extract);
    session->extracting = false;
    if (session->isCancelled()) throw cancelledError();
    // Makes sure the driver sees extraction complete once, even when no report reached 1.0.
    if (session->extractionProgress < 1.0) m_driver->showExtractionReceivedProgress(1.0);

    // The identifier is taken from the host bundle, but the versions are compared with the
    // application bundle, the one the swap replaces.
    const QString expectedIdentifier = m_hostBundle.bundleIdentifier();
    const QString installedShort = m_applicationBundle.shortVersion();
    const QString installedBuild = m_applicationBundle.version();
    // Runs in the pool: it finds the bundle, makes sure its links stay inside it, and checks its
    // identifier and version before any question is asked.
    auto check = async::runInPool([extractDir, expectedIdentifier, installedShort, installedBuild] {
        const QString found = findUpdateBundle(extractDir);
        // Its links first: before any file of it is read, every link must be known to stay inside
        // it (one that leads to a FIFO elsewhere would hold the reader of Info.plist for ever).
        secureUpdateBundle(found);
        validateUpdateBundle(found, expectedIdentifier);
        // The signature proves who built the archive, not that it is newer than what is installed.
        validateUpdateVersion(found, installedShort, installedBuild);
        return found;
    });
    const QString newBundle = co_await std::move(check);

    std::function<void(std::function<void(UpdateChoice)>)> presentReady = [this](std::function<void(UpdateChoice)> reply) {
        m_driver->showReadyToInstallAndRelaunch(std::move(reply));
    };
    auto askReady = ask(session, std::move(presentReady));
    const UpdateChoice choice = co_await std::move(askReady);
    if (session->isCancelled()) throw cancelledError();
    if (choice != UpdateChoice::Install) {
        auto end = endSession(session, [this] { m_driver->dismissUpdateInstallation(); });
        co_await std::move(end);
        co_return;
    }

    // Set before the swap: from here on the cancellation block does nothing, and failSession
    // reports the real error.
    session->installing = true;
    m_driver->showInstallingUpdate(false, [] {});
    const QString installedPath = m_applicationBundle.bundlePath();
    // The swap runs in the pool so the event loop keeps serving the driver meanwhile.
    auto swap = async::runInPool([installedPath, newBundle] { replaceBundle(installedPath, newBundle); });
    co_await std::move(swap);

    // Later checks compare against what is installed now.
    if (auto reloaded = Bundle::load(installedPath)) {
        if (m_hostBundle.bundlePath() == installedPath) m_hostBundle = *reloaded;
        m_applicationBundle = *reloaded;
    }
    auto end = endSession(session, [this] { m_driver->showUpdateInstalledAndRelaunched(false, [] {}); });
    co_await std::move(end);
}

} // namespace zendry::appcast
