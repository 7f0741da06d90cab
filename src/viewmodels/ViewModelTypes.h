// Makes the list, update, settings, adoption and detail state known to QML under "Zendry.State"
// 1.0: the state objects, the list model and the per-application adoption status as uncreatable
// types (the composition root creates them), and the
// enumerations AppFilter (ListFilter), BadgeDisplayMode (BadgeDisplay) and SettingsCategory
// (SettingsViewModel) by name.
#pragma once

namespace zendry {

void registerViewModelTypes();

} // namespace zendry
