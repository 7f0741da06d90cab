// The update versions the user chose to skip, per bundle identifier, kept across launches under
// "SkippedUpdateVersions" as compact UTF-8 JSON data: {"<bundle id>":["<version>",...],...}; the
// same JSON stored as text is read too.
// Identifiers and versions are compared as exact strings (1.0 and 1.0.0 are different versions).
// Every change is written through at once. Used on the GUI thread; nothing here waits.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace zendry {

class Logger;

class SkipUpdateService {
public:
    using SkippedVersions = QMap<QString, QSet<QString>>;

    static inline const QString settingsKey = QStringLiteral("SkippedUpdateVersions");

    // Loads the stored versions before it returns; an absent or undecodable value leaves the store
    // empty (and logged), never an error.
    explicit SkipUpdateService(Logger &logger);

    void skipVersion(const QString &bundleIdentifier, const QString &version);
    bool isVersionSkipped(const QString &bundleIdentifier, const QString &version) const;
    SkippedVersions getAllSkippedVersions() const;
    void clearAllSkippedVersions();
    // Writes the whole map, replacing the stored value.
    void saveSkippedVersions();

    // The stored form of a map, and back (none when the data is not a JSON object of string arrays).
    static QByteArray encode(const SkippedVersions &versions);
    static std::optional<SkippedVersions> decode(const QByteArray &data);

private:
    void load();

    Logger &m_logger;
    SkippedVersions m_skippedVersions;
};

} // namespace zendry
