// The state the whole interface shares: whether Homebrew is being looked for, missing or present;
// the two permissions the user grants in the settings window; and two pages it can open.
#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace zendry {

class BrewService;
class Logger;

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(EnvironmentState environmentState READ environmentState NOTIFY environmentStateChanged)
    Q_PROPERTY(bool isCheckingHomebrew READ isCheckingHomebrew NOTIFY isCheckingHomebrewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showingError READ showingError NOTIFY showingErrorChanged)
    Q_PROPERTY(bool hasAppManagementPermission READ hasAppManagementPermission WRITE setHasAppManagementPermission NOTIFY hasAppManagementPermissionChanged)
    Q_PROPERTY(bool hasAdminPasswordPermission READ hasAdminPasswordPermission WRITE setHasAdminPasswordPermission NOTIFY hasAdminPasswordPermissionChanged)

public:
    enum class EnvironmentState { Loading, HomebrewNotInstalled, HomebrewInstalled };
    Q_ENUM(EnvironmentState)

    AppState(BrewService &brewService, Logger &logger, QObject *parent = nullptr);

    EnvironmentState environmentState() const { return m_environmentState; }
    bool isCheckingHomebrew() const { return m_isCheckingHomebrew; }
    QString errorMessage() const { return m_errorMessage; }
    bool showingError() const { return m_showingError; }
    bool hasAppManagementPermission() const { return m_hasAppManagementPermission; }
    bool hasAdminPasswordPermission() const { return m_hasAdminPasswordPermission; }

    // Stores, persists and logs the value on every assignment; notifies only on a change.
    void setHasAppManagementPermission(bool value);
    void setHasAdminPasswordPermission(bool value);

    // Looks for `brew`, passing through Loading, and settles on installed or not installed.
    QCoro::Task<> checkHomebrew();
    // The same, started from the interface without waiting.
    Q_INVOKABLE void startCheckHomebrew();
    // The Homebrew-not-found screen's "Refresh": logged, then the same detection.
    Q_INVOKABLE void startRefreshHomebrewDetection();

    // Each is logged as opened only when the desktop opened it. A website that cannot be opened
    // is said through errorMessage and showingError (with its address, for the user to open
    // themselves) until an open succeeds.
    Q_INVOKABLE void openHomebrewWebsite();
    Q_INVOKABLE void openAppManagementSettings();

signals:
    void environmentStateChanged();
    void isCheckingHomebrewChanged();
    void errorMessageChanged();
    void showingErrorChanged();
    void hasAppManagementPermissionChanged();
    void hasAdminPasswordPermissionChanged();

private:
    void setEnvironmentState(EnvironmentState s);
    void setIsCheckingHomebrew(bool v);
    void setError(const QString &message);

    BrewService &m_brewService;
    Logger &m_logger;
    EnvironmentState m_environmentState = EnvironmentState::Loading;
    bool m_isCheckingHomebrew = false;
    QString m_errorMessage;
    bool m_showingError = false;
    bool m_hasAppManagementPermission = false;
    bool m_hasAdminPasswordPermission = false;
};

} // namespace zendry
