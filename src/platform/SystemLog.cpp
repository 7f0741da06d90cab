/*
 * Sends each line to syslog, optionally to standard error, and then to a capture callback that
 * setCapture swaps under a mutex.
 */
#include "platform/SystemLog.h"

#include <QMutex>

#include <cstdio>
#include <syslog.h>

namespace zendry::platform {
namespace {
QMutex captureMutex;
SystemLog::Capture capture;

bool toStderr() {
    // Read once per process; any value but "0" turns the mirror on, an unset variable included.
    static const bool on = qEnvironmentVariable("ZENDRY_LOG_STDERR") != QLatin1String("0");
    return on;
}
void openOnce() {
    static const bool opened = [] {
        openlog("zendry", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
}
} // namespace

void SystemLog::write(SystemLogType type, const QString &line) {
    openOnce();
    const QByteArray utf8 = line.toUtf8();
    syslog(type == SystemLogType::Error ? LOG_ERR : LOG_INFO, "%s", utf8.constData());
    if (toStderr()) std::fprintf(stderr, "zendry: %s\n", utf8.constData());
    Capture c;
    {
        QMutexLocker lock(&captureMutex);
        // Copying the callback lets it run outside the lock, so a capture may call setCapture
        // itself without deadlocking.
        c = capture;
    }
    if (c) c(type, line);
}

void SystemLog::setCapture(Capture c) {
    QMutexLocker lock(&captureMutex);
    capture = std::move(c);
}

} // namespace zendry::platform
