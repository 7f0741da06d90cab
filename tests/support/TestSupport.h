// Shared test scaffolding: awaiting coroutines from a test, an isolated environment (settings,
// folders, clock), and capture of what the program logs.
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zendry::test {

// Spins the event loop for the given time (for work started in the background).
void spin(std::chrono::milliseconds duration);
// Spins until the predicate holds or the limit passes; returns the predicate's last answer. The
// limit only keeps a broken test from hanging: a pass of fake tools on a loaded two-core machine
// can take many seconds, so it is as long as await's.
bool spinUntil(const std::function<bool()> &predicate, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Spins until a call queued now has run: whatever was queued on this thread before it (a
// coroutine's resumption, a queued signal) has run too. For a check that something did not
// follow an event, with a marker instead of a pause.
bool spinPastQueuedCalls();
// Runs the event loop until the thread pool has no work left and every call posted to this thread
// by then has run: what the program handed to the pool (an icon being decoded, a record read again)
// has come back to the work awaiting it. False when that does not happen within a minute.
bool poolWorkReturned();

// Runs the event loop until the task ends and hands back its result; its exception is rethrown.
// A task that does not end within the limit fails the test by throwing.
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto r = runner(std::move(task));
    if (!done) {
        QTimer::singleShot(limit, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Awaits a task that passes one pause on the manual clock, for tests whose subject is not that
// pause: as soon as the program waits on the clock, the clock moves on by `seconds`.
template<typename T>
T awaitPastPause(ManualClock &clock, double seconds, QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto job = async::Job<T>::start([t = std::move(task)](async::CancellationToken) mutable { return std::move(t); });
    if (!spinUntil([&] { return job.isFinished() || clock.pendingTimers() > 0; }, limit))
        throw std::runtime_error("task neither paused nor finished in time");
    if (!job.isFinished()) clock.advance(seconds);
    return await(job.result(), limit);
}


// Sizes the global thread pool while it lives: work made in slices is split as on a machine with
// that many cores, whatever this one has.
class ScopedPoolSize {
public:
    explicit ScopedPoolSize(int threads);
    ~ScopedPoolSize();
    ScopedPoolSize(const ScopedPoolSize &) = delete;
    ScopedPoolSize &operator=(const ScopedPoolSize &) = delete;

private:
    int m_before;
};

struct LogLine {
    platform::SystemLogType type;
    QString text; // as sent to the system log, e.g. "[INFO] Homebrew detected"
};

// Collects every system-log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QList<LogLine> lines() const;
    QStringList texts() const;
    bool contains(const QString &text) const;           // an exact line
    bool containsPrefix(const QString &prefix) const;   // a line starting so
    int count(const QString &text) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<LogLine> m_lines;
};

// Base fixture: a private temporary tree, an in-memory settings store, Locations pointing into the
// tree (applications, desktop, temp, home; no brew or mas until a test makes one) and a log capture.
class ZendryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const; // inside the temporary tree
    void setLocations(const std::function<void(Locations &)> &change);

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<MemorySettingsStore> settings;
    std::unique_ptr<LogCapture> logs;
    Locations locations;
};

} // namespace zendry::test
