/*
 * Backs the shared harness helpers: prepare sets in-memory settings and a log capture that drops
 * every line, toolOutputOf decodes the input bytes, and check aborts when a reader breaks a
 * promise.
 */
#include "FuzzSupport.h"

#include "core/SettingsStore.h"
#include "platform/Process.h"
#include "platform/SystemLog.h"

#include <cstdio>
#include <cstdlib>

namespace zendry::fuzz {

void prepare() {
    // A function-local static runs its initializer only once, so every later call from each input
    // does nothing.
    static const bool prepared = [] {
        qputenv("ZENDRY_LOG_STDERR", "0");
        SettingsStore::setStandard(new MemorySettingsStore);
        platform::SystemLog::setCapture([](platform::SystemLogType, const QString &) {});
        return true;
    }();
    (void)prepared;
}

QString toolOutputOf(const uint8_t *data, size_t size) { return platform::decodeUtf8OrEmpty(bytesOf(data, size)); }

void check(bool condition, const char *what) {
    if (condition) return;
    std::fprintf(stderr, "reader broke its promise: %s\n", what);
    std::abort();
}

} // namespace zendry::fuzz
