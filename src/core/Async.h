// The async kit every service uses. Services run as QCoro coroutines on the Qt event loop: a
// service's state is touched only between two co_awaits, so each service behaves as one task at a
// time and is re-entrant only where it awaits. CPU-heavy work goes to the thread pool through
// runInPool and is awaited; the GUI thread never blocks.
#pragma once

#include <QObject>
#include <QTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace zendry::async {

namespace detail {
class CancelState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
signals:
    void cancelRequested();
};

class Signal : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// Wakes one waiting coroutine. QCoro resumes a signal's awaiter through a queued call, one per
// emission, so two emissions before the waiter ran would resume it twice; wake() therefore fires
// only while someone waits, and once per wait. The waiter re-checks its own condition.
class Wakeup : public Signal {
public:
    QCoro::Task<> wait() {
        m_waiting = true;
        co_await qCoro(static_cast<Signal *>(this), &Signal::fired);
    }
    void wake() {
        if (!m_waiting) return;
        m_waiting = false;
        emit fired();
    }

private:
    bool m_waiting = false;
};
} // namespace detail

// Cooperative cancellation. A default token never cancels; make() gives a live one. Copies share
// one state, so whoever holds a copy sees the cancellation.
class CancellationToken {
public:
    CancellationToken() = default;
    static CancellationToken make();

    void cancel() const;
    bool isCancelled() const { return d && d->cancelled; }
    bool canBeCancelled() const { return bool(d); }
    // Emits cancelRequested() once when cancel() is first called; null for an inert token.
    QObject *notifier() const { return d.get(); }

private:
    std::shared_ptr<detail::CancelState> d;
};

// Held by an object that starts pauses or runs and leaves them going (a clean-up a few seconds
// later). Its destruction cancels its token, so each such pause ends through the event loop and
// its coroutine, finding the owner gone, returns instead of staying parked until the program ends.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;
    ~Lifetime() { m_token.cancel(); }
    CancellationToken token() const { return m_token; }

private:
    CancellationToken m_token = CancellationToken::make();
};

namespace detail {
// Suspends for good. The handle goes into a list kept for the life of the process: parked work is
// work left as it stands, not memory lost, and the leak check sees it held.
struct Parked {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
} // namespace detail

// Held by an object (a service) whose coroutines await what can end after it is gone: a tool's
// run, a download, a pause, pool work, another object's answer. Such a wait is awaited through
// guard(); once the scope is destroyed, a wait that ends never resumes into the gone object: its
// work stays parked where it waited, with what it holds, as work in flight does at the program's
// end (a brew may be moving a bundle, so nothing is unwound), and a tool runs on to its end.
// Unlike Lifetime, nothing is cut short and nothing resumes to find its owner gone.
class WorkScope {
public:
    // The scope for work that awaits several times: copies share it and may outlive it.
    class Handle {
    public:
        // Awaits `work` and hands back what it gives or throws, unless the scope has ended by then.
        template<typename T>
        QCoro::Task<T> guard(QCoro::Task<T> work) const {
            return guarded(m_ended, std::move(work));
        }

    private:
        friend class WorkScope;
        explicit Handle(std::shared_ptr<const bool> ended) : m_ended(std::move(ended)) {}
        template<typename T>
        static QCoro::Task<T> guarded(std::shared_ptr<const bool> ended, QCoro::Task<T> work) {
            using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
            std::optional<Stored> value;
            std::exception_ptr failure;
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(work);
                    value.emplace();
                } else {
                    value.emplace(co_await std::move(work));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (*ended) co_await detail::Parked{};
            if (failure) std::rethrow_exception(failure);
            if constexpr (!std::is_void_v<T>) co_return std::move(*value);
        }
        std::shared_ptr<const bool> m_ended;
    };

    WorkScope() = default;
    WorkScope(const WorkScope &) = delete;
    WorkScope &operator=(const WorkScope &) = delete;
    ~WorkScope() { *m_ended = true; }

    Handle handle() const { return Handle(m_ended); }
    template<typename T>
    QCoro::Task<T> guard(QCoro::Task<T> work) const {
        return handle().guard(std::move(work));
    }

private:
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);
};

// Thrown by work that stops because its token was cancelled.
class CancelledError : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Waits for the duration on Clock::current(), so under a test's ManualClock the pause ends when the
// test advances the clock. Returns true when it elapsed in full and false when the token cut it
// short (callers that must ignore an early end just go on).
QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancellationToken token = {});

// Suspends until the next pass of the event loop.
QCoro::Task<> yieldToEventLoop();

// A started piece of work with a handle: cancel it, ask whether it ended, await its result (any
// number of times, by any number of awaiters). The work gets the job's token.
template<typename T>
class Job {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State : detail::Signal {
        CancellationToken token = CancellationToken::make();
        bool finished = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

public:
    Job() = default;

    template<typename Fn>
    static Job start(Fn fn) {
        Job job;
        job.d = std::make_shared<State>();
        run(job.d, std::move(fn));
        return job;
    }

    bool isValid() const { return bool(d); }
    bool isFinished() const { return d && d->finished; }
    bool isCancelled() const { return d && d->token.isCancelled(); }
    void cancel() const {
        if (d) d->token.cancel();
    }
    CancellationToken token() const { return d ? d->token : CancellationToken{}; }
    // Same job (same state) as another handle.
    bool sameAs(const Job &other) const { return d == other.d; }

    QCoro::Task<T> result() const {
        auto st = d;
        if (!st->finished) co_await qCoro(static_cast<detail::Signal *>(st.get()), &detail::Signal::fired);
        if (st->error) std::rethrow_exception(st->error);
        // QCoro 0.8 moves from a non-const lvalue given to co_return; the value is shared by every
        // awaiter, so hand out a copy.
        if constexpr (!std::is_void_v<T>) co_return static_cast<const Stored &>(*st->value);
    }

private:
    template<typename Fn>
    static QCoro::Task<> run(std::shared_ptr<State> st, Fn fn) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await fn(st->token);
                st->value.emplace();
            } else {
                st->value.emplace(co_await fn(st->token));
            }
        } catch (...) {
            st->error = std::current_exception();
        }
        st->finished = true;
        emit st->fired();
    }

    std::shared_ptr<State> d;
};

// Runs tasks side by side and hands their results back in the order they finish. A child's
// exception is rethrown by the next() that would have returned its result. cancelAll() cancels
// the group's token, which children created with token() observe.
template<typename T>
class TaskGroup {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Outcome = std::variant<Stored, std::exception_ptr>;
    struct State : detail::Signal {
        std::deque<Outcome> done;
        int running = 0;
        // QCoro resumes a signal's awaiter through a queued call, one per emission: a second child
        // ending before that call ran would resume the awaiter twice. So fire once per wait.
        bool awaited = false;
    };

public:
    TaskGroup() : d(std::make_shared<State>()), m_token(CancellationToken::make()) {}

    CancellationToken token() const { return m_token; }
    void cancelAll() { m_token.cancel(); }
    int pending() const { return d->running + int(d->done.size()); }

    void add(QCoro::Task<T> &&task) {
        ++d->running;
        collect(d, std::move(task));
    }

    // The next finished result; none when every child has been handed back.
    QCoro::Task<std::optional<Stored>> next() {
        auto st = d;
        while (st->done.empty()) {
            if (st->running == 0) co_return std::nullopt;
            st->awaited = true;
            co_await qCoro(static_cast<detail::Signal *>(st.get()), &detail::Signal::fired);
        }
        Outcome outcome = std::move(st->done.front());
        st->done.pop_front();
        if (auto *err = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*err);
        // Wrapped explicitly: a bare std::monostate would land in the task's own empty state.
        co_return std::optional<Stored>(std::move(std::get<Stored>(outcome)));
    }

    // Awaits every child, dropping results; the first child error is rethrown after all ended.
    QCoro::Task<> waitAll() {
        std::exception_ptr first;
        while (pending() > 0) {
            try {
                co_await next();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    }

private:
    static QCoro::Task<> collect(std::shared_ptr<State> st, QCoro::Task<T> task) {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome = Stored{};
            } else {
                outcome = Stored(co_await std::move(task));
            }
        } catch (...) {
            outcome = std::current_exception();
        }
        --st->running;
        st->done.push_back(std::move(outcome));
        if (st->awaited) {
            st->awaited = false;
            emit st->fired();
        }
    }

    std::shared_ptr<State> d;
    CancellationToken m_token;
};

// Runs fn on the global thread pool and resumes the awaiting coroutine on its own thread with
// the result (moved, never copied); an exception thrown by fn is rethrown to the awaiter.
template<typename Fn>
auto runInPool(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    using Outcome = std::variant<Stored, std::exception_ptr>;
    auto future = QtConcurrent::run([fn = std::move(fn)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                return Stored{};
            } else {
                return Stored(fn());
            }
        } catch (...) {
            return std::current_exception();
        }
    });
    // Awaited as a void future and then taken: `co_await future` would hand back a copy of the
    // result (a whole list or table) made on this thread, and the original would be freed here too.
    co_await QFuture<void>(future);
    // A future that had already ended resumes at once, so whether the work ended "later" would
    // depend on how fast a pool thread was: code after its caller's call (a constructor's, say)
    // would run sometimes before this continuation and sometimes after it. It always comes later.
    co_await yieldToEventLoop();
    Outcome outcome = future.takeResult();
    if (auto *err = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*err);
    if constexpr (!std::is_void_v<R>) co_return std::move(std::get<Stored>(outcome));
}

// Drops this reference to a value on the pool: when it is the last, thousands of records are
// freed there rather than on the calling (GUI) thread.
template<typename T>
void releaseInPool(T &&value) {
    using Value = std::decay_t<T>;
    QThreadPool::globalInstance()->start([held = Value(std::forward<T>(value))]() mutable { held = Value(); });
}

} // namespace zendry::async
