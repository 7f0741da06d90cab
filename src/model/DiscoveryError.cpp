/*
 * Gives DiscoveryError its user-facing text and its plain textual form, and a hash that looks at
 * the kind alone, just as its equality does.
 */
#include "model/DiscoveryError.h"

#include <QHashFunctions>

namespace zendry {

QString DiscoveryError::description() const {
    switch (m_kind) {
    case Kind::ApplicationsDirectoryNotFound:
        return QStringLiteral("/Applications directory not found");
    }
    return {};
}

QString DiscoveryError::debugText() const {
    switch (m_kind) {
    case Kind::ApplicationsDirectoryNotFound:
        return QStringLiteral("DiscoveryError.applicationsDirectoryNotFound");
    }
    return {};
}

// Hashes only the kind, because operator== compares only the kind.
size_t qHash(const DiscoveryError &error, size_t seed) { return ::qHash(int(error.kind()), seed); }

} // namespace zendry
