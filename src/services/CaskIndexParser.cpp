#include "services/CaskIndexParser.h"

#include "model/CaskError.h"

#include "services/ParallelSlices.h"

#include <QRandomGenerator>

#include <simdjson.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zendry::caskindex {

namespace dom = simdjson::dom;

namespace {

QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::optional<std::string_view> asString(dom::element e) {
    std::string_view s;
    if (e.get(s) == simdjson::SUCCESS) return s;
    return std::nullopt;
}

std::optional<QString> stringValue(dom::element e) {
    if (auto s = asString(e)) return toQString(*s);
    return std::nullopt;
}

// An array counts only when every element has the wanted type.
std::optional<dom::array> arrayOf(dom::element e, dom::element_type type) {
    dom::array a;
    if (e.get(a) != simdjson::SUCCESS) return std::nullopt;
    for (dom::element x : a)
        if (x.type() != type) return std::nullopt;
    return a;
}

QStringList stringList(dom::element e) {
    QStringList out;
    if (auto a = arrayOf(e, dom::element_type::STRING)) {
        out.reserve(qsizetype(a->size()));
        for (dom::element x : *a) out << toQString(*asString(x));
    }
    return out;
}

// The value under a key of an object, when the key is there (whatever its value, null included).
std::optional<dom::element> field(dom::object o, std::string_view key) {
    dom::element e;
    if (o.at_key(key).get(e) == simdjson::SUCCESS) return e;
    return std::nullopt;
}

// "/Applications/" followed by the text, made in one allocation when the text is ASCII.
QString applicationsPath(std::string_view name) {
    static constexpr char16_t prefix[] = u"/Applications/";
    constexpr qsizetype prefixSize = sizeof(prefix) / sizeof(char16_t) - 1;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return QString::fromUtf16(prefix, prefixSize) + toQString(name);
    QString out(prefixSize + qsizetype(name.size()), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < prefixSize; ++i) d[i] = QChar(prefix[i]);
    for (size_t i = 0; i < name.size(); ++i) d[prefixSize + qsizetype(i)] = QLatin1Char(name[i]);
    return out;
}

struct Artifacts {
    std::vector<dom::object> items;
};

QList<Cask::Installer> parseInstallers(const Artifacts &artifacts) {
    QList<Cask::Installer> out;
    for (dom::object artifact : artifacts.items) {
        if (auto inst = field(artifact, "installer")) {
            if (auto objects = arrayOf(*inst, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    dom::object o = x.get_object().value_unsafe();
                    if (auto manual = field(o, "manual"); manual && asString(*manual)) {
                        out.append({Cask::InstallerType::Manual, toQString(*asString(*manual))});
                    } else if (auto pkg = field(o, "pkg"); pkg && asString(*pkg)) {
                        out.append({Cask::InstallerType::Pkg, toQString(*asString(*pkg))});
                    }
                }
            }
        }
        if (auto app = field(artifact, "app")) {
            if (auto names = arrayOf(*app, dom::element_type::STRING))
                for (dom::element x : *names) out.append({Cask::InstallerType::App, applicationsPath(*asString(x))});
        }
        if (auto uninstall = field(artifact, "uninstall")) {
            if (auto objects = arrayOf(*uninstall, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    auto del = field(x.get_object().value_unsafe(), "delete");
                    if (!del) continue;
                    if (auto paths = arrayOf(*del, dom::element_type::STRING)) {
                        for (dom::element p : *paths) {
                            const std::string_view s = *asString(p);
                            if (s.size() >= 4 && s.substr(s.size() - 4) == ".app") out.append({Cask::InstallerType::App, toQString(s)});
                        }
                    }
                }
            }
        }
    }
    return out;
}

QStringList parseAppTargets(const Artifacts &artifacts) {
    QStringList out;
    for (dom::object artifact : artifacts.items) {
        auto app = field(artifact, "app");
        dom::array elements;
        if (!app || app->get(elements) != simdjson::SUCCESS) continue;
        for (dom::element x : elements) {
            dom::object o;
            if (x.get(o) != simdjson::SUCCESS) continue;
            auto target = field(o, "target");
            if (!target) continue;
            auto t = asString(*target);
            if (!t) continue;
            if (t->find('.') != std::string_view::npos && t->find('/') == std::string_view::npos) out << toQString(*t);
        }
    }
    return out;
}

bool hasManualInstaller(const Artifacts &artifacts) {
    for (dom::object artifact : artifacts.items) {
        if (auto inst = field(artifact, "installer")) {
            if (auto objects = arrayOf(*inst, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    dom::object o = x.get_object().value_unsafe();
                    if (field(o, "manual") || field(o, "pkg")) return true;
                }
            }
        }
        if (field(artifact, "pkg")) return true;
    }
    return false;
}

QStringList parseUninstallPaths(const Artifacts &artifacts) {
    QStringList out;
    for (dom::object artifact : artifacts.items) {
        auto uninstall = field(artifact, "uninstall");
        if (!uninstall) continue;
        auto objects = arrayOf(*uninstall, dom::element_type::OBJECT);
        if (!objects) continue;
        for (dom::element x : *objects) {
            auto del = field(x.get_object().value_unsafe(), "delete");
            if (!del) continue;
            if (auto paths = arrayOf(*del, dom::element_type::STRING)) {
                for (dom::element p : *paths) out << toQString(*asString(p));
            } else if (auto one = asString(*del)) {
                out << toQString(*one);
            }
        }
    }
    return out;
}

bool boolValue(std::optional<dom::element> e) {
    bool b = false;
    return e && e->get(b) == simdjson::SUCCESS && b;
}

// One index entry, or none when it lacks a token or version; `withdrawn` tells a deprecated or
// disabled one.
std::optional<Cask> parseCask(dom::object entry, const QString &id, bool *withdrawn) {
    // One walk over the entry's keys finds the nine that are read (the first of duplicates wins).
    std::optional<dom::element> token, version, deprecated, disabled, homepage, desc, caveats, artifacts, name;
    int found = 0;
    for (dom::key_value_pair kv : entry) {
        const std::string_view k = kv.key;
        std::optional<dom::element> *slot = nullptr;
        switch (k.size()) {
        case 4:
            if (k == "desc") slot = &desc;
            else if (k == "name") slot = &name;
            break;
        case 5:
            if (k == "token") slot = &token;
            break;
        case 7:
            if (k == "version") slot = &version;
            else if (k == "caveats") slot = &caveats;
            break;
        case 8:
            if (k == "homepage") slot = &homepage;
            else if (k == "disabled") slot = &disabled;
            break;
        case 9:
            if (k == "artifacts") slot = &artifacts;
            break;
        case 10:
            if (k == "deprecated") slot = &deprecated;
            break;
        default:
            break;
        }
        if (slot && !*slot) {
            *slot = kv.value;
            if (++found == 9) break; // every key that is read has been seen
        }
    }

    auto tokenText = token ? asString(*token) : std::nullopt;
    if (!tokenText) return std::nullopt;
    auto versionText = version ? asString(*version) : std::nullopt;
    if (!versionText) return std::nullopt;
    *withdrawn = boolValue(deprecated) || boolValue(disabled);

    Cask cask;
    cask.id = id;
    cask.name = toQString(*tokenText);
    cask.version = toQString(*versionText);
    cask.rawVersion = cask.version;
    if (homepage) cask.homepage = stringValue(*homepage);
    if (desc) cask.description = stringValue(*desc);
    if (caveats) cask.caveats = stringList(*caveats);
    if (name) cask.officialNames = stringList(*name);

    Artifacts list;
    if (artifacts) {
        if (auto objects = arrayOf(*artifacts, dom::element_type::OBJECT)) {
            list.items.reserve(objects->size());
            for (dom::element x : *objects) list.items.push_back(x.get_object().value_unsafe());
        }
    }
    cask.installers = parseInstallers(list);
    cask.bundleIdentifiers = parseAppTargets(list);

    const bool manual = hasManualInstaller(list);
    double confidence = list.items.empty() ? 0.5 : 0.8;
    if (cask.description) confidence += 0.1;
    if (manual) confidence += -0.2;
    confidence = std::max(std::min(confidence, 1.0), 0.0);
    cask.confidence = confidence;
    cask.manualInstaller = manual;
    cask.uninstallPaths = parseUninstallPaths(list);
    return cask;
}

} // namespace

qsizetype paddingNeeded() { return simdjson::SIMDJSON_PADDING; }

qsizetype roomAfter(const QByteArray &bytes) {
    // capacity() also counts room before the data's start; the data pointer tells the room after
    // its end. Only read: nothing is detached.
    return const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd();
}

QByteArray withPadding(const QByteArray &bytes) {
    if (roomAfter(bytes) >= paddingNeeded()) return bytes;
    QByteArray copy;
    copy.reserve(bytes.size() + paddingNeeded());
    copy.append(bytes);
    return copy;
}

QStringList randomUuids(qsizetype count) {
    std::vector<quint32> random(size_t(count) * 4);
    if (count > 0) QRandomGenerator::system()->fillRange(random.data(), random.size());
    static constexpr char hex[] = "0123456789ABCDEF";
    QStringList out;
    out.reserve(count);
    for (qsizetype n = 0; n < count; ++n) {
        unsigned char b[16];
        memcpy(b, &random[size_t(n) * 4], 16);
        b[6] = (b[6] & 0x0F) | 0x40; // version 4
        b[8] = (b[8] & 0x3F) | 0x80; // RFC 4122 variant
        QString s(36, Qt::Uninitialized);
        QChar *d = s.data();
        int pos = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) d[pos++] = QLatin1Char('-');
            d[pos++] = QLatin1Char(hex[b[i] >> 4]);
            d[pos++] = QLatin1Char(hex[b[i] & 0x0F]);
        }
        out << s;
    }
    return out;
}

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the JSON number at the start of [p, end), or 0 when none starts there.
qsizetype numberLength(const char *p, const char *end) {
    const char *q = p;
    if (q < end && *q == '-') ++q;
    if (q >= end || !isDigit(*q)) return 0;
    if (*q == '0') ++q;
    else
        while (q < end && isDigit(*q)) ++q;
    if (q < end && *q == '.') {
        const char *digits = ++q;
        while (q < end && isDigit(*q)) ++q;
        if (q == digits) return 0;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        const char *digits = q;
        while (q < end && isDigit(*q)) ++q;
        if (q == digits) return 0;
    }
    return q - p;
}

// A padded copy of JSON text in which every number (outside strings) is 0 and blanks of the same
// length. The reader refuses numbers it cannot hold (an integer beyond 64 bits, 1e400); no number
// of the index is read, so this changes nothing that is read and lets the reader take the text.
// Malformed numbers stay as they are, for the reader to refuse.
QByteArray withoutNumbers(const char *data, qsizetype size) {
    QByteArray out;
    out.reserve(size + paddingNeeded());
    out.append(data, size);
    char *d = out.data();
    const char *end = d + size;
    bool inString = false;
    for (char *p = d; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') ++p;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !isDigit(c)) continue;
        // The whole run of number characters must be one well-formed number.
        char *runEnd = p;
        while (runEnd < end && (isDigit(*runEnd) || *runEnd == '-' || *runEnd == '+' || *runEnd == '.' || *runEnd == 'e' || *runEnd == 'E'))
            ++runEnd;
        if (numberLength(p, runEnd) == runEnd - p) {
            *p = '0';
            std::fill(p + 1, runEnd, ' ');
        }
        p = runEnd - 1;
    }
    return out;
}

bool isNumberError(simdjson::error_code error) { return error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE; }

// The first '"' or '\\' in [p, end), or end.
const char *nextQuoteOrBackslash(const char *p, const char *end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        if (found) return p + __builtin_ctz(unsigned(found));
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

// Where each entry of the root array lies in the text: the ranges of its elements, when the text
// is an array of objects separated by commas with nothing but blanks around (the form of every
// index). Only the brackets, braces and strings are followed; what lies inside an entry is for the
// reader to check. None for any other text, which is then read as one document.
std::optional<std::vector<IndexDocument::EntryRange>> entryRanges(const char *text, qsizetype size) {
    const char *p = text;
    const char *const end = text + size;
    const auto skipSpace = [&] {
        while (p < end && isJsonSpace(*p)) ++p;
    };
    std::vector<IndexDocument::EntryRange> ranges;
    skipSpace();
    if (p == end || *p != '[') return std::nullopt;
    ++p;
    skipSpace();
    if (p < end && *p == ']') {
        ++p;
        skipSpace();
        if (p != end) return std::nullopt;
        return ranges;
    }
    for (;;) {
        if (p == end || *p != '{') return std::nullopt;
        const char *const start = p;
        int depth = 0;
        for (; p < end; ++p) {
            const char c = *p;
            if (c == '"') {
                // To the closing quote: a backslash takes the character after it along.
                for (++p;; p += 2) {
                    p = nextQuoteOrBackslash(p, end);
                    if (p >= end) return std::nullopt;
                    if (*p == '"') break;
                }
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) break;
            }
        }
        if (p == end) return std::nullopt;
        ++p;
        ranges.push_back({size_t(start - text), size_t(p - start)});
        skipSpace();
        if (p < end && *p == ',') {
            ++p;
            skipSpace();
            continue;
        }
        if (p == end || *p != ']') return std::nullopt;
        ++p;
        skipSpace();
        if (p != end) return std::nullopt;
        return ranges;
    }
}

// The index read as one document, by one parser that holds all of it: for texts that are not a
// plain array of objects, and to find why an entry cannot be read. Throws as IndexDocument does.
class WholeDocument {
public:
    WholeDocument(const char *text, qsizetype size, bool padded) {
        dom::element root;
        auto error = m_parser.parse(text, size_t(size), !padded).get(root);
        if (isNumberError(error)) {
            const QByteArray readable = withoutNumbers(text, size);
            error = m_parser.parse(readable.constData(), size_t(readable.size()), false).get(root);
        }
        if (error) throw JsonReadError(QString::fromUtf8(simdjson::error_message(error)));
        if (root.is_object()) throw CaskError::invalidAPIResponse();
        dom::array entries;
        // The reader takes only an array or an object at the root, like the platform's JSON reader.
        if (root.get(entries) != simdjson::SUCCESS) throw JsonReadError(QStringLiteral("top-level value is not an array or object"));
        m_entries.reserve(entries.size());
        for (dom::element e : entries) {
            dom::object o;
            if (e.get(o) != simdjson::SUCCESS) throw CaskError::invalidAPIResponse();
            m_entries.push_back(o);
        }
    }
    size_t size() const { return m_entries.size(); }
    dom::object entry(size_t i) const { return m_entries[i]; }

private:
    dom::parser m_parser;
    std::vector<dom::object> m_entries;
};

// Adds entry `i` (read as a cask, or not when it gives none) to the slice's casks.
void addCask(IndexCasks &out, dom::object entry, const QString &id) {
    bool withdrawn = false;
    auto cask = parseCask(entry, id, &withdrawn);
    if (!cask) return;
    if (withdrawn) {
        out.withdrawnAt.push_back(out.current.size() + out.withdrawn.size());
        out.withdrawn.append(std::move(*cask));
    } else {
        out.current.append(std::move(*cask));
    }
}

} // namespace

// Either the text and where its entries lie (each entry is read by itself, so reading needs a
// parser only as large as the largest entry, not one as large as the index), or the whole
// document for a text of another form.
struct IndexDocument::Document {
    QByteArray bytes;
    qsizetype skip = 0; // a byte-order mark
    std::vector<EntryRange> ranges;
    std::unique_ptr<WholeDocument> whole;
    QStringList ids; // a fresh random id per entry

    const char *text() const { return bytes.constData() + skip; }
    qsizetype textSize() const { return bytes.size() - skip; }
    bool padded() const { return roomAfter(bytes) >= paddingNeeded(); }
};

IndexDocument::IndexDocument(const QByteArray &bytes) : d(std::make_unique<Document>()) {
    d->bytes = bytes;
    // The bytes to read: a byte-order mark is no part of the JSON text.
    d->skip = bytes.startsWith(kByteOrderMark) ? 3 : 0;
    if (auto ranges = entryRanges(d->text(), d->textSize())) d->ranges = std::move(*ranges);
    else d->whole = std::make_unique<WholeDocument>(d->text(), d->textSize(), d->padded());
    d->ids = randomUuids(qsizetype(size()));
}

IndexDocument::~IndexDocument() = default;

size_t IndexDocument::size() const { return d->whole ? d->whole->size() : d->ranges.size(); }

IndexCasks IndexDocument::read(size_t begin, size_t end) const {
    IndexCasks out;
    out.current.reserve(qsizetype(end - begin));
    if (d->whole) {
        for (size_t i = begin; i < end; ++i) addCask(out, d->whole->entry(i), d->ids[qsizetype(i)]);
        return out;
    }
    size_t largest = 0;
    for (size_t i = begin; i < end; ++i) largest = std::max(largest, d->ranges[i].size);
    // One small parser for the slice: room for its largest entry, one level of nesting less than
    // the whole text allows (the root array is not part of an entry).
    dom::parser parser;
    if (largest > 0 && parser.allocate(largest, simdjson::DEFAULT_MAX_DEPTH - 1) != simdjson::SUCCESS) throw std::bad_alloc();
    // The reader may look a little past an entry's end: inside the bytes (the next entries), or
    // into the spare room after them; an entry too near the end without such room is copied.
    const char *const readableEnd = d->bytes.constData() + d->bytes.size() + roomAfter(d->bytes);
    for (size_t i = begin; i < end; ++i) {
        const char *text = d->text() + d->ranges[i].offset;
        const size_t size = d->ranges[i].size;
        dom::element root;
        auto error = parser.parse(text, size, text + size + paddingNeeded() > readableEnd).get(root);
        if (isNumberError(error)) {
            const QByteArray readable = withoutNumbers(text, qsizetype(size));
            error = parser.parse(readable.constData(), size_t(readable.size()), false).get(root);
        }
        if (error) {
            // The entry is not JSON: the index fails as a whole document fails to read.
            const WholeDocument whole(d->text(), d->textSize(), d->padded());
            IndexCasks slice;
            for (size_t k = begin; k < std::min(end, whole.size()); ++k) addCask(slice, whole.entry(k), d->ids[qsizetype(k)]);
            return slice;
        }
        addCask(out, root.get_object().value_unsafe(), d->ids[qsizetype(i)]);
    }
    return out;
}

QList<Cask> IndexCasks::all() const {
    if (withdrawn.isEmpty()) return current;
    QList<Cask> out;
    out.reserve(current.size() + withdrawn.size());
    qsizetype c = 0, w = 0;
    while (c < current.size() || w < withdrawn.size()) {
        if (w < withdrawn.size() && withdrawnAt[size_t(w)] == out.size()) out.append(withdrawn[w++]);
        else out.append(current[c++]);
    }
    return out;
}

IndexCasks IndexReading::join(std::vector<IndexCasks> parts) const {
    if (parts.size() == 1) return std::move(parts.front());
    IndexCasks out;
    qsizetype current = 0, withdrawn = 0;
    for (const IndexCasks &p : parts) {
        current += p.current.size();
        withdrawn += p.withdrawn.size();
    }
    out.current.reserve(current);
    out.withdrawn.reserve(withdrawn);
    out.withdrawnAt.reserve(size_t(withdrawn));
    for (IndexCasks &p : parts) {
        const qsizetype offset = out.current.size() + out.withdrawn.size();
        for (qsizetype at : p.withdrawnAt) out.withdrawnAt.push_back(offset + at);
        for (Cask &c : p.withdrawn) out.withdrawn.append(std::move(c));
        for (Cask &c : p.current) out.current.append(std::move(c));
    }
    return out;
}

IndexCasks IndexParser::read(const QByteArray &bytes) {
    IndexReading reading{std::make_shared<const IndexDocument>(bytes)};
    return runSliced(reading);
}

QList<Cask> IndexParser::parse(const QByteArray &bytes, bool includeDeprecated) {
    IndexCasks casks = read(bytes);
    return includeDeprecated ? casks.all() : std::move(casks.current);
}

QList<Cask> parseCasks(const QByteArray &bytes, bool includeDeprecated) {
    IndexParser parser;
    return parser.parse(bytes, includeDeprecated);
}

} // namespace zendry::caskindex
