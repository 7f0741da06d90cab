// Stands in for the unified system log: syslog, plus standard error unless ZENDRY_LOG_STDERR=0.
// Tests can capture every line with setCapture.
#pragma once

#include <QString>

#include <functional>

namespace zendry::platform {

enum class SystemLogType { Info, Error };

class SystemLog {
public:
    // Writes `line` (already formatted by the caller; never used as a format) at the given type.
    static void write(SystemLogType type, const QString &line);

    using Capture = std::function<void(SystemLogType, const QString &)>;
    static void setCapture(Capture capture); // empty function removes it
};

} // namespace zendry::platform
