/*
 * Builds the table of outside places and keeps one shared copy of it. defaults() sets the built-in
 * values, fromEnvironment() lays any non-empty environment variable over them, and current()
 * builds the shared copy from fromEnvironment() on its first call. set() and reset() replace that
 * copy under the same mutex that current() takes.
 */
#include "core/Locations.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

#include <memory>

namespace zendry {
namespace {
QMutex mutex;
std::unique_ptr<Locations> instance;

// An empty variable counts as unset, so setting one to "" keeps the default rather than clearing
// the value.
QString env(const char *name, const QString &fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
// Splits on colons and drops empty pieces, so "/a::/b:" gives ["/a", "/b"]. A value made only of
// colons, such as ":", gives an empty list, not the fallback.
QStringList envList(const char *name, const QStringList &fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}
} // namespace

Locations Locations::defaults() {
    Locations l;
    l.applicationsDir = QStringLiteral("/Applications");
    l.brewPaths = {QStringLiteral("/opt/homebrew/bin/brew"), QStringLiteral("/usr/local/bin/brew")};
    l.masPaths = {QStringLiteral("/opt/homebrew/bin/mas"), QStringLiteral("/usr/local/bin/mas")};
    l.caskIndexUrl = QStringLiteral("https://formulae.brew.sh/api/cask.json");
    l.tempDir = QDir::tempPath();
    l.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    l.homeDir = QDir::homePath();
    l.homebrewWebsite = QStringLiteral("https://brew.sh");
    l.selfUpdateFeedUrl = QString();
    return l;
}

Locations Locations::fromEnvironment() {
    Locations l = defaults();
    l.applicationsDir = env("ZENDRY_APPLICATIONS_DIR", l.applicationsDir);
    l.brewPaths = envList("ZENDRY_BREW_PATHS", l.brewPaths);
    l.masPaths = envList("ZENDRY_MAS_PATHS", l.masPaths);
    l.caskIndexUrl = env("ZENDRY_CASK_INDEX_URL", l.caskIndexUrl);
    l.tempDir = env("ZENDRY_TMPDIR", l.tempDir);
    // defaults() never sets runtimeDir, so it stays empty unless XDG_RUNTIME_DIR is set.
    l.runtimeDir = env("XDG_RUNTIME_DIR", l.runtimeDir);
    l.desktopDir = env("ZENDRY_DESKTOP_DIR", l.desktopDir);
    l.homeDir = env("ZENDRY_HOME", l.homeDir);
    l.homebrewWebsite = env("ZENDRY_HOMEBREW_WEBSITE", l.homebrewWebsite);
    l.selfUpdateFeedUrl = env("ZENDRY_SELF_UPDATE_FEED", l.selfUpdateFeedUrl);
    return l;
}

const Locations &Locations::current() {
    QMutexLocker lock(&mutex);
    // The environment is read only on this first call; later changes to the variables go unseen
    // until reset().
    if (!instance) instance = std::make_unique<Locations>(fromEnvironment());
    return *instance;
}

void Locations::set(const Locations &locations) {
    QMutexLocker lock(&mutex);
    instance = std::make_unique<Locations>(locations);
}

void Locations::reset() {
    QMutexLocker lock(&mutex);
    instance = std::make_unique<Locations>(fromEnvironment());
}

} // namespace zendry
