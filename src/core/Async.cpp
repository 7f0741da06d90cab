#include "core/Async.h"

#include "core/Clock.h"

#include <mutex>
#include <vector>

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

void detail::Parked::await_suspend(std::coroutine_handle<> handle) const {
    static std::mutex lock;
    static auto *const parked = new std::vector<std::coroutine_handle<>>; // never freed, on purpose
    const std::lock_guard<std::mutex> hold(lock);
    parked->push_back(handle);
}

namespace {
// The pause of sleep() on the given clock.
QCoro::Task<bool> sleepOn(const Clock &clock, std::chrono::milliseconds duration, CancellationToken token) {
    if (token.isCancelled()) co_return false;
    detail::Wakeup done;
    bool ended = false;
    bool elapsed = false;
    std::unique_ptr<ClockTimer> timer = clock.startTimer(duration, [&] {
        if (ended) return;
        ended = elapsed = true;
        done.wake();
    });
    if (auto *n = token.notifier()) {
        QObject::connect(static_cast<detail::CancelState *>(n), &detail::CancelState::cancelRequested, &done, [&] {
            if (ended) return;
            ended = true;
            timer.reset(); // a cancelled pause no longer waits on the clock
            done.wake();
        });
    }
    while (!ended) co_await done.wait();
    co_return elapsed;
}
} // namespace

QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancellationToken token) {
    return sleepOn(Clock::current(), duration, token);
}

// A pass of the event loop is no time on any clock: the real one serves it, also under a test's
// ManualClock.
QCoro::Task<> yieldToEventLoop() { co_await sleepOn(Clock::system(), std::chrono::milliseconds(0), {}); }

} // namespace zendry::async
