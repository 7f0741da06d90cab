// The application: it builds the container once, owns the program's own updater and the one
// CheckForUpdatesViewModel, applies the chosen theme, and owns the QML windows: the main window
// and the single settings window, which opens on request and is raised when asked for again and
// closes with the main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <memory>

class QQmlApplicationEngine;

namespace zendry {

class ApplicationIconChecks;
class CheckForUpdatesViewModel;
class DependencyContainer;
class ListPresenter;
class SettingsPresenter;
class SymbolTable;
class ThemeController;
namespace platform {
class SelfUpdater;
}

class ZendryApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit ZendryApp(QObject *parent = nullptr);
    ~ZendryApp() override;

    // Loads the main window; false when the QML could not be loaded.
    bool load();

    // Opens the window with the given id ("settings"), creating it the first time and raising
    // it afterwards; there is never a second one.
    Q_INVOKABLE void openWindow(const QString &id);

    // Ends the program as closing the main window does (the Quit item and key): the settings
    // window goes with it, and the application quits with its last window.
    Q_INVOKABLE void quit();

    QString version() const;

    DependencyContainer &container() const { return *m_container; }
    CheckForUpdatesViewModel &checkForUpdatesViewModel() const { return *m_checkForUpdatesViewModel; }
    ThemeController &themeController() const { return *m_themeController; }
    ListPresenter &listPresenter() const { return *m_listPresenter; }
    SettingsPresenter &settingsPresenter() const { return *m_settingsPresenter; }
    QQmlApplicationEngine &engine() const { return *m_engine; }
    QQuickWindow *mainWindow() const { return m_mainWindow; }
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }

    static const QString kMainWindowUrl;
    static const QString kSettingsWindowUrl;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes a top-level window from `url`; null (and logged) when it cannot be made.
    QQuickWindow *createWindow(const QString &url, const QString &what);

    std::unique_ptr<DependencyContainer> m_container;
    std::unique_ptr<platform::SelfUpdater> m_updater;
    std::unique_ptr<CheckForUpdatesViewModel> m_checkForUpdatesViewModel;
    std::unique_ptr<ThemeController> m_themeController;
    std::unique_ptr<SymbolTable> m_symbols;
    std::unique_ptr<ListPresenter> m_listPresenter;
    std::unique_ptr<SettingsPresenter> m_settingsPresenter;
    std::unique_ptr<ApplicationIconChecks> m_iconChecks;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_mainWindow;
    QPointer<QQuickWindow> m_settingsWindow;
};

} // namespace zendry
