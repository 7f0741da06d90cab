/*
 * Builds a fake tool as a bash script with a hidden ".<name>-state" folder beside it, and reads
 * back what its calls left there. Under flock, the script numbers each call, records its
 * arguments, environment and working folder under calls/<n>, and picks the first rules/rNNNN whose
 * glob matches the joined arguments, falling back to default. It answers with that rule's n-th
 * response folder, or with "last". Gates are files the script polls for. HeldRun pairs one gate
 * with a pid file so a test can wait for that process to end.
 */
#include "FakeExecutable.h"

#include "TestSupport.h"

#include <QProcess>

#include <cerrno>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zendry::test {
namespace {
// Does nothing when the file cannot be opened.
void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}
// Returns empty for a missing file, so an absent count reads as zero calls.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

FakeExecutable::FakeExecutable(const QString &path) : m_path(path) {
    QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // For example, /tmp/x/brew keeps its state in /tmp/x/.brew-state.
    m_state = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-state");
    // Cleared first, so a tool rebuilt at the same path starts with no calls and no rules.
    QDir(m_state).removeRecursively();
    // default/last is the fallback answer; while it holds no exit file, the script exits 0 with no
    // output.
    QDir().mkpath(m_state + QStringLiteral("/rules/default/last"));
    QDir().mkpath(m_state + QStringLiteral("/calls"));
    // The lock covers only the counters and is released before any delay or gate, so several calls
    // can wait at once.
    const QByteArray script = R"SH(#!/bin/bash
DIR=')SH" + m_state.toUtf8() + R"SH('
exec 9>"$DIR/lock"
flock 9
n=$(( $(cat "$DIR/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$DIR/count"
mkdir -p "$DIR/calls/$n"
printf '%s\0' "$@" > "$DIR/calls/$n/args"
env -0 > "$DIR/calls/$n/env"
pwd > "$DIR/calls/$n/cwd"
key="$*"
rule=default
for r in "$DIR"/rules/r*; do
  [ -d "$r" ] || continue
  pat=$(cat "$r/pattern")
  if [[ "$key" == $pat ]]; then rule=$(basename "$r"); break; fi
done
c=$(( $(cat "$DIR/rules/$rule/count" 2>/dev/null || echo 0) + 1 ))
echo "$c" > "$DIR/rules/$rule/count"
flock -u 9
exec 9>&-
resp="$DIR/rules/$rule/$c"
[ -d "$resp" ] || resp="$DIR/rules/$rule/last"
[ -f "$resp/delay" ] && sleep "$(cat "$resp/delay")"
if [ -f "$resp/gate" ]; then
  gate=$(cat "$resp/gate")
  echo >> "$gate.arrived"
  # Also let go once the test's temporary tree is gone, so a forgotten gate strands no process.
  while [ ! -e "$gate" ] && [ -d "$DIR" ]; do sleep 0.02; done
fi
[ -f "$resp/out" ] && cat "$resp/out"
[ -f "$resp/err" ] && cat "$resp/err" >&2
[ -f "$resp/script" ] && source "$resp/script"
exit "$(cat "$resp/exit" 2>/dev/null || echo 0)"
)SH";
    writeFile(path, script);
    // The execute bits let the tool be started directly through its shebang line.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
}

// Each optional field becomes a file only when set; the exit file is always written.
void FakeExecutable::writeResponse(const QString &dir, const Response &r) {
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/exit"), QByteArray::number(r.exitCode));
    if (!r.out.isEmpty()) writeFile(dir + QStringLiteral("/out"), r.out);
    if (!r.err.isEmpty()) writeFile(dir + QStringLiteral("/err"), r.err);
    if (r.delaySeconds > 0) writeFile(dir + QStringLiteral("/delay"), QByteArray::number(r.delaySeconds));
    if (!r.script.isEmpty()) writeFile(dir + QStringLiteral("/script"), r.script.toUtf8());
    if (!r.gatePath.isEmpty()) writeFile(dir + QStringLiteral("/gate"), r.gatePath.toUtf8());
}

// Removes leftovers, so a reused path starts closed with zero arrivals.
FakeExecutable::Gate::Gate(QString path) : m_path(std::move(path)) {
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral(".arrived"));
}

void FakeExecutable::Gate::open() const { writeFile(m_path, "open"); }

// The script appends one line per arrival.
int FakeExecutable::Gate::arrivals() const { return int(readFile(m_path + QStringLiteral(".arrived")).count('\n')); }

FakeExecutable::HeldRun FakeExecutable::holdRun(const QString &pattern, Response response) {
    // Numbering by gate count gives each held run a gate of its own.
    const Gate *held = gate(QStringLiteral("held-run-%1").arg(m_gates.size()));
    const QString pidFile = held->path() + QStringLiteral(".pid");
    response.gatePath = held->path();
    // The snippet is sourced by the tool's own shell after the gate, so $$ is the tool's process
    // id and the pid file appears only once the call is let through.
    response.script = QStringLiteral("echo $$ > '%1'\n").arg(pidFile) + response.script;
    on(pattern, response);
    return HeldRun(held, pidFile);
}

FakeExecutable::HeldRun FakeExecutable::holdRun(const QString &pattern) { return holdRun(pattern, ok()); }

bool FakeExecutable::HeldRun::releaseAndWaitForEnd() const {
    m_gate->open();
    // The call has ended once its process is gone (reaped by the run's QProcess as it takes in the end).
    qint64 pid = 0;
    // kill(pid, 0) still succeeds on an unreaped process; ESRCH means it has been reaped.
    const bool gone = spinUntil([&] {
        QFile file(m_pidFile);
        if (pid == 0 && file.open(QIODevice::ReadOnly)) pid = file.readAll().trimmed().toLongLong();
        return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    });
    if (!gone) return false;
    // Whatever that end set going has run once a process started after it has ended and been
    // taken in, and the calls queued by then have run.
    QProcess later;
    later.start(QStringLiteral("/bin/true"), {});
    return spinUntil([&] { return later.state() == QProcess::NotRunning; }) && spinPastQueuedCalls();
}

FakeExecutable::Gate *FakeExecutable::gate(const QString &name) {
    // The Gate lives on the heap, so the returned pointer stays valid while this object lives,
    // even as the vector grows.
    m_gates.push_back(std::make_unique<Gate>(m_state + QStringLiteral("/gate-") + name));
    return m_gates.back().get();
}

void FakeExecutable::on(const QString &pattern, const QList<Response> &responses) {
    // Four zero-padded digits make bash's sorted glob try rules in the order added: r0009 before
    // r0010.
    const QString dir = m_state + QStringLiteral("/rules/r%1").arg(m_rules++, 4, 10, QLatin1Char('0'));
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/pattern"), pattern.toUtf8());
    // Folders are numbered from 1, matching the script's per-rule counter. With two responses,
    // call 1 gets the first and every later call gets the second through "last".
    for (int i = 0; i < responses.size(); ++i) writeResponse(dir + QStringLiteral("/%1").arg(i + 1), responses[i]);
    // With an empty list, no response folder exists and matching calls exit 0 with no output.
    if (!responses.isEmpty()) writeResponse(dir + QStringLiteral("/last"), responses.last());
}

void FakeExecutable::setDefault(const Response &response) {
    const QString dir = m_state + QStringLiteral("/rules/default/last");
    // Removed first because writeResponse writes only set fields; an earlier default's output or
    // gate would otherwise stay.
    QDir(dir).removeRecursively();
    writeResponse(dir, response);
}

int FakeExecutable::callCount() const { return readFile(m_state + QStringLiteral("/count")).trimmed().toInt(); }

QList<FakeExecutable::Call> FakeExecutable::calls() const {
    QList<Call> out;
    const int n = callCount();
    for (int i = 1; i <= n; ++i) {
        const QString dir = m_state + QStringLiteral("/calls/%1").arg(i);
        Call call;
        const QByteArray args = readFile(dir + QStringLiteral("/args"));
        for (const QByteArray &a : args.split('\0')) call.args << QString::fromUtf8(a);
        if (!call.args.isEmpty()) call.args.removeLast(); // the trailing NUL leaves one empty piece
        // env -0 separates entries with NUL bytes; splitting at the first '=' keeps any '=' inside
        // a value.
        for (const QByteArray &kv : readFile(dir + QStringLiteral("/env")).split('\0')) {
            const int eq = kv.indexOf('=');
            if (eq > 0) call.env.insert(QString::fromUtf8(kv.left(eq)), QString::fromUtf8(kv.mid(eq + 1)));
        }
        // trimmed drops the newline pwd writes.
        call.cwd = QString::fromUtf8(readFile(dir + QStringLiteral("/cwd"))).trimmed();
        out << call;
    }
    return out;
}

QList<QStringList> FakeExecutable::argumentLists() const {
    QList<QStringList> out;
    for (const Call &c : calls()) out << c.args;
    return out;
}

// Per-rule counters are kept, so response sequences keep advancing after the calls are cleared.
void FakeExecutable::clearCalls() {
    QDir(m_state + QStringLiteral("/calls")).removeRecursively();
    QDir().mkpath(m_state + QStringLiteral("/calls"));
    QFile::remove(m_state + QStringLiteral("/count"));
}

} // namespace zendry::test
