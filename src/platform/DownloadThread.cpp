#include "platform/DownloadThread.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "platform/ReadAhead.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <functional>
#include <optional>

namespace zendry::platform {

// Lives on the download thread with the network manager it makes there on first use.
class DownloadThread::Worker : public QObject {
public:
    using Deliver = std::function<void(quint64, DownloadOutcome)>;

    void start(quint64 id, const QUrl &url, const DownloadLimits &limits, Deliver deliver) {
        if (!m_network) m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        if (limits.idleTimeout.count() > 0) request.setTransferTimeout(int(limits.idleTimeout.count()));
        auto state = std::make_shared<Transfer>();
        state->reply = m_network->get(request);
        boundReadAhead(state->reply);
        state->limits = limits;
        state->deliver = std::move(deliver);
        m_transfers.insert(id, state);
        QNetworkReply *reply = state->reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] {
            if (auto state = m_transfers.value(id)) announced(*state);
        });
        connect(reply, &QIODevice::readyRead, this, [this, id] {
            if (auto state = m_transfers.value(id)) take(*state);
        });
        connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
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
        DownloadLimits limits;
        Deliver deliver;
        QByteArray body;
        bool tooLarge = false;
    };

    // Room for `size` bytes and the padding after them: the announced length at once, otherwise
    // twice what the buffer had, so that growing it copies the body a few times at most.
    static void makeRoom(Transfer &t, qint64 size) {
        const qint64 wanted = size + t.limits.padding;
        if (wanted <= t.body.capacity()) return;
        qint64 grown = std::max<qint64>(wanted, qint64(t.body.capacity()) * 2);
        if (t.limits.maxBytes > 0) grown = std::min<qint64>(grown, t.limits.maxBytes + t.limits.padding);
        t.body.reserve(qsizetype(std::max(grown, wanted)));
    }

    void refuse(Transfer &t) {
        t.tooLarge = true;
        t.reply->abort(); // finished follows at once
    }

    void announced(Transfer &t) {
        bool known = false;
        const qint64 length = t.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known || length <= 0) return;
        if (t.limits.maxBytes > 0 && length > t.limits.maxBytes) refuse(t);
        else makeRoom(t, length);
    }

    void take(Transfer &t) {
        while (!t.tooLarge) {
            const qint64 available = t.reply->bytesAvailable();
            if (available <= 0) return;
            const qint64 had = t.body.size();
            if (t.limits.maxBytes > 0 && had + available > t.limits.maxBytes) {
                refuse(t);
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
        const auto state = m_transfers.take(id);
        if (!state) return;
        Transfer &t = *state;
        t.reply->disconnect(this);
        if (!t.tooLarge && t.reply->error() == QNetworkReply::NoError) take(t);
        DownloadOutcome outcome;
        outcome.httpStatus = t.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (t.tooLarge) {
            outcome.ending = DownloadOutcome::Ending::TooLarge;
        } else if (t.reply->error() == QNetworkReply::OperationCanceledError) {
            // Only the manager's idle time-out cancels a transfer that was not refused or abandoned.
            outcome.ending = DownloadOutcome::Ending::Stalled;
        } else if (t.reply->error() != QNetworkReply::NoError) {
            outcome.ending = DownloadOutcome::Ending::Failed;
            outcome.errorString = t.reply->errorString();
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

    while (!pending->outcome) co_await pending->arrived.wait();
    m_pending.remove(id);
    deadline.reset();
    if (pending->outcome->ending == DownloadOutcome::Ending::DeadlinePassed)
        QMetaObject::invokeMethod(worker, [worker, id] { worker->abandon(id); }, Qt::QueuedConnection);
    DownloadOutcome outcome = std::move(*pending->outcome);
    co_return outcome;
}

} // namespace zendry::platform
