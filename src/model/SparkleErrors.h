// The failures of the appcast-feed ("Sparkle") channel.
#pragma once

#include "model/Error.h"

namespace zendry {

// A failure of the feed channel; the private constructor leaves construction to the named
// factories.
class SparkleError : public ZendryError {
public:
    // Both description and debugText switch over every kind, so a new kind needs a case in each.
    enum class Kind {
        NetworkError,
        NoSparkleConfiguration,
        InvalidFeedURL,
        FeedNotAccessible,
        FeedParsingFailed,
        UnsupportedFeedFormat,
        FailedToLoadBundle,
        InsecureFeedURL,
        HostNotFound,
        UpdateAlreadyInProgress,
    };

    // The one kind that carries free text, readable through message().
    static SparkleError networkError(QString message);
    static SparkleError noSparkleConfiguration() { return SparkleError(Kind::NoSparkleConfiguration); }
    static SparkleError invalidFeedURL() { return SparkleError(Kind::InvalidFeedURL); }
    static SparkleError feedNotAccessible() { return SparkleError(Kind::FeedNotAccessible); }
    static SparkleError feedParsingFailed() { return SparkleError(Kind::FeedParsingFailed); }
    static SparkleError unsupportedFeedFormat() { return SparkleError(Kind::UnsupportedFeedFormat); }
    static SparkleError failedToLoadBundle() { return SparkleError(Kind::FailedToLoadBundle); }
    static SparkleError insecureFeedURL() { return SparkleError(Kind::InsecureFeedURL); }
    static SparkleError hostNotFound() { return SparkleError(Kind::HostNotFound); }
    static SparkleError updateAlreadyInProgress() { return SparkleError(Kind::UpdateAlreadyInProgress); }

    Kind kind() const { return m_kind; }
    // Empty for every kind except NetworkError.
    const QString &message() const { return m_message; }

    QString description() const override;
    // The case name, e.g. noSparkleConfiguration (with its value for networkError).
    QString debugText() const override;

private:
    explicit SparkleError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QString m_message;
};

// The single failure of the update step, always with a message. Its description puts "Sparkle
// update failed: " before the message, and its debug text quotes it as updateFailed(message: ...).
class SparkleUpdateError : public ZendryError {
public:
    static SparkleUpdateError updateFailed(QString message) { return SparkleUpdateError(std::move(message)); }

    const QString &message() const { return m_message; }
    QString description() const override { return QStringLiteral("Sparkle update failed: ") + m_message; }
    // The message passes through debugQuoted, so quotes and line breaks show escaped.
    QString debugText() const override { return QStringLiteral("updateFailed(message: %1)").arg(debugQuoted(m_message)); }

private:
    explicit SparkleUpdateError(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

} // namespace zendry
