/*
 * Maps each badge display mode to the raw string used in settings and in the UI, and back.
 * badgeDisplayModeFromRaw accepts only the exact raw values and yields none otherwise.
 * badgeDisplayModeFromSetting never fails: the updates string selects Updates, and every other
 * string selects AdoptionsAvailable.
 */
#include "viewmodels/BadgeDisplayMode.h"

#include "core/SettingsStore.h"

namespace zendry {

QString badgeDisplayModeRawValue(BadgeDisplayMode mode) {
    switch (mode) {
    case BadgeDisplayMode::AdoptionsAvailable: return QStringLiteral("Casks (Default)");
    case BadgeDisplayMode::Updates: return QStringLiteral("Updates");
    }
    return {};
}

std::optional<BadgeDisplayMode> badgeDisplayModeFromRaw(const QString &raw) {
    for (BadgeDisplayMode mode : allBadgeDisplayModes)
        if (badgeDisplayModeRawValue(mode) == raw) return mode;
    return std::nullopt;
}

BadgeDisplayMode badgeDisplayModeFromSetting(const QString &stored) {
    return stored == badgeDisplayModeRawValue(BadgeDisplayMode::Updates) ? BadgeDisplayMode::Updates
                                                                         : BadgeDisplayMode::AdoptionsAvailable;
}

BadgeDisplayMode currentBadgeDisplayMode() {
    // An absent key reads as the adoptions value, so a missing setting resolves to
    // AdoptionsAvailable just as an unknown string does.
    return badgeDisplayModeFromSetting(SettingsStore::standard().stringValue(
        kBadgeDisplayModeKey, badgeDisplayModeRawValue(BadgeDisplayMode::AdoptionsAvailable)));
}

QStringList badgeDisplayModeRawValues() {
    QStringList out;
    for (BadgeDisplayMode mode : allBadgeDisplayModes) out << badgeDisplayModeRawValue(mode);
    return out;
}

} // namespace zendry
