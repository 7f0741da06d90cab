// The one logging facility. Every call goes to the system log at once and, while the user has
// "enableFileLogging" on, to a log file on the Desktop. All file work is serialised
// process-wide so that lines never interleave; calls are synchronous and safe from any thread.
#pragma once

#include <QString>

namespace zendry {

class Logger {
public:
    Logger() = default;

    void info(const QString &message) const;
    void warning(const QString &message) const;
    void error(const QString &message) const;

    // Appends one "[time] [LEVEL] message" line to the current log file, creating the file (with
    // its "File logging started" line) when file logging is on and none is current.
    void writeToFile(const QString &message, const QString &level) const;
    // Removes the current log file and forgets it; the next line with logging on starts a new one.
    void deleteLogFile() const;

    // Where the current log file is (empty when there is none).
    static QString currentLogFilePath();

private:
    static void setupLogFileIfNeeded(); // expects the file lock held
};

} // namespace zendry
