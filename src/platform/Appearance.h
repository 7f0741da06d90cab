// Whether the desktop currently shows a dark appearance. Tests pin the answer.
#pragma once

#include <optional>

namespace zendry::platform {

bool systemUsesDarkAppearance();
// Pins the answer (tests); none goes back to asking the desktop.
void setDarkAppearanceOverride(std::optional<bool> dark);

} // namespace zendry::platform
