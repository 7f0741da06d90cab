// Property lists (XML or binary) read with libplist into Qt values: dictionaries become
// QVariantMap, arrays QVariantList, strings QString, integers qint64/quint64, reals double,
// booleans bool, data QByteArray, dates QDateTime.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace zendry::appcast {

// The root value, or none when the bytes are no property list.
std::optional<QVariant> parsePropertyList(const QByteArray &bytes);

struct PropertyListReadResult {
    std::optional<QVariant> value;
    QString error;        // why reading or parsing failed; empty on success
    bool missing = false; // nothing could be looked at under the path
};
PropertyListReadResult readPropertyListFile(const QString &path);

// The most of a property-list file any reader takes in. An Info.plist is a few kilobytes; a larger
// file is refused before it is read, so a single bundle cannot make a reader allocate without bound.
inline constexpr qint64 kMaxPropertyListFileSize = 8 * 1024 * 1024;

struct PropertyListBytes {
    std::optional<QByteArray> bytes;
    QString error;        // why the file could not be read; empty on success
    bool missing = false; // nothing could be looked at under the path
};
// The whole file, or none (with the reason) when it is no regular file (a FIFO or a device, or a
// link to one, is refused without waiting on it), can't be opened or holds more than
// kMaxPropertyListFileSize bytes. The buffer is as large as the file, not as the cap.
PropertyListBytes readPropertyListBytes(const QString &path);

// For readers that look up a few keys in the libplist tree themselves.
struct PlistTreeFree {
    void operator()(void *node) const;
};
using PlistTree = std::unique_ptr<void, PlistTreeFree>;
// The parsed tree (a libplist plist_t), or null when the bytes are no property list.
PlistTree parsePlistTree(const QByteArray &bytes);
// The text of a string node, read by pointer and length so that a U+0000 inside stays in place;
// an empty text for any other node. libplist 2.2's own string getters abort the process on such a
// string, so no reader calls them.
QString plistStringValue(void *node);

} // namespace zendry::appcast
