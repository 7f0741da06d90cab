/*
 * Builds the appcast updater's errors: make stamps the updater's own domain, withUnderlying stores
 * a lower-level failure in the user information, and debugText renders both for logs.
 */
#include "platform/appcast/AppcastError.h"

namespace zendry::appcast {

Error::Error(QString domain, int code, QString description, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)), m_userInfo(std::move(userInfo)) {}

Error Error::make(Code code, QString description, QVariantMap userInfo) {
    return Error(QString::fromLatin1(kErrorDomain), code, std::move(description), std::move(userInfo));
}

Error &Error::withUnderlying(const UnderlyingError &underlying) {
    m_userInfo.insert(QString::fromLatin1(kUnderlyingErrorKey), QVariant::fromValue(underlying));
    return *this;
}

// An error from another domain never matches, even when its number equals code.
bool Error::is(Code code) const { return m_domain == QLatin1String(kErrorDomain) && m_code == code; }

QString Error::debugText() const {
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_description);
    const QVariant underlying = m_userInfo.value(QString::fromLatin1(kUnderlyingErrorKey));
    // Only a value stored by withUnderlying converts; an absent key gives an invalid variant and
    // adds nothing.
    if (underlying.canConvert<UnderlyingError>()) {
        const auto u = underlying.value<UnderlyingError>();
        text += QStringLiteral(" (underlying: %1 %2 \"%3\")").arg(u.domain).arg(u.code).arg(u.description);
    }
    return text;
}

} // namespace zendry::appcast
