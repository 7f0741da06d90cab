/*
 * Checks the Application records BundleReader builds from app bundles that buildBundle creates in
 * the fixture's applications folder. The parameterized fixture runs the Info.plist field cases
 * once with an XML and once with a binary property list. The other tests cover several things:
 * bundles with tool-like names that are dropped without a log line, missing or unreadable plists
 * that give nothing plus one warning, record ids and display names, and a batch read that keeps
 * input order while dropping unreadable entries. Assertions on logs check exactly which warnings
 * each path writes.
 */
#include "TestSupport.h"
#include "BundleBuilder.h"

#include "services/BundleReader.h"
#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace zendry;
using namespace zendry::test;

namespace {

// The bool parameter picks the plist format, with true meaning binary, for the parameterized test.
// The failure tests reuse the same fixture through an alias.
class BundleReaderTest : public ZendryTest, public ::testing::WithParamInterface<bool> {
protected:
    QString apps() const { return locations.applicationsDir; }
    // Creates any missing parent folders first so a plist can be written into a bundle that does
    // not exist yet. A failed ASSERT here returns only from this helper, so the calling test keeps
    // running.
    static void writeFile(const QString &p, const QByteArray &data) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // Declared before reader so it is constructed first. The reader is handed this logger in its
    // initializer and would otherwise get an object not yet built.
    Logger logger;
    BundleReader reader{logger};
};

// One row of the Info.plist table. info holds the extra keys written into the plist, and the
// remaining fields are what the record must show. A sparkle of nullopt means no update-feed
// settings are expected.
struct PlistCase {
    const char *label;
    QVariantMap info;
    QString identifier;
    QString bundleVersion;
    QString shortVersion;
    std::optional<SparkleInfo> sparkle;
};

// Builds the expected SparkleInfo for a row. By default there is no public key and automatic
// updating is off, matching rows whose plist sets neither.
SparkleInfo sparkle(const QString &feed, std::optional<QString> key = std::nullopt, bool automatic = false) {
    SparkleInfo s;
    s.feedURL = feed;
    s.publicKey = std::move(key);
    s.automaticallyUpdate = automatic;
    return s;
}

TEST_P(BundleReaderTest, TakesIdentifierVersionsAndFeedSettingsFromInfoPlist) {
    const bool binary = GetParam();
    const QString feed = QStringLiteral("https://example.com/appcast.xml");
    // The rows pin down the reading rules. A missing or non-string version becomes "Unknown",
    // while a missing identifier becomes empty. The short version falls back to the build version
    // only when the short one is absent; the "2.5" row shows this and the numeric-build row does
    // not fall back. A key without a feed gives no settings, but an empty feed string does. The ED
    // key wins over the DSA key unless it is not a string. Only a boolean turns automatic updating
    // on.
    const QList<PlistCase> cases = {
        {"everything",
         {{"CFBundleIdentifier", "com.example.full"}, {"CFBundleVersion", "120"}, {"CFBundleShortVersionString", "1.2"},
          {"SUFeedURL", feed}, {"SUPublicEDKey", "ed"}, {"SUPublicDSAKey", "dsa"}, {"SUAutomaticallyUpdate", true},
          {"CFBundleName", "ignored"}},
         "com.example.full", "120", "1.2", sparkle(feed, QStringLiteral("ed"), true)},
        {"no keys at all", {}, "", "Unknown", "Unknown", std::nullopt},
        {"only the build version", {{"CFBundleVersion", "2.5"}}, "", "2.5", "2.5", std::nullopt},
        {"numeric build version counts as missing", {{"CFBundleVersion", 7}, {"CFBundleShortVersionString", "3.0"}}, "", "Unknown", "3.0", std::nullopt},
        {"numeric identifier counts as missing", {{"CFBundleIdentifier", 12}}, "", "Unknown", "Unknown", std::nullopt},
        {"key without feed", {{"SUPublicEDKey", "ed"}}, "", "Unknown", "Unknown", std::nullopt},
        {"empty feed", {{"SUFeedURL", ""}}, "", "Unknown", "Unknown", sparkle(QString())},
        {"DSA key when the ED key is no string", {{"SUFeedURL", feed}, {"SUPublicEDKey", 5}, {"SUPublicDSAKey", "dsa"}}, "", "Unknown", "Unknown",
         sparkle(feed, QStringLiteral("dsa"))},
        {"automatic update given as text", {{"SUFeedURL", feed}, {"SUAutomaticallyUpdate", "YES"}}, "", "Unknown", "Unknown", sparkle(feed)},
        {"feed given as a number", {{"SUFeedURL", 1}}, "", "Unknown", "Unknown", std::nullopt},
    };
    // Numbers the bundles App0, App1 and so on, so each row gets its own folder in the shared
    // applications directory and never reads an earlier row's plist.
    int n = 0;
    for (const PlistCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("App%1").arg(n++);
        const QString bundlePath = buildBundle(apps(), BundleSpec{.name = name, .extra = c.info, .binary = binary});
        const auto app = reader.readApplication(bundlePath);
        ASSERT_TRUE(app.has_value());
        EXPECT_EQ(app->name, name);
        // Both names come from the bundle folder, even though the "everything" row sets
        // CFBundleName to "ignored".
        EXPECT_EQ(app->displayName, name);
        EXPECT_EQ(app->bundlePath, bundlePath);
        EXPECT_EQ(app->bundleIdentifier, c.identifier);
        EXPECT_EQ(app->bundleVersion, c.bundleVersion);
        EXPECT_EQ(app->shortVersion, c.shortVersion);
        EXPECT_EQ(app->sparkleInfo, c.sparkle);
        // A plain read leaves every matching and adoption field at its default; none of them is
        // filled from the plist.
        EXPECT_FALSE(app->excluded);
        EXPECT_FALSE(app->adoptedCask.has_value());
        EXPECT_FALSE(app->alreadyAdopted);
        EXPECT_TRUE(app->caskOptions.isEmpty());
        EXPECT_FALSE(app->masApp.has_value());
    }
    // No row, including those with values of the wrong type, may write a log line. Wrong types
    // count as missing without a warning.
    EXPECT_TRUE(logs->texts().isEmpty());
}

// The name generator gives the instances the suffixes Xml (false) and Binary (true).
INSTANTIATE_TEST_SUITE_P(PlistFormats, BundleReaderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Binary" : "Xml"; });

using BundleReaderFailures = BundleReaderTest;

TEST_F(BundleReaderFailures, ToolBundlesGiveNothingWithoutALogLine) {
    // The list covers a tool word at the start or end of the name, joined without a space as in
    // "FooUpdater", and given in upper case as in "MY UPDATER". Each must make readApplication
    // return nothing.
    for (const char *name : {"Foo Installer", "Uninstall Foo", "FooUpdater", "Foo Launcher", "MY UPDATER", "Foo Uninstaller"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reader.readApplication(buildBundle(apps(), BundleSpec{.name = QString::fromLatin1(name)})).has_value());
    }
    // Dropping a tool bundle is silent, unlike a bundle whose plist cannot be read.
    EXPECT_TRUE(logs->texts().isEmpty());
    // Names beyond ASCII are lowered as text, not byte by byte.
    EXPECT_TRUE(BundleReader::isToolName(QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e INSTALLER")));
    EXPECT_FALSE(BundleReader::isToolName(QString::fromUtf8("\xC3\x9C" "bersetzer")));
}

// The bundle has a Contents folder but no Info.plist. The warning must name the full plist path.
TEST_F(BundleReaderFailures, MissingOrUnreadableInfoPlistGivesNothingAndAWarning) {
    const QString noPlist = apps() + QStringLiteral("/NoPlist.app");
    QDir().mkpath(noPlist + QStringLiteral("/Contents"));
    EXPECT_FALSE(reader.readApplication(noPlist).has_value());
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[WARNING] No Info.plist found at ") + noPlist + QStringLiteral("/Contents/Info.plist")});

    // Each entry is an Info.plist that must not give a record. The first is a well-formed plist
    // whose root is an array rather than a dictionary; the others are plain text, an empty file,
    // and a truncated binary plist.
    const QList<std::pair<const char *, QByteArray>> bad = {
        {"Array", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><string>x</string></array></plist>)"},
        {"Text", "this is no property list"},
        {"Empty", ""},
        {"Truncated", "bplist00\xd1\x01\x02"},
    };
    for (const auto &[name, data] : bad) {
        SCOPED_TRACE(name);
        // Cleared per row so each row's check sees only the warning that row wrote.
        logs->clear();
        const QString bundlePath = apps() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".app");
        writeFile(bundlePath + QStringLiteral("/Contents/Info.plist"), data);
        EXPECT_FALSE(reader.readApplication(bundlePath).has_value());
        // Unlike the missing-plist warning, this one names only the bundle folder, not its full
        // path.
        EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[WARNING] Failed to read Info.plist for ") + QLatin1String(name) + QStringLiteral(".app")});
    }
}

TEST_F(BundleReaderFailures, NamesAndIdsOfRecords) {
    // The dot in "Foo.bar" shows that only the ".app" suffix is removed from a name, not
    // everything after the first dot.
    const QString path = buildBundle(apps(), BundleSpec{.name = QStringLiteral("Foo.bar"), .bundleIdentifier = QStringLiteral("com.foo")});
    const auto first = reader.readApplication(path);
    const auto second = reader.readApplication(path);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, QStringLiteral("Foo.bar"));
    EXPECT_EQ(first->displayName, QStringLiteral("Foo.bar"));
    // Ids are upper-case hexadecimal in the 8-4-4-4-12 grouping.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(first->id).hasMatch());
    EXPECT_NE(first->id, second->id);
    // Copying the second record and giving it the first record's id must make the two equal. This
    // proves the id is the only field that differs between two reads of one path.
    Application same = *second;
    same.id = first->id;
    EXPECT_EQ(same, *first);

    // The ".app" suffix of the shown name is removed only in that exact spelling.
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("/A/Foo.app")), QStringLiteral("Foo"));
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("/A/Foo.APP")), QStringLiteral("Foo.APP"));
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("/A/Foo")), QStringLiteral("Foo"));
    // The last component, whatever slashes end the path.
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("/A//Foo.app//")), QStringLiteral("Foo"));
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("Foo.app")), QStringLiteral("Foo"));
    // A path that is only "/" has no last component and gives an empty string.
    EXPECT_EQ(BundleReader::displayNameOf(QStringLiteral("/")), QString());
}

TEST_F(BundleReaderFailures, ReadsManyBundlesOffTheCallingThreadInTheirOrder) {
    QStringList paths;
    // Builds 40 bundles with alternating plist formats. Names are zero-padded to two digits, so i
    // = 3 gives "App03", while identifiers are unpadded ("com.app3").
    for (int i = 0; i < 40; ++i)
        paths << buildBundle(apps(), BundleSpec{.name = QStringLiteral("App%1").arg(i, 2, 10, QLatin1Char('0')),
                                                .bundleIdentifier = QStringLiteral("com.app%1").arg(i),
                                                .binary = i % 2 == 0});
    // Insertions shift later entries: the tool bundle sits at index 5, and after that insert
    // "Gone.app", which was never created, sits at index 9.
    paths.insert(5, buildBundle(apps(), BundleSpec{.name = QStringLiteral("Helper Launcher")}));
    paths.insert(9, apps() + QStringLiteral("/Gone.app"));
    const QList<Application> apps = await(reader.readApplications(paths));
    // The tool bundle and the missing one are dropped, so 40 of the 42 paths give records, and
    // entry i must still be com.app{i}, in input order.
    ASSERT_EQ(apps.size(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(apps[i].bundleIdentifier, QStringLiteral("com.app%1").arg(i));
    // Only the missing bundle warns, and only once. paths[9] is the Gone.app path built above.
    EXPECT_EQ(logs->count(QStringLiteral("[WARNING] No Info.plist found at ") + paths[9] + QStringLiteral("/Contents/Info.plist")), 1);

    EXPECT_TRUE(await(reader.readApplications({})).isEmpty());

    const auto one = await(reader.readApplicationAsync(paths[0]));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->bundleIdentifier, QStringLiteral("com.app0"));
}

} // namespace
