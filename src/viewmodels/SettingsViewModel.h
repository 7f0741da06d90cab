// The observable state behind the settings window: the pane shown, how many skipped versions the
// skipped-versions store holds and for how many applications, whether the `mas` tool is
// installed, and the callback through which a change of the Mac App Store settings reaches the
// application list. Lives on the GUI thread.
#pragma once

#include "core/Async.h"

#include "model/UpdateState.h"
#include "viewmodels/BadgeDisplayMode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zendry {

class Logger;
class MASService;
class SkipUpdateService;

class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(SettingsCategory selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString selectedCategoryName READ selectedCategoryName WRITE setSelectedCategoryName NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QStringList categoryNames READ categoryNames CONSTANT)
    Q_PROPERTY(QStringList badgeDisplayModeNames READ badgeDisplayModeNames CONSTANT)
    Q_PROPERTY(QStringList themeNames READ themeNames CONSTANT)
    Q_PROPERTY(int skippedVersionsCount READ skippedVersionsCount NOTIFY skippedVersionsCountChanged)
    Q_PROPERTY(int skippedAppsCount READ skippedAppsCount NOTIFY skippedAppsCountChanged)
    Q_PROPERTY(bool isLoadingSkippedVersions READ isLoadingSkippedVersions NOTIFY isLoadingSkippedVersionsChanged)
    Q_PROPERTY(bool showingClearAllSkippedDialog READ showingClearAllSkippedDialog WRITE setShowingClearAllSkippedDialog NOTIFY showingClearAllSkippedDialogChanged)
    Q_PROPERTY(bool isMASInstalled READ isMASInstalled NOTIFY isMASInstalledChanged)
    Q_PROPERTY(bool isCheckingMAS READ isCheckingMAS NOTIFY isCheckingMASChanged)

public:
    enum class SettingsCategory { Preferences, Permissions, MacAppStore, About };
    Q_ENUM(SettingsCategory)
    static constexpr SettingsCategory allCategories[] = {SettingsCategory::Preferences, SettingsCategory::Permissions,
                                                         SettingsCategory::MacAppStore, SettingsCategory::About};
    static QString categoryRawValue(SettingsCategory category);
    // Exactly the four raw values; anything else yields none.
    static std::optional<SettingsCategory> categoryFromRaw(const QString &raw);

    using OnMASToggled = std::function<QCoro::Task<>(bool)>;
    using ThemeWriter = std::function<void(const QString &)>;

    // Starts the start-up job (count the skipped versions, then look for `mas`) without keeping it.
    SettingsViewModel(Logger &logger, SkipUpdateService &skipUpdateService, MASService &masService, QObject *parent = nullptr);
    ~SettingsViewModel() override;

    SettingsCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(SettingsCategory category);
    QString selectedCategoryName() const { return categoryRawValue(m_selectedCategory); }
    void setSelectedCategoryName(const QString &raw); // unknown names are ignored
    QStringList categoryNames() const;
    QStringList badgeDisplayModeNames() const { return badgeDisplayModeRawValues(); }
    QStringList themeNames() const;

    int skippedVersionsCount() const { return m_skippedVersionsCount; }
    int skippedAppsCount() const { return m_skippedAppsCount; }
    bool isLoadingSkippedVersions() const { return m_isLoadingSkippedVersions; }
    bool showingClearAllSkippedDialog() const { return m_showingClearAllSkippedDialog; }
    void setShowingClearAllSkippedDialog(bool showing);
    bool isMASInstalled() const { return m_isMASInstalled; }
    bool isCheckingMAS() const { return m_isCheckingMAS; }

    const OnMASToggled &onMASToggled() const { return m_onMASToggled; }
    // Every assignment notifies.
    void setOnMASToggled(OnMASToggled fn);

    QCoro::Task<> refreshSkippedVersionsCounts();
    QCoro::Task<> checkMASInstallation();
    QCoro::Task<> clearAllSkippedVersions();
    Q_INVOKABLE void startRefreshSkippedVersionsCounts();
    Q_INVOKABLE void startCheckMASInstallation();
    Q_INVOKABLE void startClearAllSkippedVersions();
    // Called after the switch wrote "enableMASSupport": re-checks the tool and tells onMASToggled.
    Q_INVOKABLE void handleMASSupportToggle(bool enabled);
    Q_INVOKABLE void showPermissions();

    // Writes the theme's value through `write`. The automatic theme first writes the explicit
    // value of the current appearance and, 0.1 s later, "Auto"; a theme chosen within that pause
    // wins, and the pending "Auto" is dropped.
    void applyTheme(Theme theme, ThemeWriter write);
    // The same into the "selectedTheme" setting; unknown names are ignored.
    Q_INVOKABLE void applyTheme(const QString &themeRawValue);

    static constexpr std::chrono::milliseconds kAutoThemeDelay{100};

signals:
    void selectedCategoryChanged();
    void skippedVersionsCountChanged();
    void skippedAppsCountChanged();
    void isLoadingSkippedVersionsChanged();
    void showingClearAllSkippedDialogChanged();
    void isMASInstalledChanged();
    void isCheckingMASChanged();
    void onMASToggledChanged();

private:
    // Cuts short the clean-up pauses still waiting when this object goes.
    async::Lifetime m_lifetime;
    QCoro::Task<> loadInitialData();
    QCoro::Task<> masSupportEnabled();
    QCoro::Task<> masSupportDisabled();
    QCoro::Task<> writeAutoThemeLater(ThemeWriter write, quint64 choice);
    void setSkippedVersionsCount(int v);
    void setSkippedAppsCount(int v);
    void setIsLoadingSkippedVersions(bool v);
    void setIsMASInstalled(bool v);
    void setIsCheckingMAS(bool v);

    Logger &m_logger;
    SkipUpdateService &m_skipUpdateService;
    MASService &m_masService;
    SettingsCategory m_selectedCategory = SettingsCategory::Preferences;
    int m_skippedVersionsCount = 0;
    int m_skippedAppsCount = 0;
    bool m_isLoadingSkippedVersions = false;
    bool m_showingClearAllSkippedDialog = false;
    bool m_isMASInstalled = false;
    bool m_isCheckingMAS = false;
    OnMASToggled m_onMASToggled;
    quint64 m_themeChoice = 0; // the latest theme choice; a pending "Auto" write checks it
};

} // namespace zendry
