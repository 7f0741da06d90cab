// The clock behind cache lifetimes and throttles. Tests install a ManualClock to move time.
#pragma once

#include <QDateTime>

namespace zendry {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock in force; the system clock unless a test installed another.
    static const Clock &current();
    static void setCurrent(const Clock *clock); // nullptr restores the system clock

    // Seconds from `since` to now (negative when `since` lies in the future).
    static double secondsSince(const QDateTime &since);
};

class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000)); }
    void set(const QDateTime &t) { m_now = t; }

private:
    QDateTime m_now;
};

} // namespace zendry
