// Revealing a bundle: the FileManager1 call on the bus where a file manager answers it, the
// folder otherwise. Runs against a private bus of its own, so the user's desktop is never touched.
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include "platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

using namespace zendry;

namespace {

// A file manager on the bus: remembers what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1") || message.member() != QLatin1String("ShowItems"))
            return false;
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

class FileManagerRevealTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
        address = bus.address();
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-file-manager"));
        ZendryTest::TearDown();
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(address, QStringLiteral("reveal-client")); }

    test::PrivateSessionBus bus;
    QString address;
};

TEST_F(FileManagerRevealTest, AFileManagerOnTheBusSelectsTheBundleAndNothingElseOpens) {
    FakeFileManager manager;
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("reveal-file-manager"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    int fallbacks = 0;
    platform::revealWithFileManager(client(), QStringLiteral("/Applications/Two Words.app"), [&] { ++fallbacks; });
    // A second call on the same connection is answered after the first, and the answers are
    // handed over in that order: once the second's is in, the reveal's has been taken in too, and
    // a fallback would have run by then.
    QDBusMessage second = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                         QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    second << QStringList{QStringLiteral("file:///marker")} << QString();
    QDBusPendingCallWatcher marker(client().asyncCall(second));
    bool answered = false;
    QObject::connect(&marker, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    ASSERT_TRUE(test::spinUntil([&] { return answered; }));
    EXPECT_FALSE(marker.isError());
    EXPECT_EQ(manager.shown, (QStringList{QStringLiteral("file:///Applications/Two%20Words.app"), QStringLiteral("file:///marker")}));
    EXPECT_EQ(fallbacks, 0);
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerOrABusTheFolderOpensInstead) {
    int fallbacks = 0;
    platform::revealWithFileManager(client(), QStringLiteral("/Applications/A.app"), [&] { ++fallbacks; });
    ASSERT_TRUE(test::spinUntil([&] { return fallbacks == 1; }));

    platform::revealWithFileManager(QDBusConnection(QStringLiteral("not-connected")), QStringLiteral("/Applications/A.app"), [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 2);
}

} // namespace
