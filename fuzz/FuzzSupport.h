// What the fuzz harnesses share. Each harness (harness/<Reader>Fuzz.cpp) defines
// LLVMFuzzerTestOneInput for one reader of outside input; built with clang and libFuzzer it is a
// fuzzer of its own, in the normal build the replay test feeds it every file of
// corpus/<Reader>/.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zendry::fuzz {

// Makes the process quiet and self-contained, once: settings in memory, log lines dropped.
void prepare();

// The input as bytes, without a copy.
inline QByteArray bytesOf(const uint8_t *data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as a tool's output reaches its reader: decoded as UTF-8, empty when it is not.
QString toolOutputOf(const uint8_t *data, size_t size);

// Stops the run when a reader broke a promise of its own (shows up as a crash to the fuzzer and
// to the replay test alike).
void check(bool condition, const char *what);

} // namespace zendry::fuzz
