#include "platform/Memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zendry::platform {

void handBackFreeMemory() {
#if defined(__GLIBC__)
    // Handing the heap back holds the allocator's locks while it walks the heap, and what is handed
    // back is faulted in again by the next piece of work: it waits until the program has been
    // quiet for a while (each call starts the wait again).
    static QPointer<QTimer> timer;
    if (!timer) {
        if (!QCoreApplication::instance()) return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(quietTime);
        QObject::connect(timer.data(), &QTimer::timeout, [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
    }
    timer->start();
#endif
}

} // namespace zendry::platform
