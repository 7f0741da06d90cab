// Application icons for the windows: "image://appicon/<bundle path>" is the icon of that bundle,
// its .icns file (named by CFBundleIconFile, else the first .icns in Contents/Resources) decoded
// by Qt's image-format plugin at the size the view asks for. Of the images an .icns holds, the
// smallest that is at least that size is decoded (the largest, when none is), and the result is
// scaled down to the size: a 1024-pixel icon shown at 44 points keeps 88 x 88 pixels, not 4 MiB.
// Icons are read on the thread pool and kept per bundle path and size, up to a budget of bytes,
// so a list scrolled back and forth decodes each bundle once. The newest requests are read first
// (those of the rows that came into view last), a request whose view gave it up is dropped
// without touching the disk, and a request for an icon already being read waits for that read. A
// kept icon is served only while the files it came from are as they were (looked at on the pool
// with every request): a bundle updated or replaced at the same path shows its new icon the next
// time a view asks. A bundle without a decodable icon gives an empty image (not an error: that is
// an ordinary bundle, not a fault to report), and the view draws its grey stand-in tile.
#pragma once

#include <QCache>
#include <QFuture>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include <sys/types.h>

class QThreadPool;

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

// The requests of the windows for icons, read on a thread pool newest first: the rows that came
// into view last are read before those asked for earlier, which may have scrolled away since. A
// request given up (cancelled) before its turn is dropped without touching the disk. A request for
// an icon (bundle path and side) already asked for joins that request; one that comes while the
// icon is being read is answered by a look at the icon once that read is done, which serves it the
// icon just read unless its files changed meanwhile. No request waits for ever: one passed over by
// `kMaxPassedOver` reads of newer requests is read next.
class ApplicationIconReads {
public:
    using Read = std::function<QImage(const QString &bundlePath, int side)>;
    static constexpr int kMaxPassedOver = 32;

    // One request: its image once read (null when it has none, or when it was dropped).
    class Ask {
    public:
        QFuture<QImage> image() const { return m_image; }
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }

    private:
        friend class ApplicationIconReads;
        std::atomic<bool> m_cancelled = false;
        QPromise<QImage> m_promise;
        QFuture<QImage> m_image;
    };

    // `read` runs on `pool` (blocking file access and decoding are fine there).
    explicit ApplicationIconReads(Read read, QThreadPool *pool = nullptr);
    std::shared_ptr<Ask> ask(const QString &bundlePath, int side);
    int askCount() const; // how many requests were made

    // The windows' requests, read by the shared cache on the global pool.
    static ApplicationIconReads &shared();

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the pool's tasks, which may outlive this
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
