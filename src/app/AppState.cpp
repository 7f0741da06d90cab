/*
 * Holds the state the whole interface shares: the Homebrew detection status, two permission flags
 * mirrored into the standard settings store, and an error message shown when the Homebrew website
 * cannot be opened. The constructor reads both flags from settings, defaulting to false, and each
 * permission setter writes back on every call. checkHomebrew sets isCheckingHomebrew, moves the
 * environment state to Loading, awaits the brew service's install check and settles on one of the
 * two outcomes before clearing the flag. Every private setter emits its signal only when the value
 * really changes.
 */
#include "app/AppState.h"

#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/Desktop.h"
#include "services/BrewService.h"
#include "services/Logger.h"

#include <QUrl>

namespace zendry {
namespace {
// The constructor reads and the setters write under these same keys, so renaming one loses the
// value already stored.
const QString kAppManagementKey = QStringLiteral("hasAppManagementPermission");
const QString kAdminPasswordKey = QStringLiteral("hasAdminPasswordPermission");
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

AppState::AppState(BrewService &brewService, Logger &logger, QObject *parent)
    : QObject(parent), m_brewService(brewService), m_logger(logger) {
    m_hasAppManagementPermission = SettingsStore::standard().boolValue(kAppManagementKey, false);
    m_hasAdminPasswordPermission = SettingsStore::standard().boolValue(kAdminPasswordKey, false);
}

void AppState::setEnvironmentState(EnvironmentState s) {
    if (m_environmentState == s) return;
    m_environmentState = s;
    emit environmentStateChanged();
}

void AppState::setIsCheckingHomebrew(bool v) {
    if (m_isCheckingHomebrew == v) return;
    m_isCheckingHomebrew = v;
    emit isCheckingHomebrewChanged();
}

void AppState::setHasAppManagementPermission(bool value) {
    if (m_hasAppManagementPermission != value) {
        m_hasAppManagementPermission = value;
        emit hasAppManagementPermissionChanged();
    }
    // Written even when unchanged, so the stored value always follows the last assignment,
    // including one equal to the value read at construction.
    SettingsStore::standard().setValue(kAppManagementKey, value);
    m_logger.info(QStringLiteral("App Management permission toggle set to: ") + boolText(value));
}

void AppState::setHasAdminPasswordPermission(bool value) {
    if (m_hasAdminPasswordPermission != value) {
        m_hasAdminPasswordPermission = value;
        emit hasAdminPasswordPermissionChanged();
    }
    SettingsStore::standard().setValue(kAdminPasswordKey, value);
    m_logger.info(QStringLiteral("Admin Password permission toggle set to: ") + boolText(value));
}

QCoro::Task<> AppState::checkHomebrew() {
    // Both stay set while the install check is awaited; the flag is cleared only after the final
    // state is in place.
    setIsCheckingHomebrew(true);
    setEnvironmentState(EnvironmentState::Loading);
    const bool installed = co_await m_brewService.isInstalled();
    if (installed) {
        setEnvironmentState(EnvironmentState::HomebrewInstalled);
        m_logger.info(QStringLiteral("Homebrew detected"));
    } else {
        setEnvironmentState(EnvironmentState::HomebrewNotInstalled);
        m_logger.warning(QStringLiteral("Homebrew not found - showing installation prompt"));
    }
    setIsCheckingHomebrew(false);
}

// The returned task is not awaited, so this returns while the check may still be waiting on the
// brew service.
void AppState::startCheckHomebrew() { checkHomebrew(); }

void AppState::startRefreshHomebrewDetection() {
    m_logger.info(QStringLiteral("Refreshing Homebrew detection"));
    checkHomebrew();
}

// Keeps showingError tied to the message: an empty message clears it and a non-empty one sets it.
// Each signal fires only on its own change, so setting the same non-empty text twice emits nothing
// the second time.
void AppState::setError(const QString &message) {
    if (m_errorMessage != message) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
    const bool showing = !message.isEmpty();
    if (m_showingError == showing) return;
    m_showingError = showing;
    emit showingErrorChanged();
}

void AppState::openHomebrewWebsite() {
    const QUrl url(Locations::current().homebrewWebsite);
    // An invalid or empty configured address does nothing, not even clearing an earlier error.
    if (!url.isValid() || url.isEmpty()) return;
    if (!platform::Desktop::current().openUrl(url)) {
        // Without a browser nothing shows: the user is told where to go instead.
        m_logger.error(QStringLiteral("Could not open the Homebrew website: ") + url.toString());
        setError(QStringLiteral("No web browser could be opened. Visit %1 to install Homebrew.").arg(url.toString()));
        return;
    }
    // A successful open clears any error an earlier failure left.
    setError({});
    m_logger.info(QStringLiteral("Opened Homebrew website"));
}

void AppState::openAppManagementSettings() {
    // Unlike the website, a failure to open this page is only logged; errorMessage is left as it
    // was.
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles"));
    if (!url.isValid()) return;
    if (!platform::Desktop::current().openSystemSettings(url)) {
        m_logger.warning(QStringLiteral("Could not open App Management settings"));
        return;
    }
    m_logger.info(QStringLiteral("Opened App Management settings"));
}

} // namespace zendry
