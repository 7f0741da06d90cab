// The test HTTP server over TLS on 127.0.0.1, with a self-signed certificate for that address
// made at run time by the openssl tool (once per test process).
#pragma once

#include "TestHttpServer.h"

#include <QSslCertificate>
#include <QSslKey>

namespace zendry::test {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// The process-wide test identity; fails the calling test when openssl cannot make one.
const TlsIdentity &testTlsIdentity();

class TestHttpsServer : public TestHttpServer {
    Q_OBJECT
public:
    explicit TestHttpsServer(QObject *parent = nullptr);
    // The certificate a client must trust to talk to this server.
    static QSslCertificate certificate() { return testTlsIdentity().certificate; }
};

} // namespace zendry::test
