// One HTTPS GET of the appcast updater: the feed into memory or an update into a file. Redirects
// are followed here, one new request per hop, up to platform::kMaxRedirects of them and only to
// HTTPS addresses; certificates are always verified (against the system's authorities plus any the
// updater settings add); the transfer gives up after a period without progress on any one hop,
// when its total time from the first request runs out (a server that trickles a byte now and then
// never ends otherwise) and when the body outgrows its cap.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace zendry::appcast {

// True when the address uses HTTPS (scheme compared without regard to case) and names a host.
bool isHttpsUrl(const QUrl &url);
bool isHttpsString(const QString &url);

class Transfer : public QObject {
    Q_OBJECT
public:
    enum class Status { Running, Succeeded, Cancelled, Failed };
    struct Options {
        QUrl url;
        std::chrono::milliseconds timeout{30000}; // without progress
        // The total time allowed, from start() to the last byte: `deadline` plus the expected
        // length (the larger of `fallbackLength` and the server's Content-Length) at
        // `minimumBytesPerSecond`, never more than `deadlineCap`. A zero deadline: none.
        std::chrono::milliseconds deadline{0};
        quint64 minimumBytesPerSecond = 0;
        std::chrono::milliseconds deadlineCap{0};
        qint64 maxBytes = 0;             // 0: no cap
        QString sinkPath;                // empty: keep the body in memory
        quint64 fallbackLength = 0;      // expected length when the server sends none
        QList<QSslCertificate> extraCaCertificates;
        std::function<void(quint64)> onExpectedLength;
        std::function<void(quint64)> onData;
    };

    explicit Transfer(Options options, QObject *parent = nullptr);

    // The total time the options allow for a body of `expectedLength` bytes; zero: no deadline.
    static std::chrono::milliseconds allowedTime(const Options &options, quint64 expectedLength);
    ~Transfer() override;

    void start();
    // Stops the transfer soon (from the event loop); done() follows with Cancelled.
    void cancel();

    bool isFinished() const { return m_status != Status::Running; }
    Status status() const { return m_status; }
    const QString &failure() const { return m_failure; }
    bool refusedInsecureRedirect() const { return m_insecureRedirect; }
    bool tooLarge() const { return m_tooLarge; }
    bool timedOut() const { return m_timedOut; }
    const QByteArray &body() const { return m_body; }

signals:
    void done();

private:
    void request(const QUrl &url);
    // Where the current answer redirects to, when it is a redirect with a target.
    std::optional<QUrl> redirectTarget() const;
    // Sends the request on to `target`; false, with the reason kept, when that hop is refused.
    bool followRedirect(const QUrl &target);
    void onReadyRead();
    void onFinished();
    bool announce();
    void abortWith(const QString &reason);
    void finish(Status status, const QString &failure = {});
    void armDeadline(quint64 expectedLength);

    Options m_options;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url; // the address the current request went to
    int m_redirects = 0;
    QFile m_sink;
    QByteArray m_body;
    quint64 m_received = 0;
    bool m_announced = false;
    bool m_cancelRequested = false;
    bool m_insecureRedirect = false;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    QElapsedTimer m_started;
    QTimer m_deadline;
    QString m_abortReason;
    Status m_status = Status::Running;
    QString m_failure;
};

} // namespace zendry::appcast
