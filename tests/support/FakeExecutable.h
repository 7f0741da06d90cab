// A stand-in command-line tool (brew, mas, ...) made by a test: a bash script that records every
// call (arguments, environment, working folder) and answers by rules the test sets: exit status,
// standard output, standard error, a gate to wait at, and optionally a bash snippet for side effects.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zendry::test {

class FakeExecutable {
public:
    // A point where a call of the tool waits until the test opens it: a slow tool whose end the
    // test decides, instead of a duration that a loaded machine may stretch. Opened at the latest
    // when the gate goes, so no waiting tool outlives its test.
    class Gate {
    public:
        explicit Gate(QString path);
        ~Gate() { open(); }
        Gate(const Gate &) = delete;
        Gate &operator=(const Gate &) = delete;

        QString path() const { return m_path; }
        void open() const;
        // How many calls arrived at the gate so far (waiting there or let through).
        int arrivals() const;

    private:
        QString m_path;
    };

    struct Response {
        int exitCode = 0;
        QByteArray out;
        QByteArray err;
        double delaySeconds = 0;
        QString script;   // bash run after the output, before the exit (may `exit` itself)
        QString gatePath; // Gate::path(): the call waits there before it answers
    };
    struct Call {
        QStringList args;
        QHash<QString, QString> env;
        QString cwd;
    };

    // Writes the script at `path` (creating folders) and keeps its state beside it.
    explicit FakeExecutable(const QString &path);

    QString path() const { return m_path; }

    // A rule for calls whose arguments, joined by one blank, match `pattern` (a bash glob; an
    // exact text matches itself). Rules are tried in the order they were added; the first match
    // answers. The responses are used in turn; the last one repeats.
    void on(const QString &pattern, const QList<Response> &responses);
    void on(const QString &pattern, const Response &response) { on(pattern, QList<Response>{response}); }
    // The answer when no rule matches (default: exit 0, no output).
    void setDefault(const Response &response);

    // A closed gate beside the tool's state; give its path to a response as `gatePath`.
    Gate *gate(const QString &name);
    // The response `r`, held at `gate` until the test opens it.
    static Response heldAt(const Gate *gate, Response r) {
        r.gatePath = gate->path();
        return r;
    }
    static Response heldAt(const Gate *gate) { return heldAt(gate, ok()); }

    // One call held at a gate of its own; once let through, it notes its process id and answers.
    class HeldRun {
    public:
        HeldRun(const Gate *gate, QString pidFile) : m_gate(gate), m_pidFile(std::move(pidFile)) {}
        const Gate *gate() const { return m_gate; }
        // Opens the gate and waits until the call's process is gone and its end has been taken in
        // on this thread: a process started after it has ended and been reaped, and the calls
        // queued by then have run. False when that does not happen within the usual limit.
        bool releaseAndWaitForEnd() const;

    private:
        const Gate *m_gate;
        QString m_pidFile;
    };
    // Calls matching `pattern` wait at a new gate, then answer `response`.
    HeldRun holdRun(const QString &pattern, Response response);
    HeldRun holdRun(const QString &pattern);

    QList<Call> calls() const;
    QList<QStringList> argumentLists() const;
    int callCount() const;
    void clearCalls();

    static Response ok(const QByteArray &out = {}) { return Response{0, out, {}, 0, {}}; }
    static Response fail(int code, const QByteArray &out = {}, const QByteArray &err = {}) { return Response{code, out, err, 0, {}}; }

private:
    void writeResponse(const QString &dir, const Response &r);
    QString m_path;
    QString m_state;
    int m_rules = 0;
    std::vector<std::unique_ptr<Gate>> m_gates;
};

} // namespace zendry::test
