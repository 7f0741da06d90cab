// A stand-in for the XDG desktop portal's settings on a test's private bus: it answers "Read" of
// the desktop's colour scheme as the portal does (the value in a variant in a variant) and
// announces a change with "SettingChanged".
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace zendry::test {

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // `colorScheme`: 0 no preference, 1 dark, 2 light.
    explicit StandInPortal(uint colorScheme) : m_colorScheme(colorScheme) {}
    ~StandInPortal() override;

    // Takes the portal's name and object on the bus at `address`, on a connection of its own
    // named `connectionName`; false when the bus refused.
    bool serve(const QString &address, const QString &connectionName);
    // Changes the scheme and announces it.
    void setColorScheme(uint colorScheme);
    int reads() const { return m_reads; }

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key);

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    uint m_colorScheme;
    int m_reads = 0;
    QString m_connectionName;
};

} // namespace zendry::test
