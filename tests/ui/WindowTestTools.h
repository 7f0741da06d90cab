// What the window tests do to the real QML: find items by objectName (popups and list delegates
// included), read their text, click them, and save a window's picture for a person to look at.
#pragma once

#include "TestSupport.h"
#include "WindowSearch.h"

#include "core/SettingsStore.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace zendry::test {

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
