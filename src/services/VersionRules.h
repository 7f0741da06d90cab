// Version comparison rules. Three separate rule sets, one per use:
//  - the cask rule: is the version Homebrew offers for a cask newer than the installed one;
//  - the feed rule: is the item an appcast feed offers newer than the installed application;
//  - the display rule: the version shown for an application and the comparison the views make.
// All are pure functions: no state, no logging, no locale, no case folding, never throwing.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zendry {

struct Application;

// ---- Shared reduction (cask and display rules) ------------------------------------------------

// Reduces a version text to whole numbers, most significant first: the text before the first
// comma, without parenthesised parts, split at dots, each piece reduced to its digits; pieces
// without digits or too large for 64 bits are skipped.
QList<qint64> versionComponents(const QString &version);

// ---- Cask rule --------------------------------------------------------------------------------

QList<qint64> caskVersionComponents(const QString &version);
// True when `candidate` is newer than `reference`. Identical texts are never newer; a candidate
// without numbers is never newer; any candidate with numbers is newer than a reference without.
bool caskVersionIsNewer(const QString &candidate, const QString &reference);

// ---- Feed rule --------------------------------------------------------------------------------

enum class PreReleaseKind { Alpha = 0, Beta = 1, Rc = 2 };

struct PreRelease {
    PreReleaseKind kind = PreReleaseKind::Alpha;
    qint64 number = 1;
    bool operator==(const PreRelease &) const = default;
};

struct FeedVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    std::optional<PreRelease> preRelease;
    qint64 build = 0;
    bool operator==(const FeedVersion &) const = default;
};

// Reads one feed version text. `buildAppended` says whether a build number was appended to the
// text (as ".<digits>" at its end); only then is a trailing ".<digits>" taken as the build.
FeedVersion parseSparkleVersion(const QString &text, bool buildAppended);
// Reads one pre-release marker such as "-beta.2" or "-rc1".
PreRelease parsePreRelease(const QString &marker);
// The first run of ASCII digits as a number; none when there is none or it does not fit.
std::optional<qint64> firstNumber(const QString &text);
// True when the candidate is newer than the reference by the feed rule.
bool sparkleVersionIsNewer(const QString &candidate, bool candidateBuildAppended, const QString &reference,
                           bool referenceBuildAppended);

// A version text composed from a short version and a build, as the feed rule wants it.
struct ComposedVersion {
    QString text;
    bool buildAppended = false;
    bool operator==(const ComposedVersion &) const = default;
};
// `base` alone, or `base` + "." + `build` when the build is not empty, differs from the base
// and does not already occur inside it (exact, case-sensitive substring test).
ComposedVersion composeVersion(const QString &base, const QString &build);

// ---- Display rule -----------------------------------------------------------------------------

// The application's short version without parenthesised parts; "Unknown" when nothing is left.
QString displayVersion(const Application &application);
// True when `candidate` is newer than `reference` (missing components count as 0).
bool isVersion(const QString &candidate, const QString &reference);

} // namespace zendry
