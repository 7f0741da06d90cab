// Failures of the Mac App Store tool bridge.
#pragma once

#include "model/Error.h"

namespace zendry {

class MASError : public ZendryError {
public:
    enum class Kind { CommandFailed, NotInstalled, InvalidAppId };

    // The tool ended with a non-zero status; carries its combined output.
    static MASError commandFailed(QString output);
    // No `mas` executable at any known place.
    static MASError notInstalled() { return MASError(Kind::NotInstalled, {}); }
    // A store id that is not all digits; refused before anything runs.
    static MASError invalidAppId(QString appId);

    Kind kind() const { return m_kind; }
    // The output for commandFailed, the refused id for invalidAppId.
    const QString &text() const { return m_text; }

    QString description() const override;
    QString debugText() const override;

private:
    MASError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

} // namespace zendry
