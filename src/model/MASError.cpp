/*
 * Builds MASError values and renders them, as user text and as the case-name form for logs. Each
 * factory fills only the field its kind uses: text for commandFailed and invalidAppId, seconds for
 * timedOut.
 */
#include "model/MASError.h"

namespace zendry {

MASError MASError::commandFailed(QString output) { return MASError(Kind::CommandFailed, std::move(output)); }

MASError MASError::invalidAppId(QString appId) { return MASError(Kind::InvalidAppId, std::move(appId)); }

// The text stays empty for this kind; only the limit in seconds is carried.
MASError MASError::timedOut(int seconds) { return MASError(Kind::TimedOut, {}, seconds); }

QString MASError::description() const {
    switch (m_kind) {
    case Kind::CommandFailed:
        return QStringLiteral("MAS command failed: ") + m_text;
    case Kind::NotInstalled:
        return QStringLiteral("MAS CLI not found. Install with: brew install mas");
    case Kind::InvalidAppId:
        // The refused id is quoted, so an empty or space-padded id stays visible in the message.
        return QStringLiteral("Invalid Mac App Store app id: ") + debugQuoted(m_text);
    case Kind::TimedOut:
        return QStringLiteral("MAS command timed out after %1 seconds").arg(m_seconds);
    }
    return {};
}

QString MASError::debugText() const {
    switch (m_kind) {
    case Kind::CommandFailed:
        return QStringLiteral("MASError.commandFailed(%1)").arg(debugQuoted(m_text));
    case Kind::NotInstalled:
        return QStringLiteral("MASError.notInstalled");
    case Kind::InvalidAppId:
        return QStringLiteral("MASError.invalidAppId(%1)").arg(debugQuoted(m_text));
    case Kind::TimedOut:
        return QStringLiteral("MASError.timedOut(seconds: %1)").arg(m_seconds);
    }
    return {};
}

} // namespace zendry
