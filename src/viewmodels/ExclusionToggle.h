// Excludes or includes one application from a list row: the detail pane selects that row's
// application, the exclusion service changes and saves the user's exclusions, and the completion
// mirrors the new flag into the list (normally SidebarViewModel::updateExclusionStatus).
#pragma once

#include "model/Records.h"
#include "services/Logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zendry {

using ExclusionCompletion = std::function<QCoro::Task<>(QString applicationId, bool excluded)>;

// `Detail` is the detail pane's state: setSelectedApplication(std::optional<Application>),
// selectedApplication() -> std::optional<Application>, exclusionService() -> the ExclusionService.
template<typename Detail>
QCoro::Task<> toggleApplicationExclusion(Application application, Detail &detail, ExclusionCompletion completion, Logger &logger) {
    detail.setSelectedApplication(application);
    const std::optional<Application> selected = detail.selectedApplication();
    if (!selected) co_return;
    if (application.excluded) {
        co_await detail.exclusionService().includeApplication(*selected);
        logger.info(QStringLiteral("Included application: %1").arg(selected->displayName));
        if (completion) co_await completion(selected->id, false);
    } else {
        co_await detail.exclusionService().excludeApplication(*selected);
        logger.info(QStringLiteral("Excluded application: %1").arg(selected->displayName));
        if (completion) co_await completion(selected->id, true);
    }
}

} // namespace zendry
