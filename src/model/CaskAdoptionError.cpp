/*
 * Turns each kind of adoption failure into user-facing text and into a debug form that names the
 * kind and its fields. The factories fill only the fields their kind uses, and invalidToken keeps
 * the token in the cask-name field that the InvalidToken texts read back. For a version mismatch,
 * recoverySuggestion picks its wording by comparing the two versions numerically with
 * compareVersions.
 */
#include "model/CaskAdoptionError.h"

#include <QStringList>

namespace zendry {

namespace {

// Numeric, component-wise order of two version texts: "1.10.2" > "1.9". Each dot-separated
// component is compared by its leading number; a missing component counts as 0, and text without
// a number counts as 0 (so "unknown" equals "unknown").
int compareVersions(const QString &a, const QString &b) {
    // Split into components: "1.10.2" becomes ["1", "10", "2"].
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // Reads digits until the first non-digit, so "10b" gives 10, while "rc1" and "" give 0.
    const auto leadingNumber = [](const QString &s) -> qulonglong {
        qulonglong n = 0;
        for (QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
            n = n * 10 + qulonglong(c.unicode() - '0');
        }
        return n;
    };
    // The loop runs to the longer list, and a missing component counts as 0, so "1.2" equals
    // "1.2.0". The first pair that differs decides: "1.10.2" against "1.9" gives 1, because 10 >
    // 9.
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? leadingNumber(pa[i]) : 0;
        const qulonglong y = i < pb.size() ? leadingNumber(pb[i]) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

// The fields are moved in. description() prints the cask name first, while the constructor takes
// the installed version first.
CaskAdoptionError CaskAdoptionError::versionMismatch(QString installedVersion, QString caskVersion, QString caskName) {
    CaskAdoptionError e(Kind::VersionMismatch);
    e.m_installedVersion = std::move(installedVersion);
    e.m_caskVersion = std::move(caskVersion);
    e.m_caskName = std::move(caskName);
    return e;
}

// The token goes in m_caskName, so caskName() returns it and both InvalidToken texts show it.
CaskAdoptionError CaskAdoptionError::invalidToken(QString token) {
    CaskAdoptionError e(Kind::InvalidToken);
    e.m_caskName = std::move(token);
    return e;
}

QString CaskAdoptionError::description() const {
    switch (m_kind) {
    case Kind::VersionMismatch:
        return QStringLiteral("Version mismatch for %1: You have %2 installed, but Homebrew cask is %3")
            .arg(m_caskName, m_installedVersion, m_caskVersion);
    case Kind::AdminPermissionRequired:
        return QStringLiteral("Administrator privileges required but permission not granted");
    case Kind::InvalidToken:
        return QStringLiteral("“%1” is not a valid Homebrew cask name").arg(m_caskName);
    }
    // This is reached only for a Kind value that is none of the listed enumerators.
    return {};
}

QString CaskAdoptionError::recoverySuggestion() const {
    switch (m_kind) {
    case Kind::VersionMismatch:
        // A result above zero means the installed copy is newer: "2.0" against "1.9" picks this
        // text. Equal versions, or two texts with no numbers such as "latest" and "unknown", fall
        // through to the text that calls the cask newer.
        if (compareVersions(m_installedVersion, m_caskVersion) > 0)
            return QStringLiteral("Your version (%1) is newer than the Homebrew cask (%2). Adopting will replace your app with the "
                                  "older Homebrew version, but you'll get future updates through Homebrew. Most app preferences "
                                  "should be preserved.")
                .arg(m_installedVersion, m_caskVersion);
        return QStringLiteral("The Homebrew cask (%1) is newer than your version (%2). Adopting will update your app and enable "
                              "Homebrew management.")
            .arg(m_caskVersion, m_installedVersion);
    case Kind::AdminPermissionRequired:
        return QStringLiteral("Go to Settings → Permissions and enable 'Admin Password' to allow Homebrew to request "
                              "administrator privileges when needed.");
    case Kind::InvalidToken:
        return QStringLiteral("Cask names use only lower-case letters, digits, “-”, “_”, “.”, “@” and “+” (and “/” for a tap) "
                              "and never start with “-”.");
    }
    return {};
}

QString CaskAdoptionError::debugText() const {
    switch (m_kind) {
    case Kind::VersionMismatch:
        return QStringLiteral("CaskAdoptionError.versionMismatch(installedVersion: %1, caskVersion: %2, caskName: %3)")
            .arg(debugQuoted(m_installedVersion), debugQuoted(m_caskVersion), debugQuoted(m_caskName));
    case Kind::AdminPermissionRequired:
        return QStringLiteral("CaskAdoptionError.adminPermissionRequired");
    case Kind::InvalidToken:
        return QStringLiteral("CaskAdoptionError.invalidToken(token: %1)").arg(debugQuoted(m_caskName));
    }
    return {};
}

} // namespace zendry
