// Connects the application list to the update state and the app-wide state the way the main
// window does when it is shown: found updates fill the update lists; the list asks the update
// state about each application's updates, progress and running job; an updated application is
// handed back to the list; updates ask the app-wide state whether administrator rights may be
// used; per-application changes refresh just that row; the dock badge follows the counts.
#pragma once

namespace zendry {

class AppState;
class CaskViewModel;
class DetailViewModel;
class SidebarViewModel;
class UpdateViewModel;

// `appState` may be null: administrator rights then count as not allowed.
void connectListToUpdates(SidebarViewModel &list, UpdateViewModel &updates, AppState *appState);

// What the detail pane does each time it is shown: links the detail state to the update and
// adoption state, and gives the adoption state its three callbacks. After a successful adoption
// the application's update caches and the adoption caches are cleared; `onApplicationAdopted`
// then waits 0.2 s and refreshes the whole list keeping the user's place: the selected
// application stays selected (the adopted one when nothing was), and the detail state shows it. Both
// return at once, leaving that work to a job of its own. Administrator rights follow
// `appState` (not allowed when it is null). The list and the state objects are held weakly.
void connectDetailToAdoption(DetailViewModel &detail, UpdateViewModel &updates, CaskViewModel &casks, SidebarViewModel *list,
                             AppState *appState);

} // namespace zendry
