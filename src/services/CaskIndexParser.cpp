#include "services/CaskIndexParser.h"

#include "model/CaskError.h"

#include "services/ParallelSlices.h"

#include <QRandomGenerator>

#include <simdjson.h>

#include <cctype>
#include <string_view>
#include <vector>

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

QByteArray withPadding(const QByteArray &bytes) {
    if (bytes.capacity() - bytes.size() >= paddingNeeded()) return bytes;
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

// A copy of the bytes in which every integer that does not fit 64 bits (outside strings) is
// replaced by 0 and blanks of the same length. No number of the index is read, so this changes
// nothing that is read; it lets the reader take an index that holds one.
QByteArray withoutBigIntegers(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size() + paddingNeeded());
    out.append(bytes);
    char *d = out.data();
    const qsizetype n = out.size();
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        // A number: its digits before any fraction or exponent decide.
        const qsizetype start = i;
        qsizetype j = c == '-' ? i + 1 : i;
        const qsizetype digitsFrom = j;
        while (j < n && d[j] >= '0' && d[j] <= '9') ++j;
        const qsizetype digits = j - digitsFrom;
        const bool integer = j >= n || (d[j] != '.' && d[j] != 'e' && d[j] != 'E');
        qsizetype end = j;
        while (end < n && (std::isdigit(static_cast<unsigned char>(d[end])) || d[end] == '.' || d[end] == 'e' || d[end] == 'E'
                           || d[end] == '+' || d[end] == '-'))
            ++end;
        if (integer && digits >= 19) {
            d[start] = '0';
            for (qsizetype k = start + 1; k < end; ++k) d[k] = ' ';
        }
        i = end - 1;
    }
    return out;
}

} // namespace

struct IndexDocument::Document {
    dom::parser parser;
    std::vector<dom::object> entries;
    QStringList ids; // a fresh random id per entry
};

IndexDocument::IndexDocument(const QByteArray &bytes) : d(std::make_unique<Document>()) {
    // The bytes to read: a byte-order mark is no part of the JSON text.
    const qsizetype skip = bytes.startsWith(kByteOrderMark) ? 3 : 0;
    const auto parseFrom = [this, skip](const QByteArray &b, dom::element *root) {
        const bool padded = b.capacity() - b.size() >= paddingNeeded();
        return d->parser.parse(b.constData() + skip, size_t(b.size() - skip), !padded).get(*root);
    };
    dom::element root;
    auto error = parseFrom(bytes, &root);
    // The reader refuses a number it cannot hold (an integer beyond 64 bits) with NUMBER_ERROR.
    if (error == simdjson::NUMBER_ERROR) error = parseFrom(withoutBigIntegers(bytes), &root);
    if (error) throw JsonReadError(QString::fromUtf8(simdjson::error_message(error)));
    if (root.is_object()) throw CaskError::invalidAPIResponse();
    dom::array entries;
    // The reader takes only an array or an object at the root, like the platform's JSON reader.
    if (root.get(entries) != simdjson::SUCCESS) throw JsonReadError(QStringLiteral("top-level value is not an array or object"));
    d->entries.reserve(entries.size());
    for (dom::element e : entries) {
        dom::object o;
        if (e.get(o) != simdjson::SUCCESS) throw CaskError::invalidAPIResponse();
        d->entries.push_back(o);
    }
    d->ids = randomUuids(qsizetype(d->entries.size()));
}

IndexDocument::~IndexDocument() = default;

size_t IndexDocument::size() const { return d->entries.size(); }

IndexCasks IndexDocument::read(size_t begin, size_t end) const {
    IndexCasks out;
    out.current.reserve(qsizetype(end - begin));
    for (size_t i = begin; i < end; ++i) {
        bool withdrawn = false;
        auto cask = parseCask(d->entries[i], d->ids[qsizetype(i)], &withdrawn);
        if (!cask) continue;
        if (withdrawn) {
            out.withdrawnAt.push_back(out.current.size() + out.withdrawn.size());
            out.withdrawn.append(std::move(*cask));
        } else {
            out.current.append(std::move(*cask));
        }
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
