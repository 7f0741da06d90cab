/*
 * Extracts a zip or tar update into a folder through libarchive, checking each entry before it
 * reaches disk, and tells an update file's kind from its bytes. extractArchive reads the headers
 * in order and cleans each name. Entry names and hard-link targets go through isSafeEntryName,
 * symbolic links through isSafeLinkTarget. Each path is then rewritten under the canonical
 * destination before the disk writer sees it. Entry count and unpacked bytes are capped by
 * ExtractionLimits, cancellation is polled per header and per data block, and every failure throws
 * through fail.
 */
#include "platform/appcast/ArchiveExtractor.h"

#include "platform/appcast/AppcastError.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace zendry::appcast {
namespace {

// Deleters that free the libarchive handles on every exit path, including the throws from fail.
struct ReadCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive *a) const { archive_write_free(a); }
};

// Attaches the libarchive message as the underlying error only when one is given.
[[noreturn]] void fail(Error::Code code, const QString &description, const QString &detail = {}) {
    Error e = Error::make(code, description);
    if (!detail.isEmpty()) e.withUnderlying({QStringLiteral("libarchive"), 0, detail});
    throw e;
}

QString archiveText(archive *a) {
    const char *s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("unknown archive error");
}

// The entry name as stored, without a leading "./" (tar writes those) and with no trailing '/'.
QString cleanName(const char *raw) {
    QString name = QString::fromUtf8(raw ? raw : "");
    while (name.startsWith(QLatin1String("./"))) name = name.mid(2);
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
    return name;
}

} // namespace

bool isSafeEntryName(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
    // Empty parts are kept, so "a//b" passes; only an exact ".." component is refused, not a name
    // such as "..app".
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) return false;
    return true;
}

bool isSafeLinkTarget(const QString &entryName, const QString &target) {
    if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
    // Depth below the root of the folder holding the link, then walk the target lexically.
    QStringList stack = entryName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!stack.isEmpty()) stack.removeLast();
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (stack.isEmpty()) return false;
            stack.removeLast();
        } else {
            stack.append(part);
        }
    }
    // Links are judged by their text alone, not by what already exists on disk.
    return true;
}

UpdateFileKind sniffUpdateFile(const QString &path) {
    QFile f;
    if (!platform::openRegularFile(f, path)) return UpdateFileKind::Archive; // the extraction refuses it
    if (f.read(4) == "xar!") return UpdateFileKind::InstallerPackage;
    // A disk image ends with a 512-byte trailer that starts with "koly".
    if (f.size() >= 512 && f.seek(f.size() - 512) && f.read(4) == "koly") return UpdateFileKind::DiskImage;
    return UpdateFileKind::Archive;
}

void extractArchive(const QString &archivePath, const QString &destination, const ExtractionLimits &limits,
                    const std::function<void(double)> &progress, const std::atomic<bool> &cancelled) {
    // libarchive refuses to write through symbolic links, so the destination itself must be free
    // of them (on macOS /tmp is one).
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty()) fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted: no destination folder."));
    QFile archiveFile;
    QString openError;
    // The descriptor opened here is the one libarchive reads, and its size drives the progress
    // fractions.
    if (!platform::openRegularFile(archiveFile, archivePath, &openError))
        fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted."), openError);
    const qint64 archiveSize = archiveFile.size();

    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    archive_read_support_format_zip(in.get());
    archive_read_support_format_tar(in.get());
    // Only the zip and tar formats are enabled, with any compression filter, so other formats fail
    // at open or at the first header as UnsupportedUpdateFormat.
    archive_read_support_filter_all(in.get());
    // Read from the file checked above (it stays open until the reader is freed).
    if (archive_read_open_fd(in.get(), archiveFile.handle(), 64 * 1024) != ARCHIVE_OK)
        fail(Error::UnsupportedUpdateFormat, QStringLiteral("The update is not a zip or tar archive and can't be installed."), archiveText(in.get()));

    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    // Entry names are made absolute below (after being checked), so the no-absolute-paths flag
    // is enforced by isSafeEntryName instead of by libarchive.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    qint64 total = 0;
    qint64 entries = 0;
    double lastReported = -1.0;
    // Throttles progress to steps of at least 0.01; the first call (from -1) and the final 1.0
    // always pass.
    auto report = [&](double fraction) {
        if (!progress) return;
        if (fraction < 1.0 && fraction - lastReported < 0.01) return;
        lastReported = fraction;
        progress(fraction);
    };
    report(0.0);

    archive_entry *entry = nullptr;
    for (;;) {
        if (cancelled.load()) fail(Error::Cancelled, QStringLiteral("The update was cancelled."));
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Warnings pass. A fatal read before any entry means the file is not a supported archive;
        // a later one means a damaged archive.
        if (r < ARCHIVE_WARN)
            fail(entries == 0 ? Error::UnsupportedUpdateFormat : Error::ExtractionFailed,
                 entries == 0 ? QStringLiteral("The update is not a zip or tar archive and can't be installed.")
                              : QStringLiteral("The update archive is damaged and could not be extracted."),
                 archiveText(in.get()));
        // Counted before the name checks, so skipped "." entries count toward maxEntries too.
        if (++entries > limits.maxEntries) fail(Error::UnsafeArchive, QStringLiteral("The update archive holds too many files."));

        const QString name = cleanName(archive_entry_pathname(entry));
        // A tar's root entry ("./" or ".") cleans to empty or "." and has nothing to write.
        if (name.isEmpty() || name == QLatin1String(".")) {
            archive_read_data_skip(in.get());
            continue;
        }
        if (!isSafeEntryName(name))
            fail(Error::UnsafeArchive, QStringLiteral("The update archive contains an unsafe path and was refused: %1").arg(name));

        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const QString target = cleanName(hardlink);
            if (!isSafeEntryName(target))
                fail(Error::UnsafeArchive, QStringLiteral("The update archive contains a link that leaves its folder: %1").arg(name));
            // Hard-link targets name other entries, so they get the same check and the same root
            // prefix as the entry path below.
            archive_entry_set_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + target).constData());
        } else if (type == AE_IFLNK) {
            const QString target = QString::fromUtf8(archive_entry_symlink(entry) ? archive_entry_symlink(entry) : "");
            if (!isSafeLinkTarget(name, target))
                fail(Error::UnsafeArchive, QStringLiteral("The update archive contains a link that leaves its folder: %1").arg(name));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            fail(Error::UnsafeArchive, QStringLiteral("The update archive contains a special file and was refused: %1").arg(name));
        }
        // Declared sizes are checked before any data is read; total never exceeds the maximum, so
        // the subtraction cannot go negative. With a 4 GiB cap and 3 GiB written, a 2 GiB entry
        // fails here.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxTotalBytes - total)
            fail(Error::UnsafeArchive, QStringLiteral("The update archive unpacks to more than the allowed size."));

        // The name is made absolute under the canonical root only after every check has passed.
        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + name).constData());
        // No set-id or sticky bits from an archive, and nothing writable by group or others
        // (under a permissive umask the archive's modes would stand as they are).
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted."), archiveText(out.get()));
        // Only regular files carry their own content; a hard link shares its target's.
        if (type == AE_IFREG && !hardlink) {
            const void *buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                if (cancelled.load()) fail(Error::Cancelled, QStringLiteral("The update was cancelled."));
                const int rd = archive_read_data_block(in.get(), &buf, &size, &offset);
                if (rd == ARCHIVE_EOF) break;
                if (rd < ARCHIVE_WARN)
                    fail(Error::ExtractionFailed, QStringLiteral("The update archive is damaged and could not be extracted."), archiveText(in.get()));
                // The running total is checked per block as well, since an entry may declare no
                // size or more data than it declared.
                total += qint64(size);
                if (total > limits.maxTotalBytes)
                    fail(Error::UnsafeArchive, QStringLiteral("The update archive unpacks to more than the allowed size."));
                if (archive_write_data_block(out.get(), buf, size, offset) < ARCHIVE_WARN)
                    fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted."), archiveText(out.get()));
                // Progress is the compressed bytes consumed over the file size, capped at 0.99 so
                // that only the final report reaches 1.
                if (archiveSize > 0) report(std::min(0.99, double(archive_filter_bytes(in.get(), -1)) / double(archiveSize)));
            }
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted."), archiveText(out.get()));
    }
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        fail(Error::ExtractionFailed, QStringLiteral("The update could not be extracted."), archiveText(out.get()));
    // Reached after a clean end of archive with no entries; a skipped "." entry still counts, so
    // an archive holding only that is not treated as empty.
    if (entries == 0) fail(Error::ExtractionFailed, QStringLiteral("The update archive is empty."));
    report(1.0);
}

} // namespace zendry::appcast
