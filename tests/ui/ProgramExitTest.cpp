// The program itself, started as a user starts it: Ctrl+C (SIGINT), SIGTERM and the hang-up of
// the terminal it was started from (SIGHUP) end it through its normal way out, and so does the
// platform's Quit key in either of its windows, so the demo sandbox it laid out in the temporary
// folder is gone afterwards.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstring>

using namespace zendry;

namespace {

class ProgramExitTest : public test::ZendryTest {
protected:
    // The demo as a user starts it, its temporary folder in `tmp`; `display` is the X server it
    // shows its windows on, else it runs offscreen.
    void startDemo(QProcess &program, const QString &tmp, const QString &display = {}) {
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
            // Mesa's plain software renderer, not its JIT one: the JIT registers the code it makes
            // with the C++ unwinder under a lock, and the sanitizer build's allocator, which
            // unwinds every allocation's stack, takes that lock again there and hangs the program.
            env.insert(QStringLiteral("GALLIUM_DRIVER"), QStringLiteral("softpipe"));
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("ZENDRY_LOG_STDERR"), QStringLiteral("1"));
        // The program ends while the first discovery awaits brew. Work in flight at the end is
        // left to the process's end, not unwound (a brew may be moving a bundle): in the sanitizer
        // build the leak check leaves out what its parked frames hold, and only that.
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   env.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":suppressions=") + suppressions());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(qEnvironmentVariable("ZENDRY_PROGRAM"), {QStringLiteral("--demo")});
        ASSERT_TRUE(program.waitForStarted());

        // Up and running: the sandbox laid out and the first discovery under way in the window.
        const bool running = test::spinUntil([&] {
            output += program.readAll();
            return output.contains("Starting application discovery") || program.state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(running && program.state() == QProcess::Running) << output.toStdString();
        const QStringList laidOut = QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(laidOut.size(), 1) << laidOut.join(QLatin1Char(' ')).toStdString();
        sandbox = tmp + QLatin1Char('/') + laidOut.first();
        ASSERT_TRUE(QFileInfo(sandbox + QStringLiteral("/Applications/Rectangle.app")).isDir());
    }
    // Waits for the program to end, which it does through its way out with `status`, and checks
    // that the sandbox is gone.
    void expectEndedWithSandboxRemoved(QProcess &program, int status) {
        ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        output += program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it left through its way out: " << output.toStdString();
        EXPECT_EQ(program.exitCode(), status) << output.toStdString(); // a leak found exits with 1
        EXPECT_FALSE(QFileInfo::exists(sandbox)) << "the sandbox is removed";
    }

    QByteArray output;
    QString sandbox;

private:
    // The leak check's suppressions for the program: the usual ones and those of work in flight.
    QString suppressions() {
        const QString file = path(QStringLiteral("lsan.supp"));
        if (QFileInfo::exists(file)) return file;
        QFile combined(file);
        EXPECT_TRUE(combined.open(QIODevice::WriteOnly));
        for (const char *name : {"lsan.supp", "lsan-left-in-flight.supp"}) {
            QFile part(qEnvironmentVariable("ZENDRY_SOURCE_DIR") + QStringLiteral("/tests/sanitizers/") + QLatin1String(name));
            EXPECT_TRUE(part.open(QIODevice::ReadOnly)) << part.fileName().toStdString();
            combined.write(part.readAll() + '\n');
        }
        return file;
    }
};

TEST_F(ProgramExitTest, ASignalEndsTheDemoAndRemovesItsSandbox) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        output.clear();
        QProcess program;
        startDemo(program, path(QStringLiteral("tmp-%1").arg(signal)));
        if (HasFatalFailure()) return;
        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        expectEndedWithSandboxRemoved(program, 128 + signal);
    }
}

// An X server of the test's own, and xdotool to press keys on it as a person does: the key goes
// through the X server and the program's platform, which knows the platform's Quit key (the
// offscreen platform of the other tests binds none).
class QuitKeyTest : public ProgramExitTest {
protected:
    void SetUp() override {
        ProgramExitTest::SetUp();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "needs Xvfb and xdotool";
        // The server picks a free display and writes its number to the descriptor named.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted());
        QByteArray number;
        ASSERT_TRUE(test::spinUntil([&] {
            number += server.readAllStandardOutput();
            return number.contains('\n') || server.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            test::spinUntil([&] { return server.state() == QProcess::NotRunning; });
        }
        ProgramExitTest::TearDown();
    }
    // Runs xdotool on the test's display; its output (a window's id for a search), or empty when
    // it failed.
    QString xdo(const QStringList &arguments) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(env);
        tool.start(xdotool, arguments);
        if (!tool.waitForStarted() || !test::spinUntil([&] { return tool.state() == QProcess::NotRunning; })) {
            tool.kill();
            tool.waitForFinished();
            return {};
        }
        const QString out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 ? (out.isEmpty() ? QStringLiteral("ok") : out) : QString();
    }
    // The window of that title once it is shown, with the keyboard focus on it (given again until
    // the server says it has it: a window just mapped may not take it yet).
    QString focusWindowTitled(const QString &title) {
        const QString id = xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QLatin1Char('^') + title + QLatin1Char('$')})
                               .section(QLatin1Char('\n'), 0, 0);
        const bool focused = !id.isEmpty() && test::spinUntil([&] {
            xdo({QStringLiteral("windowfocus"), id});
            return xdo({QStringLiteral("getwindowfocus")}) == id;
        });
        return focused ? id : QString();
    }

    QProcess server;
    QString xdotool, display;
};

// Ctrl+Q here: in the main window before its menu was ever opened, and in the settings window
// (opened with its own key). The program ends as closing its main window ends it.
TEST_F(QuitKeyTest, TheQuitKeyInEitherWindowEndsTheDemoAndRemovesItsSandbox) {
    for (const bool inSettings : {false, true}) {
        SCOPED_TRACE(inSettings ? "in the settings window" : "in the main window");
        output.clear();
        QProcess program;
        startDemo(program, path(QStringLiteral("tmp-%1").arg(inSettings)), display);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(focusWindowTitled(QStringLiteral("Zendry")).isEmpty()) << output.toStdString();
        if (inSettings) {
            ASSERT_FALSE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+comma")}).isEmpty());
            ASSERT_FALSE(focusWindowTitled(QStringLiteral("Settings")).isEmpty()) << output.toStdString();
        }
        ASSERT_FALSE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+q")}).isEmpty());
        expectEndedWithSandboxRemoved(program, 0);
    }
}

} // namespace
