// Material for update tests: Ed25519 key pairs and signatures (libsodium) and zip / tar.gz
// archives built entry by entry (libarchive), including entries no honest archive would hold.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zendry::test {

struct Ed25519KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes

    static Ed25519KeyPair generate();
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
    QString signBase64(const QByteArray &message) const;
};

struct ArchiveEntry {
    enum class Type { File, Directory, Symlink, Hardlink, CharDevice };
    QString name;
    Type type = Type::File;
    QByteArray data;     // file contents
    QString linkTarget;  // symlink or hard-link target
    int permissions = 0644;
};

enum class ArchiveFormat { Zip, TarGz };

QByteArray makeArchive(const QList<ArchiveEntry> &entries, ArchiveFormat format = ArchiveFormat::Zip);
// Every file, folder and link under `root` as entries named `prefix` + relative path.
QList<ArchiveEntry> entriesFromDirectory(const QString &root, const QString &prefix);

} // namespace zendry::test
