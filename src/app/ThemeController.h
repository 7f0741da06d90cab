// Applies the appearance the user chose under "selectedTheme" ("Auto", "Light", "Dark") to the
// windows: light and dark use fixed palettes, anything else follows the desktop. The windows bind
// their palette roles to the colour properties below, so a change of the setting shows at once,
// and so does a change of the desktop's look while "Auto" is chosen.
//
// "Auto" goes by the desktop's light/dark preference where the desktop portal states one
// (platform::DesktopColorScheme): the system palette while it agrees with it, else the fixed
// palette of that look. Without a stated preference it shows the system palette. A system
// palette is shown with its selection and placeholder colours made readable: some desktops' (Qt's
// own default among them) put white text on a selection colour it reads at under 4:1 on.
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zendry {

namespace platform {
class DesktopColorScheme;
}

class ThemeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedTheme READ selectedTheme WRITE setSelectedTheme NOTIFY paletteChanged)
    // Whether the palette in force is dark; `dark` is the palette role of that name.
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QColor window READ window NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowText READ windowText NOTIFY paletteChanged)
    Q_PROPERTY(QColor base READ base NOTIFY paletteChanged)
    Q_PROPERTY(QColor alternateBase READ alternateBase NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY paletteChanged)
    Q_PROPERTY(QColor button READ button NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY paletteChanged)
    Q_PROPERTY(QColor brightText READ brightText NOTIFY paletteChanged)
    Q_PROPERTY(QColor light READ light NOTIFY paletteChanged)
    Q_PROPERTY(QColor midlight READ midlight NOTIFY paletteChanged)
    Q_PROPERTY(QColor mid READ mid NOTIFY paletteChanged)
    Q_PROPERTY(QColor dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY paletteChanged)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY paletteChanged)
    Q_PROPERTY(QColor highlightedText READ highlightedText NOTIFY paletteChanged)
    Q_PROPERTY(QColor link READ link NOTIFY paletteChanged)
    Q_PROPERTY(QColor linkVisited READ linkVisited NOTIFY paletteChanged)
    Q_PROPERTY(QColor toolTipBase READ toolTipBase NOTIFY paletteChanged)
    Q_PROPERTY(QColor toolTipText READ toolTipText NOTIFY paletteChanged)
    Q_PROPERTY(QColor disabledWindowText READ disabledWindowText NOTIFY paletteChanged)
    Q_PROPERTY(QColor disabledText READ disabledText NOTIFY paletteChanged)
    Q_PROPERTY(QColor disabledButtonText READ disabledButtonText NOTIFY paletteChanged)
    // Colours by role for the views: "green", "orange", "red", "blue", "gray", "secondary",
    // "tertiary", "controlBackground", "sidebar", "separator", "material", "brand"; the fills of
    // prominent buttons "accentFill" and "destructiveFill"; texts in colour "blueText",
    // "orangeText", "greenText", "redText". Every text colour ("secondary" and the "...Text"
    // ones) reads at 4.5:1 or better on the window, the sidebar and the tinted cards; "tertiary"
    // is for symbols only.
    Q_PROPERTY(QVariantMap roles READ roles NOTIFY paletteChanged)

public:
    // "Auto" follows the desktop's preference on the session bus's portal and the application's
    // palette, and their changes.
    explicit ThemeController(QObject *parent = nullptr);
    // "Auto" shows `systemPalette` until setSystemPalette() gives another, with no preference of
    // the desktop until followDesktopColorScheme().
    ThemeController(const QPalette &systemPalette, QObject *parent = nullptr);

    // The desktop's palette changed: "Auto" (and any unknown text) shows the new one at once.
    void setSystemPalette(const QPalette &systemPalette);
    // "Auto" goes by the preference `scheme` reports, from now on and at each of its changes
    // (instead of the one followed so far). The scheme must outlive this object or be unfollowed
    // with nullptr.
    void followDesktopColorScheme(platform::DesktopColorScheme *scheme);

    // The stored text, "Auto" when absent.
    QString selectedTheme() const;
    void setSelectedTheme(const QString &theme);
    // True when the palette in force is dark.
    bool isDark() const { return m_palette.color(QPalette::Window).lightness() < 128; }
    const QPalette &palette() const { return m_palette; }

    // The palette for a stored theme text. "Auto" and any unknown text: with a desktop preference
    // (true for dark) that `system` does not agree with, the fixed palette of that preference;
    // else `system`, made readable.
    static QPalette paletteFor(const QString &theme, const QPalette &system, std::optional<bool> desktopPrefersDark = std::nullopt);
    // `system` with its selection colour darkened or lightened (same hue) until the selected text
    // reads at kReadableContrast on it, and likewise its placeholder text on the base colour.
    static QPalette readablePalette(const QPalette &system);
    static QPalette lightPalette();
    static QPalette darkPalette();
    // The role colours for a light or a dark palette.
    static QVariantMap roleColors(bool dark);
    QVariantMap roles() const { return roleColors(isDark()); }

    // What every text colour here reaches on what it is drawn on, with a little room for rounding
    // above the 4.5:1 asked of text.
    static constexpr double kReadableContrast = 4.6;
    // The contrast ratio (WCAG 2) of two colours, from 1 to 21; a translucent colour counts as
    // drawn on the other.
    static double contrastRatio(const QColor &a, const QColor &b);
    // `colour`, darkened or lightened (whichever moves it away from `other`) in small steps of
    // lightness, hue and saturation kept, until its contrast with `other` reaches `ratio`.
    static QColor shadeReadingAt(const QColor &colour, const QColor &other, double ratio);
    // The fill of a tint that white text reads on: the tint itself or a darker shade of it.
    Q_INVOKABLE QColor fillFor(const QColor &tint) const { return shadeReadingAt(tint, Qt::white, kReadableContrast); }

    QColor window() const { return m_palette.color(QPalette::Active, QPalette::Window); }
    QColor windowText() const { return m_palette.color(QPalette::Active, QPalette::WindowText); }
    QColor base() const { return m_palette.color(QPalette::Active, QPalette::Base); }
    QColor alternateBase() const { return m_palette.color(QPalette::Active, QPalette::AlternateBase); }
    QColor text() const { return m_palette.color(QPalette::Active, QPalette::Text); }
    QColor placeholderText() const { return m_palette.color(QPalette::Active, QPalette::PlaceholderText); }
    QColor button() const { return m_palette.color(QPalette::Active, QPalette::Button); }
    QColor buttonText() const { return m_palette.color(QPalette::Active, QPalette::ButtonText); }
    QColor brightText() const { return m_palette.color(QPalette::Active, QPalette::BrightText); }
    QColor light() const { return m_palette.color(QPalette::Active, QPalette::Light); }
    QColor midlight() const { return m_palette.color(QPalette::Active, QPalette::Midlight); }
    QColor mid() const { return m_palette.color(QPalette::Active, QPalette::Mid); }
    QColor dark() const { return m_palette.color(QPalette::Active, QPalette::Dark); }
    QColor shadow() const { return m_palette.color(QPalette::Active, QPalette::Shadow); }
    QColor highlight() const { return m_palette.color(QPalette::Active, QPalette::Highlight); }
    QColor highlightedText() const { return m_palette.color(QPalette::Active, QPalette::HighlightedText); }
    QColor link() const { return m_palette.color(QPalette::Active, QPalette::Link); }
    QColor linkVisited() const { return m_palette.color(QPalette::Active, QPalette::LinkVisited); }
    QColor toolTipBase() const { return m_palette.color(QPalette::Active, QPalette::ToolTipBase); }
    QColor toolTipText() const { return m_palette.color(QPalette::Active, QPalette::ToolTipText); }
    QColor disabledWindowText() const { return m_palette.color(QPalette::Disabled, QPalette::WindowText); }
    QColor disabledText() const { return m_palette.color(QPalette::Disabled, QPalette::Text); }
    QColor disabledButtonText() const { return m_palette.color(QPalette::Disabled, QPalette::ButtonText); }

signals:
    void paletteChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    // Shows the palette for what is applied now, telling the windows when it changed.
    void refresh();

    QPalette m_systemPalette;
    QPalette m_palette;
    QString m_applied;
    bool m_hasApplied = false;
    QPointer<platform::DesktopColorScheme> m_scheme;
    std::optional<bool> m_desktopPrefersDark;
};

} // namespace zendry
