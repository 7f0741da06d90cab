// Failures of the Mac App Store tool bridge.
#pragma once

#include "model/Error.h"

namespace zendry {

class MASError : public ZendryError {
public:
    enum class Kind { CommandFailed, NotInstalled, InvalidAppId, TimedOut };

    // The tool ended with a non-zero status; carries its combined output.
    static MASError commandFailed(QString output);
    // No `mas` executable at any known place.
    static MASError notInstalled() { return MASError(Kind::NotInstalled, {}); }
    // A store id that is not all digits; refused before anything runs.
    static MASError invalidAppId(QString appId);
    // The tool ran longer than its time limit and was stopped.
    static MASError timedOut(int seconds);

    Kind kind() const { return m_kind; }
    // The output for commandFailed, the refused id for invalidAppId.
    const QString &text() const { return m_text; }
    // The limit that a timed-out run reached, in seconds; 0 for the other cases.
    int seconds() const { return m_seconds; }

    QString description() const override;
    QString debugText() const override;

private:
    MASError(Kind kind, QString text, int seconds = 0) : m_kind(kind), m_text(std::move(text)), m_seconds(seconds) {}
    Kind m_kind;
    QString m_text;
    int m_seconds;
};

} // namespace zendry
