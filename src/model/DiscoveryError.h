// Failures of the discovery pass.
#pragma once

#include "model/Error.h"

namespace zendry {

// A discovery failure told apart by kind only; the constructor is private, so each value comes
// from a named factory.
class DiscoveryError : public ZendryError {
public:
    enum class Kind { ApplicationsDirectoryNotFound };

    // Nothing exists at the applications folder.
    static DiscoveryError applicationsDirectoryNotFound() { return DiscoveryError(Kind::ApplicationsDirectoryNotFound); }

    Kind kind() const { return m_kind; }
    QString description() const override;
    QString debugText() const override;
    bool operator==(const DiscoveryError &other) const { return m_kind == other.m_kind; }

private:
    explicit DiscoveryError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

// The seed default of 0 lets HashBuilder's generic add and QHash keys use this overload.
size_t qHash(const DiscoveryError &error, size_t seed = 0);

} // namespace zendry
