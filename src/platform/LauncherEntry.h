// The badge count that Linux docks and task managers (Plasma's task manager, Ubuntu's dock) draw
// on a program's launcher: they read it from the "Update" signal of the
// com.canonical.Unity.LauncherEntry interface, which names the program by its desktop file
// ("application://<desktop file name>.desktop"). A signal only goes out: where nothing listens,
// nothing happens.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace zendry::platform {

class LauncherEntry {
public:
    static constexpr const char *kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *kObjectPath = "/com/zendry/Zendry/LauncherEntry";

    // `desktopFileName` without its ".desktop".
    explicit LauncherEntry(QString desktopFileName);

    // Shows a badge label through `bus`: a count shows as that number; empty (or anything that is
    // not a count) hides the badge. The same label twice sends one signal; without a connection
    // nothing is sent.
    void setBadgeLabel(const QDBusConnection &bus, const QString &label);

    QString appUri() const;

private:
    QString m_desktopFileName;
    std::optional<QString> m_sent; // the label of the last signal
};

} // namespace zendry::platform
