// The records as QML reads them: plain maps whose keys are the records' field names. An absent
// optional field is left out of its map, and an absent record is an empty map, so QML tests
// presence with `map.field !== undefined` or `Object.keys(map).length`.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zendry {

QVariantMap toVariant(const Cask &cask);
QVariantMap toVariant(const SparkleInfo &info);
QVariantMap toVariant(const MASApp &app);
QVariantMap toVariant(const BrewUpdate &update);
QVariantMap toVariant(const SparkleUpdate &update);
QVariantMap toVariant(const MASUpdate &update);
// Also carries "alternativeCaskOptions" and "displayCategory" (the list's category name).
QVariantMap toVariant(const Application &application);
// "state" (the state's name), "fraction" (-1 when the state shows none), "loadedSize",
// "totalSize", "message" (the error's text, else "") and "isActive".
QVariantMap toVariant(const UpdateState &state);

template<typename T>
QVariantMap toVariant(const std::optional<T> &value) {
    return value ? toVariant(*value) : QVariantMap();
}

template<typename T>
QVariantList toVariantList(const QList<T> &list) {
    QVariantList out;
    out.reserve(list.size());
    for (const T &item : list) out << toVariant(item);
    return out;
}

} // namespace zendry
