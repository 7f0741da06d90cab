// A stand-in command-line tool (brew, mas, ...) made by a test: a bash script that records every
// call (arguments, environment, working folder) and answers by rules the test sets: exit status,
// standard output, standard error, a delay, and optionally a bash snippet for side effects.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zendry::test {

class FakeExecutable {
public:
    struct Response {
        int exitCode = 0;
        QByteArray out;
        QByteArray err;
        double delaySeconds = 0;
        QString script; // bash run after the output, before the exit (may `exit` itself)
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
};

} // namespace zendry::test
