// A lock for coroutines on one thread: holders take turns in the order they asked, and a waiter
// suspends instead of blocking the thread. Used where a service must not run two pieces of work
// at once although each of them awaits (a tool run, say).
#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <utility>

namespace zendry::async {

class AsyncMutex {
    struct Waiter;

public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // Releases the lock when it goes out of scope.
    class [[nodiscard]] Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (m_mutex) std::exchange(m_mutex, nullptr)->unlock();
        }

    private:
        AsyncMutex *m_mutex = nullptr;
    };

    // Resumes once the lock is this caller's.
    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace zendry::async
