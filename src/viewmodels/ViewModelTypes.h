// Makes the list, update and settings state known to QML under "Zendry.State" 1.0: the state
// objects and the list model as uncreatable types (the composition root creates them), and the
// enumerations AppFilter (ListFilter), BadgeDisplayMode (BadgeDisplay) and SettingsCategory
// (SettingsViewModel) by name.
#pragma once

namespace zendry {

void registerViewModelTypes();

} // namespace zendry
