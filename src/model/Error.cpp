/*
 * Implements the shared error helpers: what() for every ZendryError, the description and debug
 * text of any caught exception, the quoting that debug texts use, and the out-of-line bodies of
 * BrewRefusal and BrewError. A caught exception yields its typed description when it is a
 * ZendryError and its what() text otherwise.
 */
#include "model/Error.h"

namespace zendry {

// Keeps the UTF-8 bytes in the mutable member, so the returned pointer stays valid until the next
// what() call on the same object. Each call renders description() again.
const char *ZendryError::what() const noexcept {
    m_what = description().toUtf8();
    return m_what.constData();
}

QString errorDescription(const std::exception &e) {
    if (auto *z = dynamic_cast<const ZendryError *>(&e)) return z->description();
    return QString::fromUtf8(e.what());
}

// Rethrows to recover the dynamic type; anything not derived from std::exception gives "Unknown
// error".
QString errorDescription(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return errorDescription(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorDebugText(const std::exception &e) {
    if (auto *z = dynamic_cast<const ZendryError *>(&e)) return z->debugText();
    return QString::fromUtf8(e.what());
}

// Backslashes are escaped first, so the backslashes added for quotes and line breaks are not
// doubled; e.g. a"b becomes "a\"b".
QString debugQuoted(const QString &s) {
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString debugOptional(const std::optional<QString> &s) {
    return s ? QStringLiteral("Optional(") + debugQuoted(*s) + QLatin1Char(')') : QStringLiteral("nil");
}

QString BrewRefusal::debugText() const { return QStringLiteral("BrewRefusal(reason: %1)").arg(debugQuoted(m_reason)); }

// Only this kind carries a message and stderr; the other factories leave both empty.
BrewError BrewError::commandFailed(QString message, std::optional<QString> stderrText) {
    BrewError e(Kind::CommandFailed);
    e.m_message = std::move(message);
    e.m_stderr = std::move(stderrText);
    return e;
}

QString BrewError::description() const {
    switch (m_kind) {
    case Kind::CommandFailed:
        // A non-empty stderr wins over the message; an empty or absent one falls back to the
        // one-line message form.
        if (m_stderr && !m_stderr->isEmpty()) return QStringLiteral("Homebrew command failed:\n\n") + *m_stderr;
        return QStringLiteral("Homebrew command failed: ") + m_message;
    case Kind::HomebrewNotFound:
        return QStringLiteral("Homebrew is not installed or not found in standard locations");
    case Kind::InvalidAPIURL:
        return QStringLiteral("Invalid Homebrew API URL");
    case Kind::ApiRequestFailed:
        return QStringLiteral("Failed to fetch data from Homebrew API");
    case Kind::AdminPermissionRequired:
        return QStringLiteral("Administrator privileges required but permission not granted");
    }
    return {};
}

QString BrewError::debugText() const {
    switch (m_kind) {
    case Kind::CommandFailed:
        return QStringLiteral("BrewError.commandFailed(message: %1, stderr: %2)").arg(debugQuoted(m_message), debugOptional(m_stderr));
    case Kind::HomebrewNotFound:
        return QStringLiteral("BrewError.homebrewNotFound");
    case Kind::InvalidAPIURL:
        return QStringLiteral("BrewError.invalidAPIURL");
    case Kind::ApiRequestFailed:
        return QStringLiteral("BrewError.apiRequestFailed");
    case Kind::AdminPermissionRequired:
        return QStringLiteral("BrewError.adminPermissionRequired");
    }
    return {};
}

} // namespace zendry
