/*
 * Unit tests for MASService, the service that finds the Mac App Store command-line tool, runs it
 * and parses its listings. Each test installs a FakeExecutable at one of the candidate paths, with
 * scripted answers per argument line. A ManualClock set as the current clock drives cache
 * lifetimes and time limits. The captured logs, call counts and argument lists show when the
 * service ran the tool and when it answered from its caches. The later tests check the static line
 * parsers directly, including against reference regular expressions on random lines.
 */
#include "TestSupport.h"
#include "FakeExecutable.h"

#include "model/MASError.h"
#include "services/Logger.h"
#include "services/MASService.h"

#include <QFile>
#include <QRegularExpression>

#include <random>

using namespace zendry;
using namespace zendry::test;

namespace {

// Fixture shared by every test below; members are built in declaration order, so the clock and
// logger exist before the service that takes the logger.
class MASServiceTest : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // Without this the service would age its caches and time its runs by real time, and the
        // clock.advance calls below would have no effect.
        Clock::setCurrent(&clock);
    }
    // Replaces any earlier fake; place indexes locations.masPaths, so 0 is the first place the
    // lookup tries and 1 a later one.
    FakeExecutable &installMas(int place = 0) {
        fake = std::make_unique<FakeExecutable>(locations.masPaths[place]);
        return *fake;
    }
    template<typename Fn>
    static MASError expectMASError(Fn fn) {
        try {
            fn();
        } catch (const MASError &e) {
            return e;
        }
        ADD_FAILURE() << "no MASError";
        return MASError::notInstalled();
    }

    ManualClock clock;
    Logger logger;
    MASService service{logger};
    std::unique_ptr<FakeExecutable> fake;
};

// Timing: after 29.9 seconds the found path is still served, and at 30.0 (29.9 + 0.1) it has
// expired, so the reuse window is strictly under 30 seconds.
TEST_F(MASServiceTest, PathLookupReusesOnlyAFoundPathFor30Seconds) {
    EXPECT_EQ(await(service.findMASPath()), std::nullopt);
    EXPECT_EQ(await(service.findMASPath()), std::nullopt); // a failed lookup is repeated at once
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] MAS CLI not found")), 2);

    // A non-executable file at the first place is passed over.
    QFile plain(locations.masPaths[0]);
    // The parent folder may not exist yet; the empty file written here has no execute permission,
    // which is what makes the lookup pass it over.
    QDir().mkpath(QFileInfo(plain).absolutePath());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    installMas(1);
    logs->clear();
    EXPECT_EQ(await(service.findMASPath()), locations.masPaths[1]);
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Found MAS CLI at: ") + locations.masPaths[1]});

    // Deleting the found tool proves that the next two answers come from the cache and not from a
    // check on disk.
    QFile::remove(locations.masPaths[1]);
    clock.advance(29.9);
    logs->clear();
    EXPECT_EQ(await(service.findMASPath()), locations.masPaths[1]); // from the cache, no disk, no log
    EXPECT_EQ(await(service.findMASPath()), locations.masPaths[1]); // and the cache survives being served
    EXPECT_TRUE(logs->texts().isEmpty());
    clock.advance(0.1);
    EXPECT_EQ(await(service.findMASPath()), std::nullopt);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] MAS CLI not found")));
}

TEST_F(MASServiceTest, InstalledAppsAreListedAndCachedFor300SecondsUnlessEmpty) {
    auto &mas = installMas();
    // The three answers are handed out in order, one per run of "list".
    mas.on(QStringLiteral("list"), {FakeExecutable::ok("409183694 Keynote (14.0)\n497799835 Xcode (15.2)\n"),
                                    FakeExecutable::ok(""), FakeExecutable::ok("1 One (1.0)\n")});
    const QList<MASApp> expected = {{"409183694", "Keynote", "14.0"}, {"497799835", "Xcode", "15.2"}};
    EXPECT_EQ(await(service.getInstalledApps()), expected);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Found 2 MAS apps")));
    // 299 seconds is inside the 300-second lifetime; the two calls that follow must not start a
    // run, as the single recorded argument list shows.
    clock.advance(299);
    EXPECT_EQ(await(service.getInstalledApps()), expected);
    EXPECT_EQ(await(service.getInstalledApps()), expected);
    EXPECT_EQ(mas.argumentLists(), QList<QStringList>{{"list"}});

    // Now at 300 seconds the listing is stale, so the second scripted answer (empty) is fetched;
    // since it is not cached, the next call runs again and gets the third.
    clock.advance(1);
    EXPECT_TRUE(await(service.getInstalledApps()).isEmpty());
    EXPECT_EQ(await(service.getInstalledApps()), (QList<MASApp>{{"1", "One", "1.0"}})); // an empty list is not reused
    EXPECT_EQ(mas.callCount(), 3);

    // clearCache forces a fourth run even though the last listing was non-empty and fresh.
    service.clearCache();
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Cleared MAS caches")));
    await(service.getInstalledApps());
    EXPECT_EQ(mas.callCount(), 4);
}

TEST_F(MASServiceTest, OutdatedAppsKeepDuplicatesInTheAnswerAndTheLaterOneInTheCache) {
    auto &mas = installMas();
    // The id 7 appears twice; the returned list keeps both lines in output order, so first[2] is
    // the later line with 1.2.
    const auto pending = FakeExecutable::ok("7 Seven (1.0 -> 1.1)\n8 Eight (2 -> 3)\n7 Seven (1.0 -> 1.2)\n");
    mas.on(QStringLiteral("outdated"), {pending, pending, FakeExecutable::ok("")});
    const QList<MASUpdate> first = await(service.getOutdatedApps());
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[2], (MASUpdate{"7", "7", "Seven", "1.0", "1.2"}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Found 3 MAS updates")));

    // Outdated results live 600 seconds: at 599 the cache answers, at 600 (599 + 1) the tool runs
    // a second time.
    clock.advance(599);
    QList<MASUpdate> cached = await(service.getOutdatedApps());
    // The cache holds one entry per id and gives no order, so it is sorted by id before comparing.
    std::sort(cached.begin(), cached.end(), [](const MASUpdate &a, const MASUpdate &b) { return a.id < b.id; });
    EXPECT_EQ(cached, (QList<MASUpdate>{{"7", "7", "Seven", "1.0", "1.2"}, {"8", "8", "Eight", "2", "3"}}));
    EXPECT_EQ(mas.callCount(), 1);
    clock.advance(1);
    await(service.getOutdatedApps());
    EXPECT_EQ(mas.callCount(), 2);

    // After the clear the scripted answers yield nothing, and an empty result is never cached, so
    // each of the two calls below runs the tool.
    service.clearCache();
    logs->clear();
    EXPECT_TRUE(await(service.getOutdatedApps()).isEmpty());
    EXPECT_TRUE(await(service.getOutdatedApps()).isEmpty());
    EXPECT_EQ(mas.callCount(), 4); // nothing to reuse
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Found 0 MAS updates")), 2);
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Found MAS CLI at: "))); // the path outlived clearCache
}

TEST_F(MASServiceTest, FailuresAreTypedAndLeaveTheCachesAlone) {
    // No fake is installed yet, so no candidate path holds the tool and both listings fail with
    // NotInstalled.
    EXPECT_EQ(expectMASError([&] { await(service.getInstalledApps()); }).kind(), MASError::Kind::NotInstalled);
    EXPECT_EQ(MASError::notInstalled().description(), QStringLiteral("MAS CLI not found. Install with: brew install mas"));
    EXPECT_EQ(expectMASError([&] { await(service.getOutdatedApps()); }).kind(), MASError::Kind::NotInstalled);

    auto &mas = installMas();
    // Answers in order: success, a failure whose message is split between the two streams, then a
    // failure whose output is not valid UTF-8.
    mas.on(QStringLiteral("list"), {FakeExecutable::ok("1 One (1.0)\n"), FakeExecutable::fail(1, "Error: store ", "signed out\n"),
                                    FakeExecutable::fail(2, "\xff\xfe bad bytes")});
    await(service.getInstalledApps());
    // Ages the first listing to its 300-second limit so the next call must run the tool and meet
    // the scripted failure.
    clock.advance(300);
    const MASError failed = expectMASError([&] { await(service.getInstalledApps()); });
    EXPECT_EQ(failed.kind(), MASError::Kind::CommandFailed);
    EXPECT_EQ(failed.description(), QStringLiteral("MAS command failed: Error: store signed out\n")); // both streams, untrimmed
    EXPECT_EQ(failed.debugText(), QStringLiteral("MASError.commandFailed(\"Error: store signed out\\n\")"));
    // A failure's output that is not UTF-8 keeps its text, the invalid bytes replaced.
    EXPECT_EQ(expectMASError([&] { await(service.getInstalledApps()); }).description(),
              QStringLiteral("MAS command failed: \uFFFD\uFFFD bad bytes"));
    // A failed run changed nothing: the old list is still cached, but stale, so the tool runs again.
    EXPECT_EQ(mas.callCount(), 3);

    // A tool that cannot be started at all.
    QFile broken(locations.masPaths[0]);
    // Overwrites the fake with a script naming an interpreter that does not exist, so the process
    // cannot start; this surfaces as PlatformError, not as a MASError.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("#!/nonexistent/interpreter\n");
    broken.close();
    EXPECT_THROW(await(service.runMASCommand({QStringLiteral("list")})), PlatformError);
}

TEST_F(MASServiceTest, RunsReadLargeOutputInFullAndTakeTurns) {
    auto &mas = installMas();
    QByteArray big;
    // 4000 lines of distinct apps, enough output that a run read only in part would lose lines at
    // the end.
    for (int i = 1; i <= 4000; ++i) big += QByteArray::number(100000 + i) + " Application number " + QByteArray::number(i) + " (1.0." + QByteArray::number(i) + ")\n";
    mas.on(QStringLiteral("list"), FakeExecutable::Response{0, big, {}, 0.1, {}});
    // Both calls start before either is awaited, so the second arrives while the first run is
    // under way.
    auto first = service.getInstalledApps();
    auto second = service.getInstalledApps();
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    EXPECT_EQ(a.size(), 4000);
    EXPECT_EQ(a.last(), (MASApp{"104000", "Application number 4000", "1.0.4000"}));
    EXPECT_EQ(a, b);
    EXPECT_EQ(mas.callCount(), 1); // the second call waited for the first run and took its answer

    // A clear during a run keeps that run's answer out of the cache.
    clock.advance(300);
    // The clock is past the 300-second lifetime, so this call starts a fresh run (the second), and
    // the clear lands while that run is pending.
    auto running = service.getInstalledApps();
    service.clearCache();
    EXPECT_EQ(await(std::move(running)).size(), 4000);
    await(service.getInstalledApps());
    // Three runs: the shared first, the one the clear overlapped, and this one, because the
    // overlapped run's answer was not cached.
    EXPECT_EQ(mas.callCount(), 3);
}

TEST_F(MASServiceTest, UpgradeReportsProgressAndClearsTheCachesOnSuccess) {
    auto &mas = installMas();
    mas.on(QStringLiteral("list"), FakeExecutable::ok("1 One (1.0)\n"));
    // Three upgrade answers in order: success with output, failure with an error message, and a
    // plain success.
    mas.on(QStringLiteral("upgrade 123"), {FakeExecutable::ok("Upgraded One\n"), FakeExecutable::fail(1, "no network"), FakeExecutable::ok()});
    QList<UpdateState> seen;
    const MASProgressHandler record = [&seen](UpdateState s) -> QCoro::Task<> {
        seen << s;
        co_return;
    };

    await(service.getInstalledApps());
    await(service.upgradeApp(QStringLiteral("123"), record));
    // A successful upgrade reports installing, then completed, in that order.
    EXPECT_EQ(seen, (QList<UpdateState>{UpdateState::installing(), UpdateState::completed()}));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Successfully updated MAS app 123: Upgraded One\n")));
    // The upgrade emptied the caches, so this listing runs the tool again, as the third argument
    // list shows.
    await(service.getInstalledApps());
    EXPECT_EQ(mas.argumentLists(), (QList<QStringList>{{"list"}, {"upgrade", "123"}, {"list"}}));

    seen.clear();
    const MASError failed = expectMASError([&] { await(service.upgradeApp(QStringLiteral("123"), record)); });
    EXPECT_EQ(failed.description(), QStringLiteral("MAS command failed: no network"));
    // A failed upgrade still reports installing first, then an error state, and the thrown
    // MASError carries the tool's message.
    EXPECT_EQ(seen, (QList<UpdateState>{UpdateState::installing(), UpdateState::error(QStringLiteral("Update failed"))}));
    await(service.getInstalledApps());
    // Four runs so far (list, upgrade, list, failed upgrade): this listing came from the cache
    // because a failed upgrade clears nothing.
    EXPECT_EQ(mas.callCount(), 4); // the failed upgrade left the list cached

    // A call without a progress handler is allowed.
    await(service.upgradeApp(QStringLiteral("123"))); // no progress handler
    EXPECT_EQ(mas.callCount(), 5);
}

// Listings and upgrades take one queue, and a listing looks at the caches in its turn: one queued
// behind an upgrade asks the tool again instead of answering with the update just installed. The
// upgrade reports outside its turn, so its progress handler may call the service.
TEST_F(MASServiceTest, AListingQueuedBehindAnUpgradeSeesTheCachesItCleared) {
    auto &mas = installMas();
    // The gate holds any run scripted at it until open() is called; arrivals() counts the runs
    // that have reached it.
    FakeExecutable::Gate *upgrading = mas.gate(QStringLiteral("upgrade"));
    mas.on(QStringLiteral("outdated"), {FakeExecutable::ok("123 One (1.0 -> 2.0)\n"), FakeExecutable::ok("")});
    mas.on(QStringLiteral("upgrade 123"), FakeExecutable::heldAt(upgrading, FakeExecutable::ok("Upgraded One\n")));
    mas.on(QStringLiteral("list"), FakeExecutable::ok("123 One (2.0)\n"));
    // Fills the outdated cache with one pending update, which the upgrade below must clear.
    ASSERT_EQ(await(service.getOutdatedApps()).size(), 1);

    QList<MASApp> listedOnCompletion;
    const MASProgressHandler listOnCompletion = [&](UpdateState s) -> QCoro::Task<> {
        if (s.kind() == UpdateState::Kind::Completed) listedOnCompletion = co_await service.getInstalledApps();
    };
    // The upgrade is started and held at its gate before the listing is queued, so the listing is
    // certain to be behind it.
    auto upgrade = async::Job<void>::start([&](async::CancellationToken) { return service.upgradeApp(QStringLiteral("123"), listOnCompletion); });
    ASSERT_TRUE(spinUntil([&] { return upgrading->arrivals() == 1; }));
    auto listing = async::Job<QList<MASUpdate>>::start([this](async::CancellationToken) { return service.getOutdatedApps(); });
    // One pass of the event loop gives the listing a chance to finish had it not been queued.
    await(async::yieldToEventLoop());
    EXPECT_FALSE(listing.isFinished()) << "it waits for the upgrade's turn to end";

    upgrading->open();
    await(upgrade.result());
    // The second outdated answer is empty; a stale cached update here would mean the listing read
    // the caches before the upgrade cleared them.
    EXPECT_TRUE(await(listing.result()).isEmpty());
    EXPECT_EQ(listedOnCompletion, (QList<MASApp>{{"123", "One", "2.0"}}));
    // The queued outdated run precedes the handler's list run, so the handler's listing was queued
    // after it.
    EXPECT_EQ(mas.argumentLists(), (QList<QStringList>{{"outdated"}, {"upgrade", "123"}, {"outdated"}, {"list"}}));
}

// A run that never ends is stopped at its limit on the program's clock and fails its operation;
// the operations queued behind it then run. An upgrade's limit is the longer one.
TEST_F(MASServiceTest, AHungRunTimesOutAndTheQueueGoesOn) {
    auto &mas = installMas();
    FakeExecutable::Gate *never = mas.gate(QStringLiteral("never"));
    // "never" is never opened, so the outdated run and the first upgrade run hang until their time
    // limits stop them.
    mas.on(QStringLiteral("outdated"), FakeExecutable::heldAt(never, FakeExecutable::ok("123 One (1.0 -> 2.0)\n")));
    mas.on(QStringLiteral("upgrade 123"), {FakeExecutable::heldAt(never), FakeExecutable::ok("Upgraded One\n")});
    mas.on(QStringLiteral("list"), FakeExecutable::ok("123 One (1.0)\n"));
    QList<UpdateState> seen;
    const MASProgressHandler record = [&seen](UpdateState s) -> QCoro::Task<> {
        seen << s;
        co_return;
    };

    // The hung listing holds the queue, so the upgrade and the listing started next must both wait
    // behind it.
    auto hung = async::Job<QList<MASUpdate>>::start([this](async::CancellationToken) { return service.getOutdatedApps(); });
    ASSERT_TRUE(spinUntil([&] { return never->arrivals() == 1; }));
    auto upgrade = async::Job<void>::start([&](async::CancellationToken) { return service.upgradeApp(QStringLiteral("123"), record); });
    auto listing = async::Job<QList<MASApp>>::start([this](async::CancellationToken) { return service.getInstalledApps(); });

    // One second short of the listing limit the run must still be pending.
    clock.advance(double(MASService::listingTimeLimit.count()) - 1);
    await(async::yieldToEventLoop());
    EXPECT_FALSE(hung.isFinished());
    clock.advance(1);
    const MASError timedOut = expectMASError([&] { await(hung.result()); });
    EXPECT_EQ(timedOut.kind(), MASError::Kind::TimedOut);
    EXPECT_EQ(timedOut.description(), QStringLiteral("MAS command timed out after 300 seconds"));
    EXPECT_EQ(timedOut.debugText(), QStringLiteral("MASError.timedOut(seconds: 300)"));

    // The queued upgrade runs next and hangs too: a listing's limit does not stop it, its own does.
    ASSERT_TRUE(spinUntil([&] { return never->arrivals() == 2; }));
    // The advance below must not come before the upgrade's own deadline is registered, or it would
    // pass without firing that timer.
    ASSERT_TRUE(clock.waitForTimers(1));
    // After a full listing limit the upgrade's timer is still pending; the further advance reaches
    // upgradeTimeLimit, the 7200 seconds in the message.
    clock.advance(double(MASService::listingTimeLimit.count()));
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(double((MASService::upgradeTimeLimit - MASService::listingTimeLimit).count()));
    EXPECT_EQ(expectMASError([&] { await(upgrade.result()); }).description(), QStringLiteral("MAS command timed out after 7200 seconds"));
    EXPECT_EQ(seen, (QList<UpdateState>{UpdateState::installing(), UpdateState::error(QStringLiteral("Update failed"))}));

    // The listing queued behind both runs now gets its answer, and the second scripted upgrade
    // succeeds.
    EXPECT_EQ(await(listing.result()), (QList<MASApp>{{"123", "One", "1.0"}}));
    await(service.upgradeApp(QStringLiteral("123")));
    EXPECT_EQ(mas.argumentLists(), (QList<QStringList>{{"outdated"}, {"upgrade", "123"}, {"list"}, {"upgrade", "123"}}));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Found 1 MAS updates"))) << "nothing of the stopped run is kept";
}

TEST_F(MASServiceTest, UpgradeRefusesAnyIdThatIsNotPlainDigits) {
    auto &mas = installMas();
    // Empty, letters, an option, inner space, a sign, a newline, and digits from other scripts and
    // full width all fail; only ASCII digits pass.
    for (const QString &id : {QString(), QStringLiteral("12a"), QStringLiteral("--help"), QStringLiteral("1 2"), QStringLiteral("-1"),
                              QStringLiteral("123\n"), QString::fromUtf8("١٢٣"), QStringLiteral("１２３")}) {
        SCOPED_TRACE(id.toStdString());
        QList<UpdateState> seen;
        const MASError refused = expectMASError([&] {
            await(service.upgradeApp(id, [&seen](UpdateState s) -> QCoro::Task<> {
                seen << s;
                co_return;
            }));
        });
        EXPECT_EQ(refused.kind(), MASError::Kind::InvalidAppId);
        EXPECT_EQ(refused.text(), id);
        EXPECT_TRUE(refused.description().startsWith(QStringLiteral("Invalid Mac App Store app id: ")));
        // A refused id gets a single error state, with no installing report before it.
        EXPECT_EQ(seen, QList<UpdateState>{UpdateState::error(QStringLiteral("Update failed"))});
    }
    // No refused id ever reaches the tool.
    EXPECT_EQ(mas.callCount(), 0);
}

TEST_F(MASServiceTest, ListLinesParseByTheirFinalParenthesisedVersion) {
    struct Case {
        const char *line;
        QList<MASApp> expected;
    };
    // The version is the last parenthesised group ending the line, taken from its leftmost opening
    // bracket: in "Open ((1.0)" the version is "(1.0". The name is trimmed only when a version is
    // found, and an empty group "()" counts as no version.
    const QList<Case> cases = {
        {"123 Example App (2.1)", {{"123", "Example App", "2.1"}}},
        {"123 Example App (Pro) (2.1)", {{"123", "Example App (Pro)", "2.1"}}},
        {"123 Example App", {{"123", "Example App", ""}}},
        {"123", {{"123", "", ""}}},
        {"123 (2.1)", {{"123", "", "2.1"}}},
        {"123    Spaced Out   (3.0)", {{"123", "Spaced Out", "3.0"}}},
        {"123   Spaced Out", {{"123", "  Spaced Out", ""}}},
        {"  42 Trimmed (1)  ", {{"42", "Trimmed", "1"}}},
        {"123 Empty ()", {{"123", "Empty ()", ""}}},
        {"123 Name (with (nested) parts) (1.0)", {{"123", "Name (with (nested) parts)", "1.0"}}},
        {"123 Open ((1.0)", {{"123", "Open", "(1.0"}}},
        {"123 Closed (1.0))", {{"123", "Closed (1.0))", ""}}},
        {"123 Tail (1.0) x", {{"123", "Tail (1.0) x", ""}}},
        {"123 Arrow (1.0 -> 2.0)", {{"123", "Arrow", "1.0 -> 2.0"}}},
        {"123\tTabbed (1.0)", {}}, // a tab does not split: "123\tTabbed" is no id
        {"Warning: you are signed out (of the store)", {}},
        {"abc Example (1.0)", {}},
        {"-1 Negative (1.0)", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MASService::parseListOutput(QString::fromUtf8(c.line)), c.expected);
    }
    // CRLF, blank lines and U+2028 all end a line; blank lines give no entry.
    EXPECT_EQ(MASService::parseListOutput(QStringLiteral("1 A (1)\r\n\r\n2 B (2)\u20283 C (3)\n")),
              (QList<MASApp>{{"1", "A", "1"}, {"2", "B", "2"}, {"3", "C", "3"}}));
}

TEST_F(MASServiceTest, OutdatedLinesNeedAVersionPair) {
    struct Case {
        const char *line;
        QList<MASUpdate> expected;
    };
    // The arrow needs a space on each side, and the first group is greedy up to the last arrow, so
    // "(1 -> 2 -> 3)" gives current "1 -> 2" and available "3". Each side needs at least one
    // character, and a line without a pair gives no entry.
    const QList<Case> cases = {
        {"123 Example App (2.1 -> 2.2)", {{"123", "123", "Example App", "2.1", "2.2"}}},
        {"123 Example (Beta) App   (1.0 beta -> 1.0)", {{"123", "123", "Example (Beta) App", "1.0 beta", "1.0"}}},
        {"123 (1 -> 2)", {{"123", "123", "", "1", "2"}}},
        {"123 Example App (2.1)", {}},
        {"123 Example App (2.1->2.2)", {}},
        {"x123 Example App (2.1 -> 2.2)", {}},
        {"123 Example App (2.1 -> 2.2) trailing", {}},
        {"123 A -> B (1.0 -> 2.0)", {{"123", "123", "A -> B", "1.0", "2.0"}}},
        {"123 Chain (1 -> 2 -> 3)", {{"123", "123", "Chain", "1 -> 2", "3"}}},
        {"123 Open ((1.0 -> 2.0)", {{"123", "123", "Open", "(1.0", "2.0"}}},
        {"123 Spaced (1.0 ->  2.0)", {{"123", "123", "Spaced", "1.0", " 2.0"}}},
        {"123 Nested (x) (1.0 -> 2.0)", {{"123", "123", "Nested (x)", "1.0", "2.0"}}},
        {"123 Broken ((1) -> 2)", {}},
        {"123 Empty (1.0 -> )", {}},
        {"123 Empty ( -> 2.0)", {}},
        {"123 Short (->)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MASService::parseOutdatedOutput(QString::fromUtf8(c.line)), c.expected);
    }
}

// The parsers find the final version group by scanning. Their answer must be the one the plain
// reading of the line forms gives: the leftmost match of the patterns below on the rest of the
// line. Checked on many short lines made of the characters that matter.
TEST_F(MASServiceTest, ParsersAgreeWithTheLineFormsOnEveryMixOfTheirCharacters) {
    const QRegularExpression listForm(QStringLiteral("\\(([^)]+)\\)$"));
    const QRegularExpression outdatedForm(QStringLiteral("\\(([^)]+) -> ([^)]+)\\)$"));
    // Brackets, space, dash, greater-than, a letter and a digit: the characters the list and
    // outdated forms are built from.
    const QString alphabet = QStringLiteral("(()) -->a1");
    // A fixed seed gives the same 40000 lines on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (int n = 0; n < 40000; ++n) {
        QString body;
        // Bodies of 0 to 17 characters; each line is trimmed as the parsers trim it, and the "1 "
        // prefix supplies the id.
        const int length = int(random() % 18);
        for (int i = 0; i < length; ++i) body += alphabet.at(int(random() % alphabet.size()));
        const QString line = (QStringLiteral("1 ") + body).trimmed();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // The rest after the first space, empty when the trimmed line is just "1".
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        SCOPED_TRACE(line.toStdString());

        QList<MASApp> expectedApps;
        const auto l = listForm.match(rest);
        // Without a match the whole untrimmed rest is the name and the version is empty.
        if (l.hasMatch()) expectedApps.append({"1", rest.left(l.capturedStart()).trimmed(), l.captured(1)});
        else expectedApps.append({"1", rest, ""});
        ASSERT_EQ(MASService::parseListOutput(line), expectedApps);

        QList<MASUpdate> expectedUpdates;
        const auto o = outdatedForm.match(rest);
        // Without a match an outdated line gives no entry at all.
        if (o.hasMatch()) expectedUpdates.append({"1", "1", rest.left(o.capturedStart()).trimmed(), o.captured(1), o.captured(2)});
        ASSERT_EQ(MASService::parseOutdatedOutput(line), expectedUpdates);
    }
}

// A hostile line of 180 KB (a long run of "(" and arrows) is read correctly; its speed is
// measured in bench/MASBench.cpp.
TEST_F(MASServiceTest, ParsersReadAHostileLongLine) {
    // 30000 copies of the 6-character "(a -> " make 180000 characters.
    const QString arrows = QStringLiteral("(a -> ").repeated(30000);
    // The trailing " x" means no group closes the line, so outdated gives nothing and list keeps
    // the whole rest as the name.
    EXPECT_TRUE(MASService::parseOutdatedOutput(QStringLiteral("1 ") + arrows + QStringLiteral("b) x")).isEmpty());
    EXPECT_EQ(MASService::parseListOutput(QStringLiteral("1 ") + arrows + QStringLiteral("b) x")),
              (QList<MASApp>{{"1", arrows + QStringLiteral("b) x"), ""}}));

    // Ending in "b)", the leftmost match starts at the first bracket: the name is empty and the
    // current version runs from just after it to the last " -> ". That is arrows.mid(1) with its
    // final 4 characters removed.
    const QList<MASUpdate> closed = MASService::parseOutdatedOutput(QStringLiteral("1 ") + arrows + QStringLiteral("b)"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().appName, QString());
    EXPECT_EQ(closed.first().currentVersion, arrows.mid(1).chopped(4));
    EXPECT_EQ(closed.first().availableVersion, QStringLiteral("b"));

    // 90000 copies of "(a" make 180000 characters; with a closing ")" the version spans from the
    // first bracket, so the name is empty.
    const QString opens = QStringLiteral("(a").repeated(90000);
    EXPECT_EQ(MASService::parseListOutput(QStringLiteral("1 ") + opens + QStringLiteral(" x")), (QList<MASApp>{{"1", opens + QStringLiteral(" x"), ""}}));
    EXPECT_EQ(MASService::parseListOutput(QStringLiteral("1 ") + opens + QStringLiteral(")")), (QList<MASApp>{{"1", "", opens.mid(1)}}));
}

TEST_F(MASServiceTest, StoreRecordIsFoundByExactDisplayName) {
    // Matching is case-sensitive ("keynote" is skipped), and among equal names the first in the
    // list wins.
    Application app;
    app.displayName = QStringLiteral("Keynote");
    const QList<MASApp> list = {{"1", "keynote", "1"}, {"2", "Keynote", "2"}, {"3", "Keynote", "3"}};
    EXPECT_EQ(MASService::findMASApp(app, list), (MASApp{"2", "Keynote", "2"}));
    app.displayName = QStringLiteral("Pages");
    EXPECT_EQ(MASService::findMASApp(app, list), std::nullopt);
}

} // namespace
