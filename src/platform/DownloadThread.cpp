#include "platform/DownloadThread.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "platform/HttpReplies.h"
#include "platform/ReadAhead.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

namespace zendry::platform {

namespace {

// Why a redirect from `from` to `to` is not followed; none when it may be. A download may go
// wherever its address or a hop sends it over HTTP or HTTPS, but once on HTTPS it stays there.
std::optional<QString> refusedHop(const QUrl &from, const QUrl &to) {
    const QString scheme = to.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || to.host().isEmpty())
        return QStringLiteral("The server redirected to an address that is not HTTP or HTTPS: %1").arg(to.toDisplayString());
    if (scheme == QLatin1String("http") && from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The server redirected from HTTPS to plain HTTP: %1").arg(to.toDisplayString());
    return std::nullopt;
}

} // namespace

// Lives on the download thread with the network manager it makes there on first use.
class DownloadThread::Worker : public QObject {
public:
    using Deliver = std::function<void(quint64, DownloadOutcome)>;

    void start(quint64 id, const QUrl &url, const DownloadLimits &limits, Deliver deliver) {
        if (!m_network) m_network = new QNetworkAccessManager(this);
        auto state = std::make_shared<Transfer>();
        state->limits = limits;
        state->deliver = std::move(deliver);
        if (limits.idleTimeout.count() > 0) {
            state->idle = std::make_unique<QTimer>();
            state->idle->setSingleShot(true);
            state->idle->setTimerType(Qt::PreciseTimer);
            state->idle->setInterval(limits.idleTimeout);
            connect(state->idle.get(), &QTimer::timeout, this, [this, id] {
                if (const auto state = m_transfers.value(id)) stop(*state, DownloadOutcome::Ending::Stalled);
            });
        }
        m_transfers.insert(id, state);
        request(id, *state, url);
    }

    // The receiving side no longer waits for it (its deadline passed).
    void abandon(quint64 id) {
        const auto state = m_transfers.take(id);
        if (!state) return;
        state->reply->disconnect(this);
        state->reply->abort();
        state->reply->deleteLater();
    }

    ~Worker() override {
        // Nothing is handed over any more: the receiving side is going away.
        for (const auto &state : std::as_const(m_transfers)) {
            state->reply->disconnect(this);
            state->reply->abort();
        }
        m_transfers.clear();
        delete m_network;
    }

private:
    struct Transfer {
        QNetworkReply *reply = nullptr;
        QUrl url; // asked for by the current hop
        int redirects = 0;
        DownloadLimits limits;
        Deliver deliver;
        QByteArray body;
        std::unique_ptr<QTimer> idle; // restarted by every sign of progress
        // Set when this side stopped the transfer, with the words for a redirect not followed.
        std::optional<DownloadOutcome::Ending> stop;
        QString stopReason;
    };

    void request(quint64 id, Transfer &t, const QUrl &url) {
        QNetworkRequest request(url);
        // Redirects are followed here, one request per hop, each checked before it is asked.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        t.url = url;
        t.reply = m_network->get(request);
        boundReadAhead(t.reply);
        progressed(t);
        QNetworkReply *reply = t.reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] {
            if (const auto state = m_transfers.value(id)) announced(id, *state);
        });
        connect(reply, &QIODevice::readyRead, this, [this, id] {
            if (const auto state = m_transfers.value(id)) take(*state);
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this, id] {
            if (const auto state = m_transfers.value(id)) progressed(*state);
        });
        connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    }

    static void progressed(Transfer &t) {
        if (t.idle) t.idle->start();
    }

    // Stops the transfer for `ending`; finished follows at once and hands it over.
    void stop(Transfer &t, DownloadOutcome::Ending ending, const QString &reason = {}) {
        if (t.stop) return;
        t.stop = ending;
        t.stopReason = reason;
        t.reply->abort();
    }

    // Sends the request on to `target`; false, with the reason kept, when that hop is refused.
    bool follow(quint64 id, Transfer &t, const QUrl &target) {
        std::optional<QString> refusal = refusedHop(t.url, target);
        if (t.redirects >= kMaxRedirects) refusal = tooManyRedirectsText();
        if (refusal) {
            t.stop = DownloadOutcome::Ending::Failed;
            t.stopReason = *refusal;
            return false;
        }
        ++t.redirects;
        // The answer that redirected is dropped with whatever body it still had to send.
        QNetworkReply *previous = std::exchange(t.reply, nullptr);
        previous->disconnect(this);
        previous->abort();
        previous->deleteLater();
        request(id, t, target);
        return true;
    }

    // Room for `size` bytes and the padding after them: the announced length at once, otherwise
    // twice what the buffer had, so that growing it copies the body a few times at most.
    static void makeRoom(Transfer &t, qint64 size) {
        const qint64 wanted = size + t.limits.padding;
        if (wanted <= t.body.capacity()) return;
        qint64 grown = std::max<qint64>(wanted, qint64(t.body.capacity()) * 2);
        if (t.limits.maxBytes > 0) grown = std::min<qint64>(grown, t.limits.maxBytes + t.limits.padding);
        t.body.reserve(qsizetype(std::max(grown, wanted)));
    }

    void announced(quint64 id, Transfer &t) {
        if (t.stop) return;
        progressed(t);
        if (redirectTarget(*t.reply, t.url)) {
            // Followed from the event loop, not from inside the reply's own signal; by then the
            // reply may have ended and been followed already.
            QMetaObject::invokeMethod(
                this,
                [this, id, reply = QPointer<QNetworkReply>(t.reply)] {
                    const auto state = m_transfers.value(id);
                    if (!state || !reply || reply != state->reply || state->stop) return;
                    if (const auto target = redirectTarget(*reply, state->url); target && !follow(id, *state, *target))
                        reply->abort(); // ends as refused
                },
                Qt::QueuedConnection);
            return;
        }
        bool known = false;
        const qint64 length = t.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known || length <= 0) return;
        if (t.limits.maxBytes > 0 && length > t.limits.maxBytes) stop(t, DownloadOutcome::Ending::TooLarge);
        else makeRoom(t, length);
    }

    void take(Transfer &t) {
        if (!t.stop && redirectTarget(*t.reply, t.url)) {
            t.reply->readAll(); // the body of a redirect is not the answer; the hop is followed soon
            return;
        }
        while (!t.stop) {
            const qint64 available = t.reply->bytesAvailable();
            if (available <= 0) return;
            const qint64 had = t.body.size();
            if (t.limits.maxBytes > 0 && had + available > t.limits.maxBytes) {
                stop(t, DownloadOutcome::Ending::TooLarge);
                return;
            }
            makeRoom(t, had + available);
            t.body.resize(qsizetype(had + available)); // within the room made: nothing is copied
            const qint64 read = t.reply->read(t.body.data() + had, available);
            t.body.resize(qsizetype(had + std::max<qint64>(read, 0)));
            if (read <= 0) return;
        }
    }

    void finish(quint64 id) {
        const auto state = m_transfers.value(id);
        if (!state) return;
        Transfer &t = *state;
        if (!t.stop) {
            if (const auto target = redirectTarget(*t.reply, t.url); target && follow(id, t, *target)) return;
        }
        m_transfers.remove(id);
        t.reply->disconnect(this);
        // Not deleted here: this may run inside its own signal.
        if (t.idle) t.idle.release()->deleteLater();
        if (!t.stop && t.reply->error() == QNetworkReply::NoError) take(t);
        DownloadOutcome outcome;
        // A redirect that was not followed is no answer.
        if (!redirectTarget(*t.reply, t.url)) outcome.httpStatus = t.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (t.stop) {
            outcome.ending = *t.stop;
            outcome.errorString = t.stopReason;
        } else if (t.reply->error() != QNetworkReply::NoError) {
            // Anything else that ended it, a cancel by the network stack included, in its own words.
            outcome.ending = DownloadOutcome::Ending::Failed;
            outcome.errorString = replyFailureText(*t.reply);
        } else {
            outcome.ending = DownloadOutcome::Ending::Finished;
            outcome.body = std::move(t.body);
        }
        t.reply->deleteLater();
        t.deliver(id, std::move(outcome));
    }

    QNetworkAccessManager *m_network = nullptr;
    QHash<quint64, std::shared_ptr<Transfer>> m_transfers;
};

struct DownloadThread::Pending {
    async::detail::Wakeup arrived;
    std::optional<DownloadOutcome> outcome;

    // The first outcome counts.
    void settle(DownloadOutcome o) {
        if (outcome) return;
        outcome = std::move(o);
        arrived.wake();
    }
};

DownloadThread::DownloadThread() {
    m_thread.setObjectName(QStringLiteral("Downloads"));
    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DownloadThread::~DownloadThread() {
    // The worker and its network manager (aborting what still runs) go with the thread's end;
    // outcomes already on their way are dropped with the receiver.
    m_thread.quit();
    m_thread.wait();
}

void DownloadThread::deliver(quint64 id, DownloadOutcome outcome) {
    if (const auto pending = m_pending.value(id)) pending->settle(std::move(outcome));
}

QCoro::Task<DownloadOutcome> DownloadThread::get(QUrl url, DownloadLimits limits) {
    const quint64 id = ++m_lastId;
    auto pending = std::make_shared<Pending>();
    m_pending.insert(id, pending);

    std::unique_ptr<ClockTimer> deadline;
    if (limits.deadline.count() > 0) {
        deadline = Clock::current().startTimer(limits.deadline, [weak = std::weak_ptr<Pending>(pending)] {
            DownloadOutcome outcome;
            outcome.ending = DownloadOutcome::Ending::DeadlinePassed;
            if (const auto waiting = weak.lock()) waiting->settle(std::move(outcome));
        });
    }
    // Called on the download thread; the outcome comes back through the receiver, on this
    // thread. The worker hands nothing over once this object has begun to go.
    QObject *receiver = &m_receiver;
    Worker::Deliver handOver = [this, receiver](quint64 done, DownloadOutcome outcome) {
        QMetaObject::invokeMethod(
            receiver, [this, done, outcome = std::move(outcome)]() mutable { deliver(done, std::move(outcome)); }, Qt::QueuedConnection);
    };
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, url, limits, handOver = std::move(handOver)]() mutable { worker->start(id, url, limits, std::move(handOver)); },
        Qt::QueuedConnection);

    const async::WorkScope::Handle scope = m_scope.handle(); // `this` may be gone when a wait ends
    while (!pending->outcome) {
        auto arrived = scope.guard(pending->arrived.wait());
        co_await std::move(arrived);
    }
    m_pending.remove(id);
    deadline.reset();
    if (pending->outcome->ending == DownloadOutcome::Ending::DeadlinePassed)
        QMetaObject::invokeMethod(worker, [worker, id] { worker->abandon(id); }, Qt::QueuedConnection);
    DownloadOutcome outcome = std::move(*pending->outcome);
    co_return outcome;
}

} // namespace zendry::platform
