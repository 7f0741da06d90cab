#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zendry::platform {
namespace {

void setError(QString *error, const QString &text) {
    if (error) *error = text;
}

QString notRegular(const QString &path) { return QStringLiteral("The file “%1” is not a regular file and was not read.").arg(path); }

// Opens `path` (links followed) for reading when it is a regular file; the descriptor and what it
// is, or -1 with the reason (`missing` when nothing could be looked at under the path).
int openChecked(const QString &path, struct stat &st, QString *error, bool *missing = nullptr) {
    const QByteArray native = QFile::encodeName(path);
    // A look first, so that a device is not even opened; the check that counts is the one below.
    if (::stat(native.constData(), &st) != 0) {
        if (missing) *missing = true;
        setError(error, QStringLiteral("The file “%1” couldn’t be opened: %2").arg(path, qt_error_string(errno)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, notRegular(path));
        return -1;
    }
    int fd = -1;
    do {
        // Without O_NONBLOCK, opening a FIFO waits until something opens its other end. On the
        // regular file this must be, the flag changes nothing.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened: %2").arg(path, qt_error_string(errno)));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, notRegular(path));
        return -1;
    }
    return fd;
}

} // namespace

bool openRegularFile(QFile &file, const QString &path, QString *error) {
    struct stat st {};
    const int fd = openChecked(path, st, error);
    if (fd < 0) return false;
    // Reads of a regular file never wait on the other end of anything: plain reads from here.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("The file “%1” couldn’t be opened: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes) {
    // Read through the descriptor itself: a discovery reads hundreds of these, and each system
    // call more per file (a file object looks at the file again and again) costs more than the
    // read.
    struct stat st {};
    RegularFileRead result;
    const int fd = openChecked(path, st, &result.error, &result.missing);
    if (fd < 0) return result;
    const auto fail = [&](RegularFileRead failed) {
        ::close(fd);
        return failed;
    };
    const auto tooLarge = [&] {
        return fail({std::nullopt, QStringLiteral("The file “%1” holds more than %2 bytes and was not read.").arg(path).arg(maxBytes), true});
    };
    if (qint64(st.st_size) > maxBytes) return tooLarge();
    // Room for one byte more than the file had: a read that fills the size exactly and no more
    // has met the end, and only a file that grew meanwhile is read on, still held to the cap.
    const qint64 size = qint64(st.st_size);
    QByteArray bytes(size + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > maxBytes) return tooLarge();
            bytes.resize(std::min<qint64>(maxBytes + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail({std::nullopt, QStringLiteral("The file “%1” couldn’t be read: %2").arg(path, qt_error_string(errno))});
        }
        if (n == 0) break;
        got += n;
        if (got == size && got < bytes.size()) break; // the size the file had, and room was left
    }
    ::close(fd);
    bytes.truncate(got);
    result.bytes = std::move(bytes);
    return result;
}

} // namespace zendry::platform
