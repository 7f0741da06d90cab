#include "platform/RegularFile.h"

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

} // namespace

bool openRegularFile(QFile &file, const QString &path, QString *error) {
    const QByteArray native = QFile::encodeName(path);
    // A look first, so that a device is not even opened; the check that counts is the one below.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        setError(error, notRegular(path));
        return false;
    }
    int fd = -1;
    do {
        // Without O_NONBLOCK, opening a FIFO waits until something opens its other end.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened: %2").arg(path, qt_error_string(errno)));
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, notRegular(path));
        return false;
    }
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
    QFile file;
    QString error;
    if (!openRegularFile(file, path, &error)) return {std::nullopt, error};
    const auto tooLarge = [&] {
        return RegularFileRead{std::nullopt, QStringLiteral("The file “%1” holds more than %2 bytes and was not read.").arg(path).arg(maxBytes), true};
    };
    const auto unreadable = [&] {
        return RegularFileRead{std::nullopt, QStringLiteral("The file “%1” couldn’t be read: %2").arg(path, file.errorString())};
    };
    const qint64 size = file.size();
    if (size > maxBytes) return tooLarge();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0) return unreadable();
        if (n == 0) break; // it shrank meanwhile
        got += n;
    }
    bytes.truncate(got);
    // Whatever was added since the size was taken, still within the cap.
    char more[4096];
    for (;;) {
        const qint64 n = file.read(more, sizeof more);
        if (n < 0) return unreadable();
        if (n == 0) break;
        if (bytes.size() + n > maxBytes) return tooLarge();
        bytes.append(more, n);
    }
    return {std::move(bytes), {}};
}

} // namespace zendry::platform
