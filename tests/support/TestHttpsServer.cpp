/*
 * Provides the TLS form of the test server. A certificate and EC key are made once by running
 * openssl. A listening server wraps each accepted descriptor in a server-mode QSslSocket and
 * queues it for the base class only after the handshake completes. TestHttpServer then reads and
 * writes plain HTTP over the encrypted socket.
 */
#include "TestHttpsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zendry::test {
namespace {

TlsIdentity makeIdentity() {
    // The key and certificate files last only as long as this directory, so both are read back
    // before returning.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")});
    // On timeout or a non-zero exit, the calling test is marked failed but carries on with an
    // empty identity.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl could not make a test certificate: " << openssl.readAllStandardError().toStdString();
        return {};
    }
    QFile k(key), c(cert);
    k.open(QIODevice::ReadOnly);
    c.open(QIODevice::ReadOnly);
    return {QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem)};
}

// Qt 6.4's QSslServer corrupts the heap when it is destroyed after serving connections, so the
// handshake is done here: each accepted socket becomes a QSslSocket in server mode and is handed
// out once encrypted.
class TlsServer : public QTcpServer {
public:
    TlsServer() {
        m_config = QSslConfiguration::defaultConfiguration();
        m_config.setLocalCertificate(testTlsIdentity().certificate);
        m_config.setPrivateKey(testTlsIdentity().key);
        m_config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_config);
        // The base class never sees a socket mid-handshake. One whose handshake fails never
        // reaches the pending queue.
        connect(socket, &QSslSocket::encrypted, this, [this, socket] { addPendingConnection(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // A socket reporting TLS errors is aborted rather than served; its disconnect then deletes
        // it.
        connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_config;
};

QTcpServer *makeSslServer() { return new TlsServer; }

} // namespace

const TlsIdentity &testTlsIdentity() {
    // As a function-local static, openssl runs at most once per process, and only when a test
    // first needs the identity.
    static const TlsIdentity identity = makeIdentity();
    return identity;
}

TestHttpsServer::TestHttpsServer(QObject *parent) : TestHttpServer(makeSslServer(), QStringLiteral("https"), parent) {}

} // namespace zendry::test
