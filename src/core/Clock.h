// The clock behind cache lifetimes, throttles and the program's own pauses (async::sleep waits on
// it). Tests install a ManualClock to move time: a pause then ends when the test advances the
// clock past it, never by itself.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace zendry {

// A started timer of a clock: its call runs at most once, on the event loop of the thread that
// started it. Destroying the handle first cancels the call.
class ClockTimer : public QObject {
public:
    explicit ClockTimer(std::function<void()> onTimeout) : m_onTimeout(std::move(onTimeout)) {}
    // Runs the call unless it already ran.
    void fire();

private:
    std::function<void()> m_onTimeout;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Calls `onTimeout` once `delay` has passed on this clock. The system clock serves it with a
    // precise Qt timer; the call always comes through the event loop, never from inside this one.
    virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) const;

    // The clock in force; the system clock unless a test installed another.
    static const Clock &current();
    static void setCurrent(const Clock *clock); // nullptr restores the system clock
    // The real clock, whatever is installed.
    static const Clock &system();

    // Seconds from `since` to now (negative when `since` lies in the future).
    static double secondsSince(const QDateTime &since);
};

// A clock that only moves when told to. Its timers fire when advance() or set() moves it to or past
// their deadline: in deadline order (timers with one deadline in the order they were started),
// each through the event loop of the thread that started it. A timer that is due when it starts
// fires on the next pass of the event loop.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) const override;

    void advance(double seconds);
    void set(const QDateTime &t);

    // Timers started and not yet due: the program's pauses waiting for this clock to move.
    int pendingTimers() const;
    // Runs the event loop until at least `count` timers are pending, so a test can let the program
    // reach its pause before it advances the clock. False when that did not happen within `limit`
    // of real time.
    bool waitForTimers(int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    struct Entry {
        QDateTime deadline;
        quint64 order;
        ClockTimer *timer;
    };
    struct Timers {
        mutable QMutex mutex;
        QDateTime now;
        quint64 started = 0;
        QList<Entry> pending;
    };
    void moveTo(const QDateTime &t);

    std::shared_ptr<Timers> d;
};

} // namespace zendry
