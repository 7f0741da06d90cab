/*
 * Checks Logger's two outputs. Every line goes to the system log with a level prefix, and while
 * the enableFileLogging setting is on, lines also go to a file on the desktop whose name is
 * stamped with the time the file was started. The fixture installs a manual clock, so stamps are
 * fixed and move only when advanced. It deletes the current log file before and after each test
 * because that file is shared by the whole process. Tests read the desktop directory and the
 * captured system log to check names, contents and order, including lines written by several
 * threads at once.
 */
#include "TestSupport.h"

#include "services/Logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

using namespace zendry;

namespace {

class LoggerTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        // Installed before any line is logged, so every stamp and file name comes from the manual
        // clock.
        Clock::setCurrent(&clock);
        logger.deleteLogFile(); // the current file is process-wide: start from none
    }
    void TearDown() override {
        logger.deleteLogFile();
        ZendryTest::TearDown();
    }

    // The tests rely on Logger reading this setting on each line, so a change takes effect on the
    // very next line.
    void setLogging(bool on) { settings->setValue(QStringLiteral("enableFileLogging"), on); }
    QStringList desktopFiles() const { return QDir(locations.desktopDir).entryList(QDir::Files); }
    // Returns empty bytes when the file cannot be opened, so a missing file compares as empty
    // text.
    QByteArray fileText(const QString &name) const {
        QFile f(QDir(locations.desktopDir).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // 5 March 2024, 14:07:09 on the local wall clock.
    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime)};
    Logger logger;
};

TEST_F(LoggerTest, WithLoggingOffOnlyTheSystemLogGetsTheLines) {
    // The first pass leaves the setting unset and the second turns it off; both must behave alike,
    // so an unset setting means off.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) setLogging(false);
        logs->clear();
        logger.info(QStringLiteral("one"));
        logger.warning(QStringLiteral("two"));
        logger.error(QStringLiteral("three"));
        const auto lines = logs->lines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0].text, QStringLiteral("[INFO] one"));
        EXPECT_EQ(lines[0].type, platform::SystemLogType::Info);
        EXPECT_EQ(lines[1].text, QStringLiteral("[WARNING] two"));
        // Warnings and errors both map to the system log's Error type; only info lines use Info.
        EXPECT_EQ(lines[1].type, platform::SystemLogType::Error);
        EXPECT_EQ(lines[2].text, QStringLiteral("[ERROR] three"));
        EXPECT_EQ(lines[2].type, platform::SystemLogType::Error);
        EXPECT_TRUE(desktopFiles().isEmpty());
        EXPECT_TRUE(Logger::currentLogFilePath().isEmpty());
    }
}

TEST_F(LoggerTest, TheFirstLineWithLoggingOnStartsAStampedFileOnTheDesktop) {
    setLogging(true);
    logger.info(QStringLiteral("hello"));
    // The advance shows that each line carries the clock time of its own write, while the file
    // name keeps the time the file was started.
    clock.advance(2);
    logger.warning(QStringLiteral("careful"));
    logger.error(QStringLiteral("broken"));
    ASSERT_EQ(desktopFiles(), QStringList{QStringLiteral("ZendryLog-2024-03-05_14-07-09.log")});
    // A new file opens with a "File logging started" line stamped like the first message.
    EXPECT_EQ(fileText(desktopFiles().first()), QByteArray("[2024-03-05 14:07:09] [INFO] File logging started\n"
                                                           "[2024-03-05 14:07:09] [INFO] hello\n"
                                                           "[2024-03-05 14:07:11] [WARNING] careful\n"
                                                           "[2024-03-05 14:07:11] [ERROR] broken\n"));
    EXPECT_EQ(logs->texts(), (QStringList{QStringLiteral("[INFO] hello"), QStringLiteral("[WARNING] careful"), QStringLiteral("[ERROR] broken")}));
}

TEST_F(LoggerTest, MessagesAreWrittenUnchanged) {
    setLogging(true);
    // The message holds format-like sequences, a newline, a tab and non-ASCII text; the file must
    // get it as UTF-8 with nothing expanded or escaped.
    const QString message = QStringLiteral("100% done %s %@ %n\nsecond line\t\u00e9\u2713");
    logger.info(message);
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] ") + message));
    EXPECT_EQ(fileText(desktopFiles().first()),
              QByteArray("[2024-03-05 14:07:09] [INFO] File logging started\n[2024-03-05 14:07:09] [INFO] ") + message.toUtf8() + "\n");
}

TEST_F(LoggerTest, TurningLoggingOffDeletesTheFileAndTurningItOnStartsANewOne) {
    setLogging(true);
    logger.info(QStringLiteral("File logging enabled by user"));
    const QString first = desktopFiles().value(0);

    // The logging switch: store the setting, log, then delete.
    setLogging(false);
    logger.info(QStringLiteral("File logging disabled by user"));
    // Only this explicit call removes the file; turning the setting off alone keeps it, as a later
    // test shows.
    logger.deleteLogFile();
    EXPECT_TRUE(desktopFiles().isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] File logging disabled by user")));

    // On again within the same second: the same name, a fresh file.
    setLogging(true);
    logger.info(QStringLiteral("File logging enabled by user"));
    // Turned on again within the same second, the stamp gives the same name, but the file's text
    // starts over.
    EXPECT_EQ(desktopFiles(), QStringList{first});
    EXPECT_EQ(fileText(first), QByteArray("[2024-03-05 14:07:09] [INFO] File logging started\n"
                                          "[2024-03-05 14:07:09] [INFO] File logging enabled by user\n"));

    // Off and on a minute later: a new name.
    setLogging(false);
    logger.deleteLogFile();
    // A minute later the stamp, and so the file name, differ.
    clock.advance(60);
    setLogging(true);
    logger.info(QStringLiteral("File logging enabled by user"));
    EXPECT_EQ(desktopFiles(), QStringList{QStringLiteral("ZendryLog-2024-03-05_14-08-09.log")});
    EXPECT_TRUE(fileText(desktopFiles().first()).startsWith("[2024-03-05 14:08:09] [INFO] File logging started\n"));
}

TEST_F(LoggerTest, AFileRemovedByOthersComesBackAndASettingChangedElsewhereKeepsTheFile) {
    setLogging(true);
    logger.info(QStringLiteral("first"));
    const QString name = desktopFiles().value(0);
    // Once the file is removed from outside, the next line recreates it at the same path, without
    // a new "started" line.
    QFile::remove(QDir(locations.desktopDir).filePath(name));
    logger.info(QStringLiteral("second"));
    EXPECT_EQ(fileText(name), QByteArray("[2024-03-05 14:07:09] [INFO] second\n"));

    setLogging(false); // changed without the switch: no deletion
    logger.info(QStringLiteral("unseen"));
    setLogging(true);
    logger.info(QStringLiteral("third"));
    // Turning the setting back on does not start a new file: the same name is appended to, and the
    // line logged while off never reached it.
    EXPECT_EQ(desktopFiles(), QStringList{name});
    EXPECT_EQ(fileText(name), QByteArray("[2024-03-05 14:07:09] [INFO] second\n[2024-03-05 14:07:09] [INFO] third\n"));
}

TEST_F(LoggerTest, WithoutADesktopTheLineIsDroppedAndTheNextOneTriesAgain) {
    setLogging(true);
    // With no desktop directory the line still reaches the system log, but no file path is
    // recorded, so the next line tries to start a file again.
    setLocations([](Locations &l) { l.desktopDir.clear(); });
    logger.info(QStringLiteral("lost"));
    EXPECT_TRUE(Logger::currentLogFilePath().isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[INFO] lost")));

    setLocations([this](Locations &l) { l.desktopDir = path(QStringLiteral("Desktop")); });
    // Once a desktop exists, the file starts fresh with its "started" line.
    logger.info(QStringLiteral("kept"));
    EXPECT_EQ(fileText(desktopFiles().value(0)), QByteArray("[2024-03-05 14:07:09] [INFO] File logging started\n"
                                                            "[2024-03-05 14:07:09] [INFO] kept\n"));
}

TEST_F(LoggerTest, ManyThreadsLoggingAtOnceWriteWholeLinesInEachThreadsOrder) {
    setLogging(true);
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([this, t] {
            for (int i = 0; i < kLines; ++i) {
                // Each line names its thread and index so order can be checked per thread; odd
                // lines go out as warnings, so both levels interleave.
                const QString msg = QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x'));
                (i % 2 ? logger.warning(msg) : logger.info(msg));
            }
        });
    }
    for (QThread *th : threads) th->start();
    for (QThread *th : threads) {
        th->wait();
        delete th;
    }
    ASSERT_EQ(desktopFiles().size(), 1);
    const QList<QByteArray> lines = fileText(desktopFiles().first()).split('\n');
    ASSERT_EQ(lines.size(), 1 + kThreads * kLines + 1); // plus the empty tail after the final newline
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines.first(), QByteArray("[2024-03-05 14:07:09] [INFO] File logging started"));
    // Each middle line must match whole, so a line that was cut short or merged with another
    // fails.
    const QRegularExpression shape(QStringLiteral("^\\[2024-03-05 14:07:09\\] \\[(INFO|WARNING)\\] thread (\\d) line (\\d+) x{40}$"));
    // next[t] is the index expected next from thread t; lines of different threads may interleave,
    // but each thread's lines must come in the order 0, 1, 2 and so on.
    QList<int> next(kThreads, 0);
    for (int i = 1; i < lines.size() - 1; ++i) {
        const auto m = shape.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const int t = m.captured(2).toInt();
        EXPECT_EQ(m.captured(3).toInt(), next[t]++) << "lines of one thread keep their order";
    }
}

} // namespace
