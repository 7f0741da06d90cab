// An awaitable that resumes the coroutine through the GUI thread's event queue, behind all the
// work already queued there. View models use it where work must start as a job of its
// own rather than inside the caller (a coroutine otherwise runs synchronously up to its first
// suspension), and to let queued progress reports land before an outcome is written.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>

namespace zendry {

struct QueuedResume {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace zendry
