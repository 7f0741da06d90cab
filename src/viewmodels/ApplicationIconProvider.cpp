#include "viewmodels/ApplicationIconProvider.h"

#include "platform/appcast/PropertyList.h"
#include "viewmodels/IconCorners.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>

namespace zendry {

ApplicationIconCache &ApplicationIconCache::shared() {
    static ApplicationIconCache cache;
    return cache;
}

QString ApplicationIconCache::iconFile(const QString &bundlePath) {
    const QDir resources(bundlePath + QStringLiteral("/Contents/Resources"));
    const auto plist = appcast::readPropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (plist.value) {
        QString named = plist.value->toMap().value(QStringLiteral("CFBundleIconFile")).toString();
        // A bare name or a name with a folder in it stays inside the bundle's resources.
        named = QFileInfo(named).fileName();
        if (!named.isEmpty()) {
            if (QFileInfo(named).suffix().isEmpty()) named += QStringLiteral(".icns");
            if (resources.exists(named)) return resources.filePath(named);
        }
    }
    const QStringList icns = resources.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    return icns.isEmpty() ? QString() : resources.filePath(icns.first());
}

QImage ApplicationIconCache::readIcon(const QString &bundlePath) {
    const QString file = iconFile(bundlePath);
    if (file.isEmpty()) return {};
    QImageReader reader(file);
    // An .icns holds several sizes; the largest reads sharpest once scaled down.
    QImage best;
    for (int i = 0; i < qMax(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (!image.isNull() && image.width() > best.width()) best = std::move(image);
    }
    return best;
}

QImage ApplicationIconCache::icon(const QString &bundlePath) {
    {
        QMutexLocker lock(&m_mutex);
        if (QImage *cached = m_icons.object(bundlePath)) return *cached;
    }
    QImage image = readIcon(bundlePath);
    QMutexLocker lock(&m_mutex);
    ++m_reads;
    m_icons.insert(bundlePath, new QImage(image));
    return image;
}

void ApplicationIconCache::clear() {
    QMutexLocker lock(&m_mutex);
    m_icons.clear();
    m_reads = 0;
}

int ApplicationIconCache::readCount() const {
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

namespace {

class IconResponse : public QQuickImageResponse, public QRunnable {
public:
    IconResponse(QString bundlePath, QSize requested) : m_path(std::move(bundlePath)), m_requested(requested) { setAutoDelete(false); }

    void run() override {
        QImage image = ApplicationIconCache::shared().icon(m_path);
        if (!image.isNull() && m_requested.isValid() && !m_requested.isEmpty())
            image = image.scaled(m_requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_image = withIconCorners(image, m_requested);
        emit finished();
    }
    QQuickTextureFactory *textureFactory() const override {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_image.isNull() ? QStringLiteral("no icon") : QString(); }

private:
    QString m_path;
    QSize m_requested;
    QImage m_image;
};

} // namespace

QQuickImageResponse *ApplicationIconProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
    // The id is the bundle path, percent-encoded by the view so that any file name survives.
    auto *response = new IconResponse(QUrl::fromPercentEncoding(id.toUtf8()), requestedSize);
    QThreadPool::globalInstance()->start(response);
    return response;
}

} // namespace zendry
