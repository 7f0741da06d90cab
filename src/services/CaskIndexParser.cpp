#include "services/CaskIndexParser.h"

#include "model/CaskError.h"
#include "model/Hashing.h"

#include "services/ParallelSlices.h"
#include "services/TextBlock.h"

#include <QRandomGenerator>
#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZENDRY_WIDE_CLASSIFIERS
#endif

namespace zendry::caskindex {

namespace dom = simdjson::dom;

namespace {

using TextList = QVarLengthArray<std::string_view, 4>;

// Random bits for ids, which only have to differ: the shared, securely seeded generator. (The
// system's generator asks the processor for every word, which costs microseconds each on a
// virtual machine: more than the rest of making a cask.)
void fillRandom(std::vector<quint32> &words) {
    if (!words.empty()) QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
}

std::optional<std::string_view> asString(dom::element e) {
    std::string_view s;
    if (e.get(s) == simdjson::SUCCESS) return s;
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

// The strings of an array of strings; none for any other value.
TextList stringList(dom::element e) {
    TextList out;
    if (auto a = arrayOf(e, dom::element_type::STRING))
        for (dom::element x : *a) out.push_back(*asString(x));
    return out;
}

// The value under a key of an object, when the key is there (whatever its value, null included).
std::optional<dom::element> field(dom::object o, std::string_view key) {
    dom::element e;
    if (o.at_key(key).get(e) == simdjson::SUCCESS) return e;
    return std::nullopt;
}

constexpr char16_t kApplications[] = u"/Applications/";
constexpr qsizetype kApplicationsSize = sizeof(kApplications) / sizeof(char16_t) - 1;

// An installer as the entry gives it: an app's path is its name under /Applications/.
struct InstallerText {
    Cask::InstallerType type;
    std::string_view text;
    bool inApplications = false;
};
using InstallerList = QVarLengthArray<InstallerText, 4>;

// The keys of an artifact that are read, found in one walk over it (the first of duplicates wins).
struct Artifact {
    std::optional<dom::element> installer, app, uninstall, pkg;

    Artifact() = default;
    explicit Artifact(dom::object o) {
        for (dom::key_value_pair kv : o) {
            const std::string_view k = kv.key;
            std::optional<dom::element> *slot = k == "app" ? &app : k == "pkg" ? &pkg : k == "installer" ? &installer : k == "uninstall" ? &uninstall : nullptr;
            if (slot && !*slot) *slot = kv.value;
        }
    }
};

struct Artifacts {
    QVarLengthArray<Artifact, 8> items; // no allocation for the artifacts of most casks
};

InstallerList parseInstallers(const Artifacts &artifacts) {
    InstallerList out;
    for (const Artifact &artifact : artifacts.items) {
        if (const auto &inst = artifact.installer) {
            if (auto objects = arrayOf(*inst, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    dom::object o = x.get_object().value_unsafe();
                    if (auto manual = field(o, "manual"); manual && asString(*manual)) {
                        out.push_back({Cask::InstallerType::Manual, *asString(*manual)});
                    } else if (auto pkg = field(o, "pkg"); pkg && asString(*pkg)) {
                        out.push_back({Cask::InstallerType::Pkg, *asString(*pkg)});
                    }
                }
            }
        }
        if (const auto &app = artifact.app) {
            if (auto names = arrayOf(*app, dom::element_type::STRING))
                for (dom::element x : *names) out.push_back({Cask::InstallerType::App, *asString(x), true});
        }
        if (const auto &uninstall = artifact.uninstall) {
            if (auto objects = arrayOf(*uninstall, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    auto del = field(x.get_object().value_unsafe(), "delete");
                    if (!del) continue;
                    if (auto paths = arrayOf(*del, dom::element_type::STRING)) {
                        for (dom::element p : *paths) {
                            const std::string_view s = *asString(p);
                            if (s.size() >= 4 && s.substr(s.size() - 4) == ".app") out.push_back({Cask::InstallerType::App, s});
                        }
                    }
                }
            }
        }
    }
    return out;
}

TextList parseAppTargets(const Artifacts &artifacts) {
    TextList out;
    for (const Artifact &artifact : artifacts.items) {
        const auto &app = artifact.app;
        dom::array elements;
        if (!app || app->get(elements) != simdjson::SUCCESS) continue;
        for (dom::element x : elements) {
            dom::object o;
            if (x.get(o) != simdjson::SUCCESS) continue;
            auto target = field(o, "target");
            if (!target) continue;
            auto t = asString(*target);
            if (!t) continue;
            if (t->find('.') != std::string_view::npos && t->find('/') == std::string_view::npos) out.push_back(*t);
        }
    }
    return out;
}

bool hasManualInstaller(const Artifacts &artifacts) {
    for (const Artifact &artifact : artifacts.items) {
        if (const auto &inst = artifact.installer) {
            if (auto objects = arrayOf(*inst, dom::element_type::OBJECT)) {
                for (dom::element x : *objects) {
                    dom::object o = x.get_object().value_unsafe();
                    if (field(o, "manual") || field(o, "pkg")) return true;
                }
            }
        }
        if (artifact.pkg) return true;
    }
    return false;
}

TextList parseUninstallPaths(const Artifacts &artifacts) {
    TextList out;
    for (const Artifact &artifact : artifacts.items) {
        const auto &uninstall = artifact.uninstall;
        if (!uninstall) continue;
        auto objects = arrayOf(*uninstall, dom::element_type::OBJECT);
        if (!objects) continue;
        for (dom::element x : *objects) {
            auto del = field(x.get_object().value_unsafe(), "delete");
            if (!del) continue;
            if (auto paths = arrayOf(*del, dom::element_type::STRING)) {
                for (dom::element p : *paths) out.push_back(*asString(p));
            } else if (auto one = asString(*del)) {
                out.push_back(*one);
            }
        }
    }
    return out;
}

bool boolValue(std::optional<dom::element> e) {
    bool b = false;
    return e && e->get(b) == simdjson::SUCCESS && b;
}

QStringList makeList(TextBlock &block, const TextList &texts) {
    QStringList out;
    out.reserve(texts.size());
    for (std::string_view text : texts) out.append(block.make(text));
    return out;
}

// Reads one index entry into a cask added to `out`; nothing is added when the entry lacks a token
// or version, or is a deprecated or disabled one and those are not wanted. `random` is 16 random
// bytes for its id.
void addCask(QList<Cask> &out, dom::object entry, const unsigned char *random, bool includeDeprecated) {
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

    const auto tokenText = token ? asString(*token) : std::nullopt;
    if (!tokenText) return;
    const auto versionText = version ? asString(*version) : std::nullopt;
    if (!versionText) return;
    if (!includeDeprecated && (boolValue(deprecated) || boolValue(disabled))) return;
    Cask &cask = out.emplaceBack();

    // Every text is found first, so that the block is made once, as large as they need.
    const auto homepageText = homepage ? asString(*homepage) : std::nullopt;
    const auto descText = desc ? asString(*desc) : std::nullopt;
    const TextList caveatTexts = caveats ? stringList(*caveats) : TextList();
    const TextList names = name ? stringList(*name) : TextList();
    Artifacts list;
    if (artifacts) {
        if (auto objects = arrayOf(*artifacts, dom::element_type::OBJECT)) {
            list.items.reserve(qsizetype(objects->size()));
            for (dom::element x : *objects) list.items.push_back(Artifact(x.get_object().value_unsafe()));
        }
    }
    const InstallerList installers = parseInstallers(list);
    const TextList targets = parseAppTargets(list);
    const TextList uninstallPaths = parseUninstallPaths(list);

    qsizetype units = TextBlock::uuidUnits + TextBlock::unitsFor(*tokenText) + TextBlock::unitsFor(*versionText);
    if (homepageText) units += TextBlock::unitsFor(*homepageText);
    if (descText) units += TextBlock::unitsFor(*descText);
    for (const TextList *texts : {&caveatTexts, &names, &targets, &uninstallPaths})
        for (std::string_view text : *texts) units += TextBlock::unitsFor(text);
    for (const InstallerText &installer : installers)
        units += TextBlock::unitsFor(installer.text) + (installer.inApplications ? kApplicationsSize : 0);
    TextBlock block(units);

    cask.id = block.makeUuid(random);
    cask.name = block.make(*tokenText);
    cask.version = block.make(*versionText);
    cask.rawVersion = cask.version;
    if (homepageText) cask.homepage = block.make(*homepageText);
    if (descText) cask.description = block.make(*descText);
    cask.caveats = makeList(block, caveatTexts);
    cask.officialNames = makeList(block, names);
    cask.installers.reserve(installers.size());
    for (const InstallerText &installer : installers)
        cask.installers.append({installer.type, block.make(installer.text, installer.inApplications ? QStringView(kApplications, kApplicationsSize) : QStringView())});
    cask.bundleIdentifiers = makeList(block, targets);

    const bool manual = hasManualInstaller(list);
    double confidence = list.items.empty() ? 0.5 : 0.8;
    if (cask.description) confidence += 0.1;
    if (manual) confidence += -0.2;
    confidence = std::max(std::min(confidence, 1.0), 0.0);
    cask.confidence = confidence;
    cask.manualInstaller = manual;
    cask.uninstallPaths = makeList(block, uninstallPaths);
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

// The text is looked at 64 bytes at a time, as bit masks: bit i of a mask stands for byte i of the
// block. Only the bytes that change the scanner's state cost a step of their own (the brackets and
// braces outside strings); a byte at a time, the scan cost about as much as reading the index.
struct BlockMasks {
    quint64 quote = 0;     // '"'
    quint64 backslash = 0; // '\\'
    quint64 open = 0;      // '{' or '['
    quint64 close = 0;     // '}' or ']'
};

Q_ALWAYS_INLINE BlockMasks classify(const char *block) {
    BlockMasks m;
#if defined(__SSE2__)
    // '[' and ']' are '{' and '}' without the 0x20 bit: one comparison finds both of a pair.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), lowerBit = _mm_set1_epi8(0x20);
    const __m128i openBrace = _mm_set1_epi8('{'), closeBrace = _mm_set1_epi8('}');
    const auto mask = [](__m128i a, __m128i b, __m128i c, __m128i d) {
        return quint64(unsigned(_mm_movemask_epi8(a))) | quint64(unsigned(_mm_movemask_epi8(b))) << 16
            | quint64(unsigned(_mm_movemask_epi8(c))) << 32 | quint64(unsigned(_mm_movemask_epi8(d))) << 48;
    };
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 48));
    const __m128i f0 = _mm_or_si128(v0, lowerBit), f1 = _mm_or_si128(v1, lowerBit), f2 = _mm_or_si128(v2, lowerBit),
                  f3 = _mm_or_si128(v3, lowerBit);
    m.quote = mask(_mm_cmpeq_epi8(v0, quote), _mm_cmpeq_epi8(v1, quote), _mm_cmpeq_epi8(v2, quote), _mm_cmpeq_epi8(v3, quote));
    m.open = mask(_mm_cmpeq_epi8(f0, openBrace), _mm_cmpeq_epi8(f1, openBrace), _mm_cmpeq_epi8(f2, openBrace),
                  _mm_cmpeq_epi8(f3, openBrace));
    m.close = mask(_mm_cmpeq_epi8(f0, closeBrace), _mm_cmpeq_epi8(f1, closeBrace), _mm_cmpeq_epi8(f2, closeBrace),
                   _mm_cmpeq_epi8(f3, closeBrace));
    const __m128i b0 = _mm_cmpeq_epi8(v0, backslash), b1 = _mm_cmpeq_epi8(v1, backslash), b2 = _mm_cmpeq_epi8(v2, backslash),
                  b3 = _mm_cmpeq_epi8(v3, backslash);
    // Backslashes are rare: their places are only worked out when the block has one.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3))) != 0) m.backslash = mask(b0, b1, b2, b3);
#else
    for (int i = 0; i < 64; ++i) {
        const quint64 bit = quint64(1) << i;
        switch (block[i]) {
        case '"': m.quote |= bit; break;
        case '\\': m.backslash |= bit; break;
        case '{': case '[': m.open |= bit; break;
        case '}': case ']': m.close |= bit; break;
        default: break;
        }
    }
#endif
    return m;
}

// The masks of `count` blocks of 64 bytes from `text`. Processors with wider registers classify a
// block in fewer steps; the right one is chosen once, when the first index is read.
using Classifier = void (*)(const char *text, size_t count, BlockMasks *out);

void classifyBlocks(const char *text, size_t count, BlockMasks *out) {
    for (size_t i = 0; i < count; ++i) out[i] = classify(text + 64 * i);
}

#if defined(ZENDRY_WIDE_CLASSIFIERS)
__attribute__((target("avx2"))) inline quint64 mask64(__m256i low, __m256i high) {
    return quint64(unsigned(_mm256_movemask_epi8(low))) | quint64(unsigned(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2"))) void classifyBlocksAvx2(const char *text, size_t count, BlockMasks *out) {
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'), lowerBit = _mm256_set1_epi8(0x20);
    const __m256i openBrace = _mm256_set1_epi8('{'), closeBrace = _mm256_set1_epi8('}');
    for (size_t i = 0; i < count; ++i, text += 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + 32));
        const __m256i f0 = _mm256_or_si256(v0, lowerBit), f1 = _mm256_or_si256(v1, lowerBit);
        out[i].quote = mask64(_mm256_cmpeq_epi8(v0, quote), _mm256_cmpeq_epi8(v1, quote));
        out[i].backslash = mask64(_mm256_cmpeq_epi8(v0, backslash), _mm256_cmpeq_epi8(v1, backslash));
        out[i].open = mask64(_mm256_cmpeq_epi8(f0, openBrace), _mm256_cmpeq_epi8(f1, openBrace));
        out[i].close = mask64(_mm256_cmpeq_epi8(f0, closeBrace), _mm256_cmpeq_epi8(f1, closeBrace));
    }
}

__attribute__((target("avx512bw"))) void classifyBlocksAvx512(const char *text, size_t count, BlockMasks *out) {
    const __m512i quote = _mm512_set1_epi8('"'), backslash = _mm512_set1_epi8('\\'), lowerBit = _mm512_set1_epi8(0x20);
    const __m512i openBrace = _mm512_set1_epi8('{'), closeBrace = _mm512_set1_epi8('}');
    for (size_t i = 0; i < count; ++i, text += 64) {
        const __m512i v = _mm512_loadu_si512(text);
        const __m512i folded = _mm512_or_si512(v, lowerBit);
        out[i].quote = _mm512_cmpeq_epi8_mask(v, quote);
        out[i].backslash = _mm512_cmpeq_epi8_mask(v, backslash);
        out[i].open = _mm512_cmpeq_epi8_mask(folded, openBrace);
        out[i].close = _mm512_cmpeq_epi8_mask(folded, closeBrace);
    }
}
#endif

Classifier blockClassifier() {
    static const Classifier chosen = [] {
#if defined(ZENDRY_WIDE_CLASSIFIERS)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw")) return &classifyBlocksAvx512;
        if (__builtin_cpu_supports("avx2")) return &classifyBlocksAvx2;
#endif
        return &classifyBlocks;
    }();
    return chosen;
}

// Bit i set when an odd number of bits at or below i are set: set from an opening quote up to the
// byte before its closing quote.
quint64 prefixXor(quint64 x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The bytes a backslash escapes in a block. In a run of backslashes every other one escapes the
// byte after it; `carry` is 1 when the block before ended with a backslash that escapes this
// block's first byte, and is set for the next block.
quint64 escapedBytes(quint64 backslash, quint64 &carry) {
    if (backslash == 0 && carry == 0) return 0;
    constexpr quint64 evenBits = 0x5555555555555555ULL;
    backslash &= ~carry; // an escaped backslash escapes nothing
    const quint64 followsEscape = (backslash << 1) | carry;
    // Adding the start of each run that begins on an odd bit carries through the run, which tells
    // the runs that begin on even bits from the others.
    const quint64 oddStarts = backslash & ~evenBits & ~followsEscape;
    quint64 evenStartingRuns = 0;
    carry = __builtin_add_overflow(oddStarts, backslash, &evenStartingRuns) ? 1 : 0;
    return (evenBits ^ (evenStartingRuns << 1)) & followsEscape;
}

// True when [p, end) holds nothing but blanks and, when `separator`, one comma among them.
bool isGap(const char *p, const char *end, bool separator) {
    bool comma = false;
    for (; p < end; ++p) {
        if (isJsonSpace(*p)) continue;
        if (*p != ',' || !separator || comma) return false;
        comma = true;
    }
    return comma == separator;
}

// Where each entry of the root array lies in the text: the ranges of its elements, when the text
// is an array of objects separated by commas with nothing but blanks around (the form of every
// index). Only the brackets, braces and strings are followed; what lies inside an entry is for the
// reader to check. None for any other text, which is then read as one document.
std::optional<std::vector<IndexDocument::EntryRange>> entryRanges(const char *text, qsizetype size) {
    const char *p = text;
    const char *const end = text + size;
    while (p < end && isJsonSpace(*p)) ++p;
    if (p == end || *p != '[') return std::nullopt;
    std::vector<IndexDocument::EntryRange> ranges;
    int depth = 0;                   // 0 between the root's elements
    const char *gap = p + 1;         // where the text between two elements begins
    const char *entry = nullptr;     // where the element being read begins
    quint64 escapeCarry = 0, inStringCarry = 0;
    const Classifier classifyAll = blockClassifier();
    BlockMasks masks[64];
    char tail[64];
    for (const char *at = p + 1; at < end;) {
        size_t count = std::min<size_t>(size_t(end - at) / 64, std::size(masks));
        if (count > 0) {
            classifyAll(at, count, masks);
        } else {
            // The last bytes, with blanks after them: nothing past the text is read.
            std::fill(std::copy(at, end, tail), tail + 64, ' ');
            classifyAll(tail, 1, masks);
            count = 1;
        }
        for (size_t b = 0; b < count; ++b, at += 64) {
            const BlockMasks &m = masks[b];
            const quint64 quotes = m.quote & ~escapedBytes(m.backslash, escapeCarry);
            const quint64 inString = prefixXor(quotes) ^ inStringCarry;
            inStringCarry = quint64(qint64(inString) >> 63);
            const quint64 opens = m.open & ~inString;
            for (quint64 structural = opens | (m.close & ~inString); structural; structural &= structural - 1) {
                const int bit = std::countr_zero(structural);
                // Counted from the masks, without a branch per bracket.
                const int step = int((opens >> bit) & 1) * 2 - 1;
                if (depth > 0) {
                    depth += step;
                    if (depth == 0) {
                        const char *const last = at + bit;
                        ranges.push_back({size_t(entry - text), size_t(last + 1 - entry)});
                        gap = last + 1;
                    }
                    continue;
                }
                const char *const q = at + bit;
                if (step > 0) {
                    if (*q != '{' || !isGap(gap, q, !ranges.empty())) return std::nullopt;
                    entry = q;
                    depth = 1;
                } else {
                    // The root's end: nothing but blanks may follow.
                    if (*q != ']' || !isGap(gap, q, false) || !isGap(q + 1, end, false)) return std::nullopt;
                    return ranges;
                }
            }
        }
    }
    return std::nullopt;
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

} // namespace

// Either the text and where its entries lie (each entry is read by itself, so reading needs a
// parser only as large as the largest entry, not one as large as the index), or the whole
// document for a text of another form.
struct IndexDocument::Document {
    QByteArray bytes;
    qsizetype skip = 0; // a byte-order mark
    std::vector<EntryRange> ranges;
    std::unique_ptr<WholeDocument> whole;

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
}

IndexDocument::~IndexDocument() = default;

size_t IndexDocument::size() const { return d->whole ? d->whole->size() : d->ranges.size(); }

QList<Cask> IndexDocument::read(size_t begin, size_t end, bool includeDeprecated) const {
    QList<Cask> out;
    out.reserve(qsizetype(end - begin));
    // 16 random bytes per entry, for a fresh id.
    std::vector<quint32> random((end - begin) * 4);
    fillRandom(random);
    const auto idOf = [&](size_t i) { return reinterpret_cast<const unsigned char *>(&random[(i - begin) * 4]); };
    if (d->whole) {
        for (size_t i = begin; i < end; ++i) addCask(out, d->whole->entry(i), idOf(i), includeDeprecated);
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
            QList<Cask> slice;
            for (size_t k = begin; k < std::min(end, whole.size()); ++k) addCask(slice, whole.entry(k), idOf(k), includeDeprecated);
            return slice;
        }
        addCask(out, root.get_object().value_unsafe(), idOf(i), includeDeprecated);
    }
    return out;
}

QList<Cask> IndexReading::join(std::vector<QList<Cask>> parts) const {
    if (parts.size() == 1) return std::move(parts.front());
    qsizetype total = 0;
    for (const QList<Cask> &p : parts) total += p.size();
    QList<Cask> out;
    out.reserve(total);
    for (QList<Cask> &p : parts)
        for (Cask &c : p) out.append(std::move(c));
    return out;
}

QList<Cask> IndexParser::parse(const QByteArray &bytes, bool includeDeprecated) {
    return runSliced(IndexReading{std::make_shared<const IndexDocument>(bytes), includeDeprecated});
}

QList<Cask> parseCasks(const QByteArray &bytes, bool includeDeprecated) {
    IndexParser parser;
    return parser.parse(bytes, includeDeprecated);
}

} // namespace zendry::caskindex
