#include "platform/Appearance.h"

#include <QGuiApplication>
#include <QPalette>

#include <atomic>

namespace zendry::platform {
namespace {
std::atomic<int> pinned{-1}; // -1: ask the desktop, 0: light, 1: dark
}

bool systemUsesDarkAppearance() {
    if (const int p = pinned.load(); p >= 0) return p == 1;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
    // The window background of the current palette is dark exactly when the desktop's scheme is.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void setDarkAppearanceOverride(std::optional<bool> dark) { pinned.store(dark ? (*dark ? 1 : 0) : -1); }

} // namespace zendry::platform
