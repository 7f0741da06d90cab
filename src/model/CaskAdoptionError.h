// Failures of bringing an application under Homebrew management that the user must decide on.
#pragma once

#include "model/Error.h"

namespace zendry {

class CaskAdoptionError : public ZendryError {
public:
    enum class Kind { VersionMismatch, AdminPermissionRequired, InvalidToken };

    static CaskAdoptionError versionMismatch(QString installedVersion, QString caskVersion, QString caskName);
    static CaskAdoptionError adminPermissionRequired() { return CaskAdoptionError(Kind::AdminPermissionRequired); }
    // A token that brew could read as an option or a path; it is never passed to brew.
    static CaskAdoptionError invalidToken(QString token);

    Kind kind() const { return m_kind; }
    const QString &installedVersion() const { return m_installedVersion; }
    const QString &caskVersion() const { return m_caskVersion; }
    // The cask token (for versionMismatch and invalidToken).
    const QString &caskName() const { return m_caskName; }

    QString description() const override;
    QString debugText() const override;
    QString recoverySuggestion() const;

    bool operator==(const CaskAdoptionError &other) const {
        return m_kind == other.m_kind && m_installedVersion == other.m_installedVersion && m_caskVersion == other.m_caskVersion
            && m_caskName == other.m_caskName;
    }

private:
    explicit CaskAdoptionError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QString m_installedVersion;
    QString m_caskVersion;
    QString m_caskName;
};

} // namespace zendry
