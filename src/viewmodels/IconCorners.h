// The rounded corners of an application icon as the windows show it: the icon's square frame
// clipped to a rounded square whose corner radius is an eighth of its side.
#pragma once

#include <QImage>
#include <QSize>

namespace zendry {

inline constexpr qreal kIconCornerRadiusRatio = 0.125;

// `image` clipped to the rounded square of the frame it is shown in, centred as an image that
// keeps its aspect ratio is; an invalid `frame` is the square around the image. Antialiased, with
// a transparent outside.
QImage withIconCorners(const QImage &image, QSize frame);

} // namespace zendry
