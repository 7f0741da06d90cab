#include "services/CaskIndexParser.h"

#include "model/CaskError.h"

#include "services/ParallelSlices.h"

#include <QRandomGenerator>

#include <simdjson.h>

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

// One index entry, or none when it lacks a token or version or is filtered out.
std::optional<Cask> parseCask(dom::object entry, bool includeDeprecated, const QString &id) {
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
    if (!includeDeprecated && (boolValue(deprecated) || boolValue(disabled))) return std::nullopt;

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

IndexParser::IndexParser() : m_parser(std::make_unique<dom::parser>()) {}
IndexParser::~IndexParser() = default;

QList<Cask> IndexParser::parse(const QByteArray &bytes, bool includeDeprecated) {
    const bool padded = bytes.capacity() - bytes.size() >= paddingNeeded();
    dom::element root;
    if (auto error = m_parser->parse(bytes.constData(), size_t(bytes.size()), !padded).get(root))
        throw JsonReadError(QString::fromUtf8(simdjson::error_message(error)));
    if (root.is_object()) throw CaskError::invalidAPIResponse();
    dom::array entries;
    // The reader takes only an array or an object at the root, like the platform's JSON reader.
    if (root.get(entries) != simdjson::SUCCESS) throw JsonReadError(QStringLiteral("top-level value is not an array or object"));
    for (dom::element e : entries)
        if (!e.is_object()) throw CaskError::invalidAPIResponse();

    std::vector<dom::object> objects;
    objects.reserve(entries.size());
    for (dom::element e : entries) objects.push_back(e.get_object().value_unsafe());
    const QStringList ids = randomUuids(qsizetype(objects.size()));

    // Turning entries into casks is most of the work and reads the document only: a large index
    // is split into slices that are made side by side, then joined in index order.
    const auto convert = [&](size_t begin, size_t end) {
        QList<Cask> out;
        out.reserve(qsizetype(end - begin));
        for (size_t i = begin; i < end; ++i)
            if (auto cask = parseCask(objects[i], includeDeprecated, ids[qsizetype(i)])) out.append(std::move(*cask));
        return out;
    };
    const size_t count = objects.size();
    const size_t slices = sliceCount(count, 512);
    if (slices <= 1) return convert(0, count);
    std::vector<QList<Cask>> parts(slices);
    forEachSlice(count, slices, [&](size_t begin, size_t end, size_t slice) { parts[slice] = convert(begin, end); });
    QList<Cask> casks;
    qsizetype total = 0;
    for (const auto &p : parts) total += p.size();
    casks.reserve(total);
    for (auto &p : parts)
        for (Cask &c : p) casks.append(std::move(c));
    return casks;
}

QList<Cask> parseCasks(const QByteArray &bytes, bool includeDeprecated) {
    IndexParser parser;
    return parser.parse(bytes, includeDeprecated);
}

} // namespace zendry::caskindex
