// The program itself, started as a user starts it: Ctrl+C (SIGINT), SIGTERM and the hang-up of
// the terminal it was started from (SIGHUP) end it through its normal way out, so the demo sandbox
// it laid out in the temporary folder is gone afterwards.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstring>

using namespace zendry;

namespace {

class ProgramExitTest : public test::ZendryTest {};

TEST_F(ProgramExitTest, ASignalEndsTheDemoAndRemovesItsSandbox) {
    // The leak check's suppressions for the program: the usual ones and those of work in flight.
    const QString suppressions = path(QStringLiteral("lsan.supp"));
    {
        QFile combined(suppressions);
        ASSERT_TRUE(combined.open(QIODevice::WriteOnly));
        for (const char *name : {"lsan.supp", "lsan-left-in-flight.supp"}) {
            QFile part(qEnvironmentVariable("ZENDRY_SOURCE_DIR") + QStringLiteral("/tests/sanitizers/") + QLatin1String(name));
            ASSERT_TRUE(part.open(QIODevice::ReadOnly)) << part.fileName().toStdString();
            combined.write(part.readAll() + '\n');
        }
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const QString tmp = path(QStringLiteral("tmp-%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("ZENDRY_LOG_STDERR"), QStringLiteral("1"));
        // The signal comes while the first discovery awaits brew. Work in flight at the end is
        // left to the process's end, not unwound (a brew may be moving a bundle): in the sanitizer
        // build the leak check leaves out what its parked frames hold, and only that.
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   env.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":suppressions=") + suppressions);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(qEnvironmentVariable("ZENDRY_PROGRAM"), {QStringLiteral("--demo")});
        ASSERT_TRUE(program.waitForStarted());

        // Up and running: the sandbox laid out and the first discovery under way in the window.
        QByteArray output;
        const bool running = test::spinUntil([&] {
            output += program.readAll();
            return output.contains("Starting application discovery") || program.state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(running && program.state() == QProcess::Running) << output.toStdString();
        const QStringList laidOut = QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(laidOut.size(), 1) << laidOut.join(QLatin1Char(' ')).toStdString();
        const QString sandbox = tmp + QLatin1Char('/') + laidOut.first();
        ASSERT_TRUE(QFileInfo(sandbox + QStringLiteral("/Applications/Rectangle.app")).isDir());

        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        output += program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it left through its way out: " << output.toStdString();
        EXPECT_EQ(program.exitCode(), 128 + signal) << output.toStdString(); // a leak found exits with 1
        EXPECT_FALSE(QFileInfo::exists(sandbox)) << "the sandbox is removed";
    }
}

} // namespace
