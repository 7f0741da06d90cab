/*
 * Wires the list, update and detail view models together by giving each one callbacks that reach
 * the others through guarded pointers. A callback whose target has gone answers empty, none, false
 * or an already finished task. connectListToUpdates lets the list query the update lists, progress
 * and permissions, and forwards the update model's change signals to the list. It also lets the
 * update model refresh a reread application in the list. connectDetailToAdoption gives the cask
 * model hooks that, after an adoption, clear caches and then refresh the list while keeping the
 * user's selection.
 */
#include "viewmodels/ViewModelConnections.h"

#include "app/AppState.h"
#include "core/Async.h"
#include "services/UpdateService.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QCoreApplication>
#include <QPointer>

namespace zendry {
namespace {
// An already finished task, so a callback whose target has gone still hands its caller something
// to await.
QCoro::Task<> done() { co_return; }

// How long the list waits after an adoption before it reads everything again.
constexpr std::chrono::milliseconds kRefreshAfterAdoptionDelay{200};

// Jobs of their own: they start once the adoption that called the hook has gone on.
QCoro::Task<> clearCachesLater(QPointer<UpdateViewModel> updates, QString applicationId) {
    co_await QueuedResume{QCoreApplication::instance()};
    // This check comes only after the resume because the update model may have been destroyed
    // while the task waited in the queue.
    if (!updates) co_return;
    UpdateService &service = updates->updateService(); // outlives every view model
    co_await service.clearCache(applicationId);
    co_await service.clearAdoptionCaches();
}

QCoro::Task<> refreshAfterAdoption(QPointer<UpdateViewModel> updates, QPointer<SidebarViewModel> list, QPointer<DetailViewModel> detail,
                                   QString applicationId) {
    co_await clearCachesLater(updates, applicationId);
    co_await async::sleep(kRefreshAfterAdoptionDelay); // an early end changes nothing
    if (!list) co_return;
    // The user keeps their place: what they selected (and typed) meanwhile stays; with nothing
    // selected, the adopted application is shown, now adopted.
    const std::optional<Application> adopted = list->application(applicationId);
    // Made in statements of their own: g++ 12 destroys a temporary made inside co_await twice.
    QString adoptedPath;
    if (adopted) adoptedPath = adopted->bundlePath;
    auto refreshing = list->refreshApplicationsKeepingSelection(adoptedPath);
    co_await std::move(refreshing);
    // Both pointers are checked again because the refresh suspended this coroutine, and either
    // model may have gone meanwhile.
    if (!list || !detail) co_return;
    const QString selected = list->selectedApplicationId();
    // For example, if the user selected "b" during the refresh, the detail shows "b"; with nothing
    // selected, it shows the adopted applicationId.
    detail->selectApplication(selected.isEmpty() ? applicationId : selected, list->applications());
}
} // namespace

void connectListToUpdates(SidebarViewModel &list, UpdateViewModel &updates, AppState *appState) {
    QPointer<SidebarViewModel> l(&list);
    QPointer<UpdateViewModel> u(&updates);
    QPointer<AppState> s(appState);

    // Each getter checks the guarded pointer on every call. After the update model is destroyed,
    // the list sees no updates, a none state and false rather than a dangling object.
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
    // The reread application goes to the list's own refresh; once the list is gone, the update
    // model gets a finished task instead.
    updates.setOnApplicationRefreshed([l](Application a) -> QCoro::Task<> {
        if (l) return l->refreshApplication(std::move(a));
        return done();
    });

    // Qt::UniqueConnection keeps a repeated call of this function from connecting the same pair
    // twice, which would deliver each change twice.
    QObject::connect(&updates, &UpdateViewModel::applicationUpdateStateChanged, &list,
                     &SidebarViewModel::applicationUpdateStateChanged, Qt::UniqueConnection);
    QObject::connect(&updates, &UpdateViewModel::updatesChanged, &list, &SidebarViewModel::updatesChanged, Qt::UniqueConnection);
    // Permission signals are forwarded only when an app state exists. Without one, the permission
    // callbacks above already answer false.
    if (appState) {
        QObject::connect(appState, &AppState::hasAppManagementPermissionChanged, &list, &SidebarViewModel::permissionsChanged,
                         Qt::UniqueConnection);
        QObject::connect(appState, &AppState::hasAdminPasswordPermissionChanged, &list, &SidebarViewModel::permissionsChanged,
                         Qt::UniqueConnection);
    }
    list.keepDockBadgeCurrent();
}

void connectDetailToAdoption(DetailViewModel &detail, UpdateViewModel &updates, CaskViewModel &casks, SidebarViewModel *list,
                             AppState *appState) {
    detail.configure(&updates, &casks);
    QPointer<UpdateViewModel> u(&updates);
    QPointer<SidebarViewModel> l(list);
    QPointer<DetailViewModel> d(&detail);
    QPointer<AppState> s(appState);
    casks.setOnApplicationAdopted([u, l, d](QString id) -> QCoro::Task<> {
        // The hook returns at once, so the cask model does not wait through the cache clearing and
        // the pause that the refresh includes.
        refreshAfterAdoption(u, l, d, std::move(id)); // not kept, not awaited
        return done();
    });
    casks.setClearCachesForApp([u](QString id) -> QCoro::Task<> {
        clearCachesLater(u, std::move(id)); // not kept, not awaited
        return done();
    });
    casks.setHasAdminPermission([s] { return s && s->hasAdminPasswordPermission(); });
}

} // namespace zendry
