// Puts an extracted update in place of the installed application bundle.
#pragma once

#include <QString>

namespace zendry::appcast {

// The one application bundle (a real folder named *.app) at the top of `folder`, ignoring the
// "__MACOSX" and ".DS_Store" leftovers of archives made on a Mac. Throws Error(InvalidUpdateBundle)
// when there is none, more than one, or anything else besides it.
QString findUpdateBundle(const QString &folder);

// Checks the new bundle's CFBundleIdentifier against the installed one; throws
// Error(InvalidUpdateBundle) on a mismatch or when it has none. This and validateUpdateVersion read
// the new bundle's Info.plist: secureUpdateBundle comes first, so that no link of an unpacked
// archive is followed before it is known to stay inside the bundle.
void validateUpdateBundle(const QString &newBundlePath, const QString &expectedIdentifier);

// Refuses (Error(InvalidUpdateBundle)) a new bundle that has no version or whose version is not
// newer than the installed one by the feed's rule: a correctly signed older build offered under a
// newer number must not downgrade the application.
void validateUpdateVersion(const QString &newBundlePath, const QString &installedShortVersion, const QString &installedBundleVersion);

// Makes the new bundle fit to install: every symbolic link in it, followed through any further
// links, must lead to a place inside the bundle (Error(UnsafeArchive) otherwise: once installed, a
// link out of the bundle would point into the Applications folder or anywhere else), and nothing
// in it stays writable by group or others, whatever modes the archive or the umask gave.
void secureUpdateBundle(const QString &bundlePath);

// Replaces the bundle at `installedPath` with the one at `newBundlePath`. The new bundle is first
// moved (or copied, across file systems) next to the installed one; then the installed bundle is
// renamed aside, the new one renamed into place, and only then is the old one removed. A failure
// before the new bundle is in place restores the old one. Runs with the caller's own rights.
// Throws Error(InstallationFailed). Safe to run on a pool thread.
void replaceBundle(const QString &installedPath, const QString &newBundlePath);

} // namespace zendry::appcast
