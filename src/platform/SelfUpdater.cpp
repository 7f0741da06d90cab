#include "platform/SelfUpdater.h"

#include "core/Locations.h"
#include "services/Logger.h"

namespace zendry::platform {

SelfUpdater::SelfUpdater(Logger &logger) : m_logger(logger) {}

void SelfUpdater::checkForUpdates() {
    if (m_checking) return;
    const QString feed = Locations::current().selfUpdateFeedUrl;
    if (feed.isEmpty()) {
        m_logger.info(QStringLiteral("No update feed configured for Zendry; skipping the update check"));
        return;
    }
    m_logger.info(QStringLiteral("Checking for Zendry updates at ") + feed);
}

} // namespace zendry::platform
