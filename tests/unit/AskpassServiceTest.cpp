/*
 * Tests AskpassService, which writes a bash helper that shows a password dialog through osascript
 * and prints the typed text for sudo. The service is asked through getAskpassHelperPath, awaited
 * synchronously by helperPath. Each test checks the returned path, the file content, permission
 * bits read with lstat and the log lines collected by the ZendryTest fixture. The cases cover
 * where the folder goes (a fresh zendry-askpass- folder in the test's tmp folder, or a private
 * runtime folder), reuse and recreation, names and links already present in tmp, failed folder
 * creation and syntax checks, concurrent requests, and running the script itself.
 */
#include "TestSupport.h"

#include "services/AskpassService.h"
#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace zendry;

namespace {

// A missing or unreadable file reads as empty, so it compares unequal to any expected content.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only leaves this function; permissions are set only when some are
// given, otherwise the file keeps the mode its creation gave it.
void writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions perms = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (perms) QFile::setPermissions(path, perms);
}

// lstat reports a link itself rather than its target, and the mask keeps only the permission,
// setuid, setgid and sticky bits; a failed call leaves st zeroed and gives 0.
mode_t modeOf(const QString &path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Compared before and after a second request to show that the file was not replaced.
ino_t inodeOf(const QString &path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

class AskpassServiceTest : public test::ZendryTest {
protected:
    Logger logger;
    // Blocks on the coroutine through test::await; none means the service gave no script.
    std::optional<QString> helperPath(AskpassService &service) { return test::await(service.getAskpassHelperPath()); }
    static QString folderOf(const QString &script) { return QFileInfo(script).absolutePath(); }
    // A folder made afresh for the script in the test's temporary folder.
    bool isFreshTempFolder(const QString &folder) const {
        // The folder must sit directly in tmp and be named zendry-askpass- (15 characters) plus at
        // least one more character, so neither the fixed name zendry-askpass nor the bare prefix
        // passes.
        return QFileInfo(folder).absolutePath() == path(QStringLiteral("tmp")) &&
               QFileInfo(folder).fileName().startsWith(QLatin1String("zendry-askpass-")) && QFileInfo(folder).fileName().size() > 15;
    }
};

TEST_F(AskpassServiceTest, WritesTheExactScriptIntoAPrivateFolderAndLogsTheCreation) {
    const QByteArray expected =
        "#!/bin/bash\n"
        "\n"
        "# Get password\n"
        "PASSWORD=$(osascript -e 'display dialog \"Homebrew needs administrator privileges to complete this operation. Please "
        "enter your account password:\" default answer \"\" with title \"Homebrew Requires Sudo\" with icon 2 buttons "
        "{\"Cancel\", \"OK\"} default button \"OK\" with hidden answer' -e 'text returned of result' 2>/dev/null)\n"
        "\n"
        "if [ $? -ne 0 ]; then\n"
        "    exit 1\n"
        "fi\n"
        "\n"
        "# Output password with explicit newline and flush\n"
        "printf \"%s\n\" \"$PASSWORD\"\n"
        "\n"
        "exit 0";
    // The script text is pinned byte for byte; the size and line-feed count check the literal
    // itself.
    EXPECT_EQ(AskpassService::scriptContent(), expected);
    EXPECT_EQ(expected.size(), 467);
    EXPECT_EQ(expected.count('\n'), 13); // 14 lines, none after the last

    auto service = std::make_unique<AskpassService>(logger);
    const auto result = helperPath(*service);
    ASSERT_TRUE(result);
    EXPECT_EQ(QFileInfo(*result).fileName(), QStringLiteral("zendry_askpass.sh"));
    EXPECT_TRUE(isFreshTempFolder(folderOf(*result))) << result->toStdString();
    EXPECT_EQ(readAll(*result), expected);
    EXPECT_EQ(modeOf(*result), mode_t(0755));
    EXPECT_EQ(modeOf(folderOf(*result)), mode_t(0700));
    // Hidden files are included, so exactly one entry means nothing else, such as a leftover
    // temporary file, sits beside the script.
    EXPECT_EQ(QDir(folderOf(*result)).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left behind";
    // Creation, then the two syntax-check lines, in that order and nothing more.
    EXPECT_EQ(logs->texts(), (QStringList{
                                 QStringLiteral("[INFO] Created simple askpass helper at: ") + *result,
                                 QStringLiteral("[INFO] Askpass helper syntax check passed"),
                                 QStringLiteral("[INFO] Askpass helper syntax verified"),
                             }));

    // A second request reuses the script: no log line, no new file.
    logs->clear();
    const ino_t inode = inodeOf(*result);
    // The same path, no log line and the same inode show the cached script was reused as it was.
    EXPECT_EQ(helperPath(*service), result);
    EXPECT_TRUE(logs->texts().isEmpty());
    EXPECT_EQ(inodeOf(*result), inode);

    // The folder made in the shared temporary folder goes with the service.
    service.reset();
    // Destroying the service removes its folder along with it.
    EXPECT_FALSE(QFileInfo::exists(folderOf(*result)));
}

TEST_F(AskpassServiceTest, RecreatesAScriptThatWasRemovedOrTamperedWith) {
    // Each case changes the script or its folder after creation; the next request on the same
    // service must notice and rewrite it in place.
    struct Case {
        const char *what;
        std::function<void(const QString &)> change;
    };
    const QList<Case> cases = {
        {"deleted", [](const QString &p) { QFile::remove(p); }},
        {"executable bit removed", [](const QString &p) { ::chmod(QFile::encodeName(p).constData(), 0644); }},
        {"writable by others", [](const QString &p) { ::chmod(QFile::encodeName(p).constData(), 0757); }},
        {"replaced by a link", [this](const QString &p) {
             QFile::remove(p);
             // The script path becomes a link to another owner-executable script, so only the
             // isFile and isSymLink checks below tell it from a real rewrite.
             writeFile(path(QStringLiteral("elsewhere.sh")), "#!/bin/bash\necho stolen\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             QFile::link(path(QStringLiteral("elsewhere.sh")), p);
         }},
        {"folder opened to others", [](const QString &p) { ::chmod(QFile::encodeName(QFileInfo(p).absolutePath()).constData(), 0777); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh service per case, so each case starts from a newly created script.
        AskpassService service(logger);
        const auto first = helperPath(service);
        ASSERT_TRUE(first);
        c.change(*first);
        logs->clear();
        const auto second = helperPath(service);
        // Recreated at the same path rather than in a new folder, even when the folder's mode was
        // changed, whose 0700 is checked again below.
        ASSERT_EQ(second, first);
        // The warning comes first, before the lines of the new creation.
        EXPECT_EQ(logs->texts().value(0), QStringLiteral("[WARNING] Cached askpass helper no longer exists or not executable, recreating"));
        EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Askpass helper syntax verified")));
        EXPECT_EQ(readAll(*second), AskpassService::scriptContent());
        EXPECT_TRUE(QFileInfo(*second).isFile() && !QFileInfo(*second).isSymLink());
        EXPECT_EQ(modeOf(*second), mode_t(0755));
        EXPECT_EQ(modeOf(folderOf(*second)), mode_t(0700));
    }
    EXPECT_EQ(readAll(path(QStringLiteral("elsewhere.sh"))), QByteArray("#!/bin/bash\necho stolen\n")) << "a link is replaced, never written through";
}

// Another local user can create any fixed name in the shared temporary folder before us; none of
// those names may block the script or receive anything from us.
TEST_F(AskpassServiceTest, NamesTakenFirstInTheTemporaryFolderNeitherBlockNorCatchTheScript) {
    // Every link planted below points into this separate folder, which must stay empty.
    QDir().mkpath(path(QStringLiteral("attacker")));
    // Links under the per-user name zendry-<euid>, the fixed name zendry-askpass and the script's
    // own name, all in place before the service exists.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("attacker")), path(QStringLiteral("tmp/zendry-%1").arg(geteuid()))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("attacker")), path(QStringLiteral("tmp/zendry-askpass"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("attacker/planted.sh")), path(QStringLiteral("tmp/zendry_askpass.sh"))));
    // Only root can hand a folder to another uid; otherwise this case is skipped.
    if (geteuid() == 0) {
        // A folder of another user under a name of ours (needs root to set up).
        const QString foreign = path(QStringLiteral("tmp/zendry-askpass-foreign"));
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    AskpassService service(logger);
    const auto script = helperPath(service);
    ASSERT_TRUE(script);
    EXPECT_TRUE(isFreshTempFolder(folderOf(*script))) << script->toStdString();
    // The static isUsableHelper check must accept the new script.
    EXPECT_TRUE(AskpassService::isUsableHelper(*script));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Askpass helper syntax verified")));
    EXPECT_TRUE(QDir(path(QStringLiteral("attacker"))).isEmpty()) << "nothing is written through a planted link";

    // Each service makes its own folder; a folder of ours is reused while it stays ours.
    AskpassService other(logger);
    const auto otherScript = helperPath(other);
    ASSERT_TRUE(otherScript);
    // The second service's folder differs from the first one's.
    EXPECT_NE(folderOf(*otherScript), folderOf(*script));
    QFile::remove(*script);
    // With only the script removed and the folder still its own, the service rewrites the script
    // at the same path.
    EXPECT_EQ(helperPath(service), script);

    // Our folder swapped for a link: a new folder is made, and the link's target stays untouched.
    const QString folder = folderOf(*script);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The folder is replaced by a link of the same name pointing into the separate folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("attacker")), folder));
    const auto replaced = helperPath(service);
    ASSERT_TRUE(replaced);
    // A new fresh folder is made instead of following the link.
    EXPECT_NE(folderOf(*replaced), folder);
    EXPECT_TRUE(isFreshTempFolder(folderOf(*replaced)));
    EXPECT_TRUE(QDir(path(QStringLiteral("attacker"))).isEmpty());
}

TEST_F(AskpassServiceTest, UsesThePrivateRuntimeFolderOnlyWhenItIsOursAndClosed) {
    // Each case announces a runtime folder; used tells whether the script must go directly in it
    // rather than in a fresh tmp folder.
    struct Case {
        const char *what;
        std::function<QString()> make; // the runtime folder to announce
        bool used;
    };
    const QList<Case> cases = {
        {"private", [this] {
             // The mode is set explicitly because the mode mkpath gives depends on the umask.
             QDir().mkpath(path(QStringLiteral("run/private")));
             ::chmod(QFile::encodeName(path(QStringLiteral("run/private"))).constData(), 0700);
             return path(QStringLiteral("run/private"));
         }, true},
        {"open to others", [this] {
             // 0755 lets others read and enter the folder, so it is passed over.
             QDir().mkpath(path(QStringLiteral("run/open")));
             ::chmod(QFile::encodeName(path(QStringLiteral("run/open"))).constData(), 0755);
             return path(QStringLiteral("run/open"));
         }, false},
        {"a link to a private folder", [this] {
             QDir().mkpath(path(QStringLiteral("run/target")));
             ::chmod(QFile::encodeName(path(QStringLiteral("run/target"))).constData(), 0700);
             // A link is refused even though its target is a 0700 folder.
             QFile::link(path(QStringLiteral("run/target")), path(QStringLiteral("run/link")));
             return path(QStringLiteral("run/link"));
         }, false},
        {"missing", [this] { return path(QStringLiteral("run/missing")); }, false},
        {"none", [] { return QString(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString runtime = c.make();
        // Set before the service is built; the lambda captures runtime by reference, which lives
        // for this iteration.
        setLocations([&](Locations &l) { l.runtimeDir = runtime; });
        AskpassService service(logger);
        const auto script = helperPath(service);
        ASSERT_TRUE(script);
        if (c.used) EXPECT_EQ(*script, runtime + QStringLiteral("/zendry_askpass.sh"));
        else EXPECT_TRUE(isFreshTempFolder(folderOf(*script))) << script->toStdString();
        EXPECT_TRUE(AskpassService::isUsableHelper(*script));
        // Whichever folder is used, it ends with mode 0700.
        EXPECT_EQ(modeOf(folderOf(*script)), mode_t(0700));
    }
    // No script was written through the link into its target.
    EXPECT_TRUE(QDir(path(QStringLiteral("run/target"))).isEmpty());
}

TEST_F(AskpassServiceTest, AnUnusableTemporaryFolderGivesNoneAndTheNextRequestTriesAgain) {
    // A regular file where the temporary folder should be makes folder creation fail.
    writeFile(path(QStringLiteral("not-a-folder")), "x");
    setLocations([&](Locations &l) { l.tempDir = path(QStringLiteral("not-a-folder")); });
    AskpassService service(logger);
    EXPECT_FALSE(helperPath(service));
    // Exactly one log line, the error, with no creation or check lines.
    EXPECT_EQ(logs->texts().size(), 1);
    EXPECT_TRUE(logs->containsPrefix(QStringLiteral("[ERROR] Failed to create askpass helper: ")));

    // Same service with the location corrected: the failure was not stored, so the next request
    // creates the script.
    setLocations([&](Locations &l) { l.tempDir = path(QStringLiteral("tmp")); });
    logs->clear();
    EXPECT_TRUE(helperPath(service));
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] Askpass helper syntax verified")));
}

TEST_F(AskpassServiceTest, AFailedSyntaxCheckLeavesTheFileAndNoStoredPath) {
    // A checker script that prints a syntax-error line and exits with status 2, used in place of
    // bash for the check.
    const QString checker = path(QStringLiteral("bin/badbash"));
    writeFile(checker, "#!/bin/bash\necho \"line 4: syntax error near unexpected token\"\nexit 2\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    AskpassService service(logger);
    service.setSyntaxCheckShell(checker);
    EXPECT_FALSE(helperPath(service));
    const QString createdPrefix = QStringLiteral("[INFO] Created simple askpass helper at: ");
    // The script's path is known only from the first log line, recovered by stripping the creation
    // prefix.
    const QString scriptPath = logs->texts().value(0).mid(createdPrefix.size());
    EXPECT_TRUE(isFreshTempFolder(folderOf(scriptPath))) << scriptPath.toStdString();
    // The checker's output is logged as it came, trailing line feed included, followed by the
    // overall failure.
    EXPECT_EQ(logs->texts(), (QStringList{
                                 createdPrefix + scriptPath,
                                 QStringLiteral("[ERROR] Askpass helper syntax error: line 4: syntax error near unexpected token\n"),
                                 QStringLiteral("[ERROR] Askpass helper failed syntax check"),
                             }));
    // The file that failed the check stays on disk rather than being deleted.
    EXPECT_TRUE(QFile::exists(scriptPath));

    // A checker that cannot start.
    service.setSyntaxCheckShell(path(QStringLiteral("bin/missing-shell")));
    logs->clear();
    EXPECT_FALSE(helperPath(service));
    ASSERT_EQ(logs->texts().size(), 3);
    EXPECT_TRUE(logs->texts()[1].startsWith(QStringLiteral("[ERROR] Failed to test askpass helper syntax: ")));
    EXPECT_EQ(logs->texts()[2], QStringLiteral("[ERROR] Askpass helper failed syntax check"));

    // The stored path stayed none: a working checker now succeeds on the next request.
    service.setSyntaxCheckShell(QStringLiteral("/bin/bash"));
    EXPECT_TRUE(helperPath(service));
}

TEST_F(AskpassServiceTest, ConcurrentRequestsShareOneCreation) {
    AskpassService service(logger);
    // Both requests are added to one group before the first result is awaited.
    auto both = [&]() -> QCoro::Task<QList<std::optional<QString>>> {
        async::TaskGroup<std::optional<QString>> group;
        group.add(service.getAskpassHelperPath());
        group.add(service.getAskpassHelperPath());
        QList<std::optional<QString>> out;
        while (auto r = co_await group.next()) out << *r;
        co_return out;
    };
    const auto results = test::await(both());
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0]);
    EXPECT_EQ(results[0], results[1]);
    // One syntax-verified line means the script was created and checked once for both requests.
    EXPECT_EQ(logs->count(QStringLiteral("[INFO] Askpass helper syntax verified")), 1);
}

// The script's contract with sudo, with a stand-in for the dialog tool: the typed text and one
// line feed on success, nothing and status 1 on cancel.
TEST_F(AskpassServiceTest, TheScriptPrintsTheTypedTextOrNothingOnCancel) {
    AskpassService service(logger);
    const auto script = helperPath(service);
    ASSERT_TRUE(script);
    const QString fakeBin = path(QStringLiteral("fakebin"));
    QDir().mkpath(fakeBin);

    struct Case {
        const char *what;
        // Body of the fake osascript, which the script reaches first because fakeBin leads PATH.
        QByteArray dialog; // body of the fake osascript
        QByteArray out;
        int status;
    };
    // The percent case shows the typed text is printed as printf's argument, not used as its
    // format.
    const QList<Case> cases = {
        {"confirmed", "echo 's3cret pass'; exit 0", "s3cret pass\n", 0},
        {"confirmed empty", "echo ''; exit 0", "\n", 0},
        {"percent signs stay", "echo '%s%d'; exit 0", "%s%d\n", 0},
        {"cancelled", "echo 'execution error: User canceled. (-128)' >&2; exit 1", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten before each case with owner bits only, so each run uses that case's body and
        // exit status.
        writeFile(fakeBin + QStringLiteral("/osascript"), "#!/bin/bash\n" + c.dialog + "\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // fakeBin goes first in PATH, so the script's osascript call resolves to the fake.
        env.insert(QStringLiteral("PATH"), fakeBin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        p.setProcessEnvironment(env);
        p.start(*script, {});
        // Ten seconds at most, so a hanging script fails this case instead of blocking.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.readAllStandardOutput(), c.out);
        EXPECT_EQ(p.readAllStandardError(), QByteArray()) << "the dialog's error output is discarded";
        // Cancel gives status 1 through the script's own check of $? after the dialog.
        EXPECT_EQ(p.exitCode(), c.status);
    }
}

} // namespace
