// Turns the bytes of the Homebrew cask index (a JSON array of cask objects) into Cask values.
// Built on simdjson: the index is ~13 MB and is read at every start and refresh. The entries are
// read one by one, each with a parser sized to the largest entry of its slice: a parser for the
// whole index would map about 13 times its size and touch a good part of it, and on the machines
// this runs on the first touch of a memory page costs more than reading the bytes on it.
#pragma once

#include "model/Records.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

namespace zendry::caskindex {

// The room simdjson may read past the end of the input.
qsizetype paddingNeeded();
// The bytes allocated after the end of the data.
qsizetype roomAfter(const QByteArray &bytes);
// A copy of the bytes whose allocation reaches far enough past the end to be parsed in place.
QByteArray withPadding(const QByteArray &bytes);

// One index, its entries found. Reading entries into casks only reads the document, so slices of
// it are read side by side (`IndexReading` below). The document keeps the bytes (shared, not
// copied) until it goes; any spare room allocated after them (`paddingNeeded()`) spares copying
// the last entry.
class IndexDocument {
public:
    // Where one entry of the root array lies in the text.
    struct EntryRange {
        size_t offset;
        size_t size;
    };

    // Throws JsonReadError for bytes that are not a JSON array or object, and
    // CaskError::invalidAPIResponse for a root object or an array holding a non-object; an entry
    // that is not JSON throws from read(). A UTF-8 byte-order mark before the JSON is skipped;
    // numbers the reader cannot hold (integers beyond 64 bits, 1e400) are accepted (no number of
    // the index is read).
    explicit IndexDocument(const QByteArray &bytes);
    ~IndexDocument();
    IndexDocument(const IndexDocument &) = delete;
    IndexDocument &operator=(const IndexDocument &) = delete;

    size_t size() const;
    // Entries [begin, end) as casks, in index order; entries without a token or version give none,
    // and deprecated or disabled ones none unless includeDeprecated. Throws JsonReadError when one
    // of them is not JSON.
    QList<Cask> read(size_t begin, size_t end, bool includeDeprecated) const;

private:
    struct Document;
    std::unique_ptr<Document> d;
};

// Reading a whole document, in slices (see ParallelSlices.h).
struct IndexReading {
    std::shared_ptr<const IndexDocument> document;
    bool includeDeprecated = false;
    static constexpr size_t minPerSlice = 512;
    size_t count() const { return document->size(); }
    QList<Cask> slice(size_t begin, size_t end) const { return document->read(begin, end, includeDeprecated); }
    QList<Cask> join(std::vector<QList<Cask>> parts) const;
};

// A one-off reader; it keeps nothing between parses.
class IndexParser {
public:
    // The casks in index order. Deprecated and disabled casks are dropped unless includeDeprecated.
    // Throws as IndexDocument does.
    QList<Cask> parse(const QByteArray &bytes, bool includeDeprecated);
};

// One-off parse with a fresh reader.
QList<Cask> parseCasks(const QByteArray &bytes, bool includeDeprecated);

} // namespace zendry::caskindex
