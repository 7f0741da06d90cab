// The JSON of `brew outdated --cask --greedy --json`, matched to a few adopted applications.
#include "FuzzSupport.h"

#include "model/Error.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/UpdateService.h"

namespace {

using namespace zendry;

// The collaborators of the update service; reading the JSON never calls them. Made once and
// kept for the life of the process.
struct Services {
    Logger logger;
    AskpassService askpass{logger};
    BrewService brew{logger, askpass};
    CaskService casks{logger, brew};
    SparkleService sparkle{logger};
    SkipUpdateService skips{logger};
    MASService mas{logger};
};

QList<Application> adoptedApplications() {
    QList<Application> apps;
    for (const char *token : {"firefox", "a", "visual-studio-code", "homebrew/cask/iterm2"}) {
        Application app;
        app.id = QStringLiteral("id-") + QLatin1String(token);
        app.alreadyAdopted = true;
        app.adoptedCask = Cask{};
        app.adoptedCask->name = QLatin1String(token);
        apps.append(app);
    }
    return apps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::prepare();
    static Services *services = new Services;
    static const QList<Application> adopted = adoptedApplications();
    // A fresh service per input, so that no cache carries over from one input to the next.
    UpdateService service(services->logger, services->brew, services->casks, services->sparkle, services->skips, services->mas);
    try {
        // The brew runner hands over its output decoded and trimmed.
        for (const BrewUpdate &update : service.parseBrewOutdatedOutput(fuzz::toolOutputOf(data, size).trimmed(), adopted))
            fuzz::check(UpdateService::isVersion(update.availableVersion, update.currentVersion), "an offered update is newer");
    } catch (const ZendryError &) {
        // Unreadable JSON with nothing cached: the update check reports it.
    }
    return 0;
}
