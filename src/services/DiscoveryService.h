// Turns the application bundles in the applications folder into the list of Application records
// the rest of the program shows, adopts and updates: scans and reads the bundles, applies the
// exclusions, and resolves every application against the installed casks, the cask catalogue and
// the Mac App Store list. Also reads one bundle again after an update of its application.
//
// The service keeps no state between calls: the caches that make a later pass cheaper live in the
// services it asks (catalogue and installed casks in CaskService, the store list in MASService).
#pragma once

#include "core/Async.h"
#include "model/DiscoveryError.h"
#include "model/Records.h"
#include "services/BundleReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace zendry {

class CaskService;
class ExclusionService;
class Logger;
class MASService;

// Receives the progress of a discovery pass (0.0 towards 1.0); awaited at every report.
using DiscoveryProgressHandler = std::function<QCoro::Task<>(double)>;

// A cask index that could not be fetched or read during a pass that went on without it.
struct CatalogueFailure {
    std::exception_ptr error;
    // The pass matched against the catalogue of an earlier download; without one, no application
    // was matched to a cask and none got suggestions.
    bool keptPrevious = false;
};
using CatalogueFailureHandler = std::function<void(const CatalogueFailure &)>;

class DiscoveryService {
public:
    DiscoveryService(Logger &logger, ExclusionService &exclusionService, CaskService &caskService, MASService &masService);
    DiscoveryService(const DiscoveryService &) = delete;
    DiscoveryService &operator=(const DiscoveryService &) = delete;

    // One discovery pass over Locations::current().applicationsDir. Returns one record per bundle
    // that was read and is not excluded outright, in the order their resolution finished;
    // user-excluded applications are kept and marked. Reports 0.0, 0.1 (scan), 0.2 (reads), 0.3
    // (exclusions), 0.4, 0.5, 0.55 (both catalogues, installed casks), 0.6 (store list), then
    // (done × 0.4) / total + 0.6 for each resolved application as it comes back.
    //
    // Throws DiscoveryError::applicationsDirectoryNotFound when nothing is at the folder, the
    // scan's error when the folder cannot be listed, and the first failure among the catalogue,
    // the catalogue with deprecated casks and the installed casks, in that order. Before an error
    // leaves, the side-by-side work not yet awaited is cancelled and awaited. A failing store
    // listing only logs a warning.
    //
    // With `onCatalogueFailure`, a catalogue that cannot be had no longer fails the pass: the
    // applications found on disk are what is known, so the pass logs the failure, matches them
    // against the catalogue of the last download (or, before the first, against none) and, once it
    // has its list, hands the failure to the handler. The installed casks that the last pass with
    // both lists found in the one with deprecated casks stand in for what that list would add, so
    // an application adopted through a deprecated cask still installed stays adopted.
    QCoro::Task<QList<Application>> discoverApplications(DiscoveryProgressHandler progress = {},
                                                         CatalogueFailureHandler onCatalogueFailure = {});

    // A new record for the bundle (fresh id), or none for a tool bundle or a missing or unreadable
    // Info.plist. Read on the thread pool; never throws.
    QCoro::Task<std::optional<Application>> readApplication(QString bundlePath) const;

    // The application read again from disk after an update: the bundle facts are new, while id,
    // exclusion, cask options and store record are kept. An adopted application has its adoption
    // confirmed (with the catalogue's current cask) or cleared against Homebrew; when Homebrew
    // cannot be asked, the adoption stays as it was. None only when the bundle can no longer be read
    // or is a tool. Never throws.
    QCoro::Task<std::optional<Application>> refreshApplication(Application application);

    // The update-feed settings of an Info.plist dictionary, or none without a string "SUFeedURL".
    static std::optional<SparkleInfo> getSparkleInfo(const QVariantMap &infoPlist);

    // The bundle paths under `folder`, down to three folder levels (see BundleScanner). Throws
    // PlatformError when the folder itself cannot be listed.
    static QStringList findApplicationBundles(const QString &folder);

private:
    QCoro::Task<QList<MASApp>> installedMASAppsOrEmpty();

    Logger &m_logger;
    ExclusionService &m_exclusionService;
    CaskService &m_caskService;
    MASService &m_masService;
    BundleReader m_reader;
    // Of the last list with deprecated casks that a pass had with the catalogue, the casks then
    // installed: all that a pass without that list needs of it (the list itself is never kept).
    QList<Cask> m_installedOfLastList;
    // A pass or refresh still going when this service goes never resumes into it.
    async::WorkScope m_scope;
};

} // namespace zendry
