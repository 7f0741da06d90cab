// Info.plist files that hold a NUL or are far too large, through both readers (the scan's
// BundleReader and the appcast side's property-list reader): each bundle is read or refused on its
// own, and the program goes on.
#include "BundleBuilder.h"
#include "TestSupport.h"

#include "platform/appcast/Bundle.h"
#include "platform/appcast/PropertyList.h"
#include "services/BundleReader.h"
#include "services/Logger.h"
#include "services/SparkleService.h"

#include <QFile>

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

    // The feed test answers from the record as the scan read it: no feed, and the list is not
    // read again.
    SparkleService sparkle(logger);
    logs->clear();
    EXPECT_FALSE(await(sparkle.hasSparkleFeed(*record)));
    EXPECT_TRUE(logs->texts().isEmpty());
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
