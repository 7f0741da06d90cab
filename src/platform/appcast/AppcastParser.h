// Reading an appcast feed and choosing the item to offer.
#pragma once

#include "platform/appcast/AppcastItem.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace zendry::appcast {

// The items of an RSS 2.0 feed in document order. Items without a version are left out. Throws
// Error(FeedParseFailed) when the document is not well-formed XML or holds no RSS channel.
QList<AppcastItem> parseAppcast(const QByteArray &xml);

// Items on a named channel, for another operating system (anything but "macos"), or only
// informational are never offered: this updater installs, and follows the default channel only.
bool isEligible(const AppcastItem &item);

// True when `candidate` is newer than `reference` by the feed rule.
bool isItemNewer(const AppcastItem &candidate, const AppcastItem &reference);

// The newest eligible item (the first of equals in feed order), or none.
std::optional<AppcastItem> selectBestItem(const QList<AppcastItem> &items);

// True when the item is newer than an installed bundle with these versions, by the feed rule.
bool isItemNewerThanInstalled(const AppcastItem &item, const QString &shortVersion, const QString &bundleVersion);

// True when a bundle with the first pair of versions (short version, build) is newer than one
// with the second pair, by the same feed rule.
bool isBundleVersionNewer(const QString &shortVersion, const QString &bundleVersion, const QString &installedShortVersion,
                          const QString &installedBundleVersion);

} // namespace zendry::appcast
