// Runs a configured QProcess to its end on the event loop: no blocking wait, no time-out.
#pragma once

#include <QProcess>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zendry::async {
class WorkScope;
}

namespace zendry::platform {

// Starts `process` (program, arguments, environment and channels already set) and waits until it
// has ended. `onStarted`, when given, is awaited once the process runs, before its end is awaited;
// output the process writes meanwhile is kept by QProcess. Returns the exit status; a process
// killed by a signal reports 128 + the signal number, as a shell would, so that it never reads as
// a success. Throws PlatformError with the platform's message when the process cannot start.
// `owner` is the scope of whoever awaits the run: once it has ended, the run goes on but nothing
// after it resumes (not `onStarted` either); the process object must stay where it is until then.
QCoro::Task<int> startAndWait(QProcess &process, const async::WorkScope &owner, std::function<QCoro::Task<>()> onStarted = {});

// Blocks until every process that startAndWait runs on this thread has ended, killing those still
// running after `grace`; the work awaiting them is not resumed. For a way out that must leave
// nothing of theirs behind (the demo's stand-in tools write into the sandbox it removes), once
// the event loop has ended.
void endRunningProcesses(std::chrono::milliseconds grace);

// Decodes a whole stream as UTF-8; none when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);
// Decodes a whole stream as UTF-8; bytes that are not valid UTF-8 give the empty text.
QString decodeUtf8OrEmpty(const QByteArray &bytes);
// Decodes a whole stream as UTF-8, each invalid sequence shown as U+FFFD: for texts a user or a
// log line is shown (a failure's output), where dropping them would leave nothing to read.
QString decodeUtf8Lossy(const QByteArray &bytes);

} // namespace zendry::platform
