// Turns the bytes of the Homebrew cask index (a JSON array of cask objects) into Cask values.
// Built on simdjson: the index is ~15 MB and is read at every start and refresh.
#pragma once

#include "model/Records.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace simdjson::dom {
class parser;
}

namespace zendry::caskindex {

// The room simdjson may read past the end of the input.
qsizetype paddingNeeded();
// A copy of the bytes whose allocation reaches far enough past the end to be parsed in place.
QByteArray withPadding(const QByteArray &bytes);

// A reusable index reader. Keeping one alive keeps its buffers, so later parses of an index of
// the same size allocate nothing. Not thread-safe: one parse at a time.
class IndexParser {
public:
    IndexParser();
    ~IndexParser();
    IndexParser(const IndexParser &) = delete;
    IndexParser &operator=(const IndexParser &) = delete;

    // The casks in index order. Deprecated and disabled casks are dropped unless includeDeprecated.
    // Throws JsonReadError for bytes that are not a JSON array or object, and
    // CaskError::invalidAPIResponse for a root object or an array holding a non-object.
    QList<Cask> parse(const QByteArray &bytes, bool includeDeprecated);

private:
    std::unique_ptr<simdjson::dom::parser> m_parser;
};

// One-off parse with a fresh reader.
QList<Cask> parseCasks(const QByteArray &bytes, bool includeDeprecated);

// `count` fresh random UUIDs in their upper-case 36-character text form, drawn in one go.
QStringList randomUuids(qsizetype count);

} // namespace zendry::caskindex
