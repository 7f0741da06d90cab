// Answers one question for the main window: is Homebrew present, and does it work? The check looks
// for `brew` and runs `brew --version`; a `brew` that is found but fails raises the "Homebrew
// Configuration Issue" alert, whose "Retry" checks again, brings Homebrew up to date and reloads
// the list. Lives on the GUI thread.
#pragma once

#include "core/Async.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace zendry {

class AppCoordinator;
class AppState;
class BrewService;
class Logger;
class SidebarViewModel;

class AppViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHomebrewInstalled READ isHomebrewInstalled NOTIFY isHomebrewInstalledChanged)
    Q_PROPERTY(bool isCheckingHomebrew READ isCheckingHomebrew NOTIFY isCheckingHomebrewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showingError READ showingError NOTIFY showingErrorChanged)
    // The alert's texts.
    Q_PROPERTY(QString errorAlertTitle READ errorAlertTitle CONSTANT)
    Q_PROPERTY(QString errorAlertMessage READ errorAlertMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString retryButtonText READ retryButtonText CONSTANT)

public:
    AppViewModel(BrewService &brewService, AppCoordinator &appCoordinator, AppState &appState, Logger &logger, QObject *parent = nullptr);

    bool isHomebrewInstalled() const { return m_isHomebrewInstalled; }
    bool isCheckingHomebrew() const { return m_isCheckingHomebrew; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showingError() const { return m_showingError; }
    // Each notifies only on a change.
    void setShowingError(bool showing);
    void setErrorMessage(const std::optional<QString> &message);

    static QString errorAlertTitle() { return QStringLiteral("Homebrew Configuration Issue"); }
    QString errorAlertMessage() const { return m_errorMessage.value_or(QStringLiteral("Unknown error")); }
    static QString retryButtonText() { return QStringLiteral("Retry"); }

    BrewService &brewService() const { return m_brewService; }
    AppCoordinator &appCoordinator() const { return m_appCoordinator; }
    AppState &appState() const { return m_appState; }

    // Finds `brew` and runs `brew --version`; never fails.
    QCoro::Task<> checkHomebrewInstallation();
    Q_INVOKABLE void startCheckHomebrewInstallation();

    // The alert went away, however: it is closed and its message forgotten.
    Q_INVOKABLE void dismissConfigurationError();
    // "Retry": closes the alert, checks again and, when Homebrew works, updates it, pauses 0.1 s
    // and refreshes the list unless the check raised the alert again.
    QCoro::Task<> retryHomebrewCheck(SidebarViewModel *list);
    Q_INVOKABLE void startRetryHomebrewCheck(zendry::SidebarViewModel *list);

    static constexpr std::chrono::milliseconds kRetryPause{100};

signals:
    void isHomebrewInstalledChanged();
    void isCheckingHomebrewChanged();
    void errorMessageChanged();
    void showingErrorChanged();

private:
    // Cuts short the clean-up pauses still waiting when this object goes.
    async::Lifetime m_lifetime;
    void setIsHomebrewInstalled(bool installed);
    void setIsCheckingHomebrew(bool checking);

    BrewService &m_brewService;
    AppCoordinator &m_appCoordinator;
    AppState &m_appState;
    Logger &m_logger;
    bool m_isHomebrewInstalled = false;
    bool m_isCheckingHomebrew = false;
    std::optional<QString> m_errorMessage;
    bool m_showingError = false;
};

} // namespace zendry
