// The program's own bundle as the windows show it: its information dictionary, filled from the
// build (the project version as "CFBundleShortVersionString" and, when the build names one, the
// build number as "CFBundleVersion"), and its application icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QVariantMap>

namespace zendry::platform {

QVariantMap mainBundleInfo();
// The program's icon at `side` x `side` pixels, drawn by the program (the platform has no bundle
// icon) once for each size and kept.
QImage applicationIconImage(int side);
// The same icon for windows, drawn at each size only when something first asks for that size: a
// window being opened does not wait for it.
QIcon applicationIcon();

} // namespace zendry::platform
