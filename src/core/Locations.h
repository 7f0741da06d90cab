// Every fixed place the program touches outside itself: folders, tool paths and endpoints. The
// defaults are those of a Mac with Homebrew; each can be redirected by an environment variable
// (for a local demo sandbox) or replaced outright by tests.
#pragma once

#include <QString>
#include <QStringList>

namespace zendry {

struct Locations {
    QString applicationsDir;   // ZENDRY_APPLICATIONS_DIR, default /Applications
    QStringList brewPaths;     // ZENDRY_BREW_PATHS (colon-separated), search order
    QStringList masPaths;      // ZENDRY_MAS_PATHS (colon-separated), search order
    QString caskIndexUrl;      // ZENDRY_CASK_INDEX_URL
    QString tempDir;           // ZENDRY_TMPDIR, default the system temporary folder
    QString runtimeDir;        // XDG_RUNTIME_DIR: the user's private runtime folder; none by default
    QString desktopDir;        // ZENDRY_DESKTOP_DIR, default the user's Desktop
    QString homeDir;           // ZENDRY_HOME, default the user's home folder
    QString homebrewWebsite;   // ZENDRY_HOMEBREW_WEBSITE
    QString selfUpdateFeedUrl; // ZENDRY_SELF_UPDATE_FEED: the program's own appcast feed

    static Locations defaults();         // the built-in values, environment ignored
    static Locations fromEnvironment();  // defaults overridden by the variables above

    static const Locations &current();
    static void set(const Locations &locations);
    static void reset(); // back to fromEnvironment()
};

} // namespace zendry
