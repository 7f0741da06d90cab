// Builds application bundles in a folder for tests: Name.app/Contents/Info.plist, written as XML
// or binary property lists.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zendry::test {

struct BundleSpec {
    QString name;                               // file name without ".app"
    std::optional<QString> bundleIdentifier;    // CFBundleIdentifier
    std::optional<QString> shortVersion;        // CFBundleShortVersionString
    std::optional<QString> bundleVersion;       // CFBundleVersion
    std::optional<QString> feedURL;             // SUFeedURL
    std::optional<QString> publicEDKey;         // SUPublicEDKey
    std::optional<bool> automaticallyUpdate;    // SUAutomaticallyUpdate
    QVariantMap extra;                          // any other keys (strings, bools, ints, lists, maps)
    bool binary = false;                        // binary instead of XML property list
};

// Creates <dir>/<name>.app with its Info.plist; returns the bundle path.
QString buildBundle(const QString &dir, const BundleSpec &bundleSpec);
// Writes a property list file from a map. Texts and keys may hold U+0000 (a NUL byte in XML, a
// zero UTF-16 unit in a binary list).
bool writePlist(const QString &path, const QVariantMap &values, bool binary);

} // namespace zendry::test
