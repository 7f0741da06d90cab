// A cask index of the real one's size (about 7,500 records, ~13 MB) made from the 829 real records
// of cask-sample.json: the records are repeated with altered tokens, official names and bundle
// names, so that the copies are told apart the way real casks are. The tests and the benchmarks
// both use it to see what the full-size index does.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace zendry::test {

inline constexpr int kFullIndexSize = 7500;

namespace fullindex {

inline QJsonArray renamed(const QJsonArray &array, const QString &nameSuffix) {
    QJsonArray out;
    for (const QJsonValue &v : array) out.append(v.isString() ? QJsonValue(v.toString() + nameSuffix) : v);
    return out;
}

// A copy of a record under another token, with its names and bundle names changed alike.
inline QJsonObject variant(QJsonObject o, int copy) {
    if (copy == 0) return o;
    const QString suffix = QStringLiteral("-v%1").arg(copy);
    const QString nameSuffix = QStringLiteral(" V%1").arg(copy);
    o[QStringLiteral("token")] = o.value(QStringLiteral("token")).toString() + suffix;
    o[QStringLiteral("full_token")] = o.value(QStringLiteral("token")).toString();
    o[QStringLiteral("name")] = renamed(o.value(QStringLiteral("name")).toArray(), nameSuffix);
    QJsonArray artifacts;
    for (const QJsonValue &a : o.value(QStringLiteral("artifacts")).toArray()) {
        QJsonObject artifact = a.toObject();
        if (artifact.value(QStringLiteral("app")).isArray()) {
            QJsonArray apps;
            for (const QJsonValue &x : artifact.value(QStringLiteral("app")).toArray()) {
                QString s = x.toString();
                if (x.isString() && s.endsWith(QLatin1String(".app"))) s.insert(s.size() - 4, nameSuffix);
                apps.append(x.isString() ? QJsonValue(s) : x);
            }
            artifact[QStringLiteral("app")] = apps;
        }
        artifacts.append(artifact);
    }
    o[QStringLiteral("artifacts")] = artifacts;
    return o;
}

} // namespace fullindex

// The index bytes (compact JSON) of `records` records made from the sample index's bytes; empty
// when the sample is not a JSON array.
inline QByteArray fullSizeIndex(const QByteArray &sampleIndex, int records = kFullIndexSize) {
    const QJsonArray sample = QJsonDocument::fromJson(sampleIndex).array();
    if (sample.isEmpty()) return {};
    QJsonArray full;
    for (int copy = 0; full.size() < records; ++copy)
        for (qsizetype i = 0; i < sample.size() && full.size() < records; ++i) full.append(fullindex::variant(sample[i].toObject(), copy));
    return QJsonDocument(full).toJson(QJsonDocument::Compact);
}

} // namespace zendry::test
