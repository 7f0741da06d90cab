/*
 * Exercises ExclusionService against the fixture's settings store and captured log lines. It
 * covers reading the stored exclusion list in several value forms, and exclude or include calls
 * issued before the initial load has finished. It also checks that every change writes and logs
 * even when it changes nothing, and covers the hard-coded set and explicit reload and save. Each
 * service call returns something that is awaited before its result or side effects are checked.
 */
#include "TestSupport.h"

#include "services/ExclusionService.h"
#include "services/Logger.h"

#include <QSet>

using namespace zendry;
using namespace zendry::test;

namespace {

// Builds an Application with only the identifier and the two name fields set, with both names
// equal so log lines show the given name.
Application app(const QString &bundleIdentifier, const QString &displayName) {
    Application a;
    a.bundleIdentifier = bundleIdentifier;
    a.displayName = displayName;
    a.name = displayName;
    return a;
}

// Reads the persisted list back as a set, and flags duplicates by comparing sizes: for example,
// ["a","a"] gives 1 against 2.
QSet<QString> stored(SettingsStore &store) {
    const QStringList list = store.value(ExclusionService::settingsKey).toStringList();
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size()) << "the stored array holds duplicates";
    return QSet<QString>(list.begin(), list.end());
}

class ExclusionServiceTest : public ZendryTest {
protected:
    Logger logger;
};

TEST_F(ExclusionServiceTest, LoadsWhatIsStoredInAnyListForm) {
    struct Case {
        const char *label;
        std::optional<QVariant> value;
        QSet<QString> expected;
    };
    // Invalid forms load as empty sets, and duplicates collapse, so "a","b","a" gives {a,b} and
    // logs "Loaded 2".
    const QList<Case> cases = {
        {"absent", std::nullopt, {}},
        {"string list with a duplicate", QStringList{"a", "b", "a"}, {"a", "b"}},
        {"one-element list read back as a string", QString("solo"), {"solo"}},
        {"variant list of strings", QVariantList{"x", "y"}, {"x", "y"}},
        {"list holding a number", QVariantList{"x", 3}, {}},
        {"a number", 42, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the key so the "absent" case starts empty and no case sees an earlier one's
        // value.
        settings->remove(ExclusionService::settingsKey);
        if (c.value) settings->setValue(ExclusionService::settingsKey, *c.value);
        logs->clear();
        ExclusionService service(logger);
        EXPECT_EQ(await(service.userExclusions()), c.expected);
        EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Loaded %1 user exclusions").arg(c.expected.size())});
    }
}

TEST_F(ExclusionServiceTest, ChangesMadeBeforeTheLoadEndsKeepTheStoredSet) {
    // The load once ran unordered beside the first changes, and an early change saved only itself.
    settings->setValue(ExclusionService::settingsKey, QStringList{"com.a", "com.b"});
    // The three calls below are issued before anything is awaited, so they start while the load is
    // still pending.
    ExclusionService service(logger);
    EXPECT_FALSE(service.isLoaded());
    auto excludeC = service.excludeApplication(app(QStringLiteral("com.c"), QStringLiteral("C")));
    auto includeA = service.includeApplication(app(QStringLiteral("com.a"), QStringLiteral("A")));
    auto read = service.userExclusions();
    await(std::move(excludeC));
    await(std::move(includeA));
    // Traced: stored {a,b}, plus com.c gives 3 saved, minus com.a gives {b,c} with 2 saved. The
    // log order shows the load ending first and each save preceding its change's log line.
    EXPECT_EQ(await(std::move(read)), (QSet<QString>{"com.b", "com.c"}));
    EXPECT_EQ(stored(*settings), (QSet<QString>{"com.b", "com.c"}));
    EXPECT_EQ(logs->texts(), (QStringList{
                                 QStringLiteral("[INFO] Loaded 2 user exclusions"),
                                 QStringLiteral("[INFO] Saved 3 user exclusions"),
                                 QStringLiteral("[INFO] Excluded application: C"),
                                 QStringLiteral("[INFO] Saved 2 user exclusions"),
                                 QStringLiteral("[INFO] Included application: A"),
                             }));
}

TEST_F(ExclusionServiceTest, EveryChangeSavesAndLogsEvenWithoutEffect) {
    ExclusionService service(logger);
    const Application first = app(QStringLiteral("com.same"), QStringLiteral("First"));
    const Application twin = app(QStringLiteral("com.same"), QStringLiteral("Twin"));
    await(service.excludeApplication(first));
    // Later write counts are measured from this baseline.
    const int writes = settings->writeCount();
    logs->clear();

    await(service.excludeApplication(twin)); // already excluded through its identifier
    EXPECT_EQ(settings->writeCount(), writes + 1);
    EXPECT_EQ(logs->texts(), (QStringList{QStringLiteral("[INFO] Saved 1 user exclusions"), QStringLiteral("[INFO] Excluded application: Twin")}));

    await(service.includeApplication(first)); // one identifier: both leave together
    EXPECT_TRUE(stored(*settings).isEmpty());
    logs->clear();
    await(service.includeApplication(twin)); // not excluded any more
    // Each of the last three calls (twin exclude, first include, no-effect twin include) wrote
    // once.
    EXPECT_EQ(settings->writeCount(), writes + 3);
    EXPECT_EQ(logs->texts(), (QStringList{QStringLiteral("[INFO] Saved 0 user exclusions"), QStringLiteral("[INFO] Included application: Twin")}));

    // An empty identifier is kept as an empty string rather than skipped.
    await(service.excludeApplication(app(QString(), QStringLiteral("Nameless"))));
    EXPECT_EQ(stored(*settings), QSet<QString>{QString()});
}

TEST_F(ExclusionServiceTest, HardCodedSetAndReloading) {
    ExclusionService service(logger);
    const QSet<QString> hard = await(service.hardCodedExclusions());
    EXPECT_EQ(hard.size(), 3);
    EXPECT_TRUE(hard.contains(QStringLiteral("com.apple.Safari")));
    EXPECT_TRUE(hard.contains(QStringLiteral("com.apple.appleseed.FeedbackAssistant")));

    await(service.excludeApplication(app(QStringLiteral("com.x"), QStringLiteral("X"))));
    // Overwriting the store means the reload replaces the in-memory set, so com.x is gone and the
    // save writes only com.y.
    settings->setValue(ExclusionService::settingsKey, QStringList{"com.y"});
    await(service.loadExclusions());
    EXPECT_EQ(await(service.userExclusions()), QSet<QString>{"com.y"});
    await(service.saveExclusions());
    EXPECT_EQ(stored(*settings), QSet<QString>{"com.y"});
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Saved 1 user exclusions")));
}

} // namespace
