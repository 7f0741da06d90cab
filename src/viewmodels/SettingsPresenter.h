// The settings panes as the views bind to them: the settings they show, read from the one
// settings store and followed on every change (a value written by another window shows at once),
// the writes their controls make with what follows each write, and the texts and states that
// SettingsPresentation.h decides. The panes call nothing else but SettingsViewModel and AppState.
#pragma once

#include "viewmodels/SettingsPresentation.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace zendry {

class Logger;
class SettingsViewModel;

class SettingsPresenter : public QObject {
    Q_OBJECT
    // Preferences
    Q_PROPERTY(QString selectedTheme READ selectedTheme NOTIFY themeChanged)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY themeChanged)
    Q_PROPERTY(int badgeDisplayModeIndex READ badgeDisplayModeIndex NOTIFY badgeDisplayModeChanged)
    Q_PROPERTY(bool enableFileLogging READ enableFileLogging NOTIFY enableFileLoggingChanged)
    Q_PROPERTY(bool hideExcludedApps READ hideExcludedApps NOTIFY hideExcludedAppsChanged)
    Q_PROPERTY(QString skippedCountsText READ skippedCountsText NOTIFY skippedChanged)
    Q_PROPERTY(QString clearAllSkippedMessage READ clearAllSkippedMessageText NOTIFY skippedChanged)
    Q_PROPERTY(bool clearAllSkippedEnabled READ clearAllSkippedEnabledNow NOTIFY skippedChanged)
    // Mac App Store
    Q_PROPERTY(bool enableMASSupport READ enableMASSupport NOTIFY masChanged)
    Q_PROPERTY(bool hideMASAppCaskSuggestions READ hideMASAppCaskSuggestions NOTIFY masChanged)
    Q_PROPERTY(bool hideMASApps READ hideMASApps NOTIFY masChanged)
    Q_PROPERTY(bool masDetectionOn READ masDetectionOn NOTIFY masChanged)
    Q_PROPERTY(bool masSwitchEnabled READ masSwitchEnabled NOTIFY masChanged)
    // "active", "toggleOn" or "installBlock"
    Q_PROPERTY(QString masStatus READ masStatus NOTIFY masChanged)
    Q_PROPERTY(QString masStatusText READ masStatusText NOTIFY masChanged)
    Q_PROPERTY(bool masHideOptionsEnabled READ masHideOptionsEnabled NOTIFY masChanged)
    Q_PROPERTY(bool masHintShown READ masHintShown NOTIFY masChanged)
    Q_PROPERTY(QString masInstallCommand READ masInstallCommand CONSTANT)
    // About
    Q_PROPERTY(QString aboutVersionLine READ aboutVersionLineText CONSTANT)

public:
    SettingsPresenter(SettingsViewModel &settings, Logger &logger, QObject *parent = nullptr);

    QString selectedTheme() const;
    int themeIndex() const;
    int badgeDisplayModeIndex() const;
    bool enableFileLogging() const;
    bool hideExcludedApps() const;
    QString skippedCountsText() const;
    QString clearAllSkippedMessageText() const;
    bool clearAllSkippedEnabledNow() const;

    bool enableMASSupport() const;
    bool hideMASAppCaskSuggestions() const;
    bool hideMASApps() const;
    bool masDetectionOn() const { return masPane().detectionOn; }
    bool masSwitchEnabled() const { return masPane().switchEnabled; }
    QString masStatus() const;
    QString masStatusText() const { return masPane().statusText; }
    bool masHideOptionsEnabled() const { return masPane().hideOptionsEnabled; }
    bool masHintShown() const { return masPane().hintShown; }
    QString masInstallCommand() const { return kMASInstallCommand; }

    QString aboutVersionLineText() const { return m_versionLine; }

    // The theme picker: the view model writes the setting (for "Auto" through the appearance).
    Q_INVOKABLE void chooseTheme(const QString &themeRawValue);
    // The display mode picker: writes the option's raw value; other names are ignored.
    Q_INVOKABLE void chooseBadgeDisplayMode(const QString &rawValue);
    // The logging switch: writes the setting, logs the change and, switched off, deletes the
    // current log file. Written first, so a file started by the switch carries its line.
    Q_INVOKABLE void setFileLogging(bool enabled);
    Q_INVOKABLE void setHideExcludedApps(bool hide);
    // The detection switch: refused (nothing written, nothing called) while `mas` is missing;
    // otherwise writes "enableMASSupport" and hands the value to the view model.
    Q_INVOKABLE void setMASDetection(bool enabled);
    // The two hide switches: write their setting, then, in a job of their own, tell
    // onMASToggled (when set) the value "enableMASSupport" has by then.
    Q_INVOKABLE void setHideMASAppCaskSuggestions(bool hide);
    Q_INVOKABLE void setHideMASApps(bool hide);
    // Puts exactly "brew install mas" on the clipboard.
    Q_INVOKABLE void copyMASInstallCommand();

signals:
    void themeChanged();
    void badgeDisplayModeChanged();
    void enableFileLoggingChanged();
    void hideExcludedAppsChanged();
    void skippedChanged();
    void masChanged();

private:
    MASPanePresentation masPane() const;
    void setMASOption(const QString &key, bool value);
    QCoro::Task<> tellMASOptionChanged();

    SettingsViewModel &m_settings;
    Logger &m_logger;
    QString m_versionLine;
};

} // namespace zendry
