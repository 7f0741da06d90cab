/*
 * Backs the settings panes by reading each displayed setting from the shared settings store at
 * every property read instead of caching it. The store's change signal is mapped key by key onto
 * the notify signal of the property group that reads it, so a write from anywhere makes bound
 * views re-read. Skipped-version counts and the mas tool check come from SettingsViewModel, whose
 * change signals are forwarded the same way. Control writes go to the store or the view model; the
 * notify signals then follow through those connections. Only the About version line is computed
 * once, at construction.
 */
#include "viewmodels/SettingsPresenter.h"

#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "platform/MainBundle.h"
#include "services/Logger.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/SettingsViewModel.h"

#include <iterator>

namespace zendry {
namespace {
// Keys into the shared store; other readers, such as ListPresenter, must use the same strings.
const QString kSelectedTheme = QStringLiteral("selectedTheme");
const QString kEnableFileLogging = QStringLiteral("enableFileLogging");
const QString kHideExcludedApps = QStringLiteral("hideExcludedApps");
const QString kEnableMASSupport = QStringLiteral("enableMASSupport");
const QString kHideMASAppCaskSuggestions = QStringLiteral("hideMASAppCaskSuggestions");
const QString kHideMASApps = QStringLiteral("hideMASApps");

SettingsStore &store() { return SettingsStore::standard(); }
} // namespace

SettingsPresenter::SettingsPresenter(SettingsViewModel &settings, Logger &logger, QObject *parent)
    : QObject(parent), m_settings(settings), m_logger(logger), m_versionLine(aboutVersionLine(platform::mainBundleInfo())) {
    connect(&store(), &SettingsStore::changed, this, [this](const QString &key) {
        // Each key emits at most one signal; the three Mac App Store keys share masChanged because
        // every pane property is derived together.
        if (key == kSelectedTheme) emit themeChanged();
        else if (key == kBadgeDisplayModeKey) emit badgeDisplayModeChanged();
        else if (key == kEnableFileLogging) emit enableFileLoggingChanged();
        else if (key == kHideExcludedApps) emit hideExcludedAppsChanged();
        else if (key == kEnableMASSupport || key == kHideMASAppCaskSuggestions || key == kHideMASApps) emit masChanged();
    });
    // All three skipped texts read these values, so any one of them refreshes the whole group.
    for (auto signal : {&SettingsViewModel::skippedVersionsCountChanged, &SettingsViewModel::skippedAppsCountChanged,
                        &SettingsViewModel::isLoadingSkippedVersionsChanged})
        connect(&m_settings, signal, this, &SettingsPresenter::skippedChanged);
    // The pane's switch, status and hint depend on the tool check, not only on stored settings.
    connect(&m_settings, &SettingsViewModel::isMASInstalledChanged, this, &SettingsPresenter::masChanged);
}

// With no stored value the System case's raw value is returned.
QString SettingsPresenter::selectedTheme() const { return store().stringValue(kSelectedTheme, themeRawValue(Theme::System)); }

int SettingsPresenter::themeIndex() const {
    const Theme shown = themePickerSelection(selectedTheme());
    // The index is the shown theme's position in allThemes; a theme not in the list falls back to
    // 0.
    for (int i = 0; i < int(std::size(allThemes)); ++i)
        if (allThemes[i] == shown) return i;
    return 0;
}

int SettingsPresenter::badgeDisplayModeIndex() const {
    // A stored string that names no mode shows as the default, as every reader takes it.
    return currentBadgeDisplayMode() == BadgeDisplayMode::Updates ? 1 : 0;
}

bool SettingsPresenter::enableFileLogging() const { return store().boolValue(kEnableFileLogging); }
bool SettingsPresenter::hideExcludedApps() const { return store().boolValue(kHideExcludedApps); }

QString SettingsPresenter::skippedCountsText() const {
    return skippedCountsLine(m_settings.skippedVersionsCount(), m_settings.skippedAppsCount());
}

QString SettingsPresenter::clearAllSkippedMessageText() const {
    return clearAllSkippedMessage(m_settings.skippedVersionsCount(), m_settings.skippedAppsCount());
}

bool SettingsPresenter::clearAllSkippedEnabledNow() const {
    return clearAllSkippedEnabled(m_settings.skippedVersionsCount(), m_settings.isLoadingSkippedVersions());
}

bool SettingsPresenter::enableMASSupport() const { return store().boolValue(kEnableMASSupport); }
bool SettingsPresenter::hideMASAppCaskSuggestions() const { return store().boolValue(kHideMASAppCaskSuggestions); }
bool SettingsPresenter::hideMASApps() const { return store().boolValue(kHideMASApps); }

MASPanePresentation SettingsPresenter::masPane() const { return presentMASPane(m_settings.isMASInstalled(), enableMASSupport()); }

// The pane is rebuilt at each read; InstallBlock breaks out to the final return.
QString SettingsPresenter::masStatus() const {
    switch (masPane().status) {
    case MASPanePresentation::Status::Active: return QStringLiteral("active");
    case MASPanePresentation::Status::ToggleOn: return QStringLiteral("toggleOn");
    case MASPanePresentation::Status::InstallBlock: break;
    }
    return QStringLiteral("installBlock");
}

void SettingsPresenter::chooseTheme(const QString &themeRawValue) { m_settings.applyTheme(themeRawValue); }

void SettingsPresenter::chooseBadgeDisplayMode(const QString &rawValue) {
    // A name that parses to no mode writes nothing, so the store emits no change and the picker
    // keeps its value.
    if (const auto mode = badgeDisplayModeFromRaw(rawValue)) store().setValue(kBadgeDisplayModeKey, badgeDisplayModeRawValue(*mode));
}

void SettingsPresenter::setFileLogging(bool enabled) {
    store().setValue(kEnableFileLogging, enabled);
    if (enabled) {
        m_logger.info(QStringLiteral("File logging enabled by user"));
    } else {
        m_logger.info(QStringLiteral("File logging disabled by user"));
        m_logger.deleteLogFile();
    }
}

void SettingsPresenter::setHideExcludedApps(bool hide) { store().setValue(kHideExcludedApps, hide); }

void SettingsPresenter::setMASDetection(bool enabled) {
    // Refused without writing, so no change signal fires and the switch keeps showing the stored
    // value.
    if (!masDetectionChangeAccepted(m_settings.isMASInstalled())) return;
    // The store is written before the view model is called.
    store().setValue(kEnableMASSupport, enabled);
    m_settings.handleMASSupportToggle(enabled);
}

void SettingsPresenter::setHideMASAppCaskSuggestions(bool hide) { setMASOption(kHideMASAppCaskSuggestions, hide); }
void SettingsPresenter::setHideMASApps(bool hide) { setMASOption(kHideMASApps, hide); }

void SettingsPresenter::setMASOption(const QString &key, bool value) {
    // The write emits masChanged through the store's connection; the notification then starts as a
    // coroutine.
    store().setValue(key, value);
    tellMASOptionChanged(); // not kept
}

QCoro::Task<> SettingsPresenter::tellMASOptionChanged() {
    // The coroutine runs synchronously only up to here; the rest runs later from the event queue,
    // so enableMASSupport below is read at that later time.
    co_await QueuedResume{this};
    // An unset callback ends the job with nothing told.
    const SettingsViewModel::OnMASToggled callback = m_settings.onMASToggled();
    if (!callback) co_return;
    co_await callback(enableMASSupport());
}

// Copies the same constant the masInstallCommand property shows.
void SettingsPresenter::copyMASInstallCommand() { platform::Desktop::current().copyToClipboard(kMASInstallCommand); }

} // namespace zendry
