// Failures of reading the cask index.
#pragma once

#include "model/Error.h"

namespace zendry {

// The index was JSON but not a list of cask objects.
class CaskError : public ZendryError {
public:
    enum class Kind { InvalidAPIResponse };

    static CaskError invalidAPIResponse() { return CaskError(Kind::InvalidAPIResponse); }

    Kind kind() const { return m_kind; }
    QString description() const override;
    QString debugText() const override;
    bool operator==(const CaskError &other) const { return m_kind == other.m_kind; }

private:
    explicit CaskError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

// The JSON reader refused the bytes (not JSON at all, truncated, or a bare scalar at the root).
class JsonReadError : public ZendryError {
public:
    explicit JsonReadError(QString detail) : m_detail(std::move(detail)) {}
    QString description() const override;
    QString debugText() const override;
    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

} // namespace zendry
