/*
 * Implements the test helpers. They spin the Qt event loop for a time or until a condition holds,
 * wait out queued calls and thread-pool work, and scope the global pool's size. They also capture
 * system-log lines under a mutex. The base fixture points the settings store and Locations into a
 * fresh temporary tree, and TearDown undoes it.
 */
#include "TestSupport.h"

#include <QDir>
#include <QThreadPool>

namespace zendry::test {

void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &predicate, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        // Past the deadline the predicate gets one last check, so a condition that came true
        // during the final spin still counts.
        if (std::chrono::steady_clock::now() > deadline) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QEventLoop loop;
        // The short nested loop paces the polling instead of re-checking the predicate in a busy
        // loop.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool spinPastQueuedCalls() {
    auto turned = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [turned] { *turned = true; }, Qt::QueuedConnection);
    // The queued lambda runs after everything already queued to the application thread, so seeing
    // turned set proves those calls have run.
    return spinUntil([turned] { return *turned; });
}

bool poolWorkReturned() {
    const auto idle = [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; };
    // idle is checked again after the queued calls, because work resumed by them may have handed
    // new jobs to the pool.
    return spinUntil([&] { return idle() && spinPastQueuedCalls() && idle(); });
}

ScopedPoolSize::ScopedPoolSize(int threads) : m_before(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

ScopedPoolSize::~ScopedPoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(m_before); }

LogCapture::LogCapture() {
    platform::SystemLog::setCapture([this](platform::SystemLogType type, const QString &text) {
        QMutexLocker lock(&m_mutex);
        // The lock makes appends and reads of the list exclusive, so lines() can copy it while
        // another thread is writing a line.
        m_lines.append({type, text});
    });
}

LogCapture::~LogCapture() { platform::SystemLog::setCapture({}); }

QList<LogLine> LogCapture::lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::texts() const {
    QStringList out;
    for (const auto &l : lines()) out << l.text;
    return out;
}

bool LogCapture::contains(const QString &text) const { return texts().contains(text); }

bool LogCapture::containsPrefix(const QString &prefix) const {
    for (const auto &t : texts())
        if (t.startsWith(prefix)) return true;
    return false;
}

int LogCapture::count(const QString &text) const { return int(texts().count(text)); }

void LogCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void ZendryTest::SetUp() {
    tmp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp->isValid());
    settings = std::make_unique<MemorySettingsStore>();
    SettingsStore::setStandard(settings.get());
    logs = std::make_unique<LogCapture>();
    QDir root(tmp->path());
    for (const char *d : {"Applications", "Desktop", "tmp", "home", "bin"}) root.mkpath(QLatin1String(d));
    locations = Locations::defaults();
    locations.applicationsDir = path(QStringLiteral("Applications"));
    locations.desktopDir = path(QStringLiteral("Desktop"));
    locations.tempDir = path(QStringLiteral("tmp"));
    locations.homeDir = path(QStringLiteral("home"));
    locations.brewPaths = {path(QStringLiteral("opt/homebrew/bin/brew")), path(QStringLiteral("usr/local/bin/brew"))};
    locations.masPaths = {path(QStringLiteral("opt/homebrew/bin/mas")), path(QStringLiteral("usr/local/bin/mas"))};
    // Tests that need a cask index replace this through setLocations with their own server's URL.
    locations.caskIndexUrl = QStringLiteral("http://127.0.0.1:9/api/cask.json");
    locations.homebrewWebsite = QStringLiteral("https://brew.sh");
    Locations::set(locations);
}

void ZendryTest::TearDown() {
    // Resets the current clock first. The log capture is dropped before the settings store is
    // unset and deleted, and the temporary tree goes last.
    Clock::setCurrent(nullptr);
    logs.reset();
    SettingsStore::setStandard(nullptr);
    settings.reset();
    Locations::reset();
    tmp.reset();
}

QString ZendryTest::path(const QString &relative) const { return QDir(tmp->path()).filePath(relative); }

void ZendryTest::setLocations(const std::function<void(Locations &)> &change) {
    change(locations);
    Locations::set(locations);
}

} // namespace zendry::test
