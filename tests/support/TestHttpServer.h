// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers per path, redirects, delays,
// answers held back until the test releases them (optionally trickling meanwhile), answers that
// never end, and a record of the requests it saw. It runs on the test's own event loop.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace zendry::test {

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // For a held path: the head at once, then one byte of the body every this many
        // milliseconds, the last byte only on release. 0: nothing at all until release.
        int trickleMs = 0;
        // The head without a length, then the body over and over for as long as the client reads.
        bool endless = false;
    };
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const;
    QUrl url(const QString &path) const; // <scheme>://127.0.0.1:<port><path>
    // An http address on 127.0.0.1 where nothing listens (a port free a moment ago): a connection
    // to it is refused, as with a server that is down.
    static QUrl refusingUrl(const QString &path);

    void setResponse(const QString &path, const Response &response);
    void setBody(const QString &path, const QByteArray &body, int status = 200);
    void setRedirect(const QString &path, const QString &location, int status = 302);

    // Answers to `path` wait until release(path), which also answers those already waiting.
    void hold(const QString &path);
    void release(const QString &path);

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString &path) const;
    // Connections to `path` the client closed before the whole answer was sent.
    int abandonedCount(const QString &path) const { return m_abandoned.value(path); }
    // Bytes of `path`'s answers sent so far, heads included.
    qint64 bytesSent(const QString &path) const { return m_bytesSent.value(path); }

protected:
    // For a subclass that brings its own listening server (e.g. one serving TLS) and URL scheme.
    TestHttpServer(QTcpServer *server, const QString &scheme, QObject *parent);

private:
    void onConnection();
    void serve(class QTcpSocket *socket);
    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    QHash<QString, Response> m_routes;
    QSet<QString> m_held;
    QHash<QString, QList<std::function<void()>>> m_waiting; // per held path: finish the answer
    QList<Request> m_requests;
    QHash<QString, int> m_abandoned;
    QHash<QString, qint64> m_bytesSent;
};

} // namespace zendry::test
