// One entry of an appcast feed (an RSS 2.0 <item> with the appcast namespace).
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace zendry::appcast {

// The XML namespace of the appcast elements and attributes ("sparkle:version" and friends).
inline constexpr char kAppcastNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

struct AppcastItem {
    QString title;
    QString versionString;          // the build the item declares (sparkle:version)
    QString displayVersionString;   // sparkle:shortVersionString, else the version
    std::optional<QString> itemDescription;
    std::optional<QUrl> fileURL;    // the enclosure url
    std::optional<QDateTime> date;  // pubDate
    quint64 contentLength = 0;      // the enclosure length, 0 when not given
    QString contentType;            // the enclosure type
    std::optional<QString> edSignature; // base64 Ed25519 signature of the enclosure
    std::optional<QString> channel;     // a named channel; items on one are not for us
    bool informationalOnly = false;     // sparkle:informationalUpdate: nothing to install
    std::optional<QString> os;          // sparkle:os, e.g. "macos" or "windows"

    bool operator==(const AppcastItem &) const = default;
};

} // namespace zendry::appcast

Q_DECLARE_METATYPE(zendry::appcast::AppcastItem)
