// Application icons for the windows: "image://appicon/<bundle path>" is the icon of that bundle,
// its .icns file (named by CFBundleIconFile, else the first .icns in Contents/Resources) decoded
// by Qt's image-format plugin at the size the view asks for. Of the images an .icns holds, the
// smallest that is at least that size is decoded (the largest, when none is), and the result is
// scaled down to the size: a 1024-pixel icon shown at 44 points keeps 88 x 88 pixels, not 4 MiB.
// Icons are read on the thread pool and kept per bundle path and size, up to a budget of bytes,
// so a list scrolled back and forth reads each bundle once. A bundle without a decodable icon
// gives an empty image (not an error: that is an ordinary bundle, not a fault to report), and
// the view draws its grey stand-in tile.
#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QQuickAsyncImageProvider>
#include <QString>

namespace zendry {

class ApplicationIconCache {
public:
    // Enough for the icons of a few thousand rows at twice the row's size.
    static constexpr qsizetype kDefaultBudgetBytes = 64 * 1024 * 1024;
    // Asked for without a size, an icon is decoded for this side.
    static constexpr int kDefaultSide = 256;

    explicit ApplicationIconCache(qsizetype budgetBytes = kDefaultBudgetBytes);

    // The icon of a bundle fitted into `side` x `side` pixels (smaller when the bundle has no
    // image that large), null when it has none; read once per bundle path and side while it
    // stays within the budget.
    QImage icon(const QString &bundlePath, int side);
    void clear();
    int readCount() const;          // how many icons were read from disk
    qsizetype cachedBytes() const;  // what the kept icons take

    static ApplicationIconCache &shared();
    // The icon file of a bundle, empty when there is none.
    static QString iconFile(const QString &bundlePath);
    static QImage readIcon(const QString &bundlePath, int side);

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_icons;
    int m_reads = 0;
};

class ApplicationIconProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kId = "appicon";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

} // namespace zendry
