/*
 * Registers the state classes with QML under the module "Zendry.State" 1.0, doing the work only
 * once per process. Nine types are uncreatable, so QML only receives instances handed in from C++.
 * One type QML may create itself, two are singletons made by factories, and two are enumeration
 * namespaces exposed through their meta-objects.
 */
#include "viewmodels/ViewModelTypes.h"

#include "viewmodels/ActionStateFollower.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/ApplicationListRules.h"
#include "viewmodels/BadgeDisplayMode.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/CheckForUpdatesViewModel.h"
#include "viewmodels/DetailCardRules.h"
#include "viewmodels/DetailScreenRules.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QtQml/qqml.h>

namespace zendry {

void registerViewModelTypes() {
    // Only the first call registers anything; later calls return at once, so calling it again
    // never registers the same names twice.
    static bool done = false;
    if (done) return;
    done = true;
    const char *uri = "Zendry.State";
    // The reason QML reports when a script tries to create one of the uncreatable types below.
    const QString why = QStringLiteral("created by the composition root");
    qmlRegisterUncreatableType<SidebarViewModel>(uri, 1, 0, "SidebarViewModel", why);
    qmlRegisterUncreatableType<UpdateViewModel>(uri, 1, 0, "UpdateViewModel", why);
    qmlRegisterUncreatableType<SettingsViewModel>(uri, 1, 0, "SettingsViewModel", why);
    qmlRegisterUncreatableType<ApplicationListModel>(uri, 1, 0, "ApplicationListModel", why);
    // The one type a QML file may instantiate directly.
    qmlRegisterType<ActionStateFollower>(uri, 1, 0, "ActionStateFollower");
    qmlRegisterUncreatableType<AppViewModel>(uri, 1, 0, "AppViewModel", why);
    qmlRegisterUncreatableType<DetailViewModel>(uri, 1, 0, "DetailViewModel", why);
    qmlRegisterUncreatableType<CaskViewModel>(uri, 1, 0, "CaskViewModel", why);
    // Its own reason text tells QML authors where instances come from.
    qmlRegisterUncreatableType<AdoptionStatus>(uri, 1, 0, "AdoptionStatus", QStringLiteral("handed out by CaskViewModel.adoptionStatus"));
    qmlRegisterUncreatableType<CheckForUpdatesViewModel>(uri, 1, 0, "CheckForUpdatesViewModel", why);
    // The engine calls this factory once per engine and takes ownership of the object it returns.
    qmlRegisterSingletonType<DetailScreens>(uri, 1, 0, "DetailScreens", [](QQmlEngine *, QJSEngine *) -> QObject * { return new DetailScreens; });
    // Only the enumeration's values reach QML, read through the registered name; nothing can be
    // instantiated from it.
    qmlRegisterUncreatableMetaObject(ListFilter::staticMetaObject, uri, 1, 0, "ListFilter", QStringLiteral("an enumeration"));
    qmlRegisterUncreatableMetaObject(BadgeDisplay::staticMetaObject, uri, 1, 0, "BadgeDisplay", QStringLiteral("an enumeration"));
    // Exposed under the shorter name CardRules, not the class name.
    qmlRegisterSingletonType<DetailCardRules>(uri, 1, 0, "CardRules", [](QQmlEngine *, QJSEngine *) -> QObject * { return new DetailCardRules; });
}

} // namespace zendry
