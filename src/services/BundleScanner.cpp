#include "services/BundleScanner.h"

#include "core/Async.h"
#include "core/Locations.h"
#include "model/Error.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace zendry {
namespace {

struct Entry {
    QByteArray path; // native encoding
    unsigned char type = DT_UNKNOWN;
};

// One folder's entries, hidden ones included, in the order the file system gives them. False when
// the folder cannot be opened.
bool listFolder(const QByteArray &folder, QList<Entry> &out, int &error) {
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        error = errno;
        return false;
    }
    QByteArray prefix = folder;
    if (!prefix.endsWith('/')) prefix += '/';
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        out.append({prefix + name, e->d_type});
    }
    ::closedir(dir);
    return true;
}

bool isSymbolicLink(const Entry &entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_LNK;
    struct stat st;
    return ::lstat(entry.path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The path with every link in it resolved; the path unchanged when that is impossible (a dangling
// link, say), so the entry is still classified by its own name.
QByteArray resolved(const QByteArray &path) {
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer)) return QByteArray(buffer);
    return path;
}

// The text after the last dot of the last path component is exactly "app" (case counts).
bool hasAppExtension(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    return dot > slash && path.size() - dot - 1 == 3 && path.endsWith("app");
}

bool isFolder(const QByteArray &path, unsigned char typeHint) {
    if (typeHint == DT_DIR) return true;
    if (typeHint != DT_UNKNOWN && typeHint != DT_LNK) return false;
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Scan {
    QStringList found;
    QSet<QByteArray> seen;

    void classify(const QList<Entry> &entries, int level) {
        for (const Entry &entry : entries) {
            const bool link = isSymbolicLink(entry);
            const QByteArray path = link ? resolved(entry.path) : entry.path;
            if (hasAppExtension(path)) {
                if (!seen.contains(path)) {
                    seen.insert(path);
                    found.append(QFile::decodeName(path));
                }
                continue;
            }
            if (level >= BundleScanner::maxDepth) continue;
            // A resolved link may point anywhere, so its own d_type says nothing about the target.
            if (!isFolder(path, link ? static_cast<unsigned char>(DT_UNKNOWN) : entry.type)) continue;
            QList<Entry> children;
            int error = 0;
            if (!listFolder(path, children, error)) continue; // unreadable sub-folders add nothing
            classify(children, level + 1);
        }
    }
};

} // namespace

QStringList BundleScanner::findApplicationBundles(const QString &folder) {
    QList<Entry> entries;
    int error = 0;
    if (!listFolder(QFile::encodeName(folder), entries, error)) {
        throw PlatformError(QStringLiteral("The folder “%1” couldn’t be opened: %2").arg(folder, qt_error_string(error)));
    }
    Scan scan;
    scan.classify(entries, 1);
    return scan.found;
}

QCoro::Task<QStringList> BundleScanner::findApplicationBundlesAsync(QString folder) {
    // Made in its own statement: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto scan = async::runInPool([folder] { return findApplicationBundles(folder); });
    co_return co_await std::move(scan);
}

QCoro::Task<QStringList> BundleScanner::scanApplicationsFolder() {
    const QString folder = Locations::current().applicationsDir;
    co_return co_await findApplicationBundlesAsync(folder);
}

} // namespace zendry
