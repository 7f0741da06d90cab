// The appcast updater: checks one application bundle's update feed and, when asked, downloads,
// verifies, extracts and installs the update, telling its user driver about each step on the GUI
// thread's event loop. It serves other applications' bundles and the program's own bundle alike:
// give it the bundle and, where the bundle does not name one, the feed address.
//
// Security rules it never bends: every address (feed, update file, each redirect) must be HTTPS
// with a verified certificate; the update file must carry an Ed25519 signature that verifies
// against the installed bundle's "SUPublicEDKey" before anything is unpacked; archives may not
// write outside their private folder; the result must be exactly one bundle with the installed
// bundle's identifier and a newer version (no downgrades), whose links all stay inside it and
// whose files are writable by their owner alone; the swap runs with the user's own rights. Every
// transfer has a total deadline as well as an idle time-out. Once the swap has begun, a
// cancellation no longer counts: the session ends with what the swap did.
#pragma once

#include "platform/appcast/AppcastItem.h"
#include "platform/appcast/ArchiveExtractor.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/UserDriver.h"

#include <QList>
#include <QSslCertificate>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zendry::appcast {

// Limits and trust shared by every updater; set on the GUI thread.
struct UpdaterSettings {
    // Authorities trusted besides the system's (tests use a certificate they made themselves).
    QList<QSslCertificate> additionalCaCertificates;
    std::chrono::milliseconds feedTimeout{30000};     // without progress
    std::chrono::milliseconds downloadTimeout{60000}; // without progress
    // Total time for one feed, however the server paces its bytes.
    std::chrono::milliseconds feedDeadline{30000};
    // Total time for one update file: a base plus its expected length at a slow but honest rate,
    // bounded so that no server keeps a session open for ever.
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(2)};
    quint64 downloadMinimumBytesPerSecond = 64 * 1024;
    std::chrono::milliseconds downloadDeadlineCap{std::chrono::hours(1)};
    qint64 maxFeedSize = qint64(8) << 20;
    qint64 maxDownloadSize = qint64(1) << 30;
    ExtractionLimits extraction;

    static UpdaterSettings &current();
    static void reset();
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    // The updater holds the user driver strongly and the delegate weakly. Create it with
    // std::make_shared (or create()); it must be owned by a shared pointer before start().
    Updater(Bundle hostBundle, Bundle applicationBundle, std::shared_ptr<UserDriver> userDriver,
            std::weak_ptr<UpdaterDelegate> delegate = {});
    ~Updater();

    static std::shared_ptr<Updater> create(Bundle hostBundle, Bundle applicationBundle, std::shared_ptr<UserDriver> userDriver,
                                           std::weak_ptr<UpdaterDelegate> delegate = {});
    // An updater for the bundle at `bundlePath` with its own feed address (the program's own
    // updates). Throws Error(InvalidHostBundle) when no bundle is there.
    static std::shared_ptr<Updater> forBundle(const QString &bundlePath, const QString &feedURL,
                                              std::shared_ptr<UserDriver> userDriver);

    // Makes the updater ready. Throws Error(InvalidHostBundle) when the bundle has no identifier
    // or no version. Starting twice is harmless.
    void start();
    // Begins a user-initiated check (which goes on to install when the driver says so). Returns
    // false when the updater has not started or a session is running (the driver is then asked
    // to bring its window to the front).
    bool checkForUpdates();
    bool canCheckForUpdates() const { return m_started && !m_session; }
    bool sessionInProgress() const { return bool(m_session); }

    void setFeedURL(const QString &feedURL) { m_feedURL = feedURL; }
    const QString &feedURL() const { return m_feedURL; }
    const Bundle &hostBundle() const { return m_hostBundle; }
    const Bundle &applicationBundle() const { return m_applicationBundle; }
    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    bool sendsSystemProfile() const { return m_sendsSystemProfile; }

    static void setAdditionalCaCertificates(const QList<QSslCertificate> &certificates);

private:
    struct Session;
    QCoro::Task<> runSession(std::shared_ptr<Session> session);
    QCoro::Task<> install(std::shared_ptr<Session> session, AppcastItem item);
    QCoro::Task<QByteArray> fetch(std::shared_ptr<Session> session, QUrl url, bool toFile, quint64 fallbackLength);
    QCoro::Task<UpdateChoice> ask(std::shared_ptr<Session> session, std::function<void(std::function<void(UpdateChoice)>)> present);
    CancellationBlock cancellationBlock(const std::shared_ptr<Session> &session);
    QUrl resolveFeedURL() const;
    // Removes the session's work folder, then reports the end through `terminal`.
    QCoro::Task<> endSession(std::shared_ptr<Session> session, std::function<void()> terminal);
    QCoro::Task<> failSession(std::shared_ptr<Session> session, Error error);

    Bundle m_hostBundle;
    Bundle m_applicationBundle;
    std::shared_ptr<UserDriver> m_driver;
    std::weak_ptr<UpdaterDelegate> m_delegate;
    QString m_feedURL;
    bool m_started = false;
    bool m_permissionPending = false;
    bool m_automaticChecks = false;
    bool m_sendsSystemProfile = false;
    std::shared_ptr<Session> m_session;
};

} // namespace zendry::appcast
