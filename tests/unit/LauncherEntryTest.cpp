// The dock badge as Linux docks read it: the LauncherEntry "Update" signal with the program's
// desktop file and the count. Runs against a private bus of its own, so the user's desktop is
// never touched.
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include "core/AppIdentity.h"
#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>

#include <gtest/gtest.h>

using namespace zendry;

namespace {

// A dock on the bus: remembers every launcher update it hears.
class Dock : public QObject {
    Q_OBJECT
public:
    struct Heard {
        QString path;
        QString appUri;
        QVariantMap properties;
    };
    QList<Heard> heard;
public slots:
    void update(const QDBusMessage &message) {
        heard << Heard{message.path(), message.arguments().value(0).toString(), qdbus_cast<QVariantMap>(message.arguments().value(1))};
    }
};

class LauncherEntryTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-dock"));
        ZendryTest::TearDown();
    }

    test::PrivateSessionBus bus;
};

TEST_F(LauncherEntryTest, ADockHearsTheCountAndItsVisibilityAsTheBadgeChanges) {
    Dock dock;
    QDBusConnection dockBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("launcher-dock"));
    ASSERT_TRUE(dockBus.isConnected());
    // Docks listen to the interface from any sender and path.
    ASSERT_TRUE(dockBus.connect(QString(), QString(), QLatin1String(platform::LauncherEntry::kInterface), QStringLiteral("Update"), &dock,
                                SLOT(update(QDBusMessage))));

    const QDBusConnection program = QDBusConnection::connectToBus(bus.address(), QStringLiteral("launcher-program"));
    platform::LauncherEntry entry(kDesktopFileName);
    struct Step {
        QString label;
        qint64 count;
        bool visible;
    };
    const QList<Step> steps = {{QStringLiteral("4"), 4, true}, {QStringLiteral("12"), 12, true}, {QString(), 0, false}, {QStringLiteral("1"), 1, true}};
    for (const Step &step : steps) {
        const qsizetype before = dock.heard.size();
        entry.setBadgeLabel(program, step.label);
        ASSERT_TRUE(test::spinUntil([&] { return dock.heard.size() == before + 1; })) << step.label.toStdString();
        const Dock::Heard &heard = dock.heard.last();
        EXPECT_EQ(heard.appUri, QStringLiteral("application://com.zendry.Zendry.desktop"));
        EXPECT_EQ(heard.path, QLatin1String(platform::LauncherEntry::kObjectPath));
        EXPECT_EQ(heard.properties.value(QStringLiteral("count")).metaType(), QMetaType::fromType<qint64>());
        EXPECT_EQ(heard.properties.value(QStringLiteral("count")).toLongLong(), step.count) << step.label.toStdString();
        EXPECT_EQ(heard.properties.value(QStringLiteral("count-visible")).metaType(), QMetaType::fromType<bool>());
        EXPECT_EQ(heard.properties.value(QStringLiteral("count-visible")).toBool(), step.visible) << step.label.toStdString();
    }
    // The same label again sends nothing new; the next change does. Signals from one connection
    // arrive in the order sent: once the hidden count is heard, a repeated "1" would have been too.
    entry.setBadgeLabel(program, QStringLiteral("1"));
    entry.setBadgeLabel(program, QString());
    ASSERT_TRUE(test::spinUntil([&] { return !dock.heard.last().properties.value(QStringLiteral("count-visible")).toBool(); }));
    EXPECT_EQ(dock.heard.size(), steps.size() + 1);
}

// The desktop file installed with the program carries the name the badge gives.
TEST(LauncherEntryFileTest, TheInstalledDesktopFileHasTheNameTheBadgeGivesAndNoBusMeansNoSignal) {
    QFile desktopFile(qEnvironmentVariable("ZENDRY_SOURCE_DIR") + QStringLiteral("/src/app/desktop/") + kDesktopFileName + QStringLiteral(".desktop.in"));
    ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly));
    const QByteArray text = desktopFile.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=Zendry\n"));

    platform::LauncherEntry entry(kDesktopFileName);
    entry.setBadgeLabel(QDBusConnection(QStringLiteral("not-connected")), QStringLiteral("3")); // nothing to do, and nothing fails
    EXPECT_EQ(entry.appUri(), QStringLiteral("application://com.zendry.Zendry.desktop"));
}

} // namespace

#include "LauncherEntryTest.moc"
