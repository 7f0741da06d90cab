// The rules behind the settings panes, and the presenter that binds them to the settings store,
// the settings state and the logger.
#include "FakeExecutable.h"
#include "TestSupport.h"

#include "platform/Desktop.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "viewmodels/SettingsPresentation.h"
#include "viewmodels/SettingsPresenter.h"
#include "viewmodels/SettingsViewModel.h"

#include <QFile>
#include <QSignalSpy>

using namespace zendry;
using namespace zendry::test;

namespace {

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
        EXPECT_EQ(preferredColorScheme(QString::fromLatin1(c.stored)), c.scheme) << c.stored;
        EXPECT_EQ(themePickerSelection(QString::fromLatin1(c.stored)), c.picker) << c.stored;
    }
}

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
    for (const Case &c : {Case{0, false, false}, Case{0, true, false}, Case{1, true, false}, Case{1, false, true}, Case{40, false, true}})
        EXPECT_EQ(clearAllSkippedEnabled(c.versions, c.loading), c.enabled) << c.versions << " " << c.loading;
}

TEST(SettingsPresentation, TheStorePaneFollowsTheToolAndTheStoredSwitch) {
    using S = MASPanePresentation::Status;
    const QString active = QStringLiteral("MAS CLI tool found. Mac App Store app detection is active.");
    const QString toggle = QStringLiteral("MAS CLI tool found. Toggle on to detect Mac App Store apps.");
    struct Case {
        bool installed, enabled;
        MASPanePresentation expected;
    };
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

TEST(SettingsPresentation, TheVersionLineTakesOnlyStringValues) {
    const QString shortKey = QStringLiteral("CFBundleShortVersionString");
    const QString buildKey = QStringLiteral("CFBundleVersion");
    struct Case {
        QVariantMap info;
        const char *line;
    };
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

class SettingsPresenterTest : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        platform::Desktop::setCurrent(&desktop);
    }
    void TearDown() override {
        presenter.reset();
        vm.reset();
        masService.reset();
        skipService.reset();
        platform::Desktop::setCurrent(nullptr);
        ZendryTest::TearDown();
    }
    void make() {
        skipService = std::make_unique<SkipUpdateService>(logger);
        masService = std::make_unique<MASService>(logger);
        vm = std::make_unique<SettingsViewModel>(logger, *skipService, *masService);
        ASSERT_TRUE(spinUntil([&] { return logs->containsPrefix("[INFO] MAS installation check completed: "); }));
        presenter = std::make_unique<SettingsPresenter>(*vm, logger);
    }
    // Records every call of the state's onMASToggled.
    void recordMASToggles() {
        auto calls = std::make_shared<QList<bool>>();
        toggles = calls;
        vm->setOnMASToggled([calls](bool value) -> QCoro::Task<> {
            calls->append(value);
            co_return;
        });
    }

    Logger logger;
    platform::RecordingDesktop desktop;
    std::unique_ptr<SkipUpdateService> skipService;
    std::unique_ptr<MASService> masService;
    std::unique_ptr<SettingsViewModel> vm;
    std::unique_ptr<SettingsPresenter> presenter;
    std::shared_ptr<QList<bool>> toggles;
};

TEST_F(SettingsPresenterTest, TheDetectionSwitchIsRefusedWithoutTheTool) {
    settings->setValue("enableMASSupport", true);
    make();
    recordMASToggles();
    const int writes = settings->writeCount();
    presenter->setMASDetection(false);
    presenter->setMASDetection(true);
    spin(std::chrono::milliseconds(30));
    EXPECT_EQ(settings->writeCount(), writes) << "nothing written";
    EXPECT_TRUE(settings->boolValue("enableMASSupport")) << "the stored value stays";
    EXPECT_FALSE(presenter->masDetectionOn());
    EXPECT_TRUE(toggles->isEmpty());
    EXPECT_FALSE(logs->contains("[INFO] MAS support disabled"));
}

TEST_F(SettingsPresenterTest, TheDetectionSwitchWritesFirstThenHandsTheValueOn) {
    FakeExecutable mas(locations.masPaths.first());
    make();
    recordMASToggles();
    QSignalSpy changed(presenter.get(), &SettingsPresenter::masChanged);
    presenter->setMASDetection(true);
    EXPECT_TRUE(settings->boolValue("enableMASSupport"));
    EXPECT_GE(changed.count(), 1);
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 1; }));
    EXPECT_EQ(*toggles, QList<bool>{true});
    EXPECT_EQ(presenter->masStatus(), QStringLiteral("active"));
    presenter->setMASDetection(false);
    EXPECT_FALSE(settings->boolValue("enableMASSupport"));
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 2; }));
    EXPECT_EQ(toggles->last(), false);
    EXPECT_EQ(presenter->masStatus(), QStringLiteral("toggleOn"));
}

TEST_F(SettingsPresenterTest, AHideOptionTellsTheCallbackOnceWithTheDetectionValueWhenItRuns) {
    FakeExecutable mas(locations.masPaths.first());
    settings->setValue("enableMASSupport", true);
    make();

    // Without a callback only the setting changes.
    presenter->setHideMASApps(true);
    spin(std::chrono::milliseconds(30));
    EXPECT_TRUE(settings->boolValue("hideMASApps"));

    recordMASToggles();
    presenter->setHideMASAppCaskSuggestions(true);
    EXPECT_TRUE(toggles->isEmpty()) << "the callback runs in a job of its own";
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 1; }));
    EXPECT_EQ(*toggles, QList<bool>{true});
    EXPECT_TRUE(settings->boolValue("hideMASAppCaskSuggestions"));

    // The value read is the one stored when the job runs.
    presenter->setHideMASApps(false);
    settings->setValue("enableMASSupport", false);
    ASSERT_TRUE(spinUntil([&] { return toggles->size() == 2; }));
    EXPECT_EQ(toggles->last(), false);
    spin(std::chrono::milliseconds(30));
    EXPECT_EQ(toggles->size(), 2);
}

TEST_F(SettingsPresenterTest, LoggingWritesTheSettingBeforeItsLineAndDeletesTheFileWhenOff) {
    make();
    presenter->setFileLogging(true);
    const QString first = Logger::currentLogFilePath();
    ASSERT_FALSE(first.isEmpty());
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[INFO] File logging started"));
    EXPECT_TRUE(lines[1].endsWith("[INFO] File logging enabled by user"));

    presenter->setFileLogging(false);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(Logger::currentLogFilePath().isEmpty());
    EXPECT_TRUE(logs->contains("[INFO] File logging disabled by user")) << "the line reaches the system log only";
    EXPECT_FALSE(settings->boolValue("enableFileLogging"));
}

TEST_F(SettingsPresenterTest, ValuesWrittenElsewhereReachTheViewsAndPickersIgnoreUnknownNames) {
    make();
    QSignalSpy theme(presenter.get(), &SettingsPresenter::themeChanged);
    QSignalSpy badge(presenter.get(), &SettingsPresenter::badgeDisplayModeChanged);
    QSignalSpy hide(presenter.get(), &SettingsPresenter::hideExcludedAppsChanged);
    EXPECT_EQ(presenter->themeIndex(), 0);
    settings->setValue("selectedTheme", "Dark");
    EXPECT_EQ(presenter->themeIndex(), 2);
    settings->setValue("selectedTheme", "Purple");
    EXPECT_EQ(presenter->themeIndex(), 0);
    EXPECT_EQ(theme.count(), 2);

    settings->setValue("badgeDisplayMode", "Updates");
    EXPECT_EQ(presenter->badgeDisplayModeIndex(), 1);
    presenter->chooseBadgeDisplayMode("Everything");
    EXPECT_EQ(settings->stringValue("badgeDisplayMode"), QStringLiteral("Updates")) << "an unknown option writes nothing";
    presenter->chooseBadgeDisplayMode("Casks (Default)");
    EXPECT_EQ(settings->stringValue("badgeDisplayMode"), QStringLiteral("Casks (Default)"));
    EXPECT_EQ(badge.count(), 2);

    presenter->setHideExcludedApps(true);
    EXPECT_TRUE(presenter->hideExcludedApps());
    EXPECT_EQ(hide.count(), 1);

    presenter->copyMASInstallCommand();
    EXPECT_EQ(desktop.clipboard, QStringLiteral("brew install mas"));
}

} // namespace
