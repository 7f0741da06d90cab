// What the settings panes show, decided from the stored settings and the settings state: the
// option a picker shows for a stored string, the skipped-versions counts line and its alert, the
// Mac App Store pane's switch, status and options, and the About pane's version line. Pure
// functions, so every rule is tested without a window.
#pragma once

#include "model/UpdateState.h"
#include "viewmodels/BadgeDisplayMode.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zendry {

// The window's colour scheme for a stored "selectedTheme": light or dark only for exactly "Light"
// or "Dark"; anything else (absent, "Auto", "dark") gives none, so the window follows the system.
std::optional<Theme> preferredColorScheme(const QString &storedTheme);
// The option the theme picker shows: the case whose raw value the stored string is, else "Auto".
Theme themePickerSelection(const QString &storedTheme);

// "<versions> versions skipped for <apps> apps" (no singular forms).
QString skippedCountsLine(int versions, int apps);
// The message of the "Clear All Skipped Updates" alert.
QString clearAllSkippedMessage(int versions, int apps);
// "Clear All" can be pressed only with something to clear and no count under way.
bool clearAllSkippedEnabled(int versions, bool loading);

// The Mac App Store pane for the last check of the tool and the stored "enableMASSupport".
struct MASPanePresentation {
    enum class Status { Active, ToggleOn, InstallBlock };
    bool detectionOn = false;       // what the detection switch shows
    bool switchEnabled = false;     // the detection switch can be used
    Status status = Status::InstallBlock;
    QString statusText;             // the green line; empty with the install block
    bool hideOptionsEnabled = false;
    bool hintShown = true;          // the orange hint under the two hide options
    bool operator==(const MASPanePresentation &) const = default;
};
MASPanePresentation presentMASPane(bool isMASInstalled, bool enableMASSupport);
// Whether the detection switch may write its new value: only while the tool was found.
bool masDetectionChangeAccepted(bool isMASInstalled);

// The About pane's version line from the main bundle's information dictionary
// ("CFBundleShortVersionString", "CFBundleVersion"): "2.1.0 (57)", "2.1.0" without a build, and
// "Unknown" without a short version. A value that is not a string, or is literally "Unknown",
// counts as missing.
QString aboutVersionLine(const QVariantMap &infoDictionary);

inline const QString kMASInstallCommand = QStringLiteral("brew install mas");

} // namespace zendry
