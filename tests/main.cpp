// Test entry: a GUI application on the offscreen platform, with Qt's own files kept out of the
// user's folders and the user's session bus. It also sets every variable the tests read that the
// environment leaves unset, so a test program behaves the same under ctest, when ctest lists its
// tests, and when run by hand.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ZendryTestPaths.h"

#ifdef ZENDRY_WITH_QML
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(ZendryPlugin)
#endif

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZENDRY_LOG_STDERR")) qputenv("ZENDRY_LOG_STDERR", "0");
    if (qEnvironmentVariableIsEmpty("ZENDRY_SOURCE_DIR")) qputenv("ZENDRY_SOURCE_DIR", ZENDRY_TEST_DEFAULT_SOURCE_DIR);
#ifdef ZENDRY_WITH_QML
    if (qEnvironmentVariableIsEmpty("ZENDRY_SCREENSHOT_DIR")) qputenv("ZENDRY_SCREENSHOT_DIR", ZENDRY_TEST_DEFAULT_SCREENSHOT_DIR);
    if (qEnvironmentVariableIsEmpty("ZENDRY_PROGRAM")) qputenv("ZENDRY_PROGRAM", ZENDRY_TEST_DEFAULT_PROGRAM);
#endif
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home.path()).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("runtime")));
    QFile::setPermissions(QDir(home.path()).filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); // as Qt expects
    // No test talks to the user's session bus (the dock badge, revealing a file): those that need
    // a bus start a private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + QDir(home.path()).filePath(QStringLiteral("no-session-bus"))).toUtf8());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work that a test's objects cut short on their way out (pauses they had started) ends through
    // queued calls: let those run, so nothing is left parked when the process ends.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return result;
}
