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
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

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
    // The item when it is on screen: in a window, visible and laid out (an item still being made in
    // the background has no window yet).
    static QQuickItem *item(QObject *root, const QString &name) {
        QQuickItem *i = find(root, name);
        return i && i->window() && i->isVisible() && i->width() > 0 ? i : nullptr;
    }
    static QString text(QObject *root, const QString &name) {
        QObject *o = find<QObject>(root, name);
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    static QPoint centre(QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    // Clicks the item where the window last drew it, as a person would: a row that just came into
    // view, or a menu that just opened, is laid out for good by the frame that shows it.
    static void click(QQuickWindow *window, QQuickItem *i, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(i);
        ASSERT_TRUE(nextFrame(window));
        QTest::mouseClick(window, button, Qt::NoModifier, centre(i));
    }
    // `settle` false: the window as the next frame draws it, for a picture of something still
    // under way (an icon held loading).
    static void screenshot(QQuickWindow *window, const QString &name, bool settle = true) {
        const QString dir = qEnvironmentVariable("ZENDRY_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        EXPECT_TRUE(settle || nextFrame(window));
        const QImage image = settle ? settledPicture(window) : window->grabWindow();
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
        if (!i || i->window() != window || !i->isVisible()) return false;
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
        // Where the areas put it once they have laid out what they scrolled to.
        return nextFrame(window) && wholeInView(window, i);
    }

    // Gives the window the keyboard and waits until the platform says it has it.
    static bool activate(QQuickWindow *window) {
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }
    // Waits until the window has drawn its next frame.
    static bool nextFrame(QQuickWindow *window) {
        bool framed = false;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { framed = true; });
        window->update();
        const bool ok = test::spinUntil([&] { return framed; }, std::chrono::seconds(10));
        QObject::disconnect(connection);
        return ok;
    }
    static bool isLoadingLoader(QObject *o) { return o->inherits("QQuickLoader") && o->property("status").toInt() == 2 /* Loader.Loading */; }
    // Whether nothing under `root` is still being made in the background (no Loader loading).
    static bool nothingLoading(QObject *root) { return root && !findObjectWhere(root, isLoadingLoader); }
    // Whether the object is still on its way to the look it shows next: a part being made (a
    // Loader loading), a shown image loading (an application's icon asked for), a popup opening
    // or closing, a transition or an animation running (not an endless one, a spinner, which runs
    // for as long as it shows), a Behavior's animation not yet at the value its property was given.
    static bool stillChanging(QObject *o) {
        if (isLoadingLoader(o)) return true;
        if (o->inherits("QQuickImageBase"))
            return static_cast<QQuickItem *>(o)->isVisible() && o->property("status").toInt() == 2 /* Image.Loading */;
        if (o->inherits("QQuickPopup")) return o->property("visible").toBool() && !o->property("opened").toBool();
        if (o->inherits("QQuickTransition")) return o->property("running").toBool();
        // One of a group runs as part of it: the group (or transition, or Behavior) says.
        if (o->inherits("QQuickAbstractAnimation"))
            return o->property("running").toBool() && o->property("loops").toInt() != -1 /* Animation.Infinite */ &&
                   !(o->parent() && o->parent()->inherits("QQuickAbstractAnimation"));
        if (o->inherits("QQuickBehavior")) {
            const QVariant target = o->property("targetValue");
            const QQmlProperty property = o->property("targetProperty").value<QQmlProperty>();
            return target.isValid() && property.isValid() && property.read() != target;
        }
        return false;
    }
    // Waits until nothing the window shows is still changing (see stillChanging) and a frame has
    // been drawn since: the window as a person sees it once its icons are in and its animations
    // have ended. False when it does not settle.
    static bool settled(QQuickWindow *window) {
        auto quiet = [&] { return !findObjectWhere(window, stillChanging); };
        return test::spinUntil([&] { return quiet() && nextFrame(window) && quiet(); });
    }
    // A picture of the window once it has settled.
    static QImage settledPicture(QQuickWindow *window) {
        EXPECT_TRUE(settled(window)) << "the window goes on changing";
        return window->grabWindow();
    }
    // Whether the detail pane shows the application whole (the pane and its parts are made over a
    // few frames).
    static bool detailShows(QQuickWindow *window, const QString &displayName) {
        return text(window, QStringLiteral("headerName")) == displayName && nothingLoading(find<QObject>(window, QStringLiteral("detailRoot")));
    }
    // Selects the application the list shows under `displayName` and waits until the detail pane
    // shows it whole.
    static bool selectAndShow(QQuickWindow *window, SidebarViewModel &list, const QString &displayName) {
        list.setSelectedApplicationId(applicationIdOf(list, displayName));
        return test::spinUntil([&] { return detailShows(window, displayName); });
    }

    // The contrast ratio (WCAG 2) of two colours, from 1 to 21.
    static double contrastRatio(const QColor &a, const QColor &b) { return ThemeController::contrastRatio(a, b); }
    // The contrast of a text (or symbol) on what it is drawn on, read from a picture of the window:
    // the background is the colour most pixels of the item's area have, the text the pixel that
    // stands out most from it (the core of a glyph's stroke). With `ink`, only the pixels on the
    // way from the background to that colour count: the part of a styled text drawn in it.
    static double textContrast(const QImage &shot, QQuickItem *i, const std::optional<QColor> &ink = std::nullopt) {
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
        // A pixel of the ink's stroke: a mix of the background and the ink, at least half ink.
        auto ofInk = [&](QRgb pixel) {
            if (!ink) return true;
            const QColor b(background), p(pixel), k = *ink;
            const double e[3] = {double(k.red() - b.red()), double(k.green() - b.green()), double(k.blue() - b.blue())};
            const double d[3] = {double(p.red() - b.red()), double(p.green() - b.green()), double(p.blue() - b.blue())};
            const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            if (ee < 1) return false;
            const double t = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / ee;
            double off = 0;
            for (int c = 0; c < 3; ++c) off += (d[c] - t * e[c]) * (d[c] - t * e[c]);
            return t >= 0.5 && std::sqrt(off) <= 0.15 * std::sqrt(ee) + 6;
        };
        double best = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (ofInk(it.key())) best = qMax(best, contrastRatio(QColor(background), QColor(it.key())));
        return best;
    }

    // Every text the user sees under `root` (labels, texts, fields and their placeholders; not
    // symbols, which are graphics, nor a disabled control's text) whose measured contrast is below
    // 4.5:1, with its ratio. A run of another colour in a styled text ("→ 9.5.3" in green) is
    // measured on its own. Empty when every one reads well.
    static QStringList unreadableTexts(QQuickWindow *window, QQuickItem *root) {
        const QImage shot = settledPicture(window);
        static const QRegularExpression runColour(QStringLiteral("<font color=\"(#[0-9a-fA-F]{6,8})\">"));
        QStringList out;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *i) {
            if (!i->isVisible() || i->opacity() <= 0.01 || !i->isEnabled()) return;
            const bool isText = i->inherits("QQuickText") || i->inherits("QQuickTextEdit") || i->inherits("QQuickTextInput");
            const bool isSymbol = QByteArray(i->metaObject()->className()).startsWith("Symbol_QMLTYPE");
            const QString text = i->property("text").toString();
            if (isText && !isSymbol && !text.trimmed().isEmpty() && wholeInView(window, i)) {
                auto report = [&](double ratio, const QString &what) {
                    if (ratio < 4.5)
                        out << QStringLiteral("%1 \"%2\"%3: %4").arg(i->objectName(), text.left(60), what).arg(ratio, 0, 'f', 2);
                };
                report(textContrast(shot, i), QString());
                for (const QRegularExpressionMatch &m : runColour.globalMatch(text))
                    report(textContrast(shot, i, QColor(m.captured(1))), QStringLiteral(" in ") + m.captured(1));
            }
            for (QQuickItem *child : i->childItems()) visit(child);
        };
        visit(root);
        return out;
    }
    // The same in each theme choice, "Auto" (the system's palette), "Light" and "Dark", each line
    // led by its choice; the theme the settings held comes back afterwards.
    static QStringList unreadableTextsInEveryTheme(QQuickWindow *window, SettingsStore &settings, QQuickItem *root = nullptr) {
        const QVariant before = settings.value(QStringLiteral("selectedTheme"));
        QStringList out;
        for (const QString &theme : {QStringLiteral("Auto"), QStringLiteral("Light"), QStringLiteral("Dark")}) {
            settings.setValue(QStringLiteral("selectedTheme"), theme);
            for (const QString &line : unreadableTexts(window, root ? root : window->contentItem())) out << theme + QStringLiteral(": ") + line;
        }
        settings.setValue(QStringLiteral("selectedTheme"), before);
        return out;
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
