#include "platform/appcast/Transfer.h"

#include "platform/HttpReplies.h"
#include "platform/ReadAhead.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>
#include <limits>
#include <utility>

namespace zendry::appcast {
namespace {

// One manager for every transfer on the GUI thread; it outlives the transfers it serves.
QNetworkAccessManager *sharedManager = nullptr;

// Destroying the manager ends its HTTP thread, which closes the connections it kept; closing a TLS
// connection looks for the application object. So the manager goes while the application is being
// torn down but still exists (its post routines), not with its children, which are deleted after
// the application object is gone.
void destroyNetwork() { delete std::exchange(sharedManager, nullptr); }

QNetworkAccessManager &network() {
    if (!sharedManager) {
        sharedManager = new QNetworkAccessManager;
        qAddPostRoutine(destroyNetwork);
    }
    return *sharedManager;
}

} // namespace

bool isHttpsUrl(const QUrl &url) {
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

bool isHttpsString(const QString &url) {
    const QString t = url.trimmed();
    return t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && isHttpsUrl(QUrl(t, QUrl::StrictMode));
}

Transfer::Transfer(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (isFinished() || m_cancelRequested) return;
        m_timedOut = true;
        abortWith(QStringLiteral("The server did not send its answer in time."));
    });
}

Transfer::~Transfer() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void Transfer::start() {
    if (!isHttpsUrl(m_options.url)) {
        m_insecureRedirect = true;
        finish(Status::Failed, QStringLiteral("The address does not use HTTPS."));
        return;
    }
    if (!m_options.sinkPath.isEmpty()) {
        m_sink.setFileName(m_options.sinkPath);
        if (!m_sink.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            finish(Status::Failed, QStringLiteral("The download could not be saved: %1").arg(m_sink.errorString()));
            return;
        }
        m_sink.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The manager keeps a connection per host with the TLS settings it was opened with; when the
    // trusted authorities change, those must not be reused.
    static QList<QSslCertificate> trustedBefore;
    if (trustedBefore != m_options.extraCaCertificates) {
        network().clearConnectionCache();
        trustedBefore = m_options.extraCaCertificates;
    }
    // The deadline runs from here across every redirect to the last byte.
    m_started.start();
    armDeadline(m_options.fallbackLength);
    request(m_options.url);
}

void Transfer::request(const QUrl &url) {
    QNetworkRequest request(url);
    // Redirects are followed here, one new request per hop, so that each target is checked
    // before anything is sent to it (and Qt 6.4 garbles bodies that it follows several hops for).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(m_options.timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Every transfer proves the server's certificate afresh instead of resuming an earlier session
    // (which was verified against whatever authorities were trusted back then).
    ssl.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    if (!m_options.extraCaCertificates.isEmpty()) ssl.addCaCertificates(m_options.extraCaCertificates);
    request.setSslConfiguration(ssl);

    m_url = url;
    m_reply = network().get(request);
    platform::boundReadAhead(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!redirectTarget()) return;
        // Followed from the event loop, not from inside the reply's own signal; by then the reply
        // may have ended and been followed already.
        QMetaObject::invokeMethod(
            this,
            [this, reply = QPointer<QNetworkReply>(m_reply)] {
                if (!reply || reply != m_reply) return;
                if (const auto target = redirectTarget(); target && !followRedirect(*target)) m_reply->abort(); // ends as refused
            },
            Qt::QueuedConnection);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
}

std::optional<QUrl> Transfer::redirectTarget() const {
    if (!m_reply || isFinished() || m_cancelRequested || !m_abortReason.isEmpty()) return std::nullopt;
    return platform::redirectTarget(*m_reply, m_url);
}

bool Transfer::followRedirect(const QUrl &target) {
    if (m_redirects >= platform::kMaxRedirects) {
        m_abortReason = platform::tooManyRedirectsText();
        return false;
    }
    if (!isHttpsUrl(target)) {
        m_insecureRedirect = true;
        m_abortReason = QStringLiteral("The server redirected to an address that does not use HTTPS: %1").arg(target.toDisplayString());
        return false;
    }
    ++m_redirects;
    // The answer that redirected is dropped with whatever body it still had to send.
    QNetworkReply *previous = std::exchange(m_reply, nullptr);
    previous->disconnect(this);
    previous->abort();
    previous->deleteLater();
    request(target);
    return true;
}

void Transfer::cancel() {
    if (isFinished() || m_cancelRequested) return;
    m_cancelRequested = true;
    // Aborting emits finished at once; from the event loop the caller's stack is not re-entered.
    QMetaObject::invokeMethod(this, [this] { if (m_reply) m_reply->abort(); }, Qt::QueuedConnection);
}

bool Transfer::announce() {
    if (m_announced) return true;
    m_announced = true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        abortWith(QStringLiteral("The server answered with HTTP status %1.").arg(status));
        return false;
    }
    bool ok = false;
    const qint64 header = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    const quint64 expected = ok && header >= 0 ? quint64(header) : m_options.fallbackLength;
    if (m_options.maxBytes > 0 && ok && header > m_options.maxBytes) {
        m_tooLarge = true;
        abortWith(QStringLiteral("The download is larger than the allowed %1 bytes.").arg(m_options.maxBytes));
        return false;
    }
    if (ok && header > 0 && quint64(header) > m_options.fallbackLength) armDeadline(quint64(header));
    if (expected > 0 && m_options.onExpectedLength) m_options.onExpectedLength(expected);
    return !m_cancelRequested;
}

std::chrono::milliseconds Transfer::allowedTime(const Options &options, quint64 expectedLength) {
    using std::chrono::milliseconds;
    if (options.deadline <= milliseconds::zero()) return milliseconds::zero();
    // QTimer counts in int milliseconds; a longer allowance is as good as none.
    constexpr qint64 kLongest = std::numeric_limits<int>::max();
    qint64 allowed = options.deadline.count();
    if (options.minimumBytesPerSecond > 0)
        allowed += qint64(std::min<quint64>(expectedLength / options.minimumBytesPerSecond, kLongest / 1000)) * 1000;
    if (options.deadlineCap > milliseconds::zero()) allowed = std::min<qint64>(allowed, std::max(options.deadline, options.deadlineCap).count());
    return milliseconds(std::min(allowed, kLongest));
}

void Transfer::armDeadline(quint64 expectedLength) {
    const std::chrono::milliseconds allowed = allowedTime(m_options, expectedLength);
    if (allowed <= std::chrono::milliseconds::zero()) return;
    m_deadline.start(int(std::max<qint64>(0, allowed.count() - m_started.elapsed())));
}

void Transfer::onReadyRead() {
    if (!m_reply || m_cancelRequested || !m_abortReason.isEmpty()) return;
    if (redirectTarget()) {
        m_reply->readAll(); // the body of a redirect is not the answer; the hop is followed soon
        return;
    }
    if (!announce()) return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty()) return;
    if (m_options.maxBytes > 0 && qint64(m_received) + chunk.size() > m_options.maxBytes) {
        m_tooLarge = true;
        abortWith(QStringLiteral("The download is larger than the allowed %1 bytes.").arg(m_options.maxBytes));
        return;
    }
    m_received += quint64(chunk.size());
    if (m_sink.isOpen()) {
        if (m_sink.write(chunk) != chunk.size()) {
            abortWith(QStringLiteral("The download could not be saved: %1").arg(m_sink.errorString()));
            return;
        }
    } else {
        m_body.append(chunk);
    }
    if (m_options.onData) m_options.onData(quint64(chunk.size()));
}

void Transfer::abortWith(const QString &reason) {
    if (m_abortReason.isEmpty()) m_abortReason = reason;
    if (m_reply) m_reply->abort();
}

void Transfer::onFinished() {
    if (isFinished() || !m_reply) return;
    if (const auto target = redirectTarget()) {
        if (!followRedirect(*target)) finish(Status::Failed, m_abortReason);
        return;
    }
    if (!m_cancelRequested && m_abortReason.isEmpty() && m_reply->error() == QNetworkReply::NoError) {
        onReadyRead(); // whatever is still buffered
        if (!m_announced) announce();
    }
    if (m_cancelRequested) finish(Status::Cancelled);
    else if (!m_abortReason.isEmpty()) finish(Status::Failed, m_abortReason);
    else if (m_reply->error() == QNetworkReply::OperationCanceledError) finish(Status::Failed, QStringLiteral("The request timed out."));
    else if (m_reply->error() != QNetworkReply::NoError) finish(Status::Failed, platform::replyFailureText(*m_reply));
    else finish(Status::Succeeded);
}

void Transfer::finish(Status status, const QString &failure) {
    if (isFinished()) return;
    m_deadline.stop();
    m_status = status;
    m_failure = failure;
    if (m_sink.isOpen()) {
        m_sink.flush();
        m_sink.close();
    }
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit done();
}

} // namespace zendry::appcast
