// What a memory benchmark reads of its own process (resident memory now and at its peak, CPU
// time), and the wait for the program to be quiet before it reads.
#pragma once

#include "platform/Memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace zendry::bench {

inline double residentMB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

inline double peakResidentMB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6; // kB
    return 0;
}

// User and system time of the whole process, in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Lets the event loop and the pool finish what they were left with (deferred deletions, frees,
// the hand-back of free heap once the program has been quiet).
inline void settle() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < platform::quietTime + 1000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThreadPool::globalInstance()->waitForDone();
    }
}

} // namespace zendry::bench
