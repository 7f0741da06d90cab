#include "core/Clock.h"

#include <atomic>

namespace zendry {
namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
const SystemClock systemClock;
std::atomic<const Clock *> installed{nullptr};
} // namespace

const Clock &Clock::current() {
    const Clock *c = installed.load();
    return c ? *c : systemClock;
}

void Clock::setCurrent(const Clock *clock) { installed.store(clock); }

double Clock::secondsSince(const QDateTime &since) { return since.msecsTo(current().now()) / 1000.0; }

} // namespace zendry
