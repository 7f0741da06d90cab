#include "viewmodels/SettingsViewModel.h"

#include "core/Async.h"
#include "core/SettingsStore.h"
#include "platform/Appearance.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "viewmodels/QueuedResume.h"

#include <QPointer>

namespace zendry {
namespace {
const QString kSelectedThemeKey = QStringLiteral("selectedTheme");
}

QString SettingsViewModel::categoryRawValue(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::Preferences: return QStringLiteral("Preferences");
    case SettingsCategory::Permissions: return QStringLiteral("Permissions");
    case SettingsCategory::MacAppStore: return QStringLiteral("Mac App Store");
    case SettingsCategory::About: return QStringLiteral("About");
    }
    return {};
}

std::optional<SettingsViewModel::SettingsCategory> SettingsViewModel::categoryFromRaw(const QString &raw) {
    for (SettingsCategory c : allCategories)
        if (categoryRawValue(c) == raw) return c;
    return std::nullopt;
}

SettingsViewModel::SettingsViewModel(Logger &logger, SkipUpdateService &skipUpdateService, MASService &masService, QObject *parent)
    : QObject(parent), m_logger(logger), m_skipUpdateService(skipUpdateService), m_masService(masService) {
    // The first load runs once the constructor has returned, from a queued call that goes away
    // with this object. (A coroutine parked on a queued resume of an object destroyed first is
    // never resumed, and its frame is never freed.)
    QMetaObject::invokeMethod(this, [this] { loadInitialData(); }, Qt::QueuedConnection);
}

SettingsViewModel::~SettingsViewModel() = default;

QStringList SettingsViewModel::categoryNames() const {
    QStringList out;
    for (SettingsCategory c : allCategories) out << categoryRawValue(c);
    return out;
}

QStringList SettingsViewModel::themeNames() const {
    QStringList out;
    for (Theme t : allThemes) out << themeRawValue(t);
    return out;
}

void SettingsViewModel::setSelectedCategory(SettingsCategory category) {
    if (m_selectedCategory == category) return;
    m_selectedCategory = category;
    emit selectedCategoryChanged();
}

void SettingsViewModel::setSelectedCategoryName(const QString &raw) {
    if (auto c = categoryFromRaw(raw)) setSelectedCategory(*c);
}

#define ZENDRY_SETTER(Setter, member, Type, Signal)                                                                  \
    void SettingsViewModel::Setter(Type v) {                                                                         \
        if (member == v) return;                                                                                     \
        member = v;                                                                                                  \
        emit Signal();                                                                                               \
    }
ZENDRY_SETTER(setSkippedVersionsCount, m_skippedVersionsCount, int, skippedVersionsCountChanged)
ZENDRY_SETTER(setSkippedAppsCount, m_skippedAppsCount, int, skippedAppsCountChanged)
ZENDRY_SETTER(setIsLoadingSkippedVersions, m_isLoadingSkippedVersions, bool, isLoadingSkippedVersionsChanged)
ZENDRY_SETTER(setShowingClearAllSkippedDialog, m_showingClearAllSkippedDialog, bool, showingClearAllSkippedDialogChanged)
ZENDRY_SETTER(setIsMASInstalled, m_isMASInstalled, bool, isMASInstalledChanged)
ZENDRY_SETTER(setIsCheckingMAS, m_isCheckingMAS, bool, isCheckingMASChanged)
#undef ZENDRY_SETTER

void SettingsViewModel::setOnMASToggled(OnMASToggled fn) {
    m_onMASToggled = std::move(fn);
    emit onMASToggledChanged();
}

QCoro::Task<> SettingsViewModel::loadInitialData() {
    co_await refreshSkippedVersionsCounts();
    co_await checkMASInstallation();
}

QCoro::Task<> SettingsViewModel::refreshSkippedVersionsCounts() {
    setIsLoadingSkippedVersions(true);
    const SkipUpdateService::SkippedVersions all = m_skipUpdateService.getAllSkippedVersions();
    int versions = 0;
    for (auto it = all.cbegin(); it != all.cend(); ++it) versions += int(it.value().size());
    const int apps = int(all.size());
    setSkippedAppsCount(apps);
    setSkippedVersionsCount(versions);
    setIsLoadingSkippedVersions(false);
    m_logger.info(QStringLiteral("Refreshed skipped versions counts: %1 apps, %2 versions").arg(apps).arg(versions));
    co_return;
}

QCoro::Task<> SettingsViewModel::checkMASInstallation() {
    setIsCheckingMAS(true);
    const std::optional<QString> path = co_await m_masService.findMASPath();
    setIsMASInstalled(path.has_value());
    setIsCheckingMAS(false);
    m_logger.info(QStringLiteral("MAS installation check completed: %1")
                      .arg(path ? QStringLiteral("found") : QStringLiteral("not found")));
}

QCoro::Task<> SettingsViewModel::clearAllSkippedVersions() {
    m_logger.info(QStringLiteral("User requested to clear all skipped versions"));
    m_skipUpdateService.clearAllSkippedVersions();
    co_await refreshSkippedVersionsCounts();
    m_logger.info(QStringLiteral("All skipped versions cleared"));
}

void SettingsViewModel::startRefreshSkippedVersionsCounts() { refreshSkippedVersionsCounts(); }
void SettingsViewModel::startCheckMASInstallation() { checkMASInstallation(); }
void SettingsViewModel::startClearAllSkippedVersions() { clearAllSkippedVersions(); }

void SettingsViewModel::handleMASSupportToggle(bool enabled) {
    if (enabled) {
        masSupportEnabled();
    } else {
        m_logger.info(QStringLiteral("MAS support disabled"));
        masSupportDisabled();
    }
}

QCoro::Task<> SettingsViewModel::masSupportEnabled() {
    co_await QueuedResume{this};
    setIsCheckingMAS(true);
    const std::optional<QString> path = co_await m_masService.findMASPath();
    setIsMASInstalled(path.has_value());
    setIsCheckingMAS(false);
    if (!path) {
        m_logger.warning(QStringLiteral("MAS support enabled but MAS CLI not found"));
        co_return;
    }
    m_logger.info(QStringLiteral("MAS support enabled - MAS CLI found"));
    if (m_onMASToggled) {
        const OnMASToggled callback = m_onMASToggled;
        co_await callback(true);
    }
}

QCoro::Task<> SettingsViewModel::masSupportDisabled() {
    co_await QueuedResume{this};
    if (m_onMASToggled) {
        const OnMASToggled callback = m_onMASToggled;
        co_await callback(false);
    }
}

void SettingsViewModel::showPermissions() { setSelectedCategory(SettingsCategory::Permissions); }

void SettingsViewModel::applyTheme(Theme theme, ThemeWriter write) {
    const quint64 choice = ++m_themeChoice;
    switch (theme) {
    case Theme::Light: write(themeRawValue(Theme::Light)); return;
    case Theme::Dark: write(themeRawValue(Theme::Dark)); return;
    case Theme::System:
        write(themeRawValue(platform::systemUsesDarkAppearance() ? Theme::Dark : Theme::Light));
        writeAutoThemeLater(std::move(write), choice); // not kept
        return;
    }
}

void SettingsViewModel::applyTheme(const QString &raw) {
    const auto theme = themeFromRaw(raw);
    if (!theme) return;
    applyTheme(*theme, [](const QString &value) { SettingsStore::standard().setValue(kSelectedThemeKey, value); });
}

QCoro::Task<> SettingsViewModel::writeAutoThemeLater(ThemeWriter write, quint64 choice) {
    const QPointer<SettingsViewModel> self(this);
    co_await async::sleep(kAutoThemeDelay, m_lifetime.token());
    if (!self || choice != m_themeChoice) co_return; // gone, or a later choice replaced this one
    write(themeRawValue(Theme::System));
}

} // namespace zendry
