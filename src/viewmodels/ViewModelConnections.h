// Connects the application list to the update state and the app-wide state the way the main
// window does when it is shown: found updates fill the update lists; the list asks the update
// state about each application's updates, progress and running job; an updated application is
// handed back to the list; updates ask the app-wide state whether administrator rights may be
// used; per-application changes refresh just that row; the dock badge follows the counts.
#pragma once

namespace zendry {

class AppState;
class SidebarViewModel;
class UpdateViewModel;

// `appState` may be null: administrator rights then count as not allowed.
void connectListToUpdates(SidebarViewModel &list, UpdateViewModel &updates, AppState *appState);

} // namespace zendry
