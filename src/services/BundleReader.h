// Turns an application bundle on disk into an Application record: reads Contents/Info.plist (XML
// or binary property list) and takes the identifier, the versions and the update-feed settings
// from it. Installer, uninstaller, updater and launcher tools give no record.
#pragma once

#include "model/Records.h"
#include "services/Logger.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace zendry {

class BundleReader {
public:
    explicit BundleReader(Logger &logger);

    // A new record for the bundle at `bundlePath` with a fresh id, or none for a tool bundle (no
    // log line) or a missing or unreadable Info.plist (a WARNING line). Never throws. Pure apart from
    // logging, so it may run on any thread.
    std::optional<Application> readApplication(const QString &bundlePath) const;

    // readApplication on the thread pool. The reads carry a copy of this reader, so they may end
    // after whoever owns it is gone.
    QCoro::Task<std::optional<Application>> readApplicationAsync(QString bundlePath) const;

    // Reads many bundles side by side on the thread pool; the records come back in the order of
    // `bundlePaths`, bundles that give none leave no gap.
    QCoro::Task<QList<Application>> readApplications(QStringList bundlePaths) const;

    // The values of the keys a read looks at, from the bytes of an Info.plist (strings and
    // Booleans as such, other values as a marker of no expected type); none when the bytes are no
    // property list with a dictionary at its root.
    static std::optional<QVariantMap> readInfoPlist(const QByteArray &bytes);

    // The update-feed settings of an Info.plist dictionary: none without a string "SUFeedURL".
    // Values of an unexpected type count as missing.
    static std::optional<SparkleInfo> getSparkleInfo(const QVariantMap &infoPlist);

    // True when a bundle or display name marks an installer, uninstaller, updater or launcher.
    static bool isToolName(const QString &name);

    // The name the file system shows for the bundle, with a trailing ".app" removed. On this
    // platform that is the file name itself: there are no localized bundle names.
    static QString displayNameOf(const QString &bundlePath);

private:
    // A copy: logging is stateless, and a read on the pool must not reach back into the reader's
    // owner.
    Logger m_logger;
};

} // namespace zendry
