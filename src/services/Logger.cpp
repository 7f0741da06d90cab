#include "services/Logger.h"

#include "core/Clock.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QMutex>

namespace zendry {
namespace {
const QString kEnableFileLogging = QStringLiteral("enableFileLogging");

// One mutex guards the file and its location, process-wide.
QMutex &fileMutex() {
    static QMutex m;
    return m;
}
QString logFilePath; // guarded by fileMutex

QString lineTimestamp() { return Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString fileNameTimestamp() { return Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")); }

bool fileLoggingOn() { return SettingsStore::standard().boolValue(kEnableFileLogging, false); }

void systemLog(platform::SystemLogType type, const char *prefix, const QString &message) {
    // The message is an argument, never a format: a "%" in it stays as it is.
    platform::SystemLog::write(type, QLatin1String(prefix) + message);
}
} // namespace

void Logger::info(const QString &message) const {
    systemLog(platform::SystemLogType::Info, "[INFO] ", message);
    writeToFile(message, QStringLiteral("INFO"));
}

void Logger::warning(const QString &message) const {
    systemLog(platform::SystemLogType::Error, "[WARNING] ", message);
    writeToFile(message, QStringLiteral("WARNING"));
}

void Logger::error(const QString &message) const {
    systemLog(platform::SystemLogType::Error, "[ERROR] ", message);
    writeToFile(message, QStringLiteral("ERROR"));
}

void Logger::setupLogFileIfNeeded() {
    if (!logFilePath.isEmpty()) return;
    if (!fileLoggingOn()) return;
    const QString desktop = Locations::current().desktopDir;
    if (desktop.isEmpty()) return;
    logFilePath = QDir(desktop).filePath(QStringLiteral("ZendryLog-") + fileNameTimestamp() + QStringLiteral(".log"));
    QFile file(logFilePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write((QLatin1Char('[') + lineTimestamp() + QStringLiteral("] [INFO] File logging started\n")).toUtf8());
    }
}

void Logger::writeToFile(const QString &message, const QString &level) const {
    if (!fileLoggingOn()) return;
    QMutexLocker lock(&fileMutex());
    setupLogFileIfNeeded();
    if (logFilePath.isEmpty()) return;
    const QByteArray line =
        (QLatin1Char('[') + lineTimestamp() + QStringLiteral("] [") + level + QStringLiteral("] ") + message + QLatin1Char('\n')).toUtf8();
    QFile file(logFilePath);
    const QIODevice::OpenMode mode = file.exists() ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly;
    if (file.open(mode)) file.write(line);
}

void Logger::deleteLogFile() const {
    QMutexLocker lock(&fileMutex());
    if (!logFilePath.isEmpty()) QFile::remove(logFilePath);
    logFilePath.clear();
}

QString Logger::currentLogFilePath() {
    QMutexLocker lock(&fileMutex());
    return logFilePath;
}

} // namespace zendry
