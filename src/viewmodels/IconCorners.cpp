/*
 * Rounds an icon by painting the frame's rounded rectangle as an antialiased alpha mask the size
 * of the image, then keeping only image pixels under it (DestinationIn).
 */
#include "viewmodels/IconCorners.h"

#include <QPainter>
#include <QPainterPath>

namespace zendry {

QImage withIconCorners(const QImage &image, QSize frame) {
    if (image.isNull()) return image;
    // E.g. a 100x80 image with an invalid frame gets a 100x100 frame at (0, -10) and radius 12.5,
    // so the top and bottom corners fall outside the image.
    if (!frame.isValid() || frame.isEmpty()) {
        const int side = qMax(image.width(), image.height());
        frame = QSize(side, side);
    }
    // The frame in the image's coordinates: the image sits centred in it.
    const QRectF frameRect(-(frame.width() - image.width()) / 2.0, -(frame.height() - image.height()) / 2.0, frame.width(),
                           frame.height());
    const qreal radius = qMin(frame.width(), frame.height()) * kIconCornerRadiusRatio;
    QPainterPath shape;
    shape.addRoundedRect(frameRect, radius, radius);

    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::black);
    }
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    p.end();
    return out;
}

} // namespace zendry
