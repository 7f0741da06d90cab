// Small builders for casks and applications in the cask tests.
#pragma once

#include "model/Records.h"
#include "SampleIndex.h"

#include <QString>
#include <QStringList>

namespace zendry::test {

inline Cask makeCask(const QString &token, const QStringList &uninstall = {}, const QStringList &appInstallers = {},
                     const QStringList &officialNames = {}) {
    Cask c;
    c.id = token + QStringLiteral("-id");
    c.name = token;
    c.version = QStringLiteral("1.0");
    c.rawVersion = c.version;
    c.uninstallPaths = uninstall;
    for (const QString &p : appInstallers) c.installers.append({Cask::InstallerType::App, p});
    c.officialNames = officialNames;
    return c;
}

// An application whose name and display name are the bundle's base name unless given.
inline Application makeApp(const QString &bundlePath, const QString &name = {}, const QString &displayName = {}) {
    Application a;
    a.id = bundlePath;
    a.bundlePath = bundlePath;
    QString base = bundlePath.section(QLatin1Char('/'), -1);
    if (base.endsWith(QLatin1String(".app"))) base.chop(4);
    a.name = name.isEmpty() ? base : name;
    a.displayName = displayName.isEmpty() ? a.name : displayName;
    return a;
}

} // namespace zendry::test
