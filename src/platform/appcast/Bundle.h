// An application bundle on disk (Name.app) with the Info.plist it had when it was loaded.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zendry::appcast {

class Bundle {
public:
    // Loads the bundle at `path`; none when no folder exists there. A missing or unreadable
    // Info.plist gives an empty info dictionary.
    static std::optional<Bundle> load(const QString &path);
    // A bundle described in memory: a program that is not packaged as a bundle on disk (our own,
    // on this platform) still has an identity and versions an updater can check against.
    static Bundle described(const QString &path, const QVariantMap &info);

    const QString &bundlePath() const { return m_path; }
    const QVariantMap &infoDictionary() const { return m_info; }
    // A string value of the info dictionary; empty when absent or not a string.
    QString infoString(const QString &key) const;

    QString bundleIdentifier() const { return infoString(QStringLiteral("CFBundleIdentifier")); }
    QString shortVersion() const { return infoString(QStringLiteral("CFBundleShortVersionString")); }
    QString version() const { return infoString(QStringLiteral("CFBundleVersion")); }
    QString displayName() const;

private:
    QString m_path;
    QVariantMap m_info;
};

} // namespace zendry::appcast
