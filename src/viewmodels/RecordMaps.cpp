/*
 * Turns each record into a QVariantMap whose keys are its field names, for QML to read. Required
 * fields are always inserted; optional fields are added only when set, through insertIf or an
 * explicit check, so an absent one leaves its key out. Nested records such as installers, Sparkle
 * info, the adopted cask and cask options go through the same overloads and the header's
 * toVariantList. Enum fields become names through rawValue or ApplicationListModel's name
 * functions.
 */
#include "viewmodels/RecordMaps.h"

#include "viewmodels/ApplicationListModel.h"

namespace zendry {
namespace {

// Only an empty optional leaves the key out; a set but empty string is still inserted.
void insertIf(QVariantMap &m, const QString &key, const std::optional<QString> &value) {
    if (value) m.insert(key, *value);
}

} // namespace

QVariantMap toVariant(const Cask &c) {
    // Each installer becomes a small map of its type's raw value and its path.
    QVariantList installers;
    for (const Cask::Installer &i : c.installers)
        installers << QVariantMap{{QStringLiteral("type"), Cask::rawValue(i.type)}, {QStringLiteral("path"), i.path}};
    QVariantMap m{{QStringLiteral("id"), c.id},
                  {QStringLiteral("name"), c.name},
                  {QStringLiteral("version"), c.version},
                  {QStringLiteral("rawVersion"), c.rawVersion},
                  {QStringLiteral("bundleIdentifiers"), c.bundleIdentifiers},
                  {QStringLiteral("installers"), installers},
                  {QStringLiteral("caveats"), c.caveats},
                  {QStringLiteral("warnings"), c.warnings},
                  {QStringLiteral("confidence"), c.confidence},
                  {QStringLiteral("manualInstaller"), c.manualInstaller},
                  {QStringLiteral("officialNames"), c.officialNames},
                  {QStringLiteral("uninstallPaths"), c.uninstallPaths}};
    // Both are optional and appear only when present.
    insertIf(m, QStringLiteral("homepage"), c.homepage);
    insertIf(m, QStringLiteral("description"), c.description);
    return m;
}

QVariantMap toVariant(const SparkleInfo &s) {
    QVariantMap m{{QStringLiteral("feedURL"), s.feedURL}, {QStringLiteral("automaticallyUpdate"), s.automaticallyUpdate}};
    insertIf(m, QStringLiteral("publicKey"), s.publicKey);
    insertIf(m, QStringLiteral("skipVersion"), s.skipVersion);
    // insertIf takes only std::optional<QString>, so this field and publishedDate and fileSize
    // below are unwrapped by hand with the same leave-out rule.
    if (s.lastCheckDate) m.insert(QStringLiteral("lastCheckDate"), *s.lastCheckDate);
    return m;
}

QVariantMap toVariant(const MASApp &a) {
    return {{QStringLiteral("id"), a.id}, {QStringLiteral("name"), a.name}, {QStringLiteral("version"), a.version}};
}

QVariantMap toVariant(const BrewUpdate &u) {
    return {{QStringLiteral("id"), u.id},
            {QStringLiteral("applicationId"), u.applicationId},
            {QStringLiteral("bundleIdentifier"), u.bundleIdentifier},
            {QStringLiteral("caskName"), u.caskName},
            {QStringLiteral("currentVersion"), u.currentVersion},
            {QStringLiteral("availableVersion"), u.availableVersion},
            {QStringLiteral("updateType"), BrewUpdate::rawValue(u.updateType)}};
}

QVariantMap toVariant(const SparkleUpdate &u) {
    // Unlike the other optionals, releaseNotes is always present: an absent value becomes an empty
    // string.
    QVariantMap m{{QStringLiteral("id"), u.id},
                  {QStringLiteral("applicationId"), u.applicationId},
                  {QStringLiteral("bundleIdentifier"), u.bundleIdentifier},
                  {QStringLiteral("feedURL"), u.feedURL},
                  {QStringLiteral("currentVersion"), u.currentVersion},
                  {QStringLiteral("availableVersion"), u.availableVersion},
                  {QStringLiteral("releaseNotes"), u.releaseNotes.value_or(QString())},
                  {QStringLiteral("downloadURL"), u.downloadURL},
                  {QStringLiteral("requiresRestart"), u.requiresRestart}};
    if (u.publishedDate) m.insert(QStringLiteral("publishedDate"), *u.publishedDate);
    if (u.fileSize) m.insert(QStringLiteral("fileSize"), *u.fileSize);
    return m;
}

QVariantMap toVariant(const MASUpdate &u) {
    return {{QStringLiteral("id"), u.id},
            {QStringLiteral("appId"), u.appId},
            {QStringLiteral("appName"), u.appName},
            {QStringLiteral("currentVersion"), u.currentVersion},
            {QStringLiteral("availableVersion"), u.availableVersion}};
}

QVariantMap toVariant(const Application &a) {
    // alternativeCaskOptions and displayCategory are computed from the application at each
    // conversion, not stored fields.
    QVariantMap m{{QStringLiteral("id"), a.id},
                  {QStringLiteral("name"), a.name},
                  {QStringLiteral("displayName"), a.displayName},
                  {QStringLiteral("bundlePath"), a.bundlePath},
                  {QStringLiteral("bundleIdentifier"), a.bundleIdentifier},
                  {QStringLiteral("bundleVersion"), a.bundleVersion},
                  {QStringLiteral("shortVersion"), a.shortVersion},
                  {QStringLiteral("excluded"), a.excluded},
                  {QStringLiteral("alreadyAdopted"), a.alreadyAdopted},
                  {QStringLiteral("caskOptions"), toVariantList(a.caskOptions)},
                  {QStringLiteral("alternativeCaskOptions"), toVariantList(a.alternativeCaskOptions())},
                  {QStringLiteral("displayCategory"), ApplicationListModel::statusCategoryName(a.displayCategory())}};
    // Each nested record is added only when set, converted by its own overload.
    if (a.sparkleInfo) m.insert(QStringLiteral("sparkleInfo"), toVariant(*a.sparkleInfo));
    if (a.adoptedCask) m.insert(QStringLiteral("adoptedCask"), toVariant(*a.adoptedCask));
    if (a.masApp) m.insert(QStringLiteral("masApp"), toVariant(*a.masApp));
    return m;
}

QVariantMap toVariant(const UpdateState &s) {
    // -1 means no fraction to show; it stays -1 for every kind but the two below.
    double fraction = -1;
    // Guarded by totalSize() > 0 against dividing by zero: 25 loaded of 100 gives 0.25, while an
    // unknown total of 0 keeps -1.
    if (s.kind() == UpdateState::Kind::Downloading && s.totalSize() > 0) fraction = double(s.loadedSize()) / double(s.totalSize());
    // Extracting takes the state's own progress value instead of a size ratio.
    if (s.kind() == UpdateState::Kind::Extracting) fraction = s.progress();
    return {{QStringLiteral("state"), ApplicationListModel::updateStateName(s.kind())},
            {QStringLiteral("fraction"), fraction},
            {QStringLiteral("loadedSize"), s.loadedSize()},
            {QStringLiteral("totalSize"), s.totalSize()},
            {QStringLiteral("message"), s.message()},
            {QStringLiteral("isActive"), s.isActive()}};
}

} // namespace zendry
