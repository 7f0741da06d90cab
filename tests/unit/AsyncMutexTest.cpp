/*
 * Tests AsyncMutex: holder takes the lock, records entering, sleeps while still holding the guard
 * and records leaving, so overlapping holders would interleave their trace lines. A second test
 * checks that a void TaskGroup's next yields once per finished child.
 */
#include "TestSupport.h"

#include "core/Async.h"
#include "core/AsyncMutex.h"

using namespace zendry;
using namespace zendry::async;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> holder(AsyncMutex &mutex, QStringList &trace, QString name, std::chrono::milliseconds hold) {
    // The guard lives until the coroutine ends, so the lock is held across the sleep.
    auto guard = co_await mutex.lock();
    trace << name + QStringLiteral(" in");
    co_await sleep(hold);
    trace << name + QStringLiteral(" out");
}

QCoro::Task<> pause(std::chrono::milliseconds duration) { co_await sleep(duration); }

TEST(AsyncMutexTest, HoldersTakeTurnsInTheOrderTheyAsked) {
    AsyncMutex mutex;
    QStringList trace;
    TaskGroup<void> group;
    group.add(holder(mutex, trace, QStringLiteral("a"), 30ms));
    group.add(holder(mutex, trace, QStringLiteral("b"), 1ms));
    group.add(holder(mutex, trace, QStringLiteral("c"), 1ms));
    // Checked before anything is awaited: adding the first holder has already taken the lock.
    EXPECT_TRUE(mutex.isLocked());
    test::await(group.waitAll());
    EXPECT_EQ(trace, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutexTest, VoidTaskGroupHandsBackEveryChild) {
    auto body = []() -> QCoro::Task<int> {
        TaskGroup<void> group;
        group.add(pause(1ms));
        group.add(pause(2ms));
        int results = 0;
        while (co_await group.next()) ++results;
        co_return results;
    };
    EXPECT_EQ(test::await(body()), 2);
}

} // namespace
