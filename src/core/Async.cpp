#include "core/Async.h"

namespace zendry::async {

CancellationToken CancellationToken::make() {
    CancellationToken t;
    t.d = std::make_shared<detail::CancelState>();
    return t;
}

void CancellationToken::cancel() const {
    if (!d || d->cancelled) return;
    d->cancelled = true;
    emit d->cancelRequested();
}

QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancellationToken token) {
    if (token.isCancelled()) co_return false;
    detail::Wakeup done;
    bool ended = false;
    bool elapsed = false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &done, [&] {
        if (ended) return;
        ended = elapsed = true;
        done.wake();
    });
    if (auto *n = token.notifier()) {
        QObject::connect(static_cast<detail::CancelState *>(n), &detail::CancelState::cancelRequested, &done, [&] {
            if (ended) return;
            ended = true;
            timer.stop();
            done.wake();
        });
    }
    timer.start(duration);
    while (!ended) co_await done.wait();
    co_return elapsed;
}

QCoro::Task<> yieldToEventLoop() {
    co_await sleep(std::chrono::milliseconds(0));
}

} // namespace zendry::async
