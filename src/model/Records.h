// The plain value records the whole program shares. Copies are independent; a change is made by
// building a changed copy. Equality and hashing cover every field in declared order.
#pragma once

#include "model/Hashing.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace zendry {

// A catalogue cask; equality and hashing both cover all fourteen fields, including confidence and
// the lists.
struct Cask {
    enum class InstallerType { App, Pkg, Dmg, Manual };
    // One installable item; its type is hashed by raw text, and type and path together decide
    // equality.
    struct Installer {
        InstallerType type = InstallerType::App;
        QString path;
        bool operator==(const Installer &) const = default;
    };

    QString id;
    QString name; // the cask token
    std::optional<QString> homepage;
    std::optional<QString> description;
    QString version;
    QString rawVersion;
    QStringList bundleIdentifiers;
    QList<Installer> installers;
    QStringList caveats;
    QStringList warnings;
    // Hashed so that 0.0 and -0.0 agree, matching ==, which also treats them as equal.
    double confidence = 0.0;
    bool manualInstaller = false;
    QStringList officialNames;
    QStringList uninstallPaths;

    bool operator==(const Cask &) const = default;

    // rawValue and installerTypeFromRaw round-trip through the lower-case names; allInstallerTypes
    // lists the kinds in declaration order for that lookup.
    static QString rawValue(InstallerType type);
    static std::optional<InstallerType> installerTypeFromRaw(const QString &raw);
    static QList<InstallerType> allInstallerTypes();
};

struct SparkleInfo {
    QString feedURL;
    std::optional<QString> publicKey;
    bool automaticallyUpdate = false;
    std::optional<QDateTime> lastCheckDate;
    std::optional<QString> skipVersion;
    bool operator==(const SparkleInfo &) const = default;
};

struct MASApp {
    QString id;
    QString name;
    QString version;
    bool operator==(const MASApp &) const = default;
};

// One Homebrew-side update; updateType travels as raw text such as "Cask Update" in the
// conversions and in the hash.
struct BrewUpdate {
    enum class UpdateType { CaskUpdate, AppUpdate, BothUpdate };

    QString id;
    QString applicationId;
    QString bundleIdentifier;
    QString caskName;
    QString currentVersion;
    QString availableVersion;
    UpdateType updateType = UpdateType::CaskUpdate;
    bool operator==(const BrewUpdate &) const = default;

    static QString rawValue(UpdateType type);
    static std::optional<UpdateType> updateTypeFromRaw(const QString &raw);
};

struct SparkleUpdate {
    QString id;
    QString applicationId;
    QString bundleIdentifier;
    QString feedURL;
    QString currentVersion;
    QString availableVersion;
    std::optional<QString> releaseNotes;
    QString downloadURL;
    // Defaults to true, so an update built without setting it counts as needing a restart.
    bool requiresRestart = true;
    std::optional<QDateTime> publishedDate;
    std::optional<qint64> fileSize;
    bool operator==(const SparkleUpdate &) const = default;
};

struct MASUpdate {
    QString id;
    QString appId;
    QString appName;
    QString currentVersion;
    QString availableVersion;
    bool operator==(const MASUpdate &) const = default;
};

// Chosen by Application::displayCategory; AvailableForAdoption covers both an adopted cask and a
// non-empty option list.
enum class ApplicationDisplayCategory { ManagedByHomebrew, AvailableForAdoption, Excluded, ManagedByMacAppStore, None };

// A discovered application with its match state; displayCategory reads excluded, masApp,
// alreadyAdopted, adoptedCask and caskOptions in that order.
struct Application {
    QString id;
    QString name;
    QString displayName;
    QString bundlePath;
    QString bundleIdentifier;
    QString bundleVersion;
    QString shortVersion;
    std::optional<SparkleInfo> sparkleInfo;
    bool excluded = false;
    std::optional<Cask> adoptedCask;
    bool alreadyAdopted = false;
    // Candidate casks; when adoptedCask is empty, the first entry is the primary pick and
    // alternativeCaskOptions leaves it out.
    QList<Cask> caskOptions;
    std::optional<MASApp> masApp;

    bool operator==(const Application &) const = default;

    ApplicationDisplayCategory displayCategory() const;
    QList<Cask> alternativeCaskOptions() const;
};

size_t qHash(const Cask::Installer &v, size_t seed = 0);
size_t qHash(const Cask &v, size_t seed = 0);
size_t qHash(const SparkleInfo &v, size_t seed = 0);
size_t qHash(const MASApp &v, size_t seed = 0);
size_t qHash(const BrewUpdate &v, size_t seed = 0);
size_t qHash(const SparkleUpdate &v, size_t seed = 0);
size_t qHash(const MASUpdate &v, size_t seed = 0);
size_t qHash(const Application &v, size_t seed = 0);

} // namespace zendry

// Registers Application with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(zendry::Application)
