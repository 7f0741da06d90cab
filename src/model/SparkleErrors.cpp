/*
 * Renders SparkleError as user text and as a bare case name for logs, and builds the only kind
 * that carries a value. Only networkError adds its quoted message to the case name.
 */
#include "model/SparkleErrors.h"

namespace zendry {

// The only factory that sets m_message; every other kind leaves it empty.
SparkleError SparkleError::networkError(QString message) {
    SparkleError e(Kind::NetworkError);
    e.m_message = std::move(message);
    return e;
}

QString SparkleError::description() const {
    switch (m_kind) {
    // The message follows the fixed prefix as given, e.g. "timeout" gives "Network error:
    // timeout".
    case Kind::NetworkError: return QStringLiteral("Network error: ") + m_message;
    case Kind::NoSparkleConfiguration: return QStringLiteral("Application does not have Sparkle configuration");
    case Kind::InvalidFeedURL: return QStringLiteral("Invalid update feed URL");
    case Kind::FeedNotAccessible: return QStringLiteral("Could not access update feed");
    case Kind::FeedParsingFailed: return QStringLiteral("Failed to parse update feed");
    case Kind::UnsupportedFeedFormat: return QStringLiteral("Unsupported feed format");
    case Kind::FailedToLoadBundle: return QStringLiteral("Failed to load application bundle");
    case Kind::InsecureFeedURL: return QStringLiteral("Update feed uses HTTP instead of HTTPS");
    case Kind::HostNotFound: return QStringLiteral("Update server not reachable");
    case Kind::UpdateAlreadyInProgress: return QStringLiteral("Update is already in progress");
    }
    // Reached only for a value outside the enum; an empty text comes back.
    return {};
}

QString SparkleError::debugText() const {
    switch (m_kind) {
    // The message passes through debugQuoted, so quotes and line breaks show escaped.
    case Kind::NetworkError: return QStringLiteral("networkError(%1)").arg(debugQuoted(m_message));
    case Kind::NoSparkleConfiguration: return QStringLiteral("noSparkleConfiguration");
    case Kind::InvalidFeedURL: return QStringLiteral("invalidFeedURL");
    case Kind::FeedNotAccessible: return QStringLiteral("feedNotAccessible");
    case Kind::FeedParsingFailed: return QStringLiteral("feedParsingFailed");
    case Kind::UnsupportedFeedFormat: return QStringLiteral("unsupportedFeedFormat");
    case Kind::FailedToLoadBundle: return QStringLiteral("failedToLoadBundle");
    case Kind::InsecureFeedURL: return QStringLiteral("insecureFeedURL");
    case Kind::HostNotFound: return QStringLiteral("hostNotFound");
    case Kind::UpdateAlreadyInProgress: return QStringLiteral("updateAlreadyInProgress");
    }
    return {};
}

} // namespace zendry
