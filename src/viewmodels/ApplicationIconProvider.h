// Application icons for the windows: "image://appicon/<bundle path>" is the icon of that bundle,
// its .icns file (named by CFBundleIconFile, else the first .icns in Contents/Resources) decoded
// by Qt's image-format plugin at the size the view asks for. Of the images an .icns holds, the
// smallest that is at least that size is decoded (the largest, when none is), and the result is
// scaled down to the size: a 1024-pixel icon shown at 44 points keeps 88 x 88 pixels, not 4 MiB.
// Icons are read on the thread pool and kept per bundle path and size, up to a budget of bytes,
// so a list scrolled back and forth decodes each bundle once. A kept icon is served only while
// the files it came from are as they were (looked at on the pool with every request): a bundle
// updated or replaced at the same path shows its new icon the next time a view asks. A bundle
// without a decodable icon gives an empty image (not an error: that is an ordinary bundle, not a
// fault to report), and the view draws its grey stand-in tile.
#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <sys/types.h>

namespace zendry {

class SidebarViewModel;
class UpdateViewModel;

class ApplicationIconCache {
public:
    // Enough for the icons of a few thousand rows at twice the row's size.
    static constexpr qsizetype kDefaultBudgetBytes = 64 * 1024 * 1024;
    // Asked for without a size, an icon is decoded for this side.
    static constexpr int kDefaultSide = 256;

    explicit ApplicationIconCache(qsizetype budgetBytes = kDefaultBudgetBytes);

    // The icon of a bundle fitted into `side` x `side` pixels (smaller when the bundle has no
    // image that large), null when it has none. Decoded once per bundle path and side while it
    // stays within the budget and its files on disk stay as they were; decoded anew once they
    // changed. Blocks on file access: for the pool, never the GUI thread.
    QImage icon(const QString &bundlePath, int side);
    int readCount() const;          // how many icons were decoded
    int askCount() const;           // how many were asked for
    qsizetype cachedBytes() const;  // what the kept icons take

    static ApplicationIconCache &shared();
    // The icon file of a bundle, empty when there is none.
    static QString iconFile(const QString &bundlePath);
    static QImage readIcon(const QString &bundlePath, int side);

private:
    // A file as the disk has it: any replacement, rewrite, rename into place or removal changes it.
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0; // the status change time: set by every write, never by a tool
        bool operator==(const FileStamp &) const = default;
    };
    // What an icon is read from: the Info.plist, which names the icon file; the resources
    // folder, whose entries decide the file when the name leaves out ".icns" or none is named
    // (a file added, removed or renamed there changes the folder); and the icon file itself.
    struct IconSource {
        FileStamp infoPlist;
        FileStamp resources;
        QString file;
        FileStamp icon;
        bool operator==(const IconSource &) const = default;
    };
    static FileStamp stampOf(const QString &path);
    // The bundle's icon source now; with no `file` given, the icon file is found after the
    // Info.plist and the folder were stamped, so a change made while it is read shows next time.
    static IconSource sourceOf(const QString &bundlePath, const QString *file = nullptr);
    static QImage decodeIconFile(const QString &file, int side);

    struct Entry {
        QImage image;
        IconSource source;
    };
    mutable QMutex m_mutex;
    QCache<QString, Entry> m_icons;
    int m_reads = 0;
    int m_asks = 0;
};

class ApplicationIconProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kId = "appicon";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

// Tells the icons in the windows (as "applicationIconChecks") when the applications were read
// from disk again, so that each asks for its icon anew: every application at the end of a
// discovery or refresh, one application when the list took its record again after an update.
// Each reading counts one more `checks`; `checkedPath` is the bundle it was for, empty for all.
// Properties rather than signals: an icon follows them with a binding, which costs a row far
// less than a Connections object would.
class ApplicationIconChecks : public QObject {
    Q_OBJECT
    Q_PROPERTY(int checks READ checks NOTIFY checksChanged)
    Q_PROPERTY(QString checkedPath READ checkedPath NOTIFY checksChanged)
public:
    ApplicationIconChecks(SidebarViewModel &list, UpdateViewModel &updates, QObject *parent = nullptr);

    int checks() const { return m_checks; }
    QString checkedPath() const { return m_checkedPath; }

signals:
    void checksChanged();

private:
    void check(const QString &bundlePath);

    int m_checks = 0;
    QString m_checkedPath;
};

} // namespace zendry
