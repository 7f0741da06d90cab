/*
 * Checks and installs an extracted update bundle. findUpdateBundle locates the single .app in the
 * extracted folder. validateUpdateBundle and validateUpdateVersion compare its Info.plist with the
 * installed identifier and versions. secureUpdateBundle removes group and other write bits and
 * refuses links that resolve outside the bundle. replaceBundle swaps the bundle in through
 * randomly named siblings and puts the installed bundle back if the final rename fails. Each step
 * throws Error with InvalidUpdateBundle, UnsafeArchive or InstallationFailed.
 */
#include "platform/appcast/BundleInstaller.h"

#include "platform/appcast/AppcastError.h"
#include "platform/appcast/AppcastParser.h"
#include "platform/appcast/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zendry::appcast {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failInvalid(const QString &text) { throw Error::make(Error::InvalidUpdateBundle, text); }

[[noreturn]] void failInstall(const QString &text, const std::error_code &ec = {}) {
    Error e = Error::make(Error::InstallationFailed, text);
    if (ec) e.withUnderlying({QStringLiteral("POSIX"), ec.value(), QString::fromStdString(ec.message())});
    throw e;
}

fs::path toPath(const QString &s) { return fs::path(QFile::encodeName(s).toStdString()); }

// For example, "/Applications/App.app" with role "new" gives "/Applications/.App.app.new-" plus
// eight hex digits; the leading dot hides it, and the shared folder keeps the later renames on one
// file system.
QString siblingName(const QString &installedPath, const char *role) {
    const QFileInfo info(installedPath);
    return info.absolutePath() + QStringLiteral("/.%1.%2-%3").arg(info.fileName(), QLatin1String(role)).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Errors are ignored here; it is used for cleanup where the earlier failure is what gets reported.
void removeQuietly(const fs::path &p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Where the symbolic link at `link` (a path below `root`) leads, followed through every further
// link on the way as the system would, each read from disk: true when it ends inside `root` (the
// root itself included). Absolute targets and endless chains never do.
bool linkResolvesInside(const fs::path &root, const fs::path &link) {
    constexpr int kMaxHops = 40;
    std::vector<fs::path> position; // components below the root, all existing folders or not-yet-known names
    // With root /x/A.app and link /x/A.app/Contents/l, the position starts at [Contents], the
    // folder holding the link.
    for (const fs::path &part : link.lexically_relative(root).parent_path()) position.push_back(part);
    std::deque<fs::path> pending;
    auto follow = [&](const fs::path &at) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec || target.has_root_directory() || target.has_root_name()) return false;
        // Target components go in front of what is still pending, so a link met midway is expanded
        // before the rest of the outer path.
        pending.insert(pending.begin(), target.begin(), target.end());
        return true;
    };
    if (!follow(link)) return false;
    int hops = 1;
    while (!pending.empty()) {
        const fs::path part = pending.front();
        pending.pop_front();
        // An empty part comes from a trailing slash in a target.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (position.empty()) return false; // above the root
            position.pop_back();
            continue;
        }
        position.push_back(part);
        fs::path here = root;
        for (const fs::path &p : position) here /= p;
        std::error_code ec;
        // Names that do not exist yet stay as plain components; only an existing link adds a hop.
        if (fs::is_symlink(fs::symlink_status(here, ec)) && !ec) {
            // Every link followed counts, the first included, so the 41st gives up as an endless
            // chain.
            if (++hops > kMaxHops) return false;
            position.pop_back(); // the link's target continues from the folder that holds it
            if (!follow(here)) return false;
        }
    }
    return true;
}

} // namespace

QString findUpdateBundle(const QString &folder) {
    const QDir dir(folder);
    // Hidden and system entries are listed too, so stray dot-files break the exactly-one rule;
    // only __MACOSX and .DS_Store are ignored.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QString bundle;
    for (const QFileInfo &e : entries) {
        if (e.fileName() == QLatin1String("__MACOSX") || e.fileName() == QLatin1String(".DS_Store")) continue;
        // A symbolic link named like an app, a second .app, or any other entry falls through to
        // the failure below.
        if (!e.isSymLink() && e.isDir() && e.fileName().endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && bundle.isEmpty()) {
            bundle = e.absoluteFilePath();
            continue;
        }
        failInvalid(QStringLiteral("The update must contain exactly one application bundle and nothing else."));
    }
    if (bundle.isEmpty()) failInvalid(QStringLiteral("The update does not contain an application bundle."));
    return bundle;
}

void validateUpdateBundle(const QString &newBundlePath, const QString &expectedIdentifier) {
    const auto bundle = Bundle::load(newBundlePath);
    // A folder that does not load and a missing identifier give the same error.
    const QString identifier = bundle ? bundle->bundleIdentifier() : QString();
    if (identifier.isEmpty()) failInvalid(QStringLiteral("The update's application bundle has no bundle identifier."));
    if (identifier != expectedIdentifier)
        failInvalid(QStringLiteral("The update's application (%1) is not the installed application (%2).").arg(identifier, expectedIdentifier));
}

void validateUpdateVersion(const QString &newBundlePath, const QString &installedShortVersion, const QString &installedBundleVersion) {
    const auto bundle = Bundle::load(newBundlePath);
    const QString shortVersion = bundle ? bundle->shortVersion() : QString();
    const QString bundleVersion = bundle ? bundle->version() : QString();
    // One of the two versions is enough; isBundleVersionNewer lets the build stand in for a
    // missing short version.
    if (shortVersion.isEmpty() && bundleVersion.isEmpty()) failInvalid(QStringLiteral("The update's application bundle has no version."));
    if (!isBundleVersionNewer(shortVersion, bundleVersion, installedShortVersion, installedBundleVersion)) {
        // The message shows the short version, or the build when there is none.
        const auto shown = [](const QString &s, const QString &b) { return s.isEmpty() ? b : s; };
        failInvalid(QStringLiteral("The update's version (%1) is not newer than the installed version (%2) and was refused.")
                        .arg(shown(shortVersion, bundleVersion), shown(installedShortVersion, installedBundleVersion)));
    }
}

void secureUpdateBundle(const QString &bundlePath) {
    const fs::path root = toPath(QFileInfo(bundlePath).absoluteFilePath());
    constexpr fs::perms kLooseBits = fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    // The root's own loose bits are removed first, since the directory walk below never yields the
    // root itself.
    fs::permissions(root, kLooseBits, fs::perm_options::remove, ec);
    // Links are never followed: the walk stays inside the bundle's own folders.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status reports a link's own type rather than its target's.
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(status)) {
            if (!linkResolvesInside(root, it->path()))
                throw Error::make(Error::UnsafeArchive, QStringLiteral("The update contains a link that leads outside its application bundle: %1")
                                                            .arg(QFile::decodeName(it->path().lexically_relative(root.parent_path()).c_str())));
        } else if ((status.permissions() & kLooseBits) != fs::perms::none) {
            fs::permissions(it->path(), kLooseBits, fs::perm_options::remove, ec);
            if (ec) break;
        }
    }
    // Any filesystem error ends the walk and becomes InstallationFailed; a link leading outside
    // throws UnsafeArchive at once instead.
    if (ec) failInstall(QStringLiteral("The update could not be prepared for installation."), ec);
}

void replaceBundle(const QString &installedPath, const QString &newBundlePath) {
    const fs::path installed = toPath(QFileInfo(installedPath).absoluteFilePath());
    const fs::path staged = toPath(siblingName(installedPath, "new"));
    const fs::path aside = toPath(siblingName(installedPath, "old"));
    std::error_code ec;

    // 1. Bring the new bundle next to the installed one, so the final step is a plain rename.
    fs::rename(toPath(newBundlePath), staged, ec);
    // rename fails across file systems, for example from a temporary volume; the copy then
    // recreates links as links rather than copying their targets.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(toPath(newBundlePath), staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            removeQuietly(staged);
            failInstall(QStringLiteral("The update could not be copied next to the installed application."), ec);
        }
        // The source is removed only after the copy succeeds; a failed copy removes the staged one
        // and leaves the source in place.
        removeQuietly(toPath(newBundlePath));
    } else if (ec) {
        failInstall(QStringLiteral("The update could not be moved next to the installed application."), ec);
    }

    // 2. Installed bundle aside, new bundle in.
    fs::rename(installed, aside, ec);
    // The installed bundle is still untouched, so dropping the staged copy is all the cleanup
    // needed.
    if (ec) {
        removeQuietly(staged);
        failInstall(QStringLiteral("The installed application could not be replaced (no permission to change it?)."), ec);
    }
    // Between the two renames, no bundle sits at the installed path.
    fs::rename(staged, installed, ec);
    if (ec) {
        std::error_code restore;
        // The restore's own error is ignored; the failure reported is the one that stopped the
        // swap.
        fs::rename(aside, installed, restore);
        removeQuietly(staged);
        failInstall(QStringLiteral("The update could not be put in place; the installed application was kept."), ec);
    }

    // 3. Only now that the new bundle is in place does the old one go.
    removeQuietly(aside);
}

} // namespace zendry::appcast
