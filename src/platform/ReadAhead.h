#pragma once

#include <QNetworkReply>

namespace zendry::platform {

// Bounds how far the network thread reads ahead of a reply's reader. Unbounded, a reply aborted
// while an endless answer pours in is at times drained on that thread for as long as the server
// keeps sending (a core kept busy), and the next request to that host waits behind it.
inline void boundReadAhead(QNetworkReply *reply) { reply->setReadBufferSize(qint64(4) << 20); }

} // namespace zendry::platform
