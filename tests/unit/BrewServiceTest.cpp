/*
 * Exercises BrewService against fake brew executables and local HTTP and HTTPS servers. It covers
 * running commands, choosing between success, an administrator retry and the error kinds, finding
 * brew, spacing out brew update, downloading the cask index under size, time and redirect limits,
 * and the text of BrewError. The fixture clears the askpass variables from the process
 * environment, then builds an AskpassService and a BrewService that share one Logger. Command
 * tests go through run(), which awaits runBrewCommand and turns either its output or a ZendryError
 * into one string, while recorder() collects each reported UpdateState as text in progress.
 */
#include "FakeExecutable.h"
#include "TestHttpServer.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSslConfiguration>


using namespace zendry;
using test::FakeExecutable;

namespace {

// The six variables that only an administrator run may carry. SetUp removes them from the test's
// own environment, and plain runs are checked to contain none of them, so any one that is present
// shows an askpass environment leaked into a run.
const QStringList kAskpassVariables = {QStringLiteral("SUDO_ASKPASS"),          QStringLiteral("SSH_ASKPASS"),
                                       QStringLiteral("SSH_ASKPASS_REQUIRE"),   QStringLiteral("HOMEBREW_SUDO_ASKPASS"),
                                       QStringLiteral("SUDO_PROMPT"),           QStringLiteral("DISPLAY")};

// `data` as a gzip stream (RFC 1952), as a server sends a body with Content-Encoding: gzip.
QByteArray gzipped(const QByteArray &data) {
    // qCompress gives Qt's length, then a zlib stream: a two-byte head, the deflate data, a checksum.
    const QByteArray zlib = qCompress(data, 9);
    // Puts a fixed gzip header before the raw deflate data. mid(6) skips Qt's four length bytes
    // and the two-byte zlib head, and chopped(4) drops the four-byte zlib checksum, which gzip
    // replaces with its own trailer.
    QByteArray out = QByteArray::fromHex("1f8b0800000000000203") + zlib.mid(6).chopped(4);
    // The CRC-32 that the gzip trailer needs, taken over the uncompressed bytes; it starts with
    // all bits set and is inverted when written out.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // One bit per step: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the constant is XORed in only after a one is shifted out, without a
        // branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // Appends the inverted CRC, then the input length, each as four bytes with the low byte first;
    // a 5-byte input ends in 05 00 00 00. The length is cut to 32 bits, which is exact for every
    // body built here, the largest being 16 MiB.
    for (const quint32 word : {~crc, quint32(data.size())}) {
        for (int i = 0; i < 4; ++i) out.append(char((word >> (8 * i)) & 0xFF));
    }
    return out;
}

// A response whose body is gzipped and labelled Content-Encoding: gzip, so the client has to
// unpack it. /packed.json must then read as the plain body, and the 16 MiB bomb must trip the
// unpacking limit.
test::TestHttpServer::Response gzipResponse(const QByteArray &data) {
    test::TestHttpServer::Response r;
    r.body = gzipped(data);
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    return r;
}

// Reduces an UpdateState to the text compared in progress. An error keeps its message after
// "error:", and every kind not listed becomes "other", so an unexpected state shows up as a
// mismatch rather than being dropped.
QString stateText(const UpdateState &s) {
    switch (s.kind()) {
    case UpdateState::Kind::Initializing: return QStringLiteral("initializing");
    case UpdateState::Kind::Installing: return QStringLiteral("installing");
    case UpdateState::Kind::Error: return QStringLiteral("error:") + s.message();
    default: return QStringLiteral("other");
    }
}

// Builds on ZendryTest, whose locations, logs, path() and setLocations() the tests use to place
// fake brew files, read captured log lines and point the service at another temp folder or index
// URL.
class BrewServiceTest : public test::ZendryTest {
protected:
    // Order matters: the base SetUp runs first, the askpass variables are cleared before any
    // service exists, and the AskpassService is made before the BrewService that takes it by
    // reference.
    void SetUp() override {
        ZendryTest::SetUp();
        // Keep the test's own environment from leaking askpass settings into the runs we inspect.
        for (const QString &v : kAskpassVariables) qunsetenv(v.toUtf8().constData());
        askpass = std::make_unique<AskpassService>(logger);
        brew = std::make_unique<BrewService>(logger, *askpass);
    }

    // A fake brew at one of the known locations; index 0 is the first path the locator tries and
    // index 1 the second.
    FakeExecutable makeBrew(int index = 0) { return FakeExecutable(locations.brewPaths[index]); }

    // Returns a progress callback that appends each state's text to progress and completes at
    // once, so it never delays the command. It captures this, so it must not outlive the fixture.
    ProgressCallback recorder() {
        return [this](UpdateState s) -> QCoro::Task<> {
            progress << stateText(s);
            co_return;
        };
    }

    // Runs the command; the outcome as text: the output, or the error's plain form.
    QString run(const QStringList &args, bool requiresAdmin, bool tolerates, bool hasAdmin) {
        // A success is prefixed with "ok:" so that an empty output ("ok:") differs from any error
        // text. An exception that is not a ZendryError passes through to the test.
        try {
            return QStringLiteral("ok:") + test::await(brew->runBrewCommand(args, requiresAdmin, tolerates, recorder(), hasAdmin));
        } catch (const ZendryError &e) {
            // debugText gives the error in its enumeration form, such as
            // BrewError.adminPermissionRequired, or commandFailed with its message and stderr.
            return e.debugText();
        }
    }

    // Declared before the services, so it is built first and destroyed last; both services are
    // given this one Logger.
    Logger logger;
    // Declared before brew, so brew is destroyed first and the AskpassService it was given by
    // reference outlives it.
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brew;
    // Texts from recorder(), in the order the service reported them; tests that make several runs
    // clear it between them.
    QStringList progress;
};

// Checks one plain run from start to end: the arguments, working folder and environment the fake
// saw, the trimmed output, the progress, the exact log lines, and the cached brew path.
TEST_F(BrewServiceTest, APlainRunPassesArgumentsEnvironmentAndFolderAndReturnsTrimmedOutput) {
    auto fake = makeBrew();
    // The fake answers this argument line with exit 0 and this output. Trimming removes the
    // leading newline and spaces and the trailing space and blank lines, but keeps the newline
    // between the two names.
    fake.on(QStringLiteral("list --cask"), FakeExecutable::ok("\n  firefox\nvisual-studio-code \n\n"));
    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--cask")}, false, false, false), QStringLiteral("ok:firefox\nvisual-studio-code"));

    // ASSERT rather than EXPECT, because first() below would be invalid if the fake never ran.
    ASSERT_EQ(fake.callCount(), 1);
    const auto call = fake.calls().first();
    EXPECT_EQ(call.args, (QStringList{QStringLiteral("list"), QStringLiteral("--cask")}));
    // brew runs in the test's home folder.
    EXPECT_EQ(call.cwd, path(QStringLiteral("home")));
    // These two variables are set on every run, plain or administrator.
    EXPECT_EQ(call.env.value(QStringLiteral("HOMEBREW_NO_AUTO_UPDATE")), QStringLiteral("1"));
    EXPECT_EQ(call.env.value(QStringLiteral("HOMEBREW_NO_ENV_HINTS")), QStringLiteral("1"));
    EXPECT_EQ(call.env.value(QStringLiteral("PATH")), qEnvironmentVariable("PATH")) << "the own environment is kept";
    // A plain run gets none of the askpass variables.
    for (const QString &v : kAskpassVariables) EXPECT_FALSE(call.env.contains(v)) << v.toStdString();

    // A success reports no final state, only initializing and then installing.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("initializing"), QStringLiteral("installing")}));
    // The admin flags are logged twice, once when the command is taken and once when the process
    // starts; both are false here.
    EXPECT_EQ(logs->texts(), (QStringList{
                                 QStringLiteral("[INFO] Executing brew command: list --cask"),
                                 QStringLiteral("[INFO] Admin required: false, Admin permission granted: false"),
                                 QStringLiteral("[INFO] Starting brew process with arguments: [\"list\", \"--cask\"]"),
                                 QStringLiteral("[INFO] Admin required: false, Has permission: false"),
                                 QStringLiteral("[INFO] Brew process completed with exit status: 0"),
                                 QStringLiteral("[INFO] Brew command completed successfully"),
                             }));
    // Finding brew in order to run it also fills the cache with the first known path.
    EXPECT_EQ(brew->cachedBrewPath(), locations.brewPaths[0]);
}

// A service that goes while its brew runs: brew runs on to its end, and the command that awaited it
// never resumes into the freed service (it stays parked, as work in flight at the program's end).
TEST_F(BrewServiceTest, ACommandWhoseServiceIsGoneNeverResumesIntoIt) {
    auto fake = makeBrew();
    // holdRun keeps the fake process waiting at a gate until it is released, so the service can be
    // destroyed while brew is still running.
    const FakeExecutable::HeldRun held = fake.holdRun(QStringLiteral("list --cask"), FakeExecutable::ok("done"));

    // A raw pointer, not the unique_ptr, so the job does not keep the service alive once
    // brew.reset() destroys it.
    BrewService *service = brew.get();
    // The job starts the command on its own; its cancellation token is ignored.
    auto command = async::Job<QString>::start([service, this](async::CancellationToken) {
        return service->runBrewCommand({QStringLiteral("list"), QStringLiteral("--cask")}, false, false, recorder(), false);
    });
    // Waits until brew has reached the gate once and the service has reported installing, so the
    // reset below lands in the middle of the run.
    ASSERT_TRUE(test::spinUntil([&] { return held.gate()->arrivals() == 1 && progress.contains(QStringLiteral("installing")); }));
    brew.reset();
    // A snapshot of the log, to show that the destroyed service writes nothing more.
    const QStringList linesBefore = logs->texts();

    // Lets the held brew finish and waits for its end, which is the moment a live service would
    // resume.
    ASSERT_TRUE(held.releaseAndWaitForEnd());

    // The job is unfinished because its coroutine was never resumed, neither with a result nor
    // with an error.
    EXPECT_FALSE(command.isFinished()) << "the command never resumed";
    EXPECT_EQ(logs->texts(), linesBefore) << "nothing was logged after the service went";
    // No error state was reported after installing.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("initializing"), QStringLiteral("installing")}));
}

// A successful run whose output is not valid UTF-8 returns empty output. A failed run keeps its
// text with the bad bytes replaced, as the table below shows.
TEST_F(BrewServiceTest, OutputThatIsNotUtf8ReadsAsEmpty) {
    auto fake = makeBrew();
    fake.on(QStringLiteral("--version"), FakeExecutable::ok("caf\xe9 \xff\xfe\n"));
    // This multibyte sequence is valid, so the output is kept and only its trailing newline is
    // trimmed.
    fake.on(QStringLiteral("info"), FakeExecutable::ok("Homebrew 4.2 \xe2\x9c\x93\n")); // valid UTF-8 stays
    EXPECT_EQ(run({QStringLiteral("--version")}, false, false, false), QStringLiteral("ok:"));
    EXPECT_EQ(run({QStringLiteral("info")}, false, false, false), QStringLiteral("ok:Homebrew 4.2 \u2713"));
}

// The rules that decide between success, a retry with administrator rights, a missing permission
// and brew's own failure.
TEST_F(BrewServiceTest, RetryToleranceAndPermissionRules) {
    using R = FakeExecutable::Response;
    // The outdated query in JSON form, the command that the tolerance of exit status 1 applies to.
    const QStringList outdated = {QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("--greedy"), QStringLiteral("--json")};
    // An install with --adopt, used for the failure, permission and retry cases.
    const QStringList install = {QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("--adopt"), QStringLiteral("foo")};
    struct Case {
        const char *what;
        QStringList args;
        bool requiresAdmin, tolerates, hasAdmin;
        QList<R> responses;
        QString outcome;
        QList<bool> adminRuns; // per brew run: whether it had the askpass environment
        QStringList progress;
        QStringList mustLog;
    };
    // adminPermissionRequired carries no payload, so its debug text is just the name.
    const QString adminRequired = QStringLiteral("BrewError.adminPermissionRequired");
    // The progress sequences: a failure ends with an error state, an admin-required outcome
    // reports no error state, and a retry reports installing a second time.
    const QStringList initInstallError = {QStringLiteral("initializing"), QStringLiteral("installing"), QStringLiteral("error:Command failed")};
    const QStringList initInstall = {QStringLiteral("initializing"), QStringLiteral("installing")};
    const QStringList retried = {QStringLiteral("initializing"), QStringLiteral("installing"), QStringLiteral("installing")};
    // Each case lists the fake's responses in order. With hasAdmin false, a sudo password
    // complaint on stdout or stderr, or the failure of a requiresAdmin run, becomes
    // adminPermissionRequired. With hasAdmin true, a failed plain run gets exactly one rerun with
    // the askpass environment, and a run that starts with it gets none. A tolerated outdated run
    // with exit 1 is a success only if it printed non-blank valid UTF-8. A run killed by a signal,
    // logged as status 129, is never tolerated.
    const QList<Case> cases = {
        {"plain failure without permission is brew's own failure", install, false, false, false,
         {FakeExecutable::fail(1, "Error: Cask 'foo' is unavailable", "Warning: something")},
         QStringLiteral("BrewError.commandFailed(message: \"Error: Cask 'foo' is unavailable\", stderr: Optional(\"Warning: something\"))"),
         {false}, initInstallError,
         {QStringLiteral("[ERROR] Brew command failed with status 1: Error: Cask 'foo' is unavailable")}},
        {"a failure whose output is not UTF-8 keeps its text, invalid bytes replaced", install, false, false, false,
         {FakeExecutable::fail(1, "caf\xe9 \xff", "Error: \xe9" "chec")},
         QStringLiteral("BrewError.commandFailed(message: \"caf\uFFFD \uFFFD\", stderr: Optional(\"Error: \uFFFDchec\"))"),
         {false}, initInstallError,
         {QStringLiteral("[ERROR] Brew command failed with status 1: caf\uFFFD \uFFFD"), QStringLiteral("[ERROR] Brew stderr: Error: \uFFFDchec")}},
        {"sudo without a terminal means the permission is missing", install, false, false, false,
         {FakeExecutable::fail(1, "", "sudo: a terminal is required to read the password")},
         adminRequired, {false}, initInstall,
         {QStringLiteral("[ERROR] Brew command failed and admin permission not granted by user")}},
        {"sudo asking for a password on stdout", install, false, false, false,
         {FakeExecutable::fail(1, "sudo: a password is required", "")}, adminRequired, {false}, initInstall, {}},
        {"sudo given no password", install, false, false, false,
         {FakeExecutable::fail(1, "", "sudo: no password was provided")}, adminRequired, {false}, initInstall,
         {QStringLiteral("[ERROR] SUDO_ASKPASS was not used by sudo. Environment may not have propagated correctly."),
          QStringLiteral("[ERROR] Expected askpass path: nil")}},
        {"a command that needs root, without permission, runs plainly and needs the permission", install, true, false, false,
         {FakeExecutable::fail(1, "boom")}, adminRequired, {false}, initInstall, {}},
        {"with permission a failed plain run is retried once as administrator", install, false, false, true,
         {FakeExecutable::fail(1, "first"), FakeExecutable::fail(2, "second", "second err")},
         QStringLiteral("BrewError.commandFailed(message: \"second\", stderr: Optional(\"second err\"))"), {false, true},
         retried + QStringList{QStringLiteral("error:Command failed")},
         {QStringLiteral("[INFO] Brew command failed, retrying with admin privileges..."), QStringLiteral("[INFO] First attempt failed with: first"),
          QStringLiteral("[ERROR] Brew command failed even with admin privileges. Status: 2"), QStringLiteral("[ERROR] Final output: second")}},
        {"a retry that succeeds returns its own output", install, false, false, true,
         {FakeExecutable::fail(1, "first"), FakeExecutable::ok("adopted\n")}, QStringLiteral("ok:adopted"), {false, true}, retried, {}},
        {"an administrator run is not retried", install, true, false, true,
         {FakeExecutable::fail(1, "nope")}, QStringLiteral("BrewError.commandFailed(message: \"nope\", stderr: Optional(\"\"))"), {true},
         initInstallError, {}},
        {"outdated with status 1 is a success", outdated, false, true, false,
         {FakeExecutable::fail(1, "[{\"name\":\"foo\"}]\n")}, QStringLiteral("ok:[{\"name\":\"foo\"}]"), {false}, initInstall,
         {QStringLiteral("[ERROR] Brew command failed with status 1"), QStringLiteral("[ERROR] Brew stdout: [{\"name\":\"foo\"}]")}},
        {"a tolerated status 1 is never retried as administrator", outdated, false, true, true,
         {FakeExecutable::fail(1, "[]"), FakeExecutable::ok("second run")}, QStringLiteral("ok:[]"), {false}, initInstall, {}},
        {"outdated with status 2 fails without a retry when not permitted", outdated, false, true, false,
         {FakeExecutable::fail(2, "broken", "Error: bad")},
         QStringLiteral("BrewError.commandFailed(message: \"broken\", stderr: Optional(\"Error: bad\"))"), {false}, initInstallError,
         {QStringLiteral("[ERROR] Brew command failed with status 2: broken")}},
        {"the tolerance needs an argument equal to outdated", {QStringLiteral("install"), QStringLiteral("outdated-app")}, false, true, false,
         {FakeExecutable::fail(1, "x")}, QStringLiteral("BrewError.commandFailed(message: \"x\", stderr: Optional(\"\"))"), {false},
         initInstallError, {}},
        {"without the tolerance outdated with status 1 fails", outdated, false, false, false,
         {FakeExecutable::fail(1, "[]")}, QStringLiteral("BrewError.commandFailed(message: \"[]\", stderr: Optional(\"\"))"), {false},
         initInstallError, {}},
        // Exit 1 is an answer only when brew printed one: a network failure or an error also ends
        // with 1, and must never read as "nothing is outdated".
        {"outdated with status 1 and nothing printed fails", outdated, false, true, false,
         {FakeExecutable::fail(1, "", "Error: Failed to connect to formulae.brew.sh")},
         QStringLiteral("BrewError.commandFailed(message: \"brew ended with status 1 without printing an answer\", "
                        "stderr: Optional(\"Error: Failed to connect to formulae.brew.sh\"))"),
         {false}, initInstallError, {QStringLiteral("[ERROR] Brew command failed with status 1: ")}},
        {"outdated with status 1 and only blanks printed fails", outdated, false, true, false,
         {FakeExecutable::fail(1, " \n\n", "")},
         QStringLiteral("BrewError.commandFailed(message: \"brew ended with status 1 without printing an answer\", stderr: Optional(\"\"))"),
         {false}, initInstallError, {}},
        {"outdated with status 1 and output that is not UTF-8 fails", outdated, false, true, false,
         {FakeExecutable::fail(1, "[{\"name\":\"caf\xe9\"}]", "")},
         QStringLiteral("BrewError.commandFailed(message: \"brew printed output that is not valid UTF-8\", stderr: Optional(\"\"))"),
         {false}, initInstallError, {QStringLiteral("[ERROR] Brew output is not valid UTF-8")}},
        {"outdated with status 0 and output that is not UTF-8 fails", outdated, false, true, false,
         {FakeExecutable::ok("\xff\xfe")},
         QStringLiteral("BrewError.commandFailed(message: \"brew printed output that is not valid UTF-8\", stderr: Optional(\"\"))"),
         {false}, initInstallError, {QStringLiteral("[ERROR] Brew output is not valid UTF-8")}},
        {"outdated with status 0 and nothing printed is an answer", {QStringLiteral("outdated"), QStringLiteral("--cask"), QStringLiteral("foo")},
         false, true, false, {FakeExecutable::ok()}, QStringLiteral("ok:"), {false}, initInstall, {}},
        {"with permission an unanswered outdated is retried once as administrator", outdated, false, true, true,
         {FakeExecutable::fail(1, "", "Error: offline"), FakeExecutable::fail(1, "", "Error: still offline")},
         QStringLiteral("BrewError.commandFailed(message: \"brew ended with status 1 without printing an answer\", "
                        "stderr: Optional(\"Error: still offline\"))"),
         {false, true}, retried + QStringList{QStringLiteral("error:Command failed")}, {}},
        {"the tolerance belongs to the outdated command, not to a cask named outdated",
         {QStringLiteral("upgrade"), QStringLiteral("--cask"), QStringLiteral("--force"), QStringLiteral("outdated"), QStringLiteral("--no-quarantine")},
         false, true, false, {FakeExecutable::fail(1, "==> Upgrading outdated", "Error: download failed")},
         QStringLiteral("BrewError.commandFailed(message: \"==> Upgrading outdated\", stderr: Optional(\"Error: download failed\"))"),
         {false}, initInstallError, {}},
        {"a process killed by a signal is never tolerated", outdated, false, true, false,
         {R{0, "partial", {}, 0, QStringLiteral("kill -HUP $$")}},
         QStringLiteral("BrewError.commandFailed(message: \"partial\", stderr: Optional(\"\"))"), {false}, initInstallError,
         {QStringLiteral("[INFO] Brew process completed with exit status: 129")}},
    };
    for (const Case &c : cases) {
        // Labels every failure below with the case's description.
        SCOPED_TRACE(c.what);
        auto fake = makeBrew();
        // Runs beyond the listed responses fall back to a plain success, so an unexpected extra
        // run is caught by the call count check.
        fake.setDefault(FakeExecutable::ok());
        // "*" matches any arguments; the listed responses are used one per run, in order.
        fake.on(QStringLiteral("*"), c.responses);
        // The fixture is shared by all cases, so progress and logs are emptied before each one.
        progress.clear();
        logs->clear();
        EXPECT_EQ(run(c.args, c.requiresAdmin, c.tolerates, c.hasAdmin), c.outcome);
        const auto calls = fake.calls();
        // The number of brew runs must equal the number of expected environments: one, or two when
        // a retry happened.
        ASSERT_EQ(calls.size(), c.adminRuns.size());
        for (int i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].args, c.args);
            if (c.adminRuns[i]) {
                // The script path comes from the fixture's own AskpassService, the one the
                // BrewService was built with; an absent path becomes an empty string.
                const QString script = test::await(askpass->getAskpassHelperPath()).value_or(QString());
                EXPECT_EQ(calls[i].env.value(QStringLiteral("SUDO_ASKPASS")), script);
                EXPECT_EQ(calls[i].env.value(QStringLiteral("SSH_ASKPASS")), script);
                EXPECT_EQ(calls[i].env.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
                EXPECT_EQ(calls[i].env.value(QStringLiteral("HOMEBREW_SUDO_ASKPASS")), QStringLiteral("1"));
                EXPECT_TRUE(calls[i].env.contains(QStringLiteral("SUDO_PROMPT")));
                // SUDO_PROMPT is present but empty. The contains check tells this apart from an
                // unset variable, which value() would also read as empty.
                EXPECT_EQ(calls[i].env.value(QStringLiteral("SUDO_PROMPT")), QString());
                EXPECT_EQ(calls[i].env.value(QStringLiteral("DISPLAY")), QStringLiteral(":0"));
                // Building the askpass environment logs the script path in three lines.
                EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Using askpass helper: ") + script));
                EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] SUDO_ASKPASS environment variable set to: ") + script));
                EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Environment variables set: HOMEBREW_SUDO_ASKPASS=1, SUDO_ASKPASS=") + script));
            } else {
                // Plain runs carry none of the askpass variables, and this includes a first run
                // that is later retried.
                for (const QString &v : kAskpassVariables) EXPECT_FALSE(calls[i].env.contains(v)) << v.toStdString();
            }
            // Auto update stays off in every run, retries included.
            EXPECT_EQ(calls[i].env.value(QStringLiteral("HOMEBREW_NO_AUTO_UPDATE")), QStringLiteral("1"));
        }
        EXPECT_EQ(progress, c.progress);
        for (const QString &line : c.mustLog) EXPECT_TRUE(logs->contains(line)) << line.toStdString();
        // The two outcomes log different errors: an admin-required case never logs the status line
        // with a colon, and any other case never logs the permission line.
        if (c.outcome == adminRequired)
            EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[ERROR] Brew command failed with status 1:")));
        else
            EXPECT_FALSE(logs->contains(QStringLiteral("[ERROR] Brew command failed and admin permission not granted by user")));
    }
}

// A missing brew is reported before anything is logged or any progress is sent, even with hasAdmin
// set. The miss is not cached, so a brew that appears later at the second known path is found by
// the next check.
TEST_F(BrewServiceTest, WithoutBrewNothingIsLoggedOrReportedAndALaterInstallIsFound) {
    EXPECT_EQ(run({QStringLiteral("--version")}, false, false, true), QStringLiteral("BrewError.homebrewNotFound"));
    EXPECT_TRUE(logs->texts().isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    // No path is cached after a failed search.
    EXPECT_FALSE(brew->cachedBrewPath());
    EXPECT_FALSE(test::await(brew->isInstalled()));

    // Only the second location exists now, so brew must be found there.
    auto fake = makeBrew(1);
    EXPECT_TRUE(test::await(brew->isInstalled()));
    EXPECT_EQ(brew->cachedBrewPath(), locations.brewPaths[1]);
    // The run now reaches the fake, whose unconfigured answer here is a success with no output.
    EXPECT_EQ(run({QStringLiteral("--version")}, false, false, false), QStringLiteral("ok:"));
}

// The locator returns the first known path at which any file system entry exists, whatever its
// type or permissions.
TEST_F(BrewServiceTest, LocatorChecksTheKnownPathsInOrderAndOnlyForExistence) {
    struct Case {
        const char *what;
        std::function<void(const QStringList &)> prepare;
        // The index into locations.brewPaths of the expected result, or none.
        std::optional<int> found;
    };
    const QList<Case> cases = {
        {"nothing", [](const QStringList &) {}, std::nullopt},
        {"both exist: the first wins", [](const QStringList &p) { FakeExecutable a(p[0]), b(p[1]); }, 0},
        {"only the second", [](const QStringList &p) { FakeExecutable b(p[1]); }, 1},
        {"a folder named brew counts", [](const QStringList &p) { QDir().mkpath(p[0]); }, 0},
        {"a file without the executable bit counts", [](const QStringList &p) {
             // Creates the parent folder and an empty file with default permissions; QFile closes
             // it when the lambda returns.
             QDir().mkpath(QFileInfo(p[1]).absolutePath());
             QFile f(p[1]);
             f.open(QIODevice::WriteOnly);
         }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files and folders are removed, since an earlier case may have left either one at a
        // known path.
        for (const QString &p : locations.brewPaths) {
            QFile::remove(p);
            QDir(p).removeRecursively();
        }
        // FakeExecutable objects made in a case go out of scope at once, yet their files stay, as
        // the expectations show.
        c.prepare(locations.brewPaths);
        // A fresh service for each case, so no path cached by an earlier case or by the fixture's
        // service affects the search.
        BrewService fresh(logger, *askpass);
        EXPECT_EQ(fresh.findBrewPath(), c.found ? std::optional<QString>(locations.brewPaths[*c.found]) : std::nullopt);
        EXPECT_EQ(test::await(fresh.isInstalled()), c.found.has_value());
        // After isInstalled, the cache holds what the search finds, including nothing.
        EXPECT_EQ(fresh.cachedBrewPath(), fresh.findBrewPath());
    }
}

// Once a path is cached, isInstalled does not look at the disk again, and running the missing file
// fails when the process starts.
TEST_F(BrewServiceTest, AKnownBrewIsNotSearchedAgainAndAStartFailureIsAPlatformError) {
    { FakeExecutable fake(locations.brewPaths[0]); }
    // The first check finds the file and caches its path.
    ASSERT_TRUE(test::await(brew->isInstalled()));
    // Removing the file does not clear the cache, so the second check still answers true.
    QFile::remove(locations.brewPaths[0]);
    EXPECT_TRUE(test::await(brew->isInstalled()));
    // A failure to start the process comes out as a PlatformError with a description, not as a
    // BrewError.
    try {
        test::await(brew->runBrewCommand({QStringLiteral("--version")}, false, false, recorder(), false));
        FAIL() << "expected a start failure";
    } catch (const PlatformError &e) {
        EXPECT_FALSE(e.description().isEmpty());
    }
    // The start failure ends the command after initializing, with no installing or error state.
    EXPECT_EQ(progress, QStringList{QStringLiteral("initializing")});
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] Brew process completed")));
}

// An administrator run needs the askpass script first. When the script cannot be made, the command
// fails before brew is started.
TEST_F(BrewServiceTest, AnAdministratorRunFailsWhenTheAskpassScriptCannotBeMade) {
    auto fake = makeBrew();
    // A regular file at the path then used as the temp folder, so nothing can be created inside
    // it.
    QFile blocker(path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    setLocations([&](Locations &l) { l.tempDir = path(QStringLiteral("blocked")); });
    // requiresAdmin and hasAdmin are both true, so the command asks for the askpass environment at
    // once; the same text is both message and stderr.
    EXPECT_EQ(run({QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("pkgapp")}, true, false, true),
              QStringLiteral("BrewError.commandFailed(message: \"Cannot create askpass helper\", stderr: Optional(\"Cannot create askpass helper\"))"));
    EXPECT_TRUE(logs->contains(QStringLiteral("[ERROR] Failed to create askpass helper - admin operations will fail")));
    // brew was never run.
    EXPECT_EQ(fake.callCount(), 0);
    EXPECT_EQ(progress, QStringList{QStringLiteral("initializing")});
}

// brew update is held off until 1800 seconds after its last success, measured on a manual clock. A
// failed update records no time, so it does not delay the next attempt.
TEST_F(BrewServiceTest, UpdateRunsAtMostOnceIn1800SecondsOfASuccess) {
    ManualClock clock;
    // Makes the service read the time from the manual clock.
    Clock::setCurrent(&clock);
    auto fake = makeBrew();
    // Three update runs, answered in order: a failure, a success with output, and a success with
    // none.
    fake.on(QStringLiteral("update"), QList<FakeExecutable::Response>{FakeExecutable::fail(1, "Error: network down"),
                                                                      FakeExecutable::ok("Already up-to-date.\n"),
                                                                      FakeExecutable::ok("")});

    // A failure is logged with brew's own message and not recorded.
    test::await(brew->updateBrewIfNeeded());
    // The warning carries the BrewError description, which includes brew's output for a failure
    // without stderr.
    EXPECT_TRUE(logs->contains(QStringLiteral("[WARNING] brew update failed: Homebrew command failed: Error: network down")));
    // Only a success records a time.
    EXPECT_FALSE(brew->lastUpdateTime());

    clock.advance(60);
    logs->clear();
    test::await(brew->updateBrewIfNeeded());
    // Both attempts ran, so the failure did not block another try a minute later.
    EXPECT_EQ(fake.callCount(), 2);
    // The success records the clock's current time.
    EXPECT_EQ(brew->lastUpdateTime(), clock.now());
    // The update logs this before going through the common command path, whose log lines follow.
    EXPECT_EQ(logs->texts().first(), QStringLiteral("[INFO] Running brew update..."));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Admin required: false, Admin permission granted: false")));
    // The success line and the trimmed output are the last two lines.
    EXPECT_EQ(logs->texts().mid(logs->texts().size() - 2),
              (QStringList{QStringLiteral("[INFO] brew update completed successfully"),
                           QStringLiteral("[INFO] brew update output: Already up-to-date.")}));

    const QDateTime success = clock.now();
    // Just after and just before the 1800 s mark the update is skipped, with only this line
    // logged; 1799.999 s becomes addMSecs(1799999).
    for (double at : {1.0, 1799.999}) {
        clock.set(success.addMSecs(qint64(at * 1000)));
        logs->clear();
        test::await(brew->updateBrewIfNeeded());
        EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Skipping brew update - last update was less than 30 minutes ago")});
    }
    // A clock set 10 seconds before the recorded success, so the last update looks like it lies in
    // the future.
    clock.set(success.addSecs(-10)); // a recorded time in the future also skips
    test::await(brew->updateBrewIfNeeded());
    EXPECT_EQ(fake.callCount(), 2);

    // The update runs again once the interval is reached, not only after it has passed.
    clock.set(success.addSecs(1800)); // exactly 1800 s runs again; empty output logs no output line
    logs->clear();
    test::await(brew->updateBrewIfNeeded());
    EXPECT_EQ(fake.callCount(), 3);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] brew update completed successfully")));
    EXPECT_FALSE(logs->containsPrefix(QStringLiteral("[INFO] brew update output:")));
    // No update run got the askpass environment.
    for (const auto &call : fake.calls()) EXPECT_FALSE(call.env.contains(QStringLiteral("SUDO_ASKPASS")));
}

// Without brew, the update logs its start line and the not-found warning, and throws nothing.
TEST_F(BrewServiceTest, UpdateWithoutBrewLogsAndReturns) {
    test::await(brew->updateBrewIfNeeded());
    EXPECT_EQ(logs->texts(), (QStringList{QStringLiteral("[INFO] Running brew update..."),
                                          QStringLiteral("[WARNING] brew update failed: Homebrew is not installed or not found in standard locations")}));
}

// Redirected and gzipped answers both give the same body. Any status other than 200 is
// apiRequestFailed, an empty URL is invalidAPIURL, and a transport failure passes on as a
// PlatformError.
TEST_F(BrewServiceTest, FetchesTheCaskIndexAndRejectsAnythingButStatus200) {
    test::TestHttpServer server;
    const QByteArray body = "[{\"token\":\"firefox\"}]";
    server.setBody(QStringLiteral("/api/cask.json"), body);
    server.setBody(QStringLiteral("/missing.json"), "not here", 404);
    server.setBody(QStringLiteral("/broken.json"), "oops", 500);
    server.setRedirect(QStringLiteral("/moved.json"), server.url(QStringLiteral("/api/cask.json")).toString());
    server.setResponse(QStringLiteral("/packed.json"), gzipResponse(body));

    // Points the service at url and returns the body, or the error's debug text and description,
    // or just "platform" for a PlatformError.
    auto fetch = [&](const QString &url) -> QString {
        setLocations([&](Locations &l) { l.caskIndexUrl = url; });
        try {
            return QString::fromUtf8(test::await(brew->fetchCaskIndexData()));
        } catch (const BrewError &e) {
            return e.debugText() + QStringLiteral(" / ") + e.description();
        } catch (const PlatformError &e) {
            return QStringLiteral("platform");
        }
    };
    EXPECT_EQ(fetch(server.url(QStringLiteral("/api/cask.json")).toString()), QString::fromUtf8(body));
    // A successful fetch logs one line.
    EXPECT_EQ(logs->texts(), QStringList{QStringLiteral("[INFO] Fetching casks from Homebrew API")});
    EXPECT_EQ(fetch(server.url(QStringLiteral("/moved.json")).toString()), QString::fromUtf8(body));
    EXPECT_EQ(fetch(server.url(QStringLiteral("/packed.json")).toString()), QString::fromUtf8(body));
    const QString apiFailed = QStringLiteral("BrewError.apiRequestFailed / Failed to fetch data from Homebrew API");
    EXPECT_EQ(fetch(server.url(QStringLiteral("/missing.json")).toString()), apiFailed);
    EXPECT_EQ(fetch(server.url(QStringLiteral("/broken.json")).toString()), apiFailed);
    // An empty URL is rejected before any request.
    EXPECT_EQ(fetch(QString()), QStringLiteral("BrewError.invalidAPIURL / Invalid Homebrew API URL"));

    // Nobody listens on this port any more: the transport error is passed on.
    quint16 closedPort;
    {
        // This server is destroyed at the end of the block, so its port is free and a connection
        // to it fails.
        test::TestHttpServer gone;
        closedPort = gone.port();
    }
    EXPECT_EQ(fetch(QStringLiteral("http://127.0.0.1:%1/api/cask.json").arg(closedPort)), QStringLiteral("platform"));
}

// An answer that never ends, one that announces more than the cap, one that trickles past the
// deadline, one that stops sending and a compressed one that unpacks to far more than it is (a
// "gzip bomb") are each cut off with an error that says which limit stopped it; the next download
// is served as usual.
TEST_F(BrewServiceTest, TheCaskIndexDownloadStopsAtItsSizeCapDeadlineAndIdleTimeOut) {
    // The manual clock drives the overall deadline; the idle time-out runs on real time, as its
    // case notes.
    ManualClock clock;
    Clock::setCurrent(&clock);
    test::TestHttpServer server;
    const QByteArray body = "[{\"token\":\"firefox\",\"version\":\"1\"}]";
    server.setBody(QStringLiteral("/api/cask.json"), body);
    test::TestHttpServer::Response endless;
    // 64 KiB of spaces, sent again and again with no end.
    endless.body = QByteArray(64 * 1024, ' ');
    endless.endless = true;
    server.setResponse(QStringLiteral("/endless.json"), endless);
    // One byte more than the 1 MiB cap set below.
    server.setBody(QStringLiteral("/large.json"), QByteArray((1 << 20) + 1, ' '));
    test::TestHttpServer::Response trickle;
    trickle.body = body;
    // Sends the small body slowly, 20 ms at a time. hold() keeps it from finishing until release()
    // at the end.
    trickle.trickleMs = 20;
    server.setResponse(QStringLiteral("/trickle.json"), trickle);
    server.hold(QStringLiteral("/trickle.json"));
    // An empty response that is held back, so the client gets nothing at all.
    server.setResponse(QStringLiteral("/silent.json"), test::TestHttpServer::Response{});
    server.hold(QStringLiteral("/silent.json"));
    // 16 MiB of spaces compresses to a small body that unpacks to far more than the cap.
    server.setResponse(QStringLiteral("/bomb.json"), gzipResponse(QByteArray(16 << 20, ' ')));

    BrewService::IndexDownloadLimits limits;
    // 1 << 20 bytes, which the error text calls 1 MB.
    limits.maxBytes = 1 << 20;
    const QString stopped = QStringLiteral("Downloading the Homebrew cask index was stopped: ");
    struct Case {
        QString path;
        QString failure;
        bool passDeadline = false; // the clock moves past the deadline once the download waits on it
        std::chrono::milliseconds idleTimeout = std::chrono::minutes(1);
    };
    const QList<Case> cases = {
        {QStringLiteral("/endless.json"), stopped + QStringLiteral("the answer grew past 1 MB")},
        {QStringLiteral("/large.json"), stopped + QStringLiteral("the answer grew past 1 MB")},
        {QStringLiteral("/trickle.json"), stopped + QStringLiteral("it took longer than 10 minutes"), true},
        // Nothing at all arrives: the idle time-out (of real time, short here) ends it.
        {QStringLiteral("/silent.json"), stopped + QStringLiteral("the server sent nothing for 1 second"), false, std::chrono::milliseconds(200)},
        {QStringLiteral("/bomb.json"), QStringLiteral("Unpacking the compressed answer was stopped: it unpacks to more than the size "
                                                      "limit for compressed answers allows, or it is damaged.")},
    };
    for (const Case &c : cases) {
        // Each case sets its own idle time-out; the rest of limits stays the same.
        limits.idleTimeout = c.idleTimeout;
        brew->setIndexDownloadLimits(limits);
        setLocations([&](Locations &l) { l.caskIndexUrl = server.url(c.path).toString(); });
        QString failure;
        try {
            // For the deadline case the manual clock is moved by 600 seconds, the ten minutes the
            // error names, once the download starts waiting.
            if (c.passDeadline) test::awaitPastPause(clock, 600, brew->fetchCaskIndexData());
            else test::await(brew->fetchCaskIndexData());
        } catch (const PlatformError &e) {
            // Every limit failure is a PlatformError whose description names the limit; a download
            // that succeeded would leave failure empty and fail the check.
            failure = e.description();
        }
        EXPECT_EQ(failure, c.failure) << c.path.toStdString();
        // A normal download afterwards shows that a stopped download leaves the service usable.
        setLocations([&](Locations &l) { l.caskIndexUrl = server.url(QStringLiteral("/api/cask.json")).toString(); });
        EXPECT_EQ(test::await(brew->fetchCaskIndexData()), body) << "after " << c.path.toStdString();
    }
    // Releases the held requests and resets the global clock before the servers and the clock go
    // out of scope.
    server.release(QStringLiteral("/trickle.json"));
    server.release(QStringLiteral("/silent.json"));
    Clock::setCurrent(nullptr);
}

// The index download follows redirects one hop at a time: up to ten, to HTTP or HTTPS, never from
// HTTPS down to HTTP. Past that it stops with an error that says why, asking nothing more.
TEST_F(BrewServiceTest, TheCaskIndexDownloadFollowsUpToTenCheckedRedirects) {
    test::TestHttpServer server;
    test::TestHttpsServer secure;
    // Trusts the HTTPS test server's certificate through the process-wide default SSL
    // configuration; the scope guard restores that configuration when the test ends.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration before = trusting;
    trusting.addCaCertificate(test::TestHttpsServer::certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });

    const QByteArray body = "[{\"token\":\"firefox\"}]";
    server.setBody(QStringLiteral("/api/cask.json"), body);
    secure.setBody(QStringLiteral("/api/cask.json"), body);
    // /hop/N leads to /hop/N-1 (every kind of redirect, absolute and relative) and /hop/1 to the
    // index: asking for /hop/N takes N hops.
    const int statuses[] = {301, 302, 303, 307, 308};
    // Eleven chained redirects, each using statuses[n % 5]. An odd n gives an absolute URL and an
    // even n a relative path, so /hop/3 redirects with 307 to an absolute /hop/2, and /hop/4 with
    // 308 to the path /hop/3.
    for (int n = 1; n <= 11; ++n) {
        const QString next = n == 1 ? QStringLiteral("/api/cask.json") : QStringLiteral("/hop/%1").arg(n - 1);
        server.setRedirect(QStringLiteral("/hop/%1").arg(n), n % 2 ? server.url(next).toString() : next, statuses[n % 5]);
    }
    // A redirect to a scheme that is neither HTTP nor HTTPS.
    server.setRedirect(QStringLiteral("/to-file"), QStringLiteral("file:///etc/passwd"));
    // /up goes from HTTP to HTTPS, /down from HTTPS to HTTP, and /across stays on HTTPS.
    server.setRedirect(QStringLiteral("/up"), secure.url(QStringLiteral("/api/cask.json")).toString());
    secure.setRedirect(QStringLiteral("/down"), server.url(QStringLiteral("/api/cask.json")).toString());
    secure.setRedirect(QStringLiteral("/across"), secure.url(QStringLiteral("/api/cask.json")).toString());

    // Returns the body, or the error's description whatever the error type.
    auto fetch = [&](const QUrl &url) -> QString {
        setLocations([&](Locations &l) { l.caskIndexUrl = url.toString(); });
        try {
            return QString::fromUtf8(test::await(brew->fetchCaskIndexData()));
        } catch (const ZendryError &e) {
            return e.description();
        }
    };
    // /hop/N takes N hops, and every chain of up to ten hops reaches the index.
    for (int hops = 1; hops <= 10; ++hops)
        EXPECT_EQ(fetch(server.url(QStringLiteral("/hop/%1").arg(hops))), QString::fromUtf8(body)) << hops << " hops";
    // The eleventh hop is refused.
    EXPECT_EQ(fetch(server.url(QStringLiteral("/hop/11"))), QStringLiteral("The server redirected the request more than 10 times."));

    EXPECT_EQ(fetch(server.url(QStringLiteral("/up"))), QString::fromUtf8(body));
    EXPECT_EQ(fetch(secure.url(QStringLiteral("/across"))), QString::fromUtf8(body));
    EXPECT_EQ(fetch(secure.url(QStringLiteral("/down"))),
              QStringLiteral("The server redirected from HTTPS to plain HTTP: ") + server.url(QStringLiteral("/api/cask.json")).toString());
    EXPECT_EQ(fetch(server.url(QStringLiteral("/to-file"))), QStringLiteral("The server redirected to an address that is not HTTP or HTTPS: file:///etc/passwd"));
    // Only the ten successful chains reached the plain index: /hop/11 stops before its last
    // request, /down is refused, and /up ends on the secure server.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/cask.json")), 10) << "neither the eleventh hop nor a refused one is asked for";
    // The secure index was asked for twice, by /up and by /across.
    EXPECT_EQ(secure.requestCount(QStringLiteral("/api/cask.json")), 2);
}

// A commandFailed description shows stderr after a blank line when stderr is non-empty; otherwise
// it shows the message, whether stderr is empty or absent.
TEST(BrewErrorText, DescriptionsShowStderrWhenThereIsAny) {
    struct Case {
        BrewError error;
        QString description;
    };
    const QList<Case> cases = {
        {BrewError::commandFailed(QStringLiteral("out"), QStringLiteral("err text")), QStringLiteral("Homebrew command failed:\n\nerr text")},
        {BrewError::commandFailed(QStringLiteral("out"), QString()), QStringLiteral("Homebrew command failed: out")},
        {BrewError::commandFailed(QStringLiteral("out"), std::nullopt), QStringLiteral("Homebrew command failed: out")},
        {BrewError::homebrewNotFound(), QStringLiteral("Homebrew is not installed or not found in standard locations")},
        {BrewError::invalidAPIURL(), QStringLiteral("Invalid Homebrew API URL")},
        {BrewError::apiRequestFailed(), QStringLiteral("Failed to fetch data from Homebrew API")},
        {BrewError::adminPermissionRequired(), QStringLiteral("Administrator privileges required but permission not granted")},
    };
    for (const Case &c : cases) EXPECT_EQ(c.error.description(), c.description);
    // The debug form escapes quotes inside the message and writes an absent stderr as nil.
    EXPECT_EQ(BrewError::commandFailed(QStringLiteral("a \"b\""), std::nullopt).debugText(),
              QStringLiteral("BrewError.commandFailed(message: \"a \\\"b\\\"\", stderr: nil)"));
}

} // namespace
