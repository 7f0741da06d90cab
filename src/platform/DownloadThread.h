// Plain HTTP(S) GETs whose answers are received on a thread of their own, each body straight into
// one buffer (sized from the server's Content-Length when it sends one): a large body costs the
// GUI thread nothing but the hand-over of the finished buffer. Besides an idle time-out, every
// download ends when its body outgrows its cap or when its total time runs out (on
// Clock::current(), so tests move it), whatever pace the server keeps. Redirects are followed one
// request per hop, up to platform::kMaxRedirects, each to HTTP or HTTPS and never from HTTPS down
// to HTTP (an address of plain HTTP, as a local server's, may be asked for and redirect).
#pragma once

#include "core/Async.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zendry::platform {

struct DownloadLimits {
    qint64 maxBytes = 0;                      // the largest body taken; 0: no cap
    std::chrono::milliseconds deadline{0};    // from the request to the last byte; 0: none
    std::chrono::milliseconds idleTimeout{0}; // without any progress; 0: none
    qsizetype padding = 0;                    // spare bytes allocated after the body's end
};

struct DownloadOutcome {
    enum class Ending {
        Finished,       // the answer arrived in full; the network reported no error
        Failed,         // the network's error or a redirect not followed (`errorString` says which)
        TooLarge,       // the body (or its announced length) passed `maxBytes`
        Stalled,        // nothing arrived for `idleTimeout`
        DeadlinePassed, // the total time ran out (no status is known then)
    };
    Ending ending = Ending::Failed;
    QVariant httpStatus; // the answer's; invalid when none (or only a redirect) was received
    QByteArray body;     // Finished: the whole body, with at least `padding` spare bytes allocated
    QString errorString;
};

class DownloadThread {
public:
    DownloadThread();
    // Stops the downloads still running and the thread; what awaits them is never resumed.
    ~DownloadThread();
    DownloadThread(const DownloadThread &) = delete;
    DownloadThread &operator=(const DownloadThread &) = delete;

    // Call and await on the thread that made this object. Never throws: the outcome tells.
    QCoro::Task<DownloadOutcome> get(QUrl url, DownloadLimits limits);

private:
    class Worker;
    struct Pending;
    void deliver(quint64 id, DownloadOutcome outcome);

    QThread m_thread;
    Worker *m_worker = nullptr;
    QObject m_receiver; // on this object's thread: outcomes are handed over through it
    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    quint64 m_lastId = 0;
    // A download's deadline can still pass once this object is gone: its wait stays parked.
    async::WorkScope m_scope;
};

} // namespace zendry::platform
