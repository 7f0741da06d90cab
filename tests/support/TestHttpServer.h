// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers per path, redirects, delays, and a
// record of the requests it saw. It runs on the test's own event loop.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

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

    void setResponse(const QString &path, const Response &response);
    void setBody(const QString &path, const QByteArray &body, int status = 200);
    void setRedirect(const QString &path, const QString &location, int status = 302);

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString &path) const;

protected:
    // For a subclass that brings its own listening server (e.g. one serving TLS) and URL scheme.
    TestHttpServer(QTcpServer *server, const QString &scheme, QObject *parent);

private:
    void onConnection();
    void serve(class QTcpSocket *socket);
    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    QHash<QString, Response> m_routes;
    QList<Request> m_requests;
};

} // namespace zendry::test
