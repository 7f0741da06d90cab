#include "viewmodels/ViewModelConnections.h"

#include "app/AppState.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QPointer>

namespace zendry {
namespace {
QCoro::Task<> done() { co_return; }
} // namespace

void connectListToUpdates(SidebarViewModel &list, UpdateViewModel &updates, AppState *appState) {
    QPointer<SidebarViewModel> l(&list);
    QPointer<UpdateViewModel> u(&updates);
    QPointer<AppState> s(appState);

    list.setOnUpdatesFound([u](QList<BrewUpdate> b, QList<SparkleUpdate> sp, QList<MASUpdate> m) -> QCoro::Task<> {
        if (u) return u->setUpdates(std::move(b), std::move(sp), std::move(m));
        return done();
    });
    list.setGetBrewUpdate([u](const QString &id) { return u ? u->brewUpdate(id) : std::nullopt; });
    list.setGetSparkleUpdate([u](const QString &id) { return u ? u->sparkleUpdate(id) : std::nullopt; });
    list.setGetMASUpdate([u](const QString &storeId) { return u ? u->masUpdate(storeId) : std::nullopt; });
    list.setGetUpdateState([u](const QString &id) { return u ? u->updateState(id) : UpdateState::none(); });
    list.setIsUpdating([u](const QString &id) { return u && u->isUpdating(id); });
    list.setIsRecentlyUpdated([u](const QString &id) { return u && u->isRecentlyUpdated(id); });
    list.setHasUpdates([l](const Application &a) { return l && l->hasUpdate(a); });
    list.setHasAdminPermission([s] { return s && s->hasAdminPasswordPermission(); });
    list.setHasAppManagementPermission([s] { return s && s->hasAppManagementPermission(); });

    updates.setHasAdminPermission([s] { return s && s->hasAdminPasswordPermission(); });
    updates.setOnApplicationRefreshed([l](Application a) -> QCoro::Task<> {
        if (l) return l->refreshApplication(std::move(a));
        return done();
    });

    QObject::connect(&updates, &UpdateViewModel::applicationUpdateStateChanged, &list,
                     &SidebarViewModel::applicationUpdateStateChanged, Qt::UniqueConnection);
    QObject::connect(&updates, &UpdateViewModel::updatesChanged, &list, &SidebarViewModel::updatesChanged, Qt::UniqueConnection);
    if (appState) {
        QObject::connect(appState, &AppState::hasAppManagementPermissionChanged, &list, &SidebarViewModel::permissionsChanged,
                         Qt::UniqueConnection);
        QObject::connect(appState, &AppState::hasAdminPasswordPermissionChanged, &list, &SidebarViewModel::permissionsChanged,
                         Qt::UniqueConnection);
    }
    list.keepDockBadgeCurrent();
}

} // namespace zendry
