// The failures of the appcast updater. Each carries an error domain, a code, a user-facing
// description and user information: the no-update error may hold the latest item found (under
// kLatestItemKey) and any error may hold the failure underneath it (under kUnderlyingErrorKey).
#pragma once

#include "model/Error.h"
#include "platform/appcast/AppcastItem.h"

#include <QMetaType>
#include <QVariantMap>

namespace zendry::appcast {

inline constexpr char kErrorDomain[] = "ZendryAppcastErrorDomain";
inline constexpr char kLatestItemKey[] = "LatestAppcastItem";
inline constexpr char kUnderlyingErrorKey[] = "UnderlyingError";

// A lower-level failure kept inside an Error (a network or archive error).
struct UnderlyingError {
    QString domain;
    int code = 0;
    QString description;
    bool operator==(const UnderlyingError &) const = default;
};

class Error : public ZendryError {
public:
    enum Code {
        NoUpdate = 1001,
        InvalidFeedURL = 2001,
        InsecureURL = 2002,
        FeedDownloadFailed = 2003,
        FeedParseFailed = 2004,
        InvalidHostBundle = 2005,
        MissingUpdateFile = 3001,
        DownloadFailed = 3002,
        DownloadTooLarge = 3003,
        UnsupportedUpdateFormat = 3004,
        MissingPublicKey = 4001,
        MissingSignature = 4002,
        InvalidPublicKey = 4003,
        SignatureInvalid = 4004,
        ExtractionFailed = 5001,
        UnsafeArchive = 5002,
        InvalidUpdateBundle = 5003,
        InstallationFailed = 6001,
        Cancelled = 7001,
    };

    Error(QString domain, int code, QString description, QVariantMap userInfo = {});
    // An error of this updater's own domain.
    static Error make(Code code, QString description, QVariantMap userInfo = {});
    // Adds an underlying failure to the user information.
    Error &withUnderlying(const UnderlyingError &underlying);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    bool is(Code code) const;

    QString description() const override { return m_description; }
    QString debugText() const override;

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QVariantMap m_userInfo;
};

} // namespace zendry::appcast

Q_DECLARE_METATYPE(zendry::appcast::UnderlyingError)
