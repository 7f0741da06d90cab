// The program's own fixed identity.
#pragma once

#include <QString>

namespace zendry {

// The program's bundle identifier: names it in the system log and keeps it out of its own list.
inline const QString kAppBundleIdentifier = QStringLiteral("com.zendry.Zendry");
// The name of the program's desktop file (without ".desktop"): the desktop matches the program's
// windows and its dock badge to the launcher by it.
inline const QString kDesktopFileName = QStringLiteral("com.zendry.Zendry");

} // namespace zendry
