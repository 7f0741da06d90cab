// Whether the desktop shows a light or a dark appearance.
//
// On Linux the desktop's choice is the XDG desktop portal's setting "color-scheme" of the
// namespace "org.freedesktop.appearance" (org.freedesktop.portal.Settings): GNOME, KDE and
// others keep it and announce every change with SettingChanged. Qt 6.4 reads none of it, and no
// palette change reaches the program when the user switches, so DesktopColorScheme reads it
// itself. Where no portal answers, the application's palette is all there is to go by.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace zendry::platform {

// The desktop's preference as the portal reported it last (a DesktopColorScheme keeps it), else
// whether the application's palette is dark. Tests pin the answer.
bool systemUsesDarkAppearance();
// Pins the answer (tests); none goes back to asking the desktop.
void setDarkAppearanceOverride(std::optional<bool> dark);

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kObjectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *kNamespace = "org.freedesktop.appearance";
    static constexpr const char *kKey = "color-scheme";

    // Reads through the session bus. Connecting to the bus can wait on the bus daemon, so that
    // happens on a pool thread; the reading and the watching never wait: until the portal has
    // answered (and where none does) the preference is unknown.
    explicit DesktopColorScheme(QObject *parent = nullptr);
    // Reads through `bus` (a test's private bus).
    explicit DesktopColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopColorScheme() override;

    // True for dark, false for light; none while unknown or when the desktop states no preference.
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    // The portal's answer to the first reading has come (a value or an error).
    bool hasAnswered() const { return m_answered; }

    // The portal's value of "color-scheme" (1 dark, 2 light, anything else no preference), however
    // deep the variants it comes in are nested ("Read" wraps it twice, "ReadOne" once).
    static std::optional<bool> prefersDarkFrom(const QVariant &value);

signals:
    // The preference changed.
    void changed();
    // The first reading has been answered.
    void answered();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void watch(const QDBusConnection &bus);
    void setPrefersDark(std::optional<bool> dark);

    std::optional<bool> m_prefersDark;
    bool m_answered = false;
};

} // namespace zendry::platform
