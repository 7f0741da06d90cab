// Application icons for the windows: "image://appicon/<bundle path>" is the icon of that bundle,
// its .icns file (named by CFBundleIconFile, else the first .icns in Contents/Resources) decoded
// by Qt's image-format plugin. Icons are read on the thread pool and kept per bundle path, so a
// list scrolled back and forth reads each bundle once. A bundle without a decodable icon gives an
// error, and the view draws its grey stand-in tile.
#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QQuickAsyncImageProvider>
#include <QString>

namespace zendry {

class ApplicationIconCache {
public:
    // The decoded icon of a bundle (null when it has none), read once per bundle path.
    QImage icon(const QString &bundlePath);
    void clear();
    int readCount() const; // how many bundles were read from disk

    static ApplicationIconCache &shared();
    // The icon file of a bundle, empty when there is none.
    static QString iconFile(const QString &bundlePath);
    static QImage readIcon(const QString &bundlePath);

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_icons{512};
    int m_reads = 0;
};

class ApplicationIconProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kId = "appicon";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

} // namespace zendry
