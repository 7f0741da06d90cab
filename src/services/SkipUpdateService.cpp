#include "services/SkipUpdateService.h"

#include "core/SettingsStore.h"
#include "model/Error.h"
#include "services/Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace zendry {
namespace {

// What the platform's JSON decoder says about data it cannot take.
const QString kDecodeFailure = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");

// Sorted, so that the stored value and the log lines come out the same for the same content.
QStringList sorted(const QSet<QString> &set) {
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// ["a", "b"]: each element quoted, separated by a comma and a blank.
QString setText(const QSet<QString> &set) {
    QStringList quoted;
    for (const QString &v : sorted(set)) quoted << debugQuoted(v);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

qsizetype versionCount(const SkipUpdateService::SkippedVersions &map) {
    qsizetype n = 0;
    for (const auto &set : map) n += set.size();
    return n;
}

} // namespace

SkipUpdateService::SkipUpdateService(Logger &logger) : m_logger(logger) { load(); }

QByteArray SkipUpdateService::encode(const SkippedVersions &versions) {
    QJsonObject object;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) object.insert(it.key(), QJsonArray::fromStringList(sorted(it.value())));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SkipUpdateService::SkippedVersions> SkipUpdateService::decode(const QByteArray &data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    SkippedVersions out;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray()) return std::nullopt;
        QSet<QString> &set = out[it.key()]; // an empty array still gives an entry
        for (const QJsonValue &v : it.value().toArray()) {
            if (!v.isString()) return std::nullopt;
            set.insert(v.toString());
        }
    }
    return out;
}

void SkipUpdateService::load() {
    const QVariant stored = SettingsStore::standard().value(settingsKey);
    QByteArray data;
    if (stored.typeId() == QMetaType::QByteArray) {
        data = stored.toByteArray();
    } else if (stored.typeId() == QMetaType::QString) {
        // The same JSON written by hand (or by a tool) as text: read, so that the next skip does
        // not write over the versions it holds.
        data = stored.toString().toUtf8();
    } else {
        m_logger.info(QStringLiteral("No skipped versions found in UserDefaults"));
        return;
    }
    auto decoded = decode(data);
    if (!decoded) {
        // The undecodable value stays until the next save replaces it.
        m_logger.error(QStringLiteral("Failed to decode skipped versions: ") + kDecodeFailure);
        return;
    }
    m_skippedVersions = std::move(*decoded);
    m_logger.info(QStringLiteral("Loaded %1 skipped versions for %2 applications").arg(versionCount(m_skippedVersions)).arg(m_skippedVersions.size()));
}

void SkipUpdateService::saveSkippedVersions() {
    SettingsStore::standard().setValue(settingsKey, encode(m_skippedVersions));
    m_logger.info(QStringLiteral("Saved %1 skipped versions for %2 applications").arg(versionCount(m_skippedVersions)).arg(m_skippedVersions.size()));
    for (auto it = m_skippedVersions.cbegin(); it != m_skippedVersions.cend(); ++it)
        m_logger.info(QStringLiteral("Saved for app %1: %2").arg(it.key(), setText(it.value())));
}

void SkipUpdateService::skipVersion(const QString &bundleIdentifier, const QString &version) {
    m_skippedVersions[bundleIdentifier].insert(version);
    saveSkippedVersions();
    m_logger.info(QStringLiteral("Skipped version %1 for application %2").arg(version, bundleIdentifier));
}

bool SkipUpdateService::isVersionSkipped(const QString &bundleIdentifier, const QString &version) const {
    const auto it = m_skippedVersions.constFind(bundleIdentifier);
    if (it == m_skippedVersions.cend()) return false;
    const bool skipped = it->contains(version);
    m_logger.info(QStringLiteral("App %1 has %2 skipped versions: %3. Checking version %4: %5")
                      .arg(bundleIdentifier, QString::number(it->size()), setText(*it), version,
                           skipped ? QStringLiteral("true") : QStringLiteral("false")));
    return skipped;
}

SkipUpdateService::SkippedVersions SkipUpdateService::getAllSkippedVersions() const {
    m_logger.info(QStringLiteral("Retrieved all skipped versions for %1 applications").arg(m_skippedVersions.size()));
    return m_skippedVersions;
}

void SkipUpdateService::clearAllSkippedVersions() {
    m_logger.info(QStringLiteral("Clearing ALL skipped versions"));
    m_skippedVersions.clear();
    saveSkippedVersions();
    m_logger.info(QStringLiteral("Cleared all skipped versions"));
}

} // namespace zendry
