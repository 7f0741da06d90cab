#include "core/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace zendry {
namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
const SystemClock systemClock;
std::atomic<const Clock *> installed{nullptr};

// Queues the timer's call on its own thread; a timer destroyed before then takes the call with it.
void post(ClockTimer *timer) {
    QMetaObject::invokeMethod(timer, [timer] { timer->fire(); }, Qt::QueuedConnection);
}

// A timer of a ManualClock: it leaves the clock's list when it goes, so a cancelled pause is never
// fired and no longer counts as pending.
class ManualTimer : public ClockTimer {
public:
    ManualTimer(std::function<void()> onTimeout, std::function<void(ClockTimer *)> unregister)
        : ClockTimer(std::move(onTimeout)), m_unregister(std::move(unregister)) {}
    ~ManualTimer() override { m_unregister(this); }

private:
    std::function<void(ClockTimer *)> m_unregister;
};
} // namespace

void ClockTimer::fire() {
    if (!m_onTimeout) return;
    const auto call = std::move(m_onTimeout);
    m_onTimeout = nullptr;
    call();
}

std::unique_ptr<ClockTimer> Clock::startTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) const {
    auto handle = std::make_unique<ClockTimer>(std::move(onTimeout));
    auto *timer = new QTimer(handle.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    ClockTimer *target = handle.get();
    QObject::connect(timer, &QTimer::timeout, target, [target] { target->fire(); });
    timer->start(std::max(delay, std::chrono::milliseconds(0)));
    return handle;
}

const Clock &Clock::current() {
    const Clock *c = installed.load();
    return c ? *c : systemClock;
}

void Clock::setCurrent(const Clock *clock) { installed.store(clock); }

const Clock &Clock::system() { return systemClock; }

double Clock::secondsSince(const QDateTime &since) { return since.msecsTo(current().now()) / 1000.0; }

// --- ManualClock ----------------------------------------------------------------------------------

ManualClock::ManualClock(QDateTime start) : d(std::make_shared<Timers>()) { d->now = std::move(start); }

// Timers still pending stay silent: nothing moves this clock any more.
ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const {
    QMutexLocker lock(&d->mutex);
    return d->now;
}

std::unique_ptr<ClockTimer> ManualClock::startTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) const {
    const std::weak_ptr<Timers> weak = d;
    auto handle = std::make_unique<ManualTimer>(std::move(onTimeout), [weak](ClockTimer *timer) {
        const auto timers = weak.lock();
        if (!timers) return;
        QMutexLocker lock(&timers->mutex);
        timers->pending.removeIf([timer](const Entry &e) { return e.timer == timer; });
    });
    QMutexLocker lock(&d->mutex);
    const QDateTime deadline = d->now.addMSecs(delay.count());
    if (deadline <= d->now)
        post(handle.get());
    else
        d->pending.append(Entry{deadline, d->started++, handle.get()});
    return handle;
}

void ManualClock::advance(double seconds) { moveTo(now().addMSecs(qint64(seconds * 1000))); }

void ManualClock::set(const QDateTime &t) { moveTo(t); }

void ManualClock::moveTo(const QDateTime &t) {
    QMutexLocker lock(&d->mutex);
    d->now = t;
    QList<Entry> due;
    d->pending.removeIf([&](const Entry &e) {
        if (e.deadline > t) return false;
        due.append(e);
        return true;
    });
    std::sort(due.begin(), due.end(), [](const Entry &a, const Entry &b) {
        return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
    });
    // Posted while the lock is held: a timer being destroyed on another thread waits for it in its
    // destructor, before its QObject part (which drops posted calls) goes.
    for (const Entry &e : due) post(e.timer);
}

int ManualClock::pendingTimers() const {
    QMutexLocker lock(&d->mutex);
    return int(d->pending.size());
}

bool ManualClock::waitForTimers(int count, std::chrono::milliseconds limit) const {
    QDeadlineTimer deadline(limit);
    while (pendingTimers() < count) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace zendry
