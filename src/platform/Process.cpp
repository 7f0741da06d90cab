#include "platform/Process.h"

#include "core/Async.h"
#include "model/Error.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>

namespace zendry::platform {

namespace {

// The processes startAndWait runs on this thread.
QList<QPointer<QProcess>> &runningProcesses() {
    thread_local QList<QPointer<QProcess>> processes;
    return processes;
}

} // namespace

QCoro::Task<int> startAndWait(QProcess &process, const async::WorkScope &owner, std::function<QCoro::Task<>()> onStarted) {
    // The owner may be gone by the time a wait ends: only its handle is looked at then.
    const async::WorkScope::Handle scope = owner.handle();
    bool started = false;
    bool failedToStart = false;
    bool finished = false;
    QString startError;
    async::detail::Wakeup changed; // declared after the flags: it (and its connections) goes first

    QObject::connect(&process, &QProcess::started, &changed, [&] {
        started = true;
        changed.wake();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &changed, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || started) return;
        failedToStart = true;
        startError = process.errorString();
        changed.wake();
    });
    QObject::connect(&process, &QProcess::finished, &changed, [&] {
        finished = true;
        changed.wake();
    });

    runningProcesses().append(&process);
    // Also when the awaiting work is dropped; by then the process may be gone (no pointer is read).
    const auto forget = qScopeGuard([&process] {
        runningProcesses().removeIf([&process](const QPointer<QProcess> &p) { return p.isNull() || p.data() == &process; });
    });
    // Every wait is built in its own statement (g++ 12 may destroy a co_await's temporaries twice).
    const auto change = [&] { return scope.guard(changed.wait()); };
    process.start();
    while (!started && !failedToStart && !finished) {
        auto woken = change();
        co_await std::move(woken);
    }
    if (failedToStart) throw PlatformError(startError);

    if (onStarted) {
        auto reported = scope.guard(onStarted());
        co_await std::move(reported);
    }
    while (!finished) {
        auto woken = change();
        co_await std::move(woken);
    }

    if (process.exitStatus() == QProcess::CrashExit) co_return 128 + process.exitCode();
    co_return process.exitCode();
}

void endRunningProcesses(std::chrono::milliseconds grace) {
    const QDeadlineTimer deadline(grace);
    const QList<QPointer<QProcess>> processes = runningProcesses();
    for (const QPointer<QProcess> &process : processes) {
        if (!process) continue;
        // Whatever awaited its end stays where it is.
        process->disconnect();
        if (process->state() == QProcess::NotRunning) continue;
        if (process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString decodeUtf8OrEmpty(const QByteArray &bytes) { return decodeUtf8(bytes).value_or(QString()); }

QString decodeUtf8Lossy(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace zendry::platform
