// "Auto" follows the desktop's light/dark preference as the desktop portal states it, read from a
// stand-in portal on a private bus: the value at start, each change while the program runs, and
// the application's palette where no portal answers. A system palette is shown readable.
#include "PrivateSessionBus.h"
#include "StandInPortal.h"
#include "TestSupport.h"

#include "app/ThemeController.h"
#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zendry;

namespace {

class DesktopColorSchemeTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("scheme-program"));
        ZendryTest::TearDown();
    }
    QDBusConnection program() { return QDBusConnection::connectToBus(bus.address(), QStringLiteral("scheme-program")); }

    test::PrivateSessionBus bus;
};

// A light desktop palette, as Qt gives one where nothing tells it of the desktop's choice.
QPalette lightSystem() {
    QPalette p = ThemeController::lightPalette();
    p.setColor(QPalette::Window, QColor(240, 230, 220));
    return p;
}

TEST_F(DesktopColorSchemeTest, AutoTakesThePortalsPreferenceAtStartAndFollowsItsChanges) {
    test::StandInPortal portal(1);
    ASSERT_TRUE(portal.serve(bus.address(), QStringLiteral("scheme-portal")));
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Auto"));
    ThemeController theme(lightSystem());
    platform::DesktopColorScheme scheme(program());
    theme.followDesktopColorScheme(&scheme);
    EXPECT_FALSE(scheme.hasAnswered()) << "the reading does not wait for the answer";
    EXPECT_FALSE(theme.isDark());

    ASSERT_TRUE(test::spinUntil([&] { return scheme.hasAnswered(); }));
    EXPECT_EQ(portal.reads(), 1);
    EXPECT_EQ(scheme.prefersDark(), std::optional<bool>(true));
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.window(), ThemeController::darkPalette().color(QPalette::Window));
    EXPECT_TRUE(platform::systemUsesDarkAppearance());

    // The desktop switches while the program runs: light (the system palette agrees, so it shows),
    // dark again, then no preference (the system palette).
    QSignalSpy spy(&theme, &ThemeController::paletteChanged);
    struct Step {
        uint scheme;
        std::optional<bool> prefersDark;
        QColor window;
    };
    for (const Step &step : {Step{2, false, QColor(240, 230, 220)}, Step{1, true, ThemeController::darkPalette().color(QPalette::Window)},
                             Step{0, std::nullopt, QColor(240, 230, 220)}}) {
        portal.setColorScheme(step.scheme);
        ASSERT_TRUE(test::spinUntil([&] { return scheme.prefersDark() == step.prefersDark; })) << step.scheme;
        EXPECT_EQ(theme.window(), step.window) << step.scheme;
        EXPECT_EQ(platform::systemUsesDarkAppearance(), step.prefersDark.value_or(false)) << step.scheme;
    }
    EXPECT_EQ(spy.count(), 3);

    // A chosen theme stays whatever the desktop says.
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Light"));
    portal.setColorScheme(1);
    ASSERT_TRUE(test::spinUntil([&] { return scheme.prefersDark() == std::optional<bool>(true); }));
    EXPECT_FALSE(theme.isDark());
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Auto"));
    EXPECT_TRUE(theme.isDark());
}

// Without a portal on the bus, or without a bus, the preference stays unknown and "Auto" shows
// the application's palette and follows its changes as before.
TEST_F(DesktopColorSchemeTest, WithoutAPortalAutoFollowsTheApplicationsPalette) {
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(lightSystem());
    settings->setValue(QStringLiteral("selectedTheme"), QStringLiteral("Auto"));
    for (const bool withBus : {true, false}) {
        ThemeController theme;
        platform::DesktopColorScheme scheme(withBus ? program() : QDBusConnection(QStringLiteral("no-such-connection")));
        theme.followDesktopColorScheme(&scheme);
        ASSERT_TRUE(test::spinUntil([&] { return scheme.hasAnswered(); })) << withBus;
        EXPECT_EQ(scheme.prefersDark(), std::nullopt) << withBus;
        EXPECT_EQ(theme.window(), QColor(240, 230, 220)) << withBus;
        QPalette darkDesktop = ThemeController::darkPalette();
        darkDesktop.setColor(QPalette::Window, QColor(10, 20, 30));
        QGuiApplication::setPalette(darkDesktop);
        EXPECT_EQ(theme.window(), QColor(10, 20, 30)) << withBus;
        QGuiApplication::setPalette(lightSystem());
    }
    QGuiApplication::setPalette(before);
}

// The portal's value as "Read" (a variant in a variant) and "ReadOne" or the signal (one variant)
// hand it over; 0 and anything else state no preference.
TEST(DesktopColorSchemeValueTest, TheValueIsReadAtAnyDepthOfVariants) {
    auto wrapped = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(wrapped(wrapped(uint(1)))), std::optional<bool>(true));
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(wrapped(uint(2))), std::optional<bool>(false));
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(wrapped(uint(0))), std::nullopt);
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(wrapped(uint(7))), std::nullopt);
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(wrapped(QStringLiteral("dark"))), std::nullopt);
    EXPECT_EQ(platform::DesktopColorScheme::prefersDarkFrom(QVariant()), std::nullopt);
}

// Qt's own default palette puts white text on a blue it reads at 3.7:1 on, and its placeholder
// text is faint: shown under "Auto", both read at 4.5:1 or better, in the same hue.
TEST(ReadablePaletteTest, TheSystemsSelectionAndPlaceholderReadAtFourAndAHalfToOne) {
    QPalette system;
    system.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    system.setColor(QPalette::HighlightedText, Qt::white);
    system.setColor(QPalette::Base, Qt::white);
    system.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 0x80));
    ASSERT_LT(ThemeController::contrastRatio(Qt::white, QColor(0x30, 0x8c, 0xc6)), 4.0);
    const QPalette shown = ThemeController::paletteFor(QStringLiteral("Auto"), system);
    const QColor highlight = shown.color(QPalette::Active, QPalette::Highlight);
    EXPECT_GE(ThemeController::contrastRatio(Qt::white, highlight), 4.5);
    EXPECT_NEAR(highlight.hslHueF(), QColor(0x30, 0x8c, 0xc6).hslHueF(), 0.02);
    EXPECT_GE(ThemeController::contrastRatio(shown.color(QPalette::Active, QPalette::PlaceholderText), Qt::white), 4.5);
    // A palette that reads well already is shown as it is.
    EXPECT_EQ(ThemeController::paletteFor(QStringLiteral("Auto"), ThemeController::lightPalette()), ThemeController::lightPalette());
}

} // namespace
