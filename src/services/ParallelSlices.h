// Work over [0, count) split into contiguous slices made side by side on the global thread pool,
// then joined in slice order.
//
// A piece of sliced work is a type with
//     size_t count() const;                        // the number of items
//     static constexpr size_t minPerSlice;          // fewer items per slice are not worth a slice
//     Part slice(size_t begin, size_t end) const;   // one slice's result, made on any thread
//     Result join(std::vector<Part> parts) const;   // the parts in slice order
// and runs in one of two ways:
// - `runSliced(work)` blocks the calling thread while the pool makes the slices (the calling
//   thread takes part). For callers outside the pool (tests, benchmarks): called on a pool thread
//   it makes the slices one after the other on that thread, for a pool thread that waits for
//   other pool tasks can wait for ever when the pool is busy with tasks that wait in turn.
// - `co_await async::runSlicedInPool(work)` never blocks: every slice is a pool task of its own and
//   the join another one, awaited by the calling coroutine. This is how the services run it.
// Either way a slice's exception reaches the caller as it was thrown (the first in slice order),
// once every slice has ended. There are as many slices as the global pool runs threads at once
// (its maximum, the number of cores unless set otherwise), each of at least `minPerSlice` items.
#pragma once

#include "core/Async.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <numeric>
#include <vector>

namespace zendry {

inline size_t sliceCount(size_t count, size_t minPerSlice) {
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    return std::max<size_t>(1, std::min<size_t>(size_t(threads), count / minPerSlice));
}

inline bool onGlobalPoolThread() { return QThreadPool::globalInstance()->contains(QThread::currentThread()); }

template<typename Work>
using SlicePart = decltype(std::declval<const Work &>().slice(size_t(0), size_t(0)));

template<typename Work>
auto runSliced(const Work &work) {
    const size_t count = work.count();
    const size_t slices = sliceCount(count, Work::minPerSlice);
    std::vector<SlicePart<Work>> parts(slices);
    const auto make = [&](size_t slice) { parts[slice] = work.slice(count * slice / slices, count * (slice + 1) / slices); };
    if (slices <= 1 || onGlobalPoolThread()) {
        for (size_t s = 0; s < slices; ++s) make(s);
        return work.join(std::move(parts));
    }
    // Each slice keeps its own failure: QtConcurrent would hand on any exception that is not a
    // QException wrapped in a QUnhandledException, which no caller catches.
    std::vector<std::exception_ptr> failures(slices);
    std::vector<size_t> indexes(slices);
    std::iota(indexes.begin(), indexes.end(), size_t(0));
    QtConcurrent::blockingMap(indexes, [&](size_t slice) {
        try {
            make(slice);
        } catch (...) {
            failures[slice] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return work.join(std::move(parts));
}

namespace async {

template<typename Work>
auto runSlicedInPool(std::shared_ptr<const Work> work) -> QCoro::Task<decltype(work->join(std::vector<SlicePart<Work>>()))> {
    using Part = SlicePart<Work>;
    const size_t count = work->count();
    const size_t slices = sliceCount(count, Work::minPerSlice);
    std::vector<QCoro::Task<Part>> tasks;
    tasks.reserve(slices);
    for (size_t s = 0; s < slices; ++s) {
        const size_t begin = count * s / slices, end = count * (s + 1) / slices;
        auto task = runInPool([work, begin, end] { return work->slice(begin, end); });
        tasks.push_back(std::move(task));
    }
    // Every slice is awaited, even after one failed: a task is not left behind while it runs.
    std::vector<Part> parts;
    parts.reserve(slices);
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            parts.push_back(co_await std::move(task));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    // The work goes with the join, so that what it holds is let go on the pool.
    auto join = runInPool([work = std::move(work), parts = std::move(parts)]() mutable { return work->join(std::move(parts)); });
    co_return co_await std::move(join);
}

} // namespace async

} // namespace zendry
