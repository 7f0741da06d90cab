// Info.plist files that hold a NUL, are far too large or are no regular file, through both readers (the scan's
// BundleReader and the appcast side's property-list reader): each bundle is read or refused on its
// own, and the program goes on.
#include "BundleBuilder.h"
#include "TestSupport.h"

#include "platform/RegularFile.h"
#include "platform/appcast/Bundle.h"
#include "platform/appcast/PropertyList.h"
#include "services/BundleReader.h"
#include "services/Logger.h"
#include "services/SparkleService.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zendry;
using namespace zendry::test;

namespace {

const QString kNul(QChar(u'\0'));
const QString kFeed = QStringLiteral("https://example.com/appcast.xml");

class InfoPlistWithNul : public ZendryTest, public ::testing::WithParamInterface<bool> {
protected:
    bool binary() const { return GetParam(); }
    QString bundle(const QString &name, const QVariantMap &extra) {
        return buildBundle(locations.applicationsDir, BundleSpec{.name = name, .bundleIdentifier = QStringLiteral("com.example.") + name,
                                                                 .bundleVersion = QStringLiteral("7"), .extra = extra, .binary = binary()});
    }
    static QString infoPlist(const QString &bundlePath) { return bundlePath + QStringLiteral("/Contents/Info.plist"); }
    Logger logger;
    BundleReader reader{logger};
};

TEST_P(InfoPlistWithNul, TextsAreReadToTheirFullLengthWithTheirNul) {
    const QString name = QStringLiteral("Before") + kNul + QStringLiteral("After");
    const QString feed = kFeed + kNul + QStringLiteral("tail");
    const QString path = bundle(QStringLiteral("Texts"), {{"CFBundleName", name}, {"SUFeedURL", feed}});
    // A binary list keeps such a text whole. libplist keeps an XML text's length but not what
    // follows its NUL (zeros stand there); either way the NUL stays, so no cut-short text passes
    // for a good one.
    const auto expected = [&](const QString &text) {
        if (binary()) return text;
        const qsizetype nul = text.indexOf(kNul);
        return text.left(nul) + QString(text.size() - nul, QChar(u'\0'));
    };

    const auto record = reader.readApplication(path);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->bundleIdentifier, QStringLiteral("com.example.Texts"));
    EXPECT_EQ(record->bundleVersion, QStringLiteral("7"));
    ASSERT_TRUE(record->sparkleInfo.has_value());
    EXPECT_EQ(record->sparkleInfo->feedURL, expected(feed));

    const auto read = appcast::readPropertyListFile(infoPlist(path));
    ASSERT_TRUE(read.value.has_value()) << read.error.toStdString();
    const QVariantMap info = read.value->toMap();
    EXPECT_EQ(info.value(QStringLiteral("CFBundleName")).toString(), expected(name));
    EXPECT_EQ(info.value(QStringLiteral("SUFeedURL")).toString(), expected(feed));
    EXPECT_EQ(info.value(QStringLiteral("CFBundleVersion")).toString(), QStringLiteral("7"));
    EXPECT_TRUE(logs->texts().isEmpty());
}

TEST_P(InfoPlistWithNul, AKeyWithANulCostsNoMoreThanItsOwnBundle) {
    const QString path = bundle(QStringLiteral("Keys"), {{QStringLiteral("SU") + kNul + QStringLiteral("FeedURL"), kFeed}});

    // The scan looks up its keys by name: the bundle is listed, the odd key names no feed.
    const auto record = reader.readApplication(path);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->bundleVersion, QStringLiteral("7"));
    EXPECT_FALSE(record->sparkleInfo.has_value());

    // The appcast side reads every key. libplist hands a binary list's key out only as a C string,
    // which a NUL cuts short, so that list is refused as a whole; in XML the key reads up to its NUL.
    const auto read = appcast::readPropertyListFile(infoPlist(path));
    if (binary()) {
        EXPECT_FALSE(read.value.has_value());
        EXPECT_EQ(read.error, QStringLiteral("The data of “%1” isn’t in the correct format.").arg(infoPlist(path)));
    } else {
        ASSERT_TRUE(read.value.has_value()) << read.error.toStdString();
        EXPECT_EQ(read.value->toMap().value(QStringLiteral("CFBundleVersion")).toString(), QStringLiteral("7"));
        EXPECT_FALSE(read.value->toMap().contains(QStringLiteral("SUFeedURL")));
    }
    const auto loaded = appcast::Bundle::load(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->infoString(QStringLiteral("CFBundleVersion")), binary() ? QString() : QStringLiteral("7"));

    // The feed test reads the list through the appcast side: no feed, with a warning when the
    // list is refused.
    SparkleService sparkle(logger);
    logs->clear();
    EXPECT_FALSE(await(sparkle.hasSparkleFeed(*record)));
    EXPECT_EQ(logs->texts(), binary() ? QStringList{QStringLiteral("[WARNING] Failed to read Info.plist for Keys: ") + read.error} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(PlistFormats, InfoPlistWithNul, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Binary" : "Xml"; });

using OversizedInfoPlist = ZendryTest;

TEST_F(OversizedInfoPlist, IsRefusedByBothReadersBeforeItIsRead) {
    const qint64 cap = appcast::kMaxPropertyListFileSize;
    // A valid property list just over the limit.
    const QString big = buildBundle(locations.applicationsDir,
                                    BundleSpec{.name = QStringLiteral("Big"), .bundleIdentifier = QStringLiteral("com.example.big"),
                                               .feedURL = kFeed, .extra = {{"Padding", QString(cap, QLatin1Char('x'))}}});
    const QString plist = big + QStringLiteral("/Contents/Info.plist");
    ASSERT_GT(QFileInfo(plist).size(), cap);

    Logger logger;
    EXPECT_FALSE(BundleReader(logger).readApplication(big).has_value());
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[WARNING] Failed to read Info.plist for Big.app")});

    const auto read = appcast::readPropertyListFile(plist);
    EXPECT_FALSE(read.value.has_value());
    EXPECT_EQ(read.error, QStringLiteral("The file “%1” is larger than a property list may be (%2 bytes at most).").arg(plist).arg(cap));
    const auto loaded = appcast::Bundle::load(big);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->infoString(QStringLiteral("CFBundleIdentifier")).isEmpty());
}

TEST_F(OversizedInfoPlist, TheLimitItselfIsStillRead) {
    const QString file = path(QStringLiteral("limit.plist"));
    for (const qint64 size : {appcast::kMaxPropertyListFileSize, appcast::kMaxPropertyListFileSize + 1}) {
        SCOPED_TRACE(size);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(size));
        }
        const auto read = appcast::readPropertyListBytes(file);
        if (size <= appcast::kMaxPropertyListFileSize) {
            ASSERT_TRUE(read.bytes.has_value()) << read.error.toStdString();
            EXPECT_EQ(read.bytes->size(), size);
        } else {
            EXPECT_FALSE(read.bytes.has_value());
        }
    }
    EXPECT_FALSE(appcast::readPropertyListBytes(path(QStringLiteral("missing.plist"))).bytes.has_value());
}

} // namespace

namespace {

// An Info.plist (or an icon) that is a FIFO, a link to one, a folder or a device: opening a FIFO
// to read waits until something opens its other end, so a reader that did would hold discovery
// (and the program's exit, which waits for the pool) for ever. Each is refused at once.
class InfoPlistThatIsNoRegularFile : public ZendryTest {
protected:
    void TearDown() override {
        // Should a reader still wait at a FIFO, a writer lets it go, so the test fails instead of hanging.
        for (const QString &fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        ZendryTest::TearDown();
    }
    QString makeFifo(const QString &at) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0) << at.toStdString();
        fifos << at;
        return at;
    }
    // A bundle whose Info.plist is made by `make` at the given path.
    QString bundle(const QString &name, const std::function<void(const QString &)> &make) {
        const QString path = buildBundle(locations.applicationsDir, BundleSpec{.name = name, .bundleIdentifier = QStringLiteral("com.example.") + name});
        QFile::remove(path + QStringLiteral("/Contents/Info.plist"));
        make(path + QStringLiteral("/Contents/Info.plist"));
        return path;
    }
    QStringList fifos;
    Logger logger;
};

} // namespace

TEST_F(InfoPlistThatIsNoRegularFile, IsSkippedWithoutWaitingByEveryReader) {
    const QString elsewhere = makeFifo(path(QStringLiteral("elsewhere.fifo")));
    const QStringList odd = {
        bundle(QStringLiteral("Fifo"), [&](const QString &at) { makeFifo(at); }),
        bundle(QStringLiteral("LinkToFifo"), [&](const QString &at) { QFile::link(elsewhere, at); }),
        bundle(QStringLiteral("Folder"), [&](const QString &at) { QDir().mkpath(at); }),
        bundle(QStringLiteral("Device"), [&](const QString &at) { QFile::link(QStringLiteral("/dev/zero"), at); }),
    };
    const QString good = buildBundle(locations.applicationsDir, BundleSpec{.name = QStringLiteral("Good"), .bundleIdentifier = QStringLiteral("com.example.good")});

    // Discovery's read: the good bundle is listed, each odd one gives its warning.
    BundleReader reader(logger);
    QStringList all = odd;
    all << good;
    const QList<Application> apps = await(reader.readApplications(all), std::chrono::seconds(20));
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps.first().bundleIdentifier, QStringLiteral("com.example.good"));
    for (const char *name : {"Fifo", "LinkToFifo", "Folder", "Device"})
        EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Failed to read Info.plist for %1.app").arg(QLatin1String(name)))) << name;

    // The appcast side, the feed test and the bundle loader refuse them the same way.
    SparkleService sparkle(logger);
    for (const QString &bundlePath : odd) {
        SCOPED_TRACE(bundlePath.toStdString());
        const QString plist = bundlePath + QStringLiteral("/Contents/Info.plist");
        const auto read = appcast::readPropertyListFile(plist);
        EXPECT_FALSE(read.value.has_value());
        EXPECT_EQ(read.error, QStringLiteral("The file “%1” is not a regular file and was not read.").arg(plist));
        ASSERT_TRUE(appcast::Bundle::load(bundlePath).has_value());
        EXPECT_TRUE(appcast::Bundle::load(bundlePath)->infoDictionary().isEmpty());
        Application app;
        app.displayName = QFileInfo(bundlePath).completeBaseName();
        app.bundlePath = bundlePath;
        EXPECT_FALSE(await(sparkle.hasSparkleFeed(app), std::chrono::seconds(20)));
        EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] Failed to read Info.plist for %1: %2").arg(app.displayName, read.error)));
    }
}

TEST_F(InfoPlistThatIsNoRegularFile, ARegularFileIsReadInABufferOfItsOwnSize) {
    const QString file = path(QStringLiteral("small.plist"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    const auto read = platform::readRegularFile(file, appcast::kMaxPropertyListFileSize);
    ASSERT_TRUE(read.bytes.has_value()) << read.error.toStdString();
    EXPECT_EQ(*read.bytes, QByteArray(1000, 'x'));
    EXPECT_LT(read.bytes->capacity(), 64 * 1024) << "not a buffer the size of the cap";
    const auto missing = platform::readRegularFile(path(QStringLiteral("missing")), 10);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("couldn’t be opened")));
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(platform::readRegularFile(makeFifo(path(QStringLiteral("q.fifo"))), 10).missing) << "there, but no regular file";
    const QString empty = path(QStringLiteral("empty.plist"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::readRegularFile(empty, 10).bytes, QByteArray());
    const auto capped = platform::readRegularFile(file, 999);
    EXPECT_TRUE(capped.tooLarge);
    EXPECT_FALSE(capped.bytes.has_value());
    EXPECT_TRUE(platform::readRegularFile(file, 1000).bytes.has_value());
    // A link to a FIFO, refused by what was opened, not by the name.
    const QString link = path(QStringLiteral("link.plist"));
    QFile::link(makeFifo(path(QStringLiteral("p.fifo"))), link);
    QFile opened;
    EXPECT_FALSE(platform::openRegularFile(opened, link));
    EXPECT_FALSE(opened.isOpen());
}
