/*
 * Tests BundleScanner's search for .app bundles under a folder. It checks the depth limit, that
 * bundles are never entered, that hidden entries and plain files with the extension are included,
 * and that symbolic links are reported by their resolved target with no duplicates. It also checks
 * the errors for a missing root, a non-folder root or an unreadable root. Fixture helpers build
 * bundles whose identifier equals their name, create links, and sort lists so comparisons ignore
 * scan order. One test passes the async folder scan into BundleReader to show that several links
 * to one bundle give one record.
 */
#include "TestSupport.h"
#include "BundleBuilder.h"

#include "model/Error.h"
#include "services/BundleReader.h"
#include "services/BundleScanner.h"
#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

using namespace zendry;
using namespace zendry::test;

namespace {

class BundleScannerTest : public ZendryTest {
protected:
    QString apps() const { return locations.applicationsDir; }
    // The identifier equals the name so records can be matched back to the bundles that made them.
    QString bundle(const QString &dir, const QString &name) { return buildBundle(dir, BundleSpec{.name = name, .bundleIdentifier = name}); }
    // A failed link ends only this helper. The message names the link path that could not be made.
    static void link(const QString &target, const QString &linkPath) { ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString(); }
    // Takes the list by value and sorts the copy, so comparisons ignore the order in which the
    // scanner met the entries.
    static QStringList sortedCopy(QStringList l) {
        l.sort();
        return l;
    }
};

TEST_F(BundleScannerTest, FindsBundlesDownToThreeLevelsButNeverInsideBundlesOrDeeper) {
    QDir root(apps());
    // "Tool.APP" is created as a plain folder to show that the extension match is case-sensitive.
    // "Empty" shows that a folder with nothing in it adds nothing.
    for (const char *d : {"Utilities", "One/Two/Three", "Tool.APP", "Empty"}) root.mkpath(QLatin1String(d));
    const QStringList expected = {
        bundle(apps(), QStringLiteral("Top")),                         // level 1
        bundle(apps(), QStringLiteral(".Hidden")),                     // hidden entries count
        bundle(apps() + QStringLiteral("/Utilities"), QStringLiteral("Util")), // level 2
        bundle(apps() + QStringLiteral("/One/Two"), QStringLiteral("Deep")),   // level 3
        bundle(apps() + QStringLiteral("/Tool.APP"), QStringLiteral("Inner")), // an upper-case extension is a folder
    };
    // Level 4 (One/Two/Three/TooDeep.app), one step past the deepest level searched, so it must
    // not be found.
    bundle(apps() + QStringLiteral("/One/Two/Three"), QStringLiteral("TooDeep"));
    // Sits inside Top.app and must not be found, because the scanner does not descend into a
    // bundle.
    bundle(expected[0] + QStringLiteral("/Contents/Helpers"), QStringLiteral("Nested"));
    QFile notes(apps() + QStringLiteral("/Notes.app"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly)); // a plain file with the extension is reported too
    notes.close();
    // A file without the extension is never reported.
    QFile other(apps() + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QStringList found = BundleScanner::findApplicationBundles(apps());
    // The expected list plus the plain Notes.app file, which is reported even though it is no
    // folder.
    EXPECT_EQ(sortedCopy(found), sortedCopy(expected + QStringList{notes.fileName()}));
    EXPECT_TRUE(logs->texts().isEmpty());
}

TEST_F(BundleScannerTest, ReportsLinksByTargetAndEachBundleOnce) {
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere + QStringLiteral("/Folder"));
    const QString real = bundle(elsewhere, QStringLiteral("Real"));
    const QString inFolder = bundle(elsewhere + QStringLiteral("/Folder"), QStringLiteral("InFolder"));
    const QString local = bundle(apps(), QStringLiteral("Local"));
    QDir(apps()).mkpath(QStringLiteral("Utilities"));
    const QString util = bundle(apps() + QStringLiteral("/Utilities"), QStringLiteral("Util"));

    link(real, apps() + QStringLiteral("/Alias.app"));         // a link with the extension
    link(real, apps() + QStringLiteral("/NoExtension"));       // the extension is taken after resolving
    link(elsewhere + QStringLiteral("/Folder"), apps() + QStringLiteral("/LinkedFolder")); // followed as a folder
    link(local, apps() + QStringLiteral("/Local Copy.app"));   // beside its own target
    link(util, apps() + QStringLiteral("/Util.app"));          // to a bundle found one level down
    link(apps(), apps() + QStringLiteral("/Loop"));            // a loop ends at the depth limit
    link(path(QStringLiteral("nowhere")), apps() + QStringLiteral("/Dangling"));

    const QStringList found = BundleScanner::findApplicationBundles(apps());
    // Each link shows up only as the path of its resolved target. Alias.app and NoExtension both
    // resolve to Real, and the links beside Local and Util add nothing new. The loop and the
    // dangling link give nothing.
    EXPECT_EQ(sortedCopy(found), sortedCopy({real, inFolder, local, util}));
    // Links that resolve to the same bundle must not list it twice.
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), found.size());
}

TEST_F(BundleScannerTest, LinkedDuplicatesReadAsDistinctRecords) {
    // A link beside its target once produced two records with one path, and a refresh that keys
    // ids by path then gave both the same id.
    const QString target = bundle(apps(), QStringLiteral("Editor"));
    link(target, apps() + QStringLiteral("/Editor Alias.app"));
    link(target, apps() + QStringLiteral("/Another Alias.app"));
    Logger logger;
    BundleReader reader(logger);
    // scanApplicationsFolder takes no path, so the test expects it to scan the fixture's
    // applications folder where Editor.app was built.
    const QList<Application> records = await(reader.readApplications(await(BundleScanner::scanApplicationsFolder())));
    // Two links plus their target must give one record, named and located by the target rather
    // than by either link.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].bundlePath, target);
    EXPECT_EQ(records[0].displayName, QStringLiteral("Editor"));
}

// An empty but listable root gives an empty list. A missing root or a plain file as root throws
// PlatformError, and the async form delivers the same error through await.
TEST_F(BundleScannerTest, EmptyFolderGivesNothingAndAnUnlistableFolderThrows) {
    EXPECT_TRUE(BundleScanner::findApplicationBundles(apps()).isEmpty());
    EXPECT_THROW(BundleScanner::findApplicationBundles(path(QStringLiteral("missing"))), PlatformError);
    QFile file(path(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(await(BundleScanner::findApplicationBundlesAsync(file.fileName())), PlatformError);
}

TEST_F(BundleScannerTest, UnreadableSubFolderIsSkippedButUnreadableRootThrows) {
    // Root ignores permission bits, so the locked folders below would still be listable and the
    // checks would not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not restrict root";
    QDir(apps()).mkpath(QStringLiteral("Locked"));
    bundle(apps() + QStringLiteral("/Locked"), QStringLiteral("Hidden"));
    const QString visible = bundle(apps(), QStringLiteral("Visible"));
    // With only the write bit, the folder can be neither listed nor searched. A sub-folder in that
    // state is skipped without an error.
    QFile::setPermissions(apps() + QStringLiteral("/Locked"), QFileDevice::WriteOwner);
    EXPECT_EQ(BundleScanner::findApplicationBundles(apps()), QStringList{visible});
    // The same lock on the root itself must throw instead of giving an empty list.
    QFile::setPermissions(apps(), QFileDevice::WriteOwner);
    EXPECT_THROW(BundleScanner::findApplicationBundles(apps()), PlatformError);
    // Permissions are restored root first, because reaching Locked to change it needs search
    // permission on the root. Restoring both also lets the temporary folder be removed afterwards.
    QFile::setPermissions(apps(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(apps() + QStringLiteral("/Locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
