// Finding items of the real QML window in UI tests, by objectName.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace zendry::test {

// The first object under `root` (itself included) for which `test` holds. Looks through QObject
// children and visual children: list delegates and popups have no QObject parent in the window's
// tree.
inline QObject *findObjectWhere(QObject *root, const std::function<bool(QObject *)> &test) {
    if (!root) return nullptr;
    if (test(root)) return root;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        if (QObject *o = findObjectWhere(window->contentItem(), test)) return o;
    for (QObject *child : root->children())
        if (QObject *o = findObjectWhere(child, test)) return o;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (child->parent() != root)
                if (QObject *o = findObjectWhere(child, test)) return o;
    return nullptr;
}

inline QObject *findObjectNamed(QObject *root, const QString &name) {
    return findObjectWhere(root, [&](QObject *o) { return o->objectName() == name; });
}

} // namespace zendry::test
