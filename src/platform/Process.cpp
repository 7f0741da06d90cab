#include "platform/Process.h"

#include "core/Async.h"
#include "model/Error.h"

#include <QStringDecoder>

namespace zendry::platform {

QCoro::Task<int> startAndWait(QProcess &process, std::function<QCoro::Task<>()> onStarted) {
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

    process.start();
    while (!started && !failedToStart && !finished) co_await changed.wait();
    if (failedToStart) throw PlatformError(startError);

    if (onStarted) co_await onStarted();
    while (!finished) co_await changed.wait();

    if (process.exitStatus() == QProcess::CrashExit) co_return 128 + process.exitCode();
    co_return process.exitCode();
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
