// Safe extraction of zip and tar update archives (libarchive). Every entry name is checked before
// anything is written: no absolute paths, no ".." components, no links that point outside the
// destination, no device or pipe entries; libarchive's secure-extraction flags guard the writes
// themselves (no "..", nothing written through a symbolic link). Totals are capped against
// archives that unpack to far more than they weigh.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace zendry::appcast {

struct ExtractionLimits {
    qint64 maxTotalBytes = qint64(4) << 30; // 4 GiB unpacked
    qint64 maxEntries = 200000;
};

// The kind of update file, told by its first and last bytes.
enum class UpdateFileKind { Archive, DiskImage, InstallerPackage };
UpdateFileKind sniffUpdateFile(const QString &path);

// Extracts `archivePath` into the existing folder `destination`. Calls `progress` with fractions
// from 0 to 1 (on the calling thread). Throws appcast::Error (ExtractionFailed, UnsafeArchive,
// UnsupportedUpdateFormat or Cancelled). Safe to run on a pool thread.
void extractArchive(const QString &archivePath, const QString &destination, const ExtractionLimits &limits,
                    const std::function<void(double)> &progress, const std::atomic<bool> &cancelled);

// True when `name` (an entry name, '/'-separated) is relative and has no ".." component.
bool isSafeEntryName(const QString &name);
// True when a symbolic link stored at `entryName` with target `target` stays inside the root.
bool isSafeLinkTarget(const QString &entryName, const QString &target);

} // namespace zendry::appcast
