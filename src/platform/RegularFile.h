// Reading files that come from outside the program (another application's bundle, an unpacked
// update): only regular files are read, never more than a cap, and nothing here can wait for
// ever. A FIFO, a socket or a device where a file is expected (or a link that leads to one) would
// otherwise hold its reader until some writer appears: a discovery that never returns, an update
// that stays "extracting".
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace zendry::platform {

// Opens `path` (links followed) for reading when it is a regular file, unbuffered. The open itself
// never waits, and what was opened is checked, not only the name looked at before: a file swapped
// for a FIFO between the two is refused all the same. False, with the reason in `error`, otherwise.
bool openRegularFile(QFile &file, const QString &path, QString *error = nullptr);

struct RegularFileRead {
    std::optional<QByteArray> bytes;
    QString error;         // why the file was not read; empty on success
    bool tooLarge = false; // it holds more than the cap
    bool missing = false;  // nothing could be looked at under the path (as QFileInfo::exists() is false)
};
// The whole regular file at `path` when it holds at most `maxBytes` bytes. The buffer is made for
// the size the file has, not for the cap; a file that grows while it is read is still held to it.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);

} // namespace zendry::platform
