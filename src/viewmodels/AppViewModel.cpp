/*
 * Checks Homebrew through BrewService and keeps four notifying properties that the alert binds to.
 * checkHomebrewInstallation raises isCheckingHomebrew for its whole run and lowers it on each path
 * where the object survives. retryHomebrewCheck chains a fresh check, a Homebrew update and a list
 * refresh. Each coroutine holds a QPointer to itself and returns after any await that finds the
 * object gone, because members cannot be touched after destruction. The start... entry points
 * launch these tasks without awaiting them.
 */
#include "viewmodels/AppViewModel.h"

#include "app/AppCoordinator.h"
#include "core/Async.h"
#include "model/Error.h"
#include "services/BrewService.h"
#include "services/Logger.h"
#include "viewmodels/NotifyingAssign.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/SidebarViewModel.h"

#include <QPointer>

namespace zendry {
namespace {
// Both objects are held by QPointer across the suspension; vm is tested after it, and a list
// deleted meanwhile arrives as null, which retryHomebrewCheck tests before use.
QCoro::Task<> retryLater(QPointer<AppViewModel> vm, QPointer<SidebarViewModel> list) {
    co_await QueuedResume{vm.data()};
    if (vm) co_await vm->retryHomebrewCheck(list.data());
}
} // namespace

AppViewModel::AppViewModel(BrewService &brewService, AppCoordinator &appCoordinator, AppState &appState, Logger &logger, QObject *parent)
    : QObject(parent), m_brewService(brewService), m_appCoordinator(appCoordinator), m_appState(appState), m_logger(logger) {}

void AppViewModel::setIsHomebrewInstalled(bool installed) {
    assignAndNotify(m_isHomebrewInstalled, installed, this, &AppViewModel::isHomebrewInstalledChanged);
}

void AppViewModel::setIsCheckingHomebrew(bool checking) {
    assignAndNotify(m_isCheckingHomebrew, checking, this, &AppViewModel::isCheckingHomebrewChanged);
}

void AppViewModel::setErrorMessage(const std::optional<QString> &message) {
    assignAndNotify(m_errorMessage, message, this, &AppViewModel::errorMessageChanged);
}

void AppViewModel::setShowingError(bool showing) {
    assignAndNotify(m_showingError, showing, this, &AppViewModel::showingErrorChanged);
}

QCoro::Task<> AppViewModel::checkHomebrewInstallation() {
    const QPointer<AppViewModel> self(this);
    setIsCheckingHomebrew(true);
    const bool found = co_await m_brewService.isInstalled();
    // The object may have been deleted while isInstalled was pending.
    if (!self) co_return;
    if (!found) {
        setIsHomebrewInstalled(false);
        m_logger.warning(QStringLiteral("Homebrew not found"));
        setIsCheckingHomebrew(false);
        co_return;
    }
    // The exception is kept instead of handled inside the catch, so the self test runs first and
    // both outcomes share the final setIsCheckingHomebrew(false).
    std::exception_ptr failure;
    try {
        // A read-only command: administrator rights are never asked for here, so a failure shows
        // as what it is and never as a password prompt the user did not allow.
        QStringList arguments{QStringLiteral("--version")};
        auto run = m_brewService.runBrewCommand(arguments, false, false, ProgressCallback(), false);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        setIsHomebrewInstalled(true);
        m_logger.info(QStringLiteral("Homebrew installation verified and functional"));
        setErrorMessage(std::nullopt);
        setShowingError(false);
    } else {
        // The same text goes to the log and, through errorMessage, into the alert body.
        const QString description = errorDescription(failure);
        m_logger.error(QStringLiteral("Homebrew found but not functional: ") + description);
        setIsHomebrewInstalled(false);
        setErrorMessage(description);
        setShowingError(true);
    }
    setIsCheckingHomebrew(false);
}

// The returned task is dropped unawaited; its QPointer checks keep it from touching a deleted
// object.
void AppViewModel::startCheckHomebrewInstallation() { checkHomebrewInstallation(); }

void AppViewModel::dismissConfigurationError() {
    setShowingError(false);
    setErrorMessage(std::nullopt);
}

QCoro::Task<> AppViewModel::retryHomebrewCheck(SidebarViewModel *list) {
    const QPointer<AppViewModel> self(this);
    const QPointer<SidebarViewModel> l(list);
    // Clearing the alert before the check means m_showingError afterwards reflects only this
    // check, which is what gates the refresh below.
    dismissConfigurationError();
    co_await checkHomebrewInstallation();
    if (!self) co_return;
    if (m_isHomebrewInstalled) {
        co_await m_appCoordinator.updateBrewIfNeeded();
        if (!self) co_return;
    }
    co_await async::sleep(kRetryPause, m_lifetime.token()); // an early end goes straight on
    if (!self) co_return;
    // The refresh is skipped when the check failed again, when Homebrew is missing, or when the
    // list has been destroyed.
    if (m_isHomebrewInstalled && !m_showingError && l) co_await l->refreshApplications();
}

void AppViewModel::startRetryHomebrewCheck(SidebarViewModel *list) {
    // Closing the alert is part of the press; the rest is a job of its own.
    dismissConfigurationError();
    retryLater(this, list);
}

} // namespace zendry
