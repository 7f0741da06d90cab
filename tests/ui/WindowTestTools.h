// What the window tests do to the real QML: find items by objectName (popups and list delegates
// included), read their text, click them, and save a window's picture for a person to look at.
#pragma once

#include "TestSupport.h"
#include "WindowSearch.h"

#include "app/ThemeController.h"
#include "core/SettingsStore.h"
#include "viewmodels/SidebarViewModel.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

namespace zendry::test {

// The id the list gives the application it shows under `displayName`; empty when it shows none.
inline QString applicationIdOf(const SidebarViewModel &list, const QString &displayName) {
    for (const Application &a : list.applications())
        if (a.displayName == displayName) return a.id;
    return {};
}

struct WindowTools {
    static QObject *findObject(QObject *root, const QString &name) { return findObjectNamed(root, name); }
    template<typename T = QQuickItem>
    static T *find(QObject *root, const QString &name) {
        return qobject_cast<T *>(findObject(root, name));
    }
    // The item when it is on screen: visible and laid out.
    static QQuickItem *item(QObject *root, const QString &name) {
        QQuickItem *i = find(root, name);
        return i && i->isVisible() && i->width() > 0 ? i : nullptr;
    }
    static QString text(QObject *root, const QString &name) {
        QObject *o = find<QObject>(root, name);
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    static QPoint centre(QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    static void click(QQuickWindow *window, QQuickItem *i, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(i);
        QTest::mouseClick(window, button, Qt::NoModifier, centre(i));
    }
    static void screenshot(QQuickWindow *window, const QString &name) {
        const QString dir = qEnvironmentVariable("ZENDRY_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        spin(std::chrono::milliseconds(150)); // icons and animations settle
        const QImage image = window->grabWindow();
        EXPECT_FALSE(image.isNull());
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    // A scrolling area the user can move: by dragging or wheeling it, or by its scroll bar (a
    // scroll view holds its bars beside the area).
    static bool userScrolls(QQuickItem *area) {
        if (area->property("interactive").toBool()) return true;
        QList<QQuickItem *> around = area->childItems();
        if (area->parentItem() && area->parentItem()->inherits("QQuickScrollView")) around += area->parentItem()->childItems();
        for (QQuickItem *c : around)
            if (c->inherits("QQuickScrollBar") && c->isVisible() && c->property("size").toReal() < 1.0) return true;
        return false;
    }
    // Scrolls each area around the item that the user can scroll (innermost first) just far
    // enough to show it whole, as a person would before reaching for it.
    static void scrollIntoView(QQuickItem *i) {
        for (QQuickItem *p = i->parentItem(); p; p = p->parentItem()) {
            if (!p->property("contentY").isValid() || !p->property("flickableDirection").isValid()) continue;
            if (!userScrolls(p)) continue;
            const qreal top = i->mapToItem(p, QPointF(0, 0)).y();
            const qreal bottom = top + i->height();
            const qreal contentY = p->property("contentY").toReal();
            const qreal most = qMax(0.0, p->property("contentHeight").toReal() - p->height());
            if (bottom > p->height()) p->setProperty("contentY", qMin(most, contentY + bottom - p->height()));
            else if (top < 0) p->setProperty("contentY", qMax(0.0, contentY + top));
        }
    }
    // Whether the whole item shows: inside the window and inside every clipping item around it.
    static bool wholeInView(QQuickWindow *window, QQuickItem *i) {
        if (!i || !i->isVisible()) return false;
        const QRectF rect = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        const QRectF windowRect(0, 0, window->width(), window->height());
        auto inside = [](const QRectF &outer, const QRectF &r) { return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r); };
        if (!inside(windowRect, rect)) return false;
        for (QQuickItem *p = i->parentItem(); p; p = p->parentItem())
            if (p->clip() && !inside(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())), rect)) return false;
        return true;
    }
    // Reachable: whole in view once the areas around it are scrolled to it.
    static bool reachable(QQuickWindow *window, QQuickItem *i) {
        if (!i) return false;
        scrollIntoView(i);
        spin(std::chrono::milliseconds(50));
        return wholeInView(window, i);
    }

    // The contrast ratio (WCAG 2) of two colours, from 1 to 21.
    static double contrastRatio(const QColor &a, const QColor &b) { return ThemeController::contrastRatio(a, b); }
    // The contrast of a text (or symbol) on what it is drawn on, read from a picture of the window:
    // the background is the colour most pixels of the item's area have, the text the pixel that
    // stands out most from it (the core of a glyph's stroke).
    static double textContrast(const QImage &shot, QQuickItem *i) {
        const qreal ratio = shot.devicePixelRatio();
        const QRect area = QRectF(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).topLeft() * ratio,
                                  QSizeF(i->width(), i->height()) * ratio)
                               .toAlignedRect()
                               .intersected(shot.rect());
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) most = it.value(), background = it.key();
        double best = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = qMax(best, contrastRatio(QColor(background), QColor(it.key())));
        return best;
    }

    // The window in both appearances, as "<name>-light.png" and "<name>-dark.png"; the theme the
    // settings held comes back afterwards.
    static void screenshotsLightAndDark(QQuickWindow *window, const QString &name, SettingsStore &settings) {
        if (qEnvironmentVariableIsEmpty("ZENDRY_SCREENSHOT_DIR") || !window) return;
        const QVariant before = settings.value(QStringLiteral("selectedTheme"));
        for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            settings.setValue(QStringLiteral("selectedTheme"), theme);
            screenshot(window, name + QLatin1Char('-') + theme.toLower());
        }
        settings.setValue(QStringLiteral("selectedTheme"), before);
    }
};

} // namespace zendry::test
