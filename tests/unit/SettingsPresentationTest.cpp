// The rules behind the settings panes: what a picker shows for a stored string, the skipped
// versions line and alert, the Mac App Store pane's states and the About pane's version line.
#include "viewmodels/SettingsPresentation.h"

#include <gtest/gtest.h>

using namespace zendry;

namespace {

// The same stored text goes to both functions. Only the exact texts "Light" and "Dark" give a
// fixed scheme and the matching picker option. "Auto", other letter case and a trailing space all
// give no fixed scheme and select the System option.
TEST(SettingsPresentation, TheStoredThemeGivesTheWindowsSchemeAndThePickersOption) {
    struct Case {
        const char *stored;
        std::optional<Theme> scheme;
        Theme picker;
    };
    const Case cases[] = {
        {"Light", Theme::Light, Theme::Light},  {"Dark", Theme::Dark, Theme::Dark},   {"Auto", std::nullopt, Theme::System},
        {"", std::nullopt, Theme::System},      {"dark", std::nullopt, Theme::System}, {"LIGHT", std::nullopt, Theme::System},
        {"Dark ", std::nullopt, Theme::System},
    };
    for (const Case &c : cases) {
        // Streaming the stored text after each expectation makes a failing row name itself in the
        // output.
        EXPECT_EQ(preferredColorScheme(QString::fromLatin1(c.stored)), c.scheme) << c.stored;
        EXPECT_EQ(themePickerSelection(QString::fromLatin1(c.stored)), c.picker) << c.stored;
    }
}

// The counts line and the alert always use plural nouns. One version for one app therefore reads
// "1 versions skipped for 1 apps".
TEST(SettingsPresentation, SkippedCountsHaveNoSingularFormsAndClearAllNeedsSomethingToClear) {
    EXPECT_EQ(skippedCountsLine(1, 1), QStringLiteral("1 versions skipped for 1 apps"));
    EXPECT_EQ(skippedCountsLine(0, 0), QStringLiteral("0 versions skipped for 0 apps"));
    EXPECT_EQ(skippedCountsLine(12, 3), QStringLiteral("12 versions skipped for 3 apps"));
    EXPECT_EQ(clearAllSkippedMessage(1, 1), QStringLiteral("This will clear all 1 skipped update versions for 1 apps. You'll see these "
                                                           "updates again the next time Zendry checks for updates."));
    struct Case {
        int versions;
        bool loading;
        bool enabled;
    };
    // The button is enabled only with at least one version and no load running. Zero versions, or
    // a load in progress even with one version, disables it. One or forty versions while idle
    // enable it.
    for (const Case &c : {Case{0, false, false}, Case{0, true, false}, Case{1, true, false}, Case{1, false, true}, Case{40, false, true}})
        EXPECT_EQ(clearAllSkippedEnabled(c.versions, c.loading), c.enabled) << c.versions << " " << c.loading;
}

// presentMASPane turns the pair of tool installed and stored switch into a whole pane description.
// The description is compared field by field against each expected value.
TEST(SettingsPresentation, TheStorePaneFollowsTheToolAndTheStoredSwitch) {
    using S = MASPanePresentation::Status;
    const QString active = QStringLiteral("MAS CLI tool found. Mac App Store app detection is active.");
    const QString toggle = QStringLiteral("MAS CLI tool found. Toggle on to detect Mac App Store apps.");
    struct Case {
        bool installed, enabled;
        MASPanePresentation expected;
    };
    // With the tool present, the stored switch chooses between Active and ToggleOn and their
    // texts. Without the tool, both stored values give InstallBlock with an empty text.
    const Case cases[] = {
        {true, true, {true, true, S::Active, active, true, false}},
        {true, false, {false, true, S::ToggleOn, toggle, false, true}},
        // A stored true while the tool is missing shows off, cannot be changed, and hides nothing.
        {false, true, {false, false, S::InstallBlock, {}, false, true}},
        {false, false, {false, false, S::InstallBlock, {}, false, true}},
    };
    for (const Case &c : cases) EXPECT_EQ(presentMASPane(c.installed, c.enabled), c.expected) << c.installed << c.enabled;
    EXPECT_TRUE(masDetectionChangeAccepted(true));
    EXPECT_FALSE(masDetectionChangeAccepted(false));
}

// The about line is built from the short version and the build number in the info map, and only
// QString values count.
TEST(SettingsPresentation, TheVersionLineTakesOnlyStringValues) {
    const QString shortKey = QStringLiteral("CFBundleShortVersionString");
    const QString buildKey = QStringLiteral("CFBundleVersion");
    struct Case {
        QVariantMap info;
        const char *line;
    };
    // Traced rows: "2.1.0" with "57" gives "2.1.0 (57)". A missing short version or a double 2.1
    // gives "Unknown", as does a short version that is itself the text "Unknown". A build given as
    // the int 57 or as "Unknown" is left off, giving "2.1.0".
    const Case cases[] = {
        {{{shortKey, QStringLiteral("2.1.0")}, {buildKey, QStringLiteral("57")}}, "2.1.0 (57)"},
        {{{shortKey, QStringLiteral("2.1.0")}}, "2.1.0"},
        {{{buildKey, QStringLiteral("57")}}, "Unknown"},
        {{}, "Unknown"},
        {{{shortKey, 2.1}, {buildKey, QStringLiteral("57")}}, "Unknown"},
        {{{shortKey, QStringLiteral("2.1.0")}, {buildKey, 57}}, "2.1.0"},
        {{{shortKey, QStringLiteral("Unknown")}, {buildKey, QStringLiteral("57")}}, "Unknown"},
        {{{shortKey, QStringLiteral("2.1.0")}, {buildKey, QStringLiteral("Unknown")}}, "2.1.0"},
    };
    for (const Case &c : cases) EXPECT_EQ(aboutVersionLine(c.info), QString::fromLatin1(c.line)) << c.line;
}

} // namespace
