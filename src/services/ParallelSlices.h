// Splits [0, count) into contiguous slices and runs fn(begin, end, slice) on them side by side on
// the global thread pool, the calling thread taking part; returns when every slice is done.
// Small inputs run in one slice on the calling thread.
#pragma once

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace zendry {

inline size_t sliceCount(size_t count, size_t minPerSlice) {
    return std::max<size_t>(1, std::min<size_t>(size_t(std::max(1, QThread::idealThreadCount())), count / minPerSlice));
}

template<typename Fn>
void forEachSlice(size_t count, size_t slices, Fn fn) {
    if (slices <= 1) {
        fn(size_t(0), count, size_t(0));
        return;
    }
    std::vector<size_t> indexes(slices);
    std::iota(indexes.begin(), indexes.end(), size_t(0));
    QtConcurrent::blockingMap(indexes, [&](size_t slice) { fn(count * slice / slices, count * (slice + 1) / slices, slice); });
}

} // namespace zendry
