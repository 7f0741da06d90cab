// What the window benchmarks share: a sandbox of fixed places for the program's window, the wait
// for a frame, the search for an item by object name, and the median of figures.
#pragma once

#include "core/Locations.h"
#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace zendry::bench {

// Waits until `window` has rendered a frame after `ready` holds; false if none comes.
inline bool waitForFrame(QQuickWindow *window, const std::function<bool()> &ready) {
    QEventLoop loop;
    bool framed = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (ready()) {
            framed = true;
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->update(); // a frame comes even when nothing changed
    loop.exec();
    QObject::disconnect(connection);
    return framed;
}

// A bare Qt Quick window to hold the program's against: an ApplicationWindow whose ListView
// ("list") shows the rows of the context property "rows" (a string list model), each an
// icon-sized box, a name and a version.
inline constexpr const char *kBareListWindow = R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 850; height: 500; visible: true
            ListView {
                objectName: "list"
                width: 280; height: parent.height; model: rows
                delegate: ItemDelegate {
                    width: ListView.view.width; height: 48
                    contentItem: Row {
                        spacing: 8
                        Rectangle { width: 44; height: 44; radius: 5; color: "gray" }
                        Column { Label { text: model.display } Label { text: "1.0"; opacity: 0.6 } }
                    }
                }
            }
        })";

// Turns the event loop until `ready` holds; false if it does not within `ms`.
inline bool spinUntil(const std::function<bool()> &ready, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits until `ready` holds, the thread asleep in its own event loop between looks (every 5 ms),
// so the wait itself takes no CPU time and makes no passes of the loop of its own. spinUntil turns
// the loop by hand without pause: a benchmark that counts CPU time or passes waits with this.
inline bool sleepUntil(const std::function<bool()> &ready, int limitMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

// Fixed places in a temporary folder, a stand-in `brew` that answers (so the window goes on to
// the list) and settings of its own, for as long as it lives.
struct Sandbox {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    Sandbox() {
        const QString brew = dir.path() + QStringLiteral("/brew");
        QFile f(brew);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        Locations l = Locations::defaults();
        l.applicationsDir = dir.path() + QStringLiteral("/Applications");
        l.brewPaths = {brew};
        l.masPaths = {dir.path() + QStringLiteral("/mas")};
        l.caskIndexUrl = QStringLiteral("http://127.0.0.1:9/api/cask.json");
        l.tempDir = l.desktopDir = l.homeDir = dir.path();
        Locations::set(l);
        SettingsStore::setStandard(&settings);
    }
    ~Sandbox() {
        SettingsStore::setStandard(nullptr);
        Locations::reset();
    }
};

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace zendry::bench
