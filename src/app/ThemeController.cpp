/*
 * Turns the stored theme text, the application's palette and the desktop's light/dark preference
 * into one palette, and emits paletteChanged whenever what the windows show changes. A theme
 * change goes through apply(). A new system palette, arriving via the event filter, or a new
 * desktop preference goes through refresh(), which reuses the theme last applied. Every path ends
 * in paletteFor(). When no fixed palette is chosen, the system palette passes through
 * readablePalette(), which shades colours using the contrast helpers defined lower down.
 */
#include "app/ThemeController.h"

#include "core/SettingsStore.h"
#include "model/UpdateState.h"
#include "platform/Appearance.h"
#include "viewmodels/SettingsPresentation.h"

#include <QEvent>
#include <QGuiApplication>

#include <cmath>

namespace zendry {
namespace {
// The same key is used to read, write and filter change notifications, so all three must stay in
// step.
const QString kSelectedTheme = QStringLiteral("selectedTheme");
} // namespace

ThemeController::ThemeController(QObject *parent) : ThemeController(QGuiApplication::palette(), parent) {
    // The application announces a new palette (the desktop switched between light and dark) to
    // itself; only that announcement is looked at.
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    // The scheme is parented to this controller and is deleted with it; m_scheme is a QPointer, so
    // it reads as null afterwards.
    followDesktopColorScheme(new platform::DesktopColorScheme(this));
}

void ThemeController::followDesktopColorScheme(platform::DesktopColorScheme *scheme) {
    // This drops only the previous scheme's connections to this object, so its later changes no
    // longer reach refresh().
    if (m_scheme) disconnect(m_scheme, nullptr, this, nullptr);
    m_scheme = scheme;
    auto follow = [this] {
        // With no scheme, either unfollowed with nullptr or already destroyed, there is no
        // preference, and "Auto" falls back to the system palette as it is.
        m_desktopPrefersDark = m_scheme ? m_scheme->prefersDark() : std::nullopt;
        refresh();
    };
    if (scheme) connect(scheme, &platform::DesktopColorScheme::changed, this, follow);
    follow();
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        setSystemPalette(QGuiApplication::palette());
    // The base result is passed on, so the palette change still reaches the application and every
    // other filter.
    return QObject::eventFilter(watched, event);
}

void ThemeController::setSystemPalette(const QPalette &systemPalette) {
    if (systemPalette == m_systemPalette) return;
    m_systemPalette = systemPalette;
    refresh();
}

void ThemeController::refresh() {
    // This uses m_applied, the theme last applied, rather than re-reading the setting; only
    // apply() picks up a new theme text.
    const QPalette next = paletteFor(m_applied, m_systemPalette, m_desktopPrefersDark);
    if (next == m_palette) return; // a fixed light or dark palette in force
    m_palette = next;
    emit paletteChanged();
}

ThemeController::ThemeController(const QPalette &systemPalette, QObject *parent) : QObject(parent), m_systemPalette(systemPalette) {
    // Changes to any other setting key are ignored here.
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == kSelectedTheme) apply();
    });
    // At this point no desktop preference is known yet; the public constructor follows one only
    // after this delegating constructor has finished.
    apply();
}

QString ThemeController::selectedTheme() const {
    return SettingsStore::standard().stringValue(kSelectedTheme, themeRawValue(Theme::System));
}

void ThemeController::setSelectedTheme(const QString &theme) { SettingsStore::standard().setValue(kSelectedTheme, theme); }

void ThemeController::apply() {
    const QString theme = selectedTheme();
    // m_hasApplied makes the first call always set a palette and emit, whatever text is stored.
    if (m_hasApplied && theme == m_applied) return;
    m_hasApplied = true;
    m_applied = theme;
    m_palette = paletteFor(theme, m_systemPalette, m_desktopPrefersDark);
    // This emits even when the palette is unchanged, because selectedTheme notifies through the
    // same signal. Switching from "Auto" to "Light" on an already light desktop must still update
    // bindings to selectedTheme.
    emit paletteChanged();
}

QPalette ThemeController::paletteFor(const QString &theme, const QPalette &system, std::optional<bool> desktopPrefersDark) {
    const std::optional<Theme> scheme = preferredColorScheme(theme);
    if (scheme == Theme::Light) return lightPalette();
    if (scheme == Theme::Dark) return darkPalette();
    // This is the same test isDark() uses: a window of grey 0xec has lightness 236 and counts as
    // light.
    const bool systemIsDark = system.color(QPalette::Window).lightness() < 128;
    // For example, a desktop that prefers dark with a light system palette gets darkPalette().
    // When the two agree, or no preference is known, the system palette is used.
    if (desktopPrefersDark && *desktopPrefersDark != systemIsDark) return *desktopPrefersDark ? darkPalette() : lightPalette();
    return readablePalette(system);
}

QPalette ThemeController::readablePalette(const QPalette &system) {
    QPalette p = system;
    // The Disabled group keeps the system's colours untouched.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight,
                   shadeReadingAt(system.color(group, QPalette::Highlight), system.color(group, QPalette::HighlightedText), kReadableContrast));
        p.setColor(group, QPalette::PlaceholderText,
                   shadeReadingAt(system.color(group, QPalette::PlaceholderText), system.color(group, QPalette::Base), kReadableContrast));
    }
    return p;
}

namespace {
// `c` as it shows drawn on `background`.
QColor opaqueOn(const QColor &c, const QColor &background) {
    // Standard alpha blending per channel; the result is fully opaque. A colour with alpha 0.5
    // lands halfway between itself and the background.
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + background.redF() * (1 - a)), float(c.greenF() * a + background.greenF() * (1 - a)),
                            float(c.blueF() * a + background.blueF() * (1 - a)));
}
double luminance(const QColor &c) {
    // This is the WCAG 2 relative luminance: each sRGB channel is linearised, then weighted. Pure
    // white gives 1 and black gives 0.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double ThemeController::contrastRatio(const QColor &a, const QColor &b) {
    // `b` is first seen over white, then `a` over that result, so any translucency in either
    // colour counts as it would actually look.
    const QColor under = opaqueOn(b, Qt::white);
    const double la = luminance(opaqueOn(a, under)), lb = luminance(under);
    // White against black gives (1 + 0.05) / (0 + 0.05) = 21. Identical colours give 1, and
    // swapping the arguments of two opaque colours gives the same ratio.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ThemeController::shadeReadingAt(const QColor &colour, const QColor &other, double ratio) {
    // A colour that already reaches the ratio is returned as given, translucency and all.
    // Otherwise the result is opaque.
    if (contrastRatio(colour, other) >= ratio) return colour;
    const QColor start = opaqueOn(colour, other);
    // The shade moves away from `other`. Against white, as fillFor() uses it, `other` has
    // luminance 1, so the colour always darkens.
    const bool darken = luminance(start) <= luminance(opaqueOn(other, Qt::white));
    float hue = 0, saturation = 0, lightness = 0;
    start.getHslF(&hue, &saturation, &lightness);
    // QColor reports a hue of -1 for greys; clamping it to 0 keeps fromHslF() valid.
    hue = qMax(hue, 0.0f); // a grey has none
    QColor shade = start;
    // Lightness moves in steps of 0.01, so there are at most about 100 steps. The loop stops at
    // pure black or white, so when `other` is a mid tone the result can fall short of `ratio`.
    while (contrastRatio(shade, other) < ratio && lightness > 0.0f && lightness < 1.0f) {
        lightness = qBound(0.0f, lightness + (darken ? -0.01f : 0.01f), 1.0f);
        shade = QColor::fromHslF(hue, saturation, lightness);
    }
    return shade;
}

QVariantMap ThemeController::roleColors(bool dark) {
    // The system colours of the two appearances, so the states read the same on either. The fills
    // carry white text; "secondary" and the "...Text" colours (shades of the hues above) are for
    // text: all keep a contrast of 4.5:1 or better on the backgrounds they are drawn on (the
    // sidebar, the window, the tinted cards, a failure's red box on a card).
    auto c = [](int r, int g, int b, int a = 255) { return QVariant::fromValue(QColor(r, g, b, a)); };
    // isDark() chooses the branch. Both branches fill the same eighteen keys, so a view never
    // loses an entry when the appearance flips.
    if (dark) {
        return {{QStringLiteral("green"), c(0x30, 0xd1, 0x58)},        {QStringLiteral("orange"), c(0xff, 0x9f, 0x0a)},
                {QStringLiteral("red"), c(0xff, 0x45, 0x3a)},          {QStringLiteral("blue"), c(0x0a, 0x84, 0xff)},
                {QStringLiteral("gray"), c(0x8e, 0x8e, 0x93)},         {QStringLiteral("secondary"), c(0xeb, 0xeb, 0xf5, 0xbf)},
                {QStringLiteral("tertiary"), c(0xeb, 0xeb, 0xf5, 0x4d)}, {QStringLiteral("controlBackground"), c(0x1e, 0x1e, 0x20)},
                {QStringLiteral("sidebar"), c(0x25, 0x25, 0x27)},      {QStringLiteral("separator"), c(0xff, 0xff, 0xff, 0x1f)},
                {QStringLiteral("material"), c(0x3a, 0x3a, 0x3c, 0xd9)}, {QStringLiteral("brand"), c(0x1f, 0x5f, 0xbf)},
                {QStringLiteral("accentFill"), c(0x00, 0x58, 0xd0)},   {QStringLiteral("destructiveFill"), c(0xd7, 0x00, 0x15)},
                {QStringLiteral("blueText"), c(0x87, 0xc3, 0xff)},     {QStringLiteral("orangeText"), c(0xff, 0xac, 0x2a)},
                {QStringLiteral("greenText"), c(0x49, 0xd7, 0x6c)},    {QStringLiteral("redText"), c(0xff, 0xa6, 0xa1)}};
    }
    return {{QStringLiteral("green"), c(0x28, 0xa7, 0x45)},        {QStringLiteral("orange"), c(0xf0, 0x8c, 0x00)},
            {QStringLiteral("red"), c(0xff, 0x3b, 0x30)},          {QStringLiteral("blue"), c(0x00, 0x7a, 0xff)},
            {QStringLiteral("gray"), c(0x8e, 0x8e, 0x93)},         {QStringLiteral("secondary"), c(0x3c, 0x3c, 0x43, 0xd9)},
            {QStringLiteral("tertiary"), c(0x3c, 0x3c, 0x43, 0x4d)}, {QStringLiteral("controlBackground"), c(0xff, 0xff, 0xff)},
            {QStringLiteral("sidebar"), c(0xe4, 0xe4, 0xe6)},      {QStringLiteral("separator"), c(0x00, 0x00, 0x00, 0x1a)},
            {QStringLiteral("material"), c(0xff, 0xff, 0xff, 0xb3)}, {QStringLiteral("brand"), c(0x2f, 0x6f, 0xdf)},
            {QStringLiteral("accentFill"), c(0x00, 0x63, 0xe1)},   {QStringLiteral("destructiveFill"), c(0xd7, 0x00, 0x15)},
            {QStringLiteral("blueText"), c(0x00, 0x50, 0xa8)},     {QStringLiteral("orangeText"), c(0x7a, 0x47, 0x00)},
            {QStringLiteral("greenText"), c(0x17, 0x5f, 0x27)},    {QStringLiteral("redText"), c(0xa9, 0x09, 0x00)}};
}

QPalette ThemeController::lightPalette() {
    // setColor() without a group sets all three groups. The Disabled lines at the end must
    // therefore come after the general ones, or those calls would overwrite them.
    QPalette p;
    // This window has lightness 236, so isDark() is false with this palette.
    p.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x73)); // 5.1:1 on the base
    p.setColor(QPalette::Button, QColor(0xf6, 0xf6, 0xf6));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
    p.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
    p.setColor(QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x63, 0xe1)); // white text on it reads at 5.4:1
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xcc));
    p.setColor(QPalette::LinkVisited, QColor(0x55, 0x1a, 0x8b));
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9f, 0x9f, 0x9f));
    return p;
}

QPalette ThemeController::darkPalette() {
    QPalette p;
    // This window has lightness 43, below 128, so isDark() is true with this palette.
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x3f, 0x3f, 0x41));
    p.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x31));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x00, 0x58, 0xd0)); // white text on it reads at 6.3:1
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x4d, 0xa3, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
    // These override only the Disabled group and must stay after the all-group calls above.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7c));
    return p;
}

} // namespace zendry
