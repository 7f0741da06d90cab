#include "platform/HttpReplies.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace zendry::platform {

std::optional<QUrl> redirectTarget(const QNetworkReply &reply, const QUrl &asked) {
    switch (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301: case 302: case 303: case 307: case 308:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray location = reply.rawHeader("Location").trimmed();
    if (location.isEmpty()) return std::nullopt;
    return asked.resolved(QUrl::fromEncoded(location));
}

QString tooManyRedirectsText() { return QStringLiteral("The server redirected the request more than %1 times.").arg(kMaxRedirects); }

QString replyFailureText(const QNetworkReply &reply) {
    const QString text = reply.errorString();
    // Qt 6.4 refuses to unpack a compressed answer with "Decompression failed: " and nothing after
    // it, whether its safety limit stopped the unpacking (by default an answer that unpacks past
    // 10 MB to more than 40 times its gzip size, as a "gzip bomb" does) or the data was damaged.
    if (reply.error() == QNetworkReply::UnknownContentError && reply.hasRawHeader("Content-Encoding") &&
        text.section(QLatin1Char(':'), 1).trimmed().isEmpty())
        return QStringLiteral("Unpacking the compressed answer was stopped: it unpacks to more than the size limit for "
                              "compressed answers allows, or it is damaged.");
    return text;
}

} // namespace zendry::platform
