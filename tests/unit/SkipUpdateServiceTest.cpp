#include "TestSupport.h"

#include "services/Logger.h"
#include "services/SkipUpdateService.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace zendry;
using namespace zendry::test;

namespace {

using Map = SkipUpdateService::SkippedVersions;

class SkipUpdateServiceTest : public ZendryTest {
protected:
    QByteArray storedBytes() const { return settings->value(SkipUpdateService::settingsKey).toByteArray(); }
    void store(const QVariant &value) { settings->setValue(SkipUpdateService::settingsKey, value); }
    Logger logger;
};

TEST_F(SkipUpdateServiceTest, FirstLaunchOrAValueOfAnotherKindStartsEmpty) {
    for (const std::optional<QVariant> &value : {std::optional<QVariant>(), std::optional<QVariant>(42), std::optional<QVariant>(true)}) {
        settings->remove(SkipUpdateService::settingsKey);
        if (value) store(*value);
        logs->clear();
        SkipUpdateService service(logger);
        EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] No skipped versions found in UserDefaults")});
        EXPECT_FALSE(service.isVersionSkipped(QStringLiteral("a"), QStringLiteral("1")));
        EXPECT_EQ(logs->texts().size(), 1); // no entry, no line
    }
}

// A settings file edited by hand (or by a tool) may hold the JSON as text: the versions in it are
// read, and the next skip keeps them instead of writing over them.
TEST_F(SkipUpdateServiceTest, TheJsonStoredAsTextIsReadAndKeptByTheNextSkip) {
    store(QString::fromUtf8(R"({"com.a":["1.0","1.1"],"com.β":["2"]})"));
    SkipUpdateService service(logger);
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Loaded 3 skipped versions for 2 applications")});
    EXPECT_TRUE(service.isVersionSkipped(QStringLiteral("com.a"), QStringLiteral("1.1")));
    service.skipVersion(QStringLiteral("com.b"), QStringLiteral("3.0"));
    EXPECT_EQ(SkipUpdateService::decode(storedBytes()),
              (Map{{"com.a", {"1.0", "1.1"}}, {QString::fromUtf8("com.β"), {"2"}}, {"com.b", {"3.0"}}}));

    // Text that is no such JSON is as unreadable as data that is not: nothing to keep.
    store(QStringLiteral("com.a=1.0"));
    logs->clear();
    SkipUpdateService unreadable(logger);
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[ERROR] Failed to decode skipped versions: The data couldn’t be read because it isn’t in the correct format.")});
    EXPECT_TRUE(unreadable.getAllSkippedVersions().isEmpty());
}

TEST_F(SkipUpdateServiceTest, UndecodableDataLeavesAnEmptyStoreUntilTheNextSave) {
    for (const char *data : {R"(["com.a"])", R"({"com.a":["1.0",2]})", R"({"com.a":"1.0"})", "not json", ""}) {
        SCOPED_TRACE(data);
        store(QByteArray(data));
        logs->clear();
        SkipUpdateService service(logger);
        EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[ERROR] Failed to decode skipped versions: The data couldn’t be read because it isn’t in the correct format.")});
        EXPECT_TRUE(service.getAllSkippedVersions().isEmpty());
        EXPECT_EQ(storedBytes(), QByteArray(data)); // untouched until a change
        service.skipVersion(QStringLiteral("com.b"), QStringLiteral("2.0"));
        EXPECT_EQ(storedBytes(), QByteArray(R"({"com.b":["2.0"]})"));
    }
}

TEST_F(SkipUpdateServiceTest, LoadCollapsesDuplicatesAndKeepsEmptyEntries) {
    store(QByteArray(R"({"com.a": ["1.0", "1.0", "1.1"], "com.empty": []})"));
    SkipUpdateService service(logger);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Loaded 2 skipped versions for 2 applications")));
    EXPECT_EQ(service.getAllSkippedVersions(), (Map{{"com.a", {"1.0", "1.1"}}, {"com.empty", {}}}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Retrieved all skipped versions for 2 applications")));

    logs->clear();
    EXPECT_FALSE(service.isVersionSkipped(QStringLiteral("com.empty"), QStringLiteral("1.0")));
    EXPECT_TRUE(service.isVersionSkipped(QStringLiteral("com.a"), QStringLiteral("1.1")));
    EXPECT_FALSE(service.isVersionSkipped(QStringLiteral("com.a"), QStringLiteral("1.1.0"))); // exact text only
    EXPECT_FALSE(service.isVersionSkipped(QStringLiteral("COM.A"), QStringLiteral("1.1")));
    EXPECT_EQ(logs->texts(), (QStringList{
                                 QStringLiteral("[INFO] App com.empty has 0 skipped versions: []. Checking version 1.0: false"),
                                 QStringLiteral("[INFO] App com.a has 2 skipped versions: [\"1.0\", \"1.1\"]. Checking version 1.1: true"),
                                 QStringLiteral("[INFO] App com.a has 2 skipped versions: [\"1.0\", \"1.1\"]. Checking version 1.1.0: false"),
                             }));
}

TEST_F(SkipUpdateServiceTest, EverySkipIsWrittenThroughAndSurvivesARestart) {
    {
        SkipUpdateService service(logger);
        service.skipVersion(QStringLiteral("com.a"), QStringLiteral("2.0"));
        service.skipVersion(QStringLiteral("com.a"), QStringLiteral("2.0.0"));
        logs->clear();
        const int writes = settings->writeCount();
        service.skipVersion(QStringLiteral("com.b"), QStringLiteral("2.0"));
        service.skipVersion(QStringLiteral("com.b"), QStringLiteral("2.0")); // already skipped: written and logged again
        EXPECT_EQ(settings->writeCount(), writes + 2);
        const QStringList oneSkip = {
            QStringLiteral("[INFO] Saved 3 skipped versions for 2 applications"),
            QStringLiteral("[INFO] Saved for app com.a: [\"2.0\", \"2.0.0\"]"),
            QStringLiteral("[INFO] Saved for app com.b: [\"2.0\"]"),
            QStringLiteral("[INFO] Skipped version 2.0 for application com.b"),
        };
        EXPECT_EQ(logs->texts(), oneSkip + oneSkip);
    }
    const QByteArray bytes = storedBytes();
    EXPECT_FALSE(bytes.contains(' ') || bytes.contains('\n')) << bytes.constData();
    EXPECT_EQ(settings->value(SkipUpdateService::settingsKey).typeId(), QMetaType::QByteArray);
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(json.keys(), (QStringList{"com.a", "com.b"}));

    logs->clear();
    SkipUpdateService reloaded(logger);
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Loaded 3 skipped versions for 2 applications")});
    EXPECT_EQ(reloaded.getAllSkippedVersions(), (Map{{"com.a", {"2.0", "2.0.0"}}, {"com.b", {"2.0"}}}));
    EXPECT_FALSE(reloaded.isVersionSkipped(QStringLiteral("com.c"), QStringLiteral("2.0")));
}

TEST_F(SkipUpdateServiceTest, ClearingWritesAnEmptyObjectEvenWhenEmpty) {
    SkipUpdateService service(logger);
    service.skipVersion(QStringLiteral("com.a"), QString::fromUtf8("1.0 \"β\""));
    EXPECT_EQ(SkipUpdateService::decode(storedBytes()), (Map{{"com.a", {QString::fromUtf8("1.0 \"β\"")}}}));
    for (int round = 0; round < 2; ++round) {
        logs->clear();
        service.clearAllSkippedVersions();
        EXPECT_EQ(storedBytes(), QByteArray("{}"));
        EXPECT_EQ(logs->texts(), (QStringList{
                                     QStringLiteral("[INFO] Clearing ALL skipped versions"),
                                     QStringLiteral("[INFO] Saved 0 skipped versions for 0 applications"),
                                     QStringLiteral("[INFO] Cleared all skipped versions"),
                                 }));
    }
    EXPECT_TRUE(service.getAllSkippedVersions().isEmpty());
}

} // namespace
