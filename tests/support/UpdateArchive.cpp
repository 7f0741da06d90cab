/*
 * Builds signed-update test material. libsodium supplies a fresh Ed25519 key pair and detached
 * signatures in Base64. libarchive writes zip or pax tar.gz archives in memory, entry by entry. A
 * helper turns a directory tree into a sorted entry list. Entries may also be hard links or
 * character devices, which the writer records as given.
 */
#include "UpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zendry::test {

Ed25519KeyPair Ed25519KeyPair::generate() {
    // If libsodium cannot start, both keys come back empty.
    if (sodium_init() < 0) return {};
    Ed25519KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()), reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QString Ed25519KeyPair::signBase64(const QByteArray &message) const {
    QByteArray sig(crypto_sign_BYTES, '\0');
    // The signature is detached: the 64-byte result holds only the signature, not the message.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                         quint64(message.size()), reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QString::fromLatin1(sig.toBase64());
}

QByteArray makeArchive(const QList<ArchiveEntry> &entries, ArchiveFormat format) {
    archive *a = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    // The whole archive is written into this preallocated 64 MiB buffer. used receives the number
    // of bytes produced, and the unused tail is cut off afterwards.
    QByteArray buffer(64 << 20, '\0');
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
    for (const ArchiveEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        archive_entry_set_perm(entry, e.permissions);
        // A fixed modification time keeps every entry's timestamp independent of when the test
        // runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.type) {
        case ArchiveEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            break;
        case ArchiveEntry::Type::Directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            // Directories always get 0755, whatever the entry's permissions say.
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::Type::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
            break;
        case ArchiveEntry::Type::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.linkTarget.toUtf8().constData());
            // A hard link is a regular-file header carrying a link target and no data of its own.
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveEntry::Type::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        archive_write_header(a, entry);
        // Only files with contents write data; the other types end at their header.
        if (e.type == ArchiveEntry::Type::File && !e.data.isEmpty()) archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    buffer.truncate(qsizetype(used));
    return buffer;
}

QList<ArchiveEntry> entriesFromDirectory(const QString &root, const QString &prefix) {
    QList<ArchiveEntry> out;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) paths << it.next();
    // Sorting puts each directory before its contents, since a path sorts ahead of any path it
    // prefixes.
    paths.sort();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        ArchiveEntry e;
        e.name = prefix + base.relativeFilePath(path);
        if (info.isSymLink()) {
            e.type = ArchiveEntry::Type::Symlink;
            // The target is stored relative to the link's own folder, so the archive carries no
            // absolute paths from this machine.
            e.linkTarget = QDir(info.absolutePath()).relativeFilePath(info.symLinkTarget());
        } else if (info.isDir()) {
            e.type = ArchiveEntry::Type::Directory;
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            e.data = f.readAll();
            // Only the executable bit is carried over: files become 0755 or 0644.
            e.permissions = info.isExecutable() ? 0755 : 0644;
        }
        out << e;
    }
    return out;
}

} // namespace zendry::test
