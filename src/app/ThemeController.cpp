#include "app/ThemeController.h"

#include "core/SettingsStore.h"
#include "model/UpdateState.h"
#include "viewmodels/SettingsPresentation.h"

#include <QEvent>
#include <QGuiApplication>

namespace zendry {
namespace {
const QString kSelectedTheme = QStringLiteral("selectedTheme");
} // namespace

ThemeController::ThemeController(QObject *parent) : ThemeController(QGuiApplication::palette(), parent) {
    // The application announces a new palette (the desktop switched between light and dark) to
    // itself; only that announcement is looked at.
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        setSystemPalette(QGuiApplication::palette());
    return QObject::eventFilter(watched, event);
}

void ThemeController::setSystemPalette(const QPalette &systemPalette) {
    if (systemPalette == m_systemPalette) return;
    m_systemPalette = systemPalette;
    const QPalette next = paletteFor(m_applied, m_systemPalette);
    if (next == m_palette) return; // a fixed light or dark palette in force
    m_palette = next;
    emit paletteChanged();
}

ThemeController::ThemeController(const QPalette &systemPalette, QObject *parent) : QObject(parent), m_systemPalette(systemPalette) {
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == kSelectedTheme) apply();
    });
    apply();
}

QString ThemeController::selectedTheme() const {
    return SettingsStore::standard().stringValue(kSelectedTheme, themeRawValue(Theme::System));
}

void ThemeController::setSelectedTheme(const QString &theme) { SettingsStore::standard().setValue(kSelectedTheme, theme); }

void ThemeController::apply() {
    const QString theme = selectedTheme();
    if (m_hasApplied && theme == m_applied) return;
    m_hasApplied = true;
    m_applied = theme;
    m_palette = paletteFor(theme, m_systemPalette);
    emit paletteChanged();
}

QPalette ThemeController::paletteFor(const QString &theme, const QPalette &system) {
    const std::optional<Theme> scheme = preferredColorScheme(theme);
    if (scheme == Theme::Light) return lightPalette();
    if (scheme == Theme::Dark) return darkPalette();
    return system;
}

QVariantMap ThemeController::roleColors(bool dark) {
    // The system colours of the two appearances, so the states read the same on either. The fills
    // carry white text and the "...Text" colours are for text and links on buttons: both keep a
    // contrast of 4.5:1 or better on the backgrounds they are drawn on (the sidebar, the window,
    // the tinted cards).
    auto c = [](int r, int g, int b, int a = 255) { return QVariant::fromValue(QColor(r, g, b, a)); };
    if (dark) {
        return {{QStringLiteral("green"), c(0x30, 0xd1, 0x58)},        {QStringLiteral("orange"), c(0xff, 0x9f, 0x0a)},
                {QStringLiteral("red"), c(0xff, 0x45, 0x3a)},          {QStringLiteral("blue"), c(0x0a, 0x84, 0xff)},
                {QStringLiteral("gray"), c(0x8e, 0x8e, 0x93)},         {QStringLiteral("secondary"), c(0xeb, 0xeb, 0xf5, 0x99)},
                {QStringLiteral("tertiary"), c(0xeb, 0xeb, 0xf5, 0x4d)}, {QStringLiteral("controlBackground"), c(0x1e, 0x1e, 0x20)},
                {QStringLiteral("sidebar"), c(0x25, 0x25, 0x27)},      {QStringLiteral("separator"), c(0xff, 0xff, 0xff, 0x1f)},
                {QStringLiteral("material"), c(0x3a, 0x3a, 0x3c, 0xd9)}, {QStringLiteral("brand"), c(0x1f, 0x5f, 0xbf)},
                {QStringLiteral("accentFill"), c(0x00, 0x58, 0xd0)},   {QStringLiteral("destructiveFill"), c(0xd7, 0x00, 0x15)},
                {QStringLiteral("blueText"), c(0x85, 0xbe, 0xff)},     {QStringLiteral("orangeText"), c(0xff, 0x9f, 0x0a)},
                {QStringLiteral("greenText"), c(0x30, 0xd1, 0x58)},    {QStringLiteral("redText"), c(0xff, 0x69, 0x61)}};
    }
    return {{QStringLiteral("green"), c(0x28, 0xa7, 0x45)},        {QStringLiteral("orange"), c(0xf0, 0x8c, 0x00)},
            {QStringLiteral("red"), c(0xff, 0x3b, 0x30)},          {QStringLiteral("blue"), c(0x00, 0x7a, 0xff)},
            {QStringLiteral("gray"), c(0x8e, 0x8e, 0x93)},         {QStringLiteral("secondary"), c(0x3c, 0x3c, 0x43, 0x99)},
            {QStringLiteral("tertiary"), c(0x3c, 0x3c, 0x43, 0x4d)}, {QStringLiteral("controlBackground"), c(0xff, 0xff, 0xff)},
            {QStringLiteral("sidebar"), c(0xe4, 0xe4, 0xe6)},      {QStringLiteral("separator"), c(0x00, 0x00, 0x00, 0x1a)},
            {QStringLiteral("material"), c(0xff, 0xff, 0xff, 0xb3)}, {QStringLiteral("brand"), c(0x2f, 0x6f, 0xdf)},
            {QStringLiteral("accentFill"), c(0x00, 0x63, 0xe1)},   {QStringLiteral("destructiveFill"), c(0xd7, 0x00, 0x15)},
            {QStringLiteral("blueText"), c(0x00, 0x4a, 0xb0)},     {QStringLiteral("orangeText"), c(0x8a, 0x45, 0x00)},
            {QStringLiteral("greenText"), c(0x13, 0x65, 0x2b)},    {QStringLiteral("redText"), c(0xc4, 0x00, 0x1a)}};
}

QPalette ThemeController::lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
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
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7c));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7c));
    return p;
}

} // namespace zendry
