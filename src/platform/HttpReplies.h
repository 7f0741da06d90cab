// What every download shares about HTTP answers: the redirects it follows itself, one request per
// hop and each target checked before it is asked (Qt 6.4 garbles bodies that it follows several
// hops for, and would follow up to 50), and the words for a failed answer.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

namespace zendry::platform {

// The most redirects one download follows. Vendors' download links commonly pass through two or
// three.
inline constexpr int kMaxRedirects = 10;

// Where `reply`, the answer to a request for `asked`, sends the client on: the target of a 301,
// 302, 303, 307 or 308 answer that names one (a relative target counts from `asked`); none for
// any other answer, which is taken as the status it is.
std::optional<QUrl> redirectTarget(const QNetworkReply &reply, const QUrl &asked);

// Why a download stopped at one more redirect than kMaxRedirects.
QString tooManyRedirectsText();

// Why a reply that ended with a network error failed, in words for the user: Qt's own, except
// where it names no cause.
QString replyFailureText(const QNetworkReply &reply);

} // namespace zendry::platform
