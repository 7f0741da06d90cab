#include "app/DependencyContainer.h"

#include "app/AppCoordinator.h"
#include "app/AppState.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/UpdateService.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QCoreApplication>
#include <QPointer>

namespace zendry {
namespace {
QCoro::Task<> ready() { co_return; }

// A job of its own on the GUI thread: it starts once the caller has returned.
QCoro::Task<> refreshListLater(QPointer<SidebarViewModel> list) {
    co_await QueuedResume{QCoreApplication::instance()};
    if (list) co_await list->refreshApplications();
}

// The start-up Homebrew check: a job of its own that begins once the GUI thread is free.
QCoro::Task<> checkHomebrewLater(QPointer<AppViewModel> app) {
    co_await QueuedResume{QCoreApplication::instance()};
    if (app) co_await app->checkHomebrewInstallation();
}
} // namespace

DependencyContainer::DependencyContainer() {
    // The creation order is fixed; each object gets its collaborators in this order.
    //  1. Logger
    m_logger = std::make_unique<Logger>();
    //  2. AskpassService (logger)
    m_askpassService = std::make_unique<AskpassService>(*m_logger);
    //  3. BrewService (logger, askpass service)
    m_brewService = std::make_unique<BrewService>(*m_logger, *m_askpassService);
    //  4. ExclusionService (logger); its constructor starts loading the exclusions
    m_exclusionService = std::make_unique<ExclusionService>(*m_logger);
    //  5. CaskService (logger, brew service)
    m_caskService = std::make_unique<CaskService>(*m_logger, *m_brewService);
    //  6. SparkleService (logger)
    m_sparkleService = std::make_unique<SparkleService>(*m_logger);
    //  7. SkipUpdateService (logger); reads the skipped versions at once
    m_skipUpdateService = std::make_unique<SkipUpdateService>(*m_logger);
    //  8. MASService (logger)
    m_masService = std::make_unique<MASService>(*m_logger);
    //  9. UpdateService (logger, brew, cask, Sparkle, skip-update and App Store services)
    m_updateService = std::make_unique<UpdateService>(*m_logger, *m_brewService, *m_caskService, *m_sparkleService,
                                                      *m_skipUpdateService, *m_masService);
    // 10. DiscoveryService (logger, exclusion, cask and App Store services)
    m_discoveryService = std::make_unique<DiscoveryService>(*m_logger, *m_exclusionService, *m_caskService, *m_masService);
    // 11. AppCoordinator (discovery, update and brew services, logger)
    m_appCoordinator = std::make_unique<AppCoordinator>(*m_discoveryService, *m_updateService, *m_brewService, *m_logger);
    // 12. AppState (brew service, logger); reads the two permissions
    m_appState = std::make_unique<AppState>(*m_brewService, *m_logger);
    // 13. AppViewModel (brew service, coordinator, app state, logger), then start its Homebrew
    //     check without keeping the task
    m_appViewModel = std::make_unique<AppViewModel>(*m_brewService, *m_appCoordinator, *m_appState, *m_logger);
    checkHomebrewLater(m_appViewModel.get());
    // 14. SidebarViewModel (coordinator, logger)
    m_sidebarViewModel = std::make_unique<SidebarViewModel>(*m_appCoordinator, *m_logger);
    // 15. DetailViewModel (exclusion service, logger)
    m_detailViewModel = std::make_unique<DetailViewModel>(*m_exclusionService, *m_logger);
    // 16. CaskViewModel (cask service, logger)
    m_caskViewModel = std::make_unique<CaskViewModel>(*m_caskService, *m_logger);
    // 17. SettingsViewModel (logger, skip-update and App Store services); its start-up job counts
    //     the skipped versions and looks for `mas` once the GUI thread is free
    m_settingsViewModel = std::make_unique<SettingsViewModel>(*m_logger, *m_skipUpdateService, *m_masService);
    // 18. UpdateViewModel (update service, logger, discovery service)
    m_updateViewModel = std::make_unique<UpdateViewModel>(*m_updateService, *m_logger, *m_discoveryService);
    // 19. SettingsViewModel.onMASToggled: start a refresh of the SidebarViewModel, held weakly
    m_settingsViewModel->setOnMASToggled(masToggleCallback());
}

std::function<QCoro::Task<>(bool)> DependencyContainer::masToggleCallback() const {
    const QPointer<SidebarViewModel> list(m_sidebarViewModel.get());
    return [list](bool) -> QCoro::Task<> {
        refreshListLater(list); // not kept, not awaited
        return ready();
    };
}

DependencyContainer::~DependencyContainer() {
    // Reverse creation order.
    m_updateViewModel.reset();
    m_settingsViewModel.reset();
    m_caskViewModel.reset();
    m_detailViewModel.reset();
    m_sidebarViewModel.reset();
    m_appViewModel.reset();
    m_appState.reset();
    m_appCoordinator.reset();
    m_discoveryService.reset();
    m_updateService.reset();
    m_masService.reset();
    m_skipUpdateService.reset();
    m_sparkleService.reset();
    m_caskService.reset();
    m_exclusionService.reset();
    m_brewService.reset();
    m_askpassService.reset();
    m_logger.reset();
}

} // namespace zendry
