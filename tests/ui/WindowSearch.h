// Finding items of the real QML window in UI tests, by objectName.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>

namespace zendry::test {

// Looks through QObject children and visual children: list delegates and popups have no QObject
// parent in the window's tree.
inline QObject *findObjectNamed(QObject *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        if (QObject *o = findObjectNamed(window->contentItem(), name)) return o;
    for (QObject *child : root->children())
        if (QObject *o = findObjectNamed(child, name)) return o;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (child->parent() != root)
                if (QObject *o = findObjectNamed(child, name)) return o;
    return nullptr;
}

} // namespace zendry::test
