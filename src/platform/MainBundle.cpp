#include "platform/MainBundle.h"

#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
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

QImage applicationIconImage(int side) {
    side = qMax(side, 16);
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

namespace {
class ApplicationIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(rect, applicationIconImage(qMax(rect.width(), rect.height())));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = qMax(size.width(), size.height());
        if (side <= 0) return {};
        auto found = m_drawn.constFind(side);
        if (found == m_drawn.constEnd()) found = m_drawn.insert(side, QPixmap::fromImage(applicationIconImage(side)));
        return *found;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(256, 256)}; }
    QIconEngine *clone() const override { return new ApplicationIconEngine(*this); }
    QString key() const override { return QStringLiteral("zendry-application-icon"); }

private:
    QHash<int, QPixmap> m_drawn;
};
} // namespace

QIcon applicationIcon() { return QIcon(new ApplicationIconEngine); }

} // namespace zendry::platform
