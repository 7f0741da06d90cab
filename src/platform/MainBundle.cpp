#include "platform/MainBundle.h"

#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#ifndef ZENDRY_BUILD_NUMBER
#define ZENDRY_BUILD_NUMBER ""
#endif

namespace zendry::platform {

QVariantMap mainBundleInfo() {
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleName"), QStringLiteral("Zendry"));
    info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(ZENDRY_VERSION));
    const QString build = QStringLiteral(ZENDRY_BUILD_NUMBER);
    if (!build.isEmpty()) info.insert(QStringLiteral("CFBundleVersion"), build);
    return info;
}

namespace {
QImage drawApplicationIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // A rounded tile in the desktop's icon proportions, with a margin as icons have.
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x4f, 0x9c, 0xff));
    fill.setColorAt(1, QColor(0x1f, 0x4f, 0xc0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);
    // A box (the managed application) under an arrow into it (adoption).
    QPen pen(Qt::white, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath box;
    box.moveTo(s * 0.28, s * 0.50);
    box.lineTo(s * 0.28, s * 0.74);
    box.lineTo(s * 0.72, s * 0.74);
    box.lineTo(s * 0.72, s * 0.50);
    p.drawPath(box);
    p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.60));
    QPainterPath head;
    head.moveTo(s * 0.38, s * 0.48);
    head.lineTo(s * 0.5, s * 0.60);
    head.lineTo(s * 0.62, s * 0.48);
    p.drawPath(head);
    return image;
}
} // namespace

QImage applicationIconImage(int side) {
    side = qMax(side, 16);
    // Each size is drawn once and kept for the program's life, from a pointer that is never freed.
    // The windows hand these images to Qt Quick, whose software scene graph keeps the textures it
    // made from them past the windows' end and never frees them; those textures share the pixels
    // (and the paint engine the drawing left on them). Held here, all of that stays reachable from
    // a pointer of ours, so the leak check passes it by as ours and still sees any other block of
    // ours that nothing holds. The sizes asked for are few: the About pane's, the splash's and the
    // window icon's.
    static QBasicMutex mutex;
    static auto *const drawn = new QHash<int, QImage>;
    const QMutexLocker lock(&mutex);
    auto found = drawn->constFind(side);
    if (found == drawn->cend()) found = drawn->insert(side, drawApplicationIcon(side));
    return *found;
}

namespace {
class ApplicationIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(rect, applicationIconImage(qMax(rect.width(), rect.height())));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = qMax(size.width(), size.height());
        if (side <= 0) return {};
        return QPixmap::fromImage(applicationIconImage(side));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(256, 256)}; }
    QIconEngine *clone() const override { return new ApplicationIconEngine(*this); }
    QString key() const override { return QStringLiteral("zendry-application-icon"); }
};
} // namespace

QIcon applicationIcon() { return QIcon(new ApplicationIconEngine); }

} // namespace zendry::platform
