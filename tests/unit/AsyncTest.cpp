#include "TestSupport.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "core/OneShot.h"

#include <QThread>

#include <thread>

using namespace zendry;
using namespace zendry::async;
using namespace std::chrono_literals;

namespace {

QCoro::Task<int> delayed(int value, int ms) {
    co_await sleep(std::chrono::milliseconds(ms));
    co_return value;
}

QCoro::Task<int> failing(int ms) {
    co_await sleep(std::chrono::milliseconds(ms));
    throw std::runtime_error("boom");
}

// A sleep that counts how often its coroutine was resumed.
QCoro::Task<bool> countedSleep(std::chrono::milliseconds duration, CancellationToken token, int &resumed) {
    const bool full = co_await sleep(duration, token);
    ++resumed;
    co_return full;
}

// A ManualClock in force while it lives.
struct InstalledClock : ManualClock {
    InstalledClock() { Clock::setCurrent(this); }
    ~InstalledClock() override { Clock::setCurrent(nullptr); }
};

} // namespace

TEST(AsyncKit, TaskGroupYieldsInCompletionOrderAndRethrowsChildErrors) {
    // The children end in the order of their pauses, all passed by one move of the clock.
    InstalledClock clock;
    auto body = []() -> QCoro::Task<QList<int>> {
        TaskGroup<int> group;
        group.add(delayed(3, 60));
        group.add(delayed(1, 5));
        group.add(failing(30));
        group.add(delayed(2, 15));
        QList<int> order;
        while (group.pending() > 0) {
            try {
                auto v = co_await group.next();
                if (v) order << *v;
            } catch (const std::runtime_error &) {
                order << -1;
            }
        }
        co_return order;
    };
    auto job = Job<QList<int>>::start([body](CancellationToken) { return body(); });
    ASSERT_TRUE(clock.waitForTimers(4));
    clock.advance(0.06);
    EXPECT_EQ(test::await(job.result()), (QList<int>{1, 2, -1, 3}));
}

// Pauses wait on the installed clock: under a ManualClock they end when the test moves it, in
// deadline order, each waiting coroutine resumed once; a cancelled pause leaves the clock.
TEST(AsyncKit, SleepsFollowTheInstalledClock) {
    InstalledClock clock;
    QStringList ended;
    auto sleeper = [&ended](QString name, std::chrono::milliseconds d, CancellationToken t) -> QCoro::Task<> {
        const bool full = co_await sleep(d, t);
        ended << name + (full ? QString() : QStringLiteral(" cut short"));
    };
    auto token = CancellationToken::make();
    auto late = sleeper(QStringLiteral("late"), 3s, {});
    auto early = sleeper(QStringLiteral("early"), 1s, {});
    auto cancelled = sleeper(QStringLiteral("cancelled"), 2s, token);
    auto sameDeadline = sleeper(QStringLiteral("early too"), 1s, {});
    EXPECT_EQ(clock.pendingTimers(), 4);

    clock.advance(0.999);
    EXPECT_EQ(clock.pendingTimers(), 4) << "nothing is due yet";
    token.cancel();
    EXPECT_EQ(clock.pendingTimers(), 3) << "a cancelled pause no longer waits on the clock";
    clock.advance(10);
    EXPECT_EQ(clock.pendingTimers(), 0);
    ASSERT_TRUE(test::spinUntil([&] { return ended.size() == 4; }));
    EXPECT_EQ(ended, (QStringList{"cancelled cut short", "early", "early too", "late"}));

    // A move of the clock and a cancel in one pass resume the sleeper once, as cut short.
    auto again = CancellationToken::make();
    int resumed = 0;
    auto task = countedSleep(1s, again, resumed);
    clock.advance(1);
    again.cancel();
    EXPECT_FALSE(test::await(std::move(task)));
    test::await(yieldToEventLoop()); // a pass of the event loop needs no move of the clock
    EXPECT_EQ(resumed, 1);

    // A test can wait for the program to reach its pause before it moves the clock.
    bool done = false;
    auto later = [](bool &flag) -> QCoro::Task<> {
        co_await yieldToEventLoop();
        co_await sleep(500ms);
        flag = true;
    }(done);
    EXPECT_EQ(clock.pendingTimers(), 0);
    ASSERT_TRUE(clock.waitForTimers());
    clock.advance(0.5);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
}

TEST(AsyncKit, SleepEndsEarlyWhenCancelledAndJobResultIsSharedByAwaiters) {
    auto token = CancellationToken::make();
    auto sleeper = [](CancellationToken t) -> QCoro::Task<bool> { co_return co_await sleep(10s, t); };
    QTimer::singleShot(20, [token] { token.cancel(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(test::await(sleeper(token)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    auto job = Job<int>::start([](CancellationToken t) -> QCoro::Task<int> {
        const bool full = co_await sleep(5s, t);
        co_return full ? 1 : 2;
    });
    EXPECT_FALSE(job.isFinished());
    QTimer::singleShot(10, [job] { job.cancel(); });
    EXPECT_EQ(test::await(job.result()), 2);
    EXPECT_EQ(test::await(job.result()), 2);
    EXPECT_TRUE(job.isFinished());
    EXPECT_TRUE(job.isCancelled());
}

TEST(AsyncKit, JobPropagatesErrorsAndPoolWorkResumesOnCallerThread) {
    auto job = Job<void>::start([](CancellationToken) -> QCoro::Task<> {
        co_await sleep(1ms);
        throw std::logic_error("bad");
    });
    EXPECT_THROW(test::await(job.result()), std::logic_error);

    QThread *caller = QThread::currentThread();
    auto body = [caller]() -> QCoro::Task<bool> {
        QThread *worker = co_await runInPool([] { return QThread::currentThread(); });
        co_return worker != caller && QThread::currentThread() == caller;
    };
    EXPECT_TRUE(test::await(body()));
    EXPECT_THROW(test::await(runInPool([]() -> int { throw std::out_of_range("x"); })), std::out_of_range);
}

TEST(AsyncKit, EveryAwaiterOfAJobGetsTheWholeValue) {
    auto job = Job<QStringList>::start([](CancellationToken) -> QCoro::Task<QStringList> {
        co_await sleep(5ms);
        co_return QStringList{QStringLiteral("a"), QStringLiteral("b")};
    });
    auto twoAwaiters = [job]() -> QCoro::Task<QList<QStringList>> {
        TaskGroup<QStringList> group;
        group.add(job.result());
        group.add(job.result());
        QList<QStringList> out;
        while (auto r = co_await group.next()) out << *r;
        co_return out;
    };
    const QStringList expected{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(test::await(twoAwaiters()), (QList<QStringList>{expected, expected}));
    EXPECT_EQ(test::await(job.result()), expected);
}

TEST(AsyncKit, ASleepEndedByItsTimerAndACancelInOnePassResumesOnce) {
    // Both the sleep's timer and the cancel are overdue when the loop next runs, so they fire in
    // one pass, before the waiting coroutine has been resumed by the first of them.
    for (int round = 0; round < 20; ++round) {
        auto token = CancellationToken::make();
        int resumed = 0;
        auto task = countedSleep(1ms, token, resumed);
        QTimer::singleShot(1, [token] { token.cancel(); });
        std::this_thread::sleep_for(10ms);
        test::await(std::move(task));
        // A second resumption would have been queued before the first one ran.
        ASSERT_TRUE(test::spinPastQueuedCalls());
        EXPECT_EQ(resumed, 1);
    }
}

// What a scope's owner awaits hands back its value or failure while the owner lasts; once the
// scope has gone, neither resumes the work that awaited it: the work stays parked.
TEST(AsyncKit, AWorkScopeResumesOnlyWhileItsOwnerLasts) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "value");
        const auto settle = [fails](const OneShot<int> &shot) {
            if (fails) shot.fail(std::make_exception_ptr(std::runtime_error("boom")));
            else shot.fulfil(7);
        };
        auto scope = std::make_unique<WorkScope>();
        OneShot<int> answer;
        auto lasting = Job<int>::start([&](CancellationToken) { return scope->guard(answer.wait()); });
        settle(answer);
        if (fails) EXPECT_THROW(test::await(lasting.result()), std::runtime_error);
        else EXPECT_EQ(test::await(lasting.result()), 7);

        OneShot<int> late;
        auto parked = Job<int>::start([&](CancellationToken) { return scope->guard(late.wait()); });
        scope.reset();
        settle(late);
        // The settled answer resumes its awaiter through a queued call.
        ASSERT_TRUE(test::spinPastQueuedCalls());
        EXPECT_FALSE(parked.isFinished());
    }
}
