#include "core/AsyncMutex.h"

#include "core/Async.h"

#include <QMetaObject>

namespace zendry::async {

struct AsyncMutex::Waiter : detail::Signal {};

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() {
    if (!m_locked) {
        m_locked = true;
        co_return Guard(this);
    }
    auto waiter = std::make_shared<Waiter>();
    m_waiters.push_back(waiter);
    co_await qCoro(static_cast<detail::Signal *>(waiter.get()), &detail::Signal::fired);
    co_return Guard(this);
}

void AsyncMutex::unlock() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it is woken from the event loop rather than
    // from inside the releasing coroutine.
    std::shared_ptr<Waiter> next = std::move(m_waiters.front());
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        next.get(), [next] { emit next->fired(); }, Qt::QueuedConnection);
}

} // namespace zendry::async
