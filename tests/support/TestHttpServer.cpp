/*
 * Runs a scripted HTTP/1.1 server on the loopback interface, driven entirely by the caller's event
 * loop. Tests fill a path-to-Response table. Each accepted socket buffers bytes until the blank
 * line that ends the request head, records the request and picks a route. It then answers at once,
 * after a delay, endlessly, or, for held paths, only on release. Per-route counts of bytes written
 * and of answers cut short are shared by all connections.
 */
#include "TestHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace zendry::test {

// The plain server is made here, not through a virtual call: the object is still being built.
TestHttpServer::TestHttpServer(QObject *parent) : TestHttpServer(new QTcpServer, QStringLiteral("http"), parent) {}

TestHttpServer::TestHttpServer(QTcpServer *server, const QString &scheme, QObject *parent)
    : QObject(parent), m_server(server), m_scheme(scheme) {
    m_server->setParent(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::onConnection);
    // Port 0 lets the system pick a free port; port() and url() read back the one chosen.
    m_server->listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer() = default;

quint16 TestHttpServer::port() const { return m_server->serverPort(); }

QUrl TestHttpServer::url(const QString &path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(path));
}

QUrl TestHttpServer::refusingUrl(const QString &path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void TestHttpServer::setResponse(const QString &path, const Response &response) { m_routes.insert(path, response); }

void TestHttpServer::setBody(const QString &path, const QByteArray &body, int status) {
    Response r;
    r.status = status;
    r.body = body;
    setResponse(path, r);
}

void TestHttpServer::setRedirect(const QString &path, const QString &location, int status) {
    Response r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    setResponse(path, r);
}

void TestHttpServer::hold(const QString &path) { m_held.insert(path); }

void TestHttpServer::release(const QString &path) {
    m_held.remove(path);
    // take removes the waiting list before its callbacks run, so a second release answers nothing
    // twice. Requests arriving later are no longer held, because the path has already left m_held.
    for (const auto &finish : m_waiting.take(path)) finish();
}

int TestHttpServer::requestCount(const QString &path) const {
    int n = 0;
    for (const auto &r : m_requests)
        if (r.path == path) ++n;
    return n;
}

void TestHttpServer::onConnection() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // The buffer is shared with the lambda, so partial reads pile up across readyRead calls
        // for this socket.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            // Only the head is parsed. Clearing the buffer drops anything read past it, so the
            // next readyRead starts a fresh head.
            buffer->clear();
            Request req;
            // "GET /a?b=1 HTTP/1.1" splits into method GET and path /a?b=1; a missing part reads
            // as empty.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = QString::fromUtf8(first.value(1));
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // Lines were split on \n only, so trimmed() drops the trailing \r. A line with no
                // colon, or with the colon first, is skipped.
                if (colon > 0) req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            m_requests.append(req);
            const QString routePath = QUrl(req.path).path();
            // A route registered with its query string wins; otherwise /a?b=1 falls back to the
            // route /a.
            const QString route = m_routes.contains(req.path) ? req.path : routePath;
            Response r = m_routes.value(route, Response{404, "not found", "text/plain", {}, 0});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
            // With no length, the client of an endless answer reads until the connection ends.
            if (!r.endless) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
            head += "Content-Type: " + r.contentType + "\r\n";
            for (const auto &h : r.headers) head += h.first + ": " + h.second + "\r\n";
            head += "Connection: close\r\n\r\n";
            QPointer<QTcpSocket> guard(socket);
            // Whether the whole answer went out; a client that hangs up before has abandoned it.
            auto complete = std::make_shared<bool>(false);
            // complete is set only just before the final write. Any hang-up before then counts as
            // abandoned for the route, including one during a trickle or an endless stream.
            connect(socket, &QTcpSocket::disconnected, this, [this, route, complete] {
                if (!*complete) ++m_abandoned[route];
            });
            // Adds every byte flushed for this route, heads included, across all of its
            // connections.
            connect(socket, &QTcpSocket::bytesWritten, this, [this, route](qint64 n) { m_bytesSent[route] += n; });
            if (r.endless && !r.body.isEmpty()) {
                // Another copy of the body whenever what was written has gone out.
                socket->write(head);
                socket->write(r.body);
                connect(socket, &QTcpSocket::bytesWritten, socket, [socket, body = r.body] {
                    // Refills only when less than one body's worth is still queued, so between one
                    // and two copies stay buffered while the client keeps reading.
                    if (socket->bytesToWrite() < body.size()) socket->write(body);
                });
                return;
            }
            auto send = [guard, head, body = r.body, complete] {
                // A delayed send may run after the client hung up and the socket was deleted.
                if (!guard) return;
                *complete = true;
                guard->write(head);
                guard->write(body);
                guard->disconnectFromHost();
            };
            if (m_held.contains(route)) {
                // Bytes of the body already trickled out; the rest goes on release.
                auto sent = std::make_shared<qsizetype>(-1);
                QPointer<QTimer> ticker;
                if (r.trickleMs > 0 && !r.body.isEmpty()) {
                    socket->write(head);
                    *sent = 0;
                    ticker = new QTimer(socket);
                    connect(ticker, &QTimer::timeout, socket, [socket, sent, body = r.body] {
                        // Stops one byte short, so the whole body never arrives before release.
                        // With a 4-byte body, bytes 0 to 2 trickle out and release writes the
                        // fourth.
                        if (*sent >= body.size() - 1) return;
                        socket->write(body.mid(*sent, 1));
                        ++*sent;
                    });
                    ticker->start(r.trickleMs);
                }
                m_waiting[route].append([guard, head, body = r.body, sent, ticker, complete] {
                    if (ticker) ticker->stop();
                    if (!guard) return;
                    *complete = true;
                    if (*sent < 0) guard->write(head);
                    // With sent at -1 this writes the whole body; after a trickle it writes just
                    // the rest.
                    guard->write(body.mid(std::max<qsizetype>(0, *sent)));
                    guard->disconnectFromHost();
                });
            } else if (r.delayMs > 0) {
                QTimer::singleShot(r.delayMs, this, send);
            } else {
                send();
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

} // namespace zendry::test
