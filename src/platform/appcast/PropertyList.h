// Property lists (XML or binary) read with libplist into Qt values: dictionaries become
// QVariantMap, arrays QVariantList, strings QString, integers qint64/quint64, reals double,
// booleans bool, data QByteArray, dates QDateTime.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace zendry::appcast {

// The root value, or none when the bytes are no property list.
std::optional<QVariant> parsePropertyList(const QByteArray &bytes);

struct PropertyListReadResult {
    std::optional<QVariant> value;
    QString error; // why reading or parsing failed; empty on success
};
PropertyListReadResult readPropertyListFile(const QString &path);

} // namespace zendry::appcast
