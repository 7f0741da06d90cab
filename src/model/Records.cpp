/*
 * Implements the record helpers: UUID text, the raw-text round trips of the enums, an
 * Application's display category and alternative options, and the qHash overloads. Each hash feeds
 * the fields through HashBuilder in the declared order that the defaulted operator== compares, so
 * equal records hash alike; enum fields are hashed by their raw text. newUuidString draws 16
 * random bytes and passes them to writeUuidText, which sets the version and variant bits and
 * writes the dashed hex form.
 */
#include "model/Records.h"

#include <QRandomGenerator>

#include <cstring>

namespace zendry {

// Needs 16 readable bytes at random and room for 36 code units at out; no terminator is written.
// Dashes go before bytes 4, 6, 8 and 10, which gives 8-4-4-4-12 grouping: 32 hex digits plus 4
// dashes.
char16_t *writeUuidText(const unsigned char *random, char16_t *out) {
    static constexpr char hex[] = "0123456789ABCDEF";
    unsigned char b[16];
    memcpy(b, random, 16);
    // Keeps the low nibble and sets the high one to 4, e.g. 0xA7 becomes 0x47, so the 13th hex
    // digit is always 4.
    b[6] = (b[6] & 0x0F) | 0x40; // version 4
    // The top two bits become 10, so the 17th hex digit is always 8, 9, A or B.
    b[8] = (b[8] & 0x3F) | 0x80; // RFC 4122 variant
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
        *out++ = char16_t(hex[b[i] >> 4]);
        *out++ = char16_t(hex[b[i] & 0x0F]);
    }
    return out;
}

QString newUuidString() {
    // Ids only have to differ: the shared, securely seeded generator serves (the system's asks the
    // processor for every word, which costs microseconds each on a virtual machine).
    quint32 random[4];
    QRandomGenerator::global()->fillRange(random);
    // Left uninitialized because writeUuidText fills all 36 code units.
    QString out(36, Qt::Uninitialized);
    writeUuidText(reinterpret_cast<const unsigned char *>(random), reinterpret_cast<char16_t *>(out.data()));
    return out;
}

QString Cask::rawValue(InstallerType type) {
    switch (type) {
    case InstallerType::App: return QStringLiteral("app");
    case InstallerType::Pkg: return QStringLiteral("pkg");
    case InstallerType::Dmg: return QStringLiteral("dmg");
    case InstallerType::Manual: return QStringLiteral("manual");
    }
    return {};
}

// Matches the exact lower-case text; "App" or any unknown value gives nullopt.
std::optional<Cask::InstallerType> Cask::installerTypeFromRaw(const QString &raw) {
    for (InstallerType t : allInstallerTypes())
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

QList<Cask::InstallerType> Cask::allInstallerTypes() {
    return {InstallerType::App, InstallerType::Pkg, InstallerType::Dmg, InstallerType::Manual};
}

QString BrewUpdate::rawValue(UpdateType type) {
    switch (type) {
    case UpdateType::CaskUpdate: return QStringLiteral("Cask Update");
    case UpdateType::AppUpdate: return QStringLiteral("App Update");
    case UpdateType::BothUpdate: return QStringLiteral("Both Update");
    }
    return {};
}

std::optional<BrewUpdate::UpdateType> BrewUpdate::updateTypeFromRaw(const QString &raw) {
    for (UpdateType t : {UpdateType::CaskUpdate, UpdateType::AppUpdate, UpdateType::BothUpdate})
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

// The checks run in priority order: excluded beats a store app, which beats alreadyAdopted, which
// beats any cask match. An app with no adopted cask and no options falls to None.
ApplicationDisplayCategory Application::displayCategory() const {
    if (excluded) return ApplicationDisplayCategory::Excluded;
    if (masApp) return ApplicationDisplayCategory::ManagedByMacAppStore;
    if (alreadyAdopted) return ApplicationDisplayCategory::ManagedByHomebrew;
    if (adoptedCask) return ApplicationDisplayCategory::AvailableForAdoption;
    if (caskOptions.isEmpty()) return ApplicationDisplayCategory::None;
    return ApplicationDisplayCategory::AvailableForAdoption;
}

// With no adopted cask, the first option is taken as the primary pick and the rest are
// alternatives, e.g. [a, b, c] gives [b, c]; with one, every option is returned.
QList<Cask> Application::alternativeCaskOptions() const {
    if (!adoptedCask && !caskOptions.isEmpty()) return caskOptions.mid(1);
    return caskOptions;
}

size_t qHash(const Cask::Installer &v, size_t seed) { return HashBuilder(seed).add(Cask::rawValue(v.type)).add(v.path).value(); }

size_t qHash(const Cask &v, size_t seed) {
    return HashBuilder(seed)
        .add(v.id).add(v.name).add(v.homepage).add(v.description).add(v.version).add(v.rawVersion)
        .add(v.bundleIdentifiers).add(v.installers).add(v.caveats).add(v.warnings).add(v.confidence)
        .add(v.manualInstaller).add(v.officialNames).add(v.uninstallPaths)
        .value();
}

size_t qHash(const SparkleInfo &v, size_t seed) {
    return HashBuilder(seed).add(v.feedURL).add(v.publicKey).add(v.automaticallyUpdate).add(v.lastCheckDate).add(v.skipVersion).value();
}

size_t qHash(const MASApp &v, size_t seed) { return HashBuilder(seed).add(v.id).add(v.name).add(v.version).value(); }

size_t qHash(const BrewUpdate &v, size_t seed) {
    return HashBuilder(seed)
        .add(v.id).add(v.applicationId).add(v.bundleIdentifier).add(v.caskName).add(v.currentVersion)
        .add(v.availableVersion).add(BrewUpdate::rawValue(v.updateType))
        .value();
}

size_t qHash(const SparkleUpdate &v, size_t seed) {
    return HashBuilder(seed)
        .add(v.id).add(v.applicationId).add(v.bundleIdentifier).add(v.feedURL).add(v.currentVersion)
        .add(v.availableVersion).add(v.releaseNotes).add(v.downloadURL).add(v.requiresRestart)
        .add(v.publishedDate).add(v.fileSize)
        .value();
}

size_t qHash(const MASUpdate &v, size_t seed) {
    return HashBuilder(seed).add(v.id).add(v.appId).add(v.appName).add(v.currentVersion).add(v.availableVersion).value();
}

size_t qHash(const Application &v, size_t seed) {
    return HashBuilder(seed)
        .add(v.id).add(v.name).add(v.displayName).add(v.bundlePath).add(v.bundleIdentifier).add(v.bundleVersion)
        .add(v.shortVersion).add(v.sparkleInfo).add(v.excluded).add(v.adoptedCask).add(v.alreadyAdopted)
        .add(v.caskOptions).add(v.masApp)
        .value();
}

} // namespace zendry
