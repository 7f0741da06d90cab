// The one place where the program's long-lived objects are made: the logger, every service and
// every observable state object, once each, in a fixed order, each given its collaborators. The
// application creates one container at start-up and keeps it until the process ends.
#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zendry {

class AppCoordinator;
class AppState;
class AppViewModel;
class AskpassService;
class BrewService;
class CaskService;
class CaskViewModel;
class DetailViewModel;
class DiscoveryService;
class ExclusionService;
class Logger;
class MASService;
class SettingsViewModel;
class SidebarViewModel;
class SkipUpdateService;
class SparkleService;
class UpdateService;
class UpdateViewModel;

class DependencyContainer final {
public:
    // Builds everything on the GUI thread; cannot fail and awaits nothing.
    DependencyContainer();
    ~DependencyContainer();
    DependencyContainer(const DependencyContainer &) = delete;
    DependencyContainer &operator=(const DependencyContainer &) = delete;

    // Members in their declaration order; each is set once and never replaced.
    Logger &logger() const { return *m_logger; }
    AskpassService &askpassService() const { return *m_askpassService; }
    BrewService &brewService() const { return *m_brewService; }
    ExclusionService &exclusionService() const { return *m_exclusionService; }
    CaskService &caskService() const { return *m_caskService; }
    DiscoveryService &discoveryService() const { return *m_discoveryService; }
    SparkleService &sparkleService() const { return *m_sparkleService; }
    SkipUpdateService &skipUpdateService() const { return *m_skipUpdateService; }
    UpdateService &updateService() const { return *m_updateService; }
    MASService &masService() const { return *m_masService; }
    AppCoordinator &appCoordinator() const { return *m_appCoordinator; }
    AppState &appState() const { return *m_appState; }
    AppViewModel &appViewModel() const { return *m_appViewModel; }
    SidebarViewModel &sidebarViewModel() const { return *m_sidebarViewModel; }
    DetailViewModel &detailViewModel() const { return *m_detailViewModel; }
    CaskViewModel &caskViewModel() const { return *m_caskViewModel; }
    SettingsViewModel &settingsViewModel() const { return *m_settingsViewModel; }
    UpdateViewModel &updateViewModel() const { return *m_updateViewModel; }

    // What SettingsViewModel.onMASToggled is set to: whatever the Bool, start a full refresh of
    // the application list as a job of its own and return at once. The list is held weakly.
    std::function<QCoro::Task<>(bool)> masToggleCallback() const;

private:
    // Held in declaration order; made in creation order (see the constructor), which differs,
    // and released in reverse creation order, so every object outlives those that use it.
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<AskpassService> m_askpassService;
    std::unique_ptr<BrewService> m_brewService;
    std::unique_ptr<ExclusionService> m_exclusionService;
    std::unique_ptr<CaskService> m_caskService;
    std::unique_ptr<DiscoveryService> m_discoveryService;
    std::unique_ptr<SparkleService> m_sparkleService;
    std::unique_ptr<SkipUpdateService> m_skipUpdateService;
    std::unique_ptr<UpdateService> m_updateService;
    std::unique_ptr<MASService> m_masService;
    std::unique_ptr<AppCoordinator> m_appCoordinator;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<AppViewModel> m_appViewModel;
    std::unique_ptr<SidebarViewModel> m_sidebarViewModel;
    std::unique_ptr<DetailViewModel> m_detailViewModel;
    std::unique_ptr<CaskViewModel> m_caskViewModel;
    std::unique_ptr<SettingsViewModel> m_settingsViewModel;
    std::unique_ptr<UpdateViewModel> m_updateViewModel;
};

} // namespace zendry
