// Finds the application bundles in a folder tree: every entry whose extension is "app", down to
// three folder levels, with symbolic links resolved. It looks at names, link targets and folder
// flags only; it opens no bundle and logs nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace zendry {

class BundleScanner {
public:
    // The deepest folder level whose entries are still looked at: the scanned folder's own entries
    // are level 1.
    static constexpr int maxDepth = 3;

    // The bundle paths under `folder`, depth first in the order the file system lists them. A link
    // is reported as the path it resolves to, and every path appears once: a link beside its own
    // target gives one entry, so the records read from the list have distinct bundle paths (the
    // first occurrence in scan order is kept). Entries named "*.app" are never descended into, so
    // bundles inside bundles are not reported. Throws PlatformError when `folder` itself cannot be
    // listed; sub-folders that cannot be listed are skipped.
    static QStringList findApplicationBundles(const QString &folder);

    // The same scan on the thread pool, so the caller's thread never waits on the disk.
    static QCoro::Task<QStringList> findApplicationBundlesAsync(QString folder);
    // The async scan of the applications folder in force (Locations::current().applicationsDir).
    static QCoro::Task<QStringList> scanApplicationsFolder();
};

} // namespace zendry
