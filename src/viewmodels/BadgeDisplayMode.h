// What the dock badge and the list header count: the applications that can be adopted, or the
// applications with a pending update. The setting "badgeDisplayMode" holds the raw value.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zendry {

namespace BadgeDisplay {
Q_NAMESPACE
enum class BadgeDisplayMode { AdoptionsAvailable, Updates };
Q_ENUM_NS(BadgeDisplayMode)
} // namespace BadgeDisplay

using BadgeDisplayMode = BadgeDisplay::BadgeDisplayMode;

inline constexpr BadgeDisplayMode allBadgeDisplayModes[] = {BadgeDisplayMode::AdoptionsAvailable, BadgeDisplayMode::Updates};

QString badgeDisplayModeRawValue(BadgeDisplayMode mode);
// Exactly the two raw values; anything else yields none.
std::optional<BadgeDisplayMode> badgeDisplayModeFromRaw(const QString &raw);
// How every reader of the setting takes a stored string: "Updates" counts updates, anything
// else (absent included) counts adoptable applications.
BadgeDisplayMode badgeDisplayModeFromSetting(const QString &stored);
// The mode the user chose, read from the standard settings store.
BadgeDisplayMode currentBadgeDisplayMode();
QStringList badgeDisplayModeRawValues();

inline const QString kBadgeDisplayModeKey = QStringLiteral("badgeDisplayMode");

} // namespace zendry
