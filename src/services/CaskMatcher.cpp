/*
 * Builds lookup structures over a list of casks and uses them to match an installed app to casks.
 * `CaskCatalogue::make` fills `LookupTables` (exact, official and transformed names) and
 * `PreparedCasks` (per-cask keys, token prefix and four-unit gram indexes, installer and uninstall
 * path tables); both are built slice by slice through `runSliced` and then joined.
 * `findCaskOptions` gathers candidates from the tables and a token substring scan, scores them
 * with `matchScore`, falls back to path matches when none pass, then sorts, caps and sets
 * confidence. `InstalledCaskIndex` answers a single best match among installed tokens, and
 * `MatchDataCache` hands back built structures through weak pointers while something else still
 * holds them.
 */
#include "services/CaskMatcher.h"

#include "services/CaskIndexParser.h"
#include "services/ParallelSlices.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zendry::caskmatch {

namespace {

// Size of the candidate pool past which the substring scan in findCandidates stops adding casks.
constexpr qsizetype kScanLimit = 50;
// After sorting, findCaskOptions keeps at most this many options.
constexpr int kMaxOptions = 5;
// A score must be strictly above this to become an option or a best match; exactly 0.5 is
// rejected.
constexpr double kAcceptAbove = 0.5;
// The lower bar applied to fallback results; it is used only when no candidate passed
// kAcceptAbove.
constexpr double kFallbackAcceptAbove = 0.4;
// Scores this close count as tied in sortOptions: 0.82 and 0.79 tie, so the non-variant and then
// the shorter name goes first; 0.82 and 0.70 are ordered by score.
constexpr double kTieBand = 0.05;

// True for an empty string; any UTF-16 unit at or above 0x80 makes it false.
bool isAsciiText(const QString &s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Packs the four units at at..at+3 into one value, first unit in the low 16 bits; the caller must
// ensure four units exist there. Two values are equal exactly when those four units are.
quint64 packPrefix(QStringView s, qsizetype at) {
    return quint64(s[at].unicode()) | quint64(s[at + 1].unicode()) << 16 | quint64(s[at + 2].unicode()) << 32
        | quint64(s[at + 3].unicode()) << 48;
}

// Sorts ascending and drops repeats, so a cask found by several keys is kept once.
void sortUnique(std::vector<int> &v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Appends, without clearing `out`, every value stored under `key`.
void appendAll(std::vector<int> *out, const FlatStringIndex &map, const QString &key) { map.appendValues(key, out); }

// Sorts entries by a 64-bit key whose values are spread evenly (a hash), keeping equal keys in
// the order they had: the entries are dealt into buckets by the key's top bits (about one entry per
// bucket), and what is left out of order, inside a bucket, is put right by an insertion sort. This
// costs a fraction of a comparison sort.
template<typename T, typename Key>
void sortBySpreadKey(std::vector<T> &entries, Key key) {
    const size_t n = entries.size();
    // About one bucket per entry, at most 65536: 1000 entries give bit_width 10, so 1024 buckets
    // picked by the key's top 10 bits. An empty vector still gets one bit and runs through
    // harmlessly.
    const int bits = std::clamp(int(std::bit_width(n)), 1, 16);
    const int shift = 64 - bits;
    // One extra slot so that, after the prefix sum, next[b] is where bucket b starts.
    std::vector<quint32> next((size_t(1) << bits) + 1, 0);
    for (const T &e : entries) ++next[size_t(key(e) >> shift) + 1];
    for (size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    std::vector<T> sorted(n);
    // Entries are dealt in their current order, so within a bucket equal keys stay in order.
    for (const T &e : entries) sorted[next[size_t(key(e) >> shift)]++] = e;
    // Only the disorder inside buckets is left; the strict comparison never moves an entry past an
    // equal key, which keeps the sort stable.
    for (size_t i = 1; i < n; ++i) {
        const T e = sorted[i];
        size_t j = i;
        for (; j > 0 && key(sorted[j - 1]) > key(e); --j) sorted[j] = sorted[j - 1];
        sorted[j] = e;
    }
    entries = std::move(sorted);
}

// A hash of the four UTF-16 units at `at`, spread over 32 bits.
quint32 gramHash(QStringView s, qsizetype at) { return quint32((packPrefix(s, at) * 0x9E3779B97F4A7C15ull) >> 32); }

// Records `position` under `key`; the table needs finish() before it is read.
void index(FlatStringIndex &map, const QString &key, int position) { map.add(key, position); }

// A set of casks under value equality, in insertion order.
class CandidateSet {
public:
    // Rejects a ref to the same list slot, or to a cask equal by value to one already held, found
    // among members with the same id; returns whether the ref was added.
    bool insert(const CaskRef &ref) {
        const Cask &cask = ref.cask();
        for (auto it = m_byId.constFind(cask.id); it != m_byId.cend() && it.key() == cask.id; ++it) {
            const CaskRef &m = m_members[size_t(*it)];
            if ((m.list == ref.list && m.index == ref.index) || m.cask() == cask) return false;
        }
        m_byId.insert(cask.id, int(m_members.size()));
        m_members.push_back(ref);
        return true;
    }
    qsizetype size() const { return qsizetype(m_members.size()); }
    // Moves the members out; call it once, after the last insert.
    std::vector<CaskRef> take() { return std::move(m_members); }

private:
    std::vector<CaskRef> m_members;
    // Id to member positions; several members can share an id when their casks differ.
    QMultiHash<QString, int> m_byId;
};

} // namespace

// --- FlatStringIndex -------------------------------------------------------------------------

quint32 FlatStringIndex::hashOf(QStringView key) {
    // Qt's own hash of the text, with a fixed seed (the tables live only in this process), folded
    // to 32 bits.
    const quint64 h = quint64(qHash(key, 0));
    // Folds the 64-bit hash to 32 bits by xoring its halves, so both halves count.
    return quint32(h ^ (h >> 32));
}

// Appends without sorting: each entry records the hash, the value and where the key's text lies in
// the one shared UTF-16 buffer. Offsets and lengths are 32-bit.
void FlatStringIndex::add(QStringView key, int value) {
    m_entries.push_back({hashOf(key), value, quint32(m_text.size()), quint32(key.size())});
    m_text.append(key.utf16(), size_t(key.size()));
}

void FlatStringIndex::finish() {
    // Sorts by hash; equal hashes keep the order they were added in, which merge relies on too.
    sortBySpreadKey(m_entries, [](const Entry &e) { return quint64(e.hash) << 32; });
    // Kept as long as the catalogue: no room left over from growing.
    m_text.shrink_to_fit();
}

// Both sides must already be finished. The later text is appended and its offsets shifted: with
// 100 units here, a later entry at offset 7 moves to 107.
void FlatStringIndex::merge(FlatStringIndex &&later) {
    if (later.m_entries.empty()) return;
    // Nothing to merge into: take the other index whole, text and all.
    if (m_entries.empty()) {
        *this = std::move(later);
        return;
    }
    const auto shift = quint32(m_text.size());
    m_text.reserve(m_text.size() + later.m_text.size());
    m_text += later.m_text;
    for (Entry &e : later.m_entries) e.offset += shift;
    // A stable merge: under one hash, this index's entries come first.
    std::vector<Entry> merged(m_entries.size() + later.m_entries.size());
    std::merge(m_entries.begin(), m_entries.end(), later.m_entries.begin(), later.m_entries.end(), merged.begin(),
               [](const Entry &a, const Entry &b) { return a.hash < b.hash; });
    m_entries = std::move(merged);
}

// Every value under the key, in the order forEach reports them; empty when the key is absent.
QList<int> FlatStringIndex::values(QStringView key) const {
    QList<int> out;
    forEach(key, [&out](int v) { out << v; });
    return out;
}

// The value forEach reports last, or -1 when the key is absent.
int FlatStringIndex::lastValue(QStringView key) const {
    int last = -1;
    forEach(key, [&last](int v) { last = v; });
    return last;
}

// --- PreparedCasks ----------------------------------------------------------------------------

std::vector<CaskKeys> PreparedCasks::Build::slice(size_t begin, size_t end) const {
    // One CaskKeys per cask of [begin, end), in list order.
    std::vector<CaskKeys> keys;
    keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) keys.push_back(CaskKeys::make(casks.at(qsizetype(i))));
    return keys;
}

// Parts are appended in slice order so that m_keys[i] belongs to m_casks[i]; a single part is
// moved in whole.
std::shared_ptr<const PreparedCasks> PreparedCasks::Build::join(std::vector<std::vector<CaskKeys>> parts) const {
    std::shared_ptr<PreparedCasks> p(new PreparedCasks);
    p->m_casks = casks;
    const qsizetype n = casks.size();
    if (parts.size() == 1) {
        p->m_keys = std::move(parts.front());
    } else {
        p->m_keys.reserve(size_t(n));
        for (auto &part : parts) std::move(part.begin(), part.end(), std::back_inserter(p->m_keys));
    }
    for (qsizetype i = 0; i < n; ++i) {
        const CaskKeys &k = p->m_keys[size_t(i)];
        // One non-ASCII token turns off the ASCII shortcut in scanMatches for the whole list.
        if (!isAsciiText(k.tokenLower)) p->m_allTokensAscii = false;
        // Only long tokens get prefix and gram entries: a token of n units gives n - 3 grams, so
        // "firefox" gives four.
        if (k.tokenLong) {
            p->m_tokensByPrefix.push_back({packPrefix(k.tokenLower, 0), int(i)});
            for (qsizetype at = 0; at + 4 <= k.tokenLower.size(); ++at) p->m_tokenGrams.push_back({gramHash(k.tokenLower, at), int(i)});
        }
        for (const CaskKeys::Path &a : k.apps) {
            index(p->m_appFile, a.fileLower, int(i));
            index(p->m_appBase, a.baseLower, int(i));
        }
        for (const CaskKeys::Path &u : k.uninstall) {
            index(p->m_uninstallFile, u.fileLower, int(i));
            index(p->m_uninstallBase, u.baseLower, int(i));
        }
    }
    // Stable, so tokens sharing their first four units stay in cask order.
    std::stable_sort(p->m_tokensByPrefix.begin(), p->m_tokensByPrefix.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // By hash, each token once under a hash (the tokens were added in order, and the sort keeps it).
    sortBySpreadKey(p->m_tokenGrams, [](const std::pair<quint32, int> &e) { return quint64(e.first) << 32; });
    // Drops repeated (hash, cask) pairs, such as a token holding the same four units twice; the
    // stable sort keeps each cask's pairs under one hash next to each other.
    p->m_tokenGrams.erase(std::unique(p->m_tokenGrams.begin(), p->m_tokenGrams.end()), p->m_tokenGrams.end());
    p->m_tokenGrams.shrink_to_fit();
    // Each path table is sorted once all casks have been added.
    for (FlatStringIndex *x : {&p->m_appFile, &p->m_appBase, &p->m_uninstallFile, &p->m_uninstallBase}) x->finish();
    return p;
}

// The casks are split into slices, keyed by Build::slice and joined by Build::join.
std::shared_ptr<const PreparedCasks> PreparedCasks::make(QList<Cask> casks) { return runSliced(Build{std::move(casks)}); }

// Compares identity, not contents: same size and the same shared data. Two empty lists always
// count as the same.
bool PreparedCasks::isSameList(const QList<Cask> &other) const {
    if (other.size() != m_casks.size()) return false;
    return other.isEmpty() || other.constData() == m_casks.constData();
}

void PreparedCasks::tokensContaining(const QString &needle, std::vector<int> *out) const {
    // Too short for a gram: every token is searched, long or not; scanMatches drops the short ones
    // afterwards.
    if (needle.size() < 4) {
        for (qsizetype i = 0; i < size(); ++i)
            if (m_keys[size_t(i)].tokenLower.contains(needle)) out->push_back(int(i));
        return;
    }
    // A token that contains the text contains its first four units: only those are looked at.
    const quint32 h = gramHash(needle, 0);
    // The run of grams with the needle's hash; collisions are weeded out by the contains check,
    // and each token appears at most once in the run.
    auto it = std::lower_bound(m_tokenGrams.begin(), m_tokenGrams.end(), h, [](const auto &e, quint32 v) { return e.first < v; });
    for (; it != m_tokenGrams.end() && it->first == h; ++it)
        if (m_keys[size_t(it->second)].tokenLower.contains(needle)) out->push_back(it->second);
}

// Finds tokens that occur in the haystack by starting at each position with four units left: at
// "google chrome" position 7, "chro" finds the token "chrome". A token can be reported more than
// once; callers dedupe.
void PreparedCasks::tokensContainedIn(const QString &haystack, std::vector<int> *out) const {
    const QStringView h(haystack);
    for (qsizetype i = 0; i + 4 <= h.size(); ++i) {
        const quint64 key = packPrefix(h, i);
        auto it = std::lower_bound(m_tokensByPrefix.begin(), m_tokensByPrefix.end(), key, [](const auto &e, quint64 v) { return e.first < v; });
        for (; it != m_tokensByPrefix.end() && it->first == key; ++it)
            if (h.mid(i).startsWith(m_keys[size_t(it->second)].tokenLower)) out->push_back(it->second);
    }
}

// Tokens containing, or contained in, the app's name or display name; only long tokens, sorted and
// unique. An app whose names are not long gets no hits.
std::vector<int> PreparedCasks::scanMatches(const AppKeys &app) const {
    std::vector<int> hits;
    if (!app.namesLong) return hits;
    // An ASCII token cannot contain a name with other characters.
    for (const QString *name : {&app.nameLower, &app.displayLower}) {
        // A display name equal to the name would only repeat the same hits.
        if (name == &app.displayLower && app.displayLower == app.nameLower) break;
        if (!m_allTokensAscii || isAsciiText(*name)) tokensContaining(*name, &hits);
        tokensContainedIn(*name, &hits);
    }
    // The short-needle path of tokensContaining can report short tokens; they are not kept.
    hits.erase(std::remove_if(hits.begin(), hits.end(), [this](int i) { return !m_keys[size_t(i)].tokenLong; }), hits.end());
    sortUnique(hits);
    return hits;
}

// Exact matches of the app's compact file and base names, against the installer path tables and
// the uninstall tables separately; each output is sorted and unique.
void PreparedCasks::fallbackMatches(const AppKeys &app, std::vector<int> *byInstaller, std::vector<int> *byUninstall) const {
    appendAll(byInstaller, m_appFile, app.compactFileLower);
    appendAll(byInstaller, m_appBase, app.compactBaseLower);
    sortUnique(*byInstaller);
    appendAll(byUninstall, m_uninstallFile, app.compactFileLower);
    appendAll(byUninstall, m_uninstallBase, app.compactBaseLower);
    sortUnique(*byUninstall);
}

// --- Tables -----------------------------------------------------------------------------------

namespace {

// Adds a lowered name and its transformed form to the tables. ASCII names, nearly all, are
// lowered and transformed on the stack: no string is made for a key.
void addName(FlatStringIndex &byName, FlatStringIndex &transformed, const QString &name, int position) {
    QVarLengthArray<char16_t, 128> low(name.size());
    QString made;
    QStringView key(low.data(), low.size());
    if (!loweredAscii(name, low.data())) key = made = lowered(name);
    byName.add(key, position);
    QVarLengthArray<char16_t, 160> shape;
    appendTransformedName(key, shape);
    transformed.add(QStringView(shape.data(), shape.size()), position);
}

} // namespace

LookupTables LookupTables::Build::slice(size_t begin, size_t end) const {
    LookupTables t;
    for (size_t i = begin; i < end; ++i) {
        const Cask &cask = casks.at(qsizetype(i));
        addName(t.caskName, t.transformedName, cask.name, int(i));
        for (const QString &official : cask.officialNames) addName(t.officialName, t.transformedName, official, int(i));
    }
    // Each slice sorts its own entries; the join only merges them.
    t.caskName.finish();
    t.transformedName.finish();
    t.officialName.finish();
    return t;
}

LookupTables LookupTables::Build::join(std::vector<LookupTables> parts) const {
    LookupTables t;
    for (LookupTables &part : parts) {
        t.caskName.merge(std::move(part.caskName));
        t.transformedName.merge(std::move(part.transformedName));
        t.officialName.merge(std::move(part.officialName));
    }
    return t;
}

LookupTables LookupTables::build(const QList<Cask> &casks) { return runSliced(Build{casks}); }

std::shared_ptr<const CaskCatalogue> CaskCatalogue::make(QList<Cask> casks) {
    auto c = std::make_shared<CaskCatalogue>();
    c->tables = LookupTables::build(casks);
    c->prepared = PreparedCasks::make(std::move(casks));
    return c;
}

// --- Candidates and fallback ------------------------------------------------------------------

std::vector<CaskRef> findCandidates(const AppKeys &app, const CaskCatalogue *catalogue, const PreparedCasks &all) {
    // Catalogue hits refer to the catalogue's prepared list and scan hits to `all`; the set drops
    // a cask already held under either list.
    CandidateSet set;
    if (catalogue) {
        const PreparedCasks *list = catalogue->prepared.get();
        const LookupTables &t = catalogue->tables;
        for (const QString *key : {&app.nameLower, &app.displayLower})
            if (const int i = t.caskName.lastValue(*key); i >= 0) set.insert({list, i});
        for (const QString *key : {&app.nameLower, &app.displayLower}) t.officialName.forEach(*key, [&](int i) { set.insert({list, i}); });
        for (const QString *key : {&app.nameTransformed, &app.displayTransformed})
            t.transformedName.forEach(*key, [&](int i) { set.insert({list, i}); });
    }
    // The scan walks the list in order and stops after the cask that makes the pool exceed the
    // limit; casks it does not add leave the pool as it was, so only its additions matter.
    if (all.size() > 0) {
        if (set.size() > kScanLimit) {
            if (app.namesLong) {
                const std::vector<int> hits = all.scanMatches(app);
                if (!hits.empty() && hits.front() == 0) set.insert({&all, 0});
            }
        } else {
            // Hits come in list order and the set is checked after each insert, so the pool ends
            // at most one past the limit.
            for (int i : all.scanMatches(app)) {
                set.insert({&all, i});
                if (set.size() > kScanLimit) break;
            }
        }
    }
    return set.take();
}

// Walks both sorted index lists together in ascending order. With byInstaller {3, 9} and
// byUninstall {3, 5}: 3 counts as an installer match and both advance, then 5 as uninstall, then 9
// as installer.
std::vector<CaskRef> fallbackSearch(const AppKeys &app, const QString &displayName, const PreparedCasks &all, const LogFunction &log) {
    std::vector<int> byInstaller, byUninstall;
    all.fallbackMatches(app, &byInstaller, &byUninstall);
    std::vector<CaskRef> result;
    QSet<QString> ids;
    auto inst = byInstaller.begin();
    auto unin = byUninstall.begin();
    while (inst != byInstaller.end() || unin != byUninstall.end()) {
        int next;
        bool installerFits;
        // Ties go to the installer list, and the uninstall list skips the same index so it is not
        // visited twice.
        if (unin == byUninstall.end() || (inst != byInstaller.end() && *inst <= *unin)) {
            next = *inst;
            installerFits = true;
            if (unin != byUninstall.end() && *unin == next) ++unin;
            ++inst;
        } else {
            next = *unin++;
            installerFits = false;
        }
        const Cask &cask = all.casks()[next];
        // An uninstall path counts only for a cask whose id the result does not hold yet.
        if (installerFits || !ids.contains(cask.id)) {
            result.push_back({&all, next});
            ids.insert(cask.id);
        }
    }
    // Logs only when something was found and a log function was given.
    if (!result.empty() && log)
        log(QStringLiteral("⚡ Fallback search found %1 matches for %2").arg(result.size()).arg(displayName));
    return result;
}

// --- Ordering ---------------------------------------------------------------------------------

namespace {

// The option with the two tie-break keys worked out once per option, not at each comparison.
struct SortEntry {
    ScoredOption option;
    bool variant = false;
    int characters = 0;
};

// True when the token starts with a different base of at least three characters followed by '@',
// '-' or '_': "firefox@nightly" is a variant of "firefox", "firefoxpwa" is not.
bool isVariantOfLowered(const QString &tokenLower, const QStringList &basesLower, const std::vector<bool> &baseLong) {
    for (qsizetype i = 0; i < basesLower.size(); ++i) {
        const QString &base = basesLower[i];
        if (base == tokenLower || !baseLong[size_t(i)]) continue;
        if (tokenLower.size() <= base.size() || !tokenLower.startsWith(base)) continue;
        const QChar next = tokenLower[base.size()];
        if (next == QLatin1Char('@') || next == QLatin1Char('-') || next == QLatin1Char('_')) return true;
    }
    return false;
}

} // namespace

// Variant status is judged against the given names; within kTieBand, non-variants come before
// variants and then fewer characters first; otherwise the higher score first.
void sortOptions(std::vector<ScoredOption> &options, const QStringList &tokens) {
    QStringList basesLower;
    std::vector<bool> baseLong;
    for (const QString &t : tokens) {
        basesLower << lowered(t);
        baseLong.push_back(hasAtLeastCharacters(basesLower.back(), 3));
    }
    std::vector<SortEntry> entries;
    entries.reserve(options.size());
    for (const ScoredOption &o : options) {
        const QString &name = o.ref.cask().name;
        entries.push_back({o, isVariantOfLowered(lowered(name), basesLower, baseLong), characterCount(name)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry &a, const SortEntry &b) {
        if (std::abs(a.option.score - b.option.score) <= kTieBand) {
            if (a.variant != b.variant) return !a.variant;
            return a.characters < b.characters;
        }
        return a.option.score > b.option.score;
    });
    // Writes the sorted order back; entries holds exactly one entry per option.
    for (size_t i = 0; i < entries.size(); ++i) options[i] = entries[i].option;
}

QList<Cask> findCaskOptions(const AppKeys &app, const QString &displayName, const CaskCatalogue *tables, const PreparedCasks &all,
                            const LogFunction &log) {
    std::vector<ScoredOption> accepted;
    for (const CaskRef &ref : findCandidates(app, tables, all)) {
        // Candidates are scored against their own keys, so a ref into either list scores the same
        // way.
        const double s = matchScore(app, ref.keys());
        if (s > kAcceptAbove) accepted.push_back({ref, s});
    }
    // Fallback paths are tried only when no candidate passed.
    if (accepted.empty()) {
        for (const CaskRef &ref : fallbackSearch(app, displayName, all, log)) {
            const double s = matchScore(app, ref.keys());
            if (s > kFallbackAcceptAbove) accepted.push_back({ref, s});
        }
    }
    // The bases are the accepted casks' own names, so "foo-beta" sorts after "foo" when both were
    // accepted and their scores tie.
    QStringList tokens;
    for (const ScoredOption &o : accepted) tokens << o.ref.cask().name;
    sortOptions(accepted, tokens);
    // Capping after sorting keeps the best five.
    if (accepted.size() > size_t(kMaxOptions)) accepted.resize(size_t(kMaxOptions));
    if (accepted.empty()) {
        if (log) log(QStringLiteral("✗ %1 → no cask options found").arg(displayName));
        return {};
    }
    QList<Cask> out;
    out.reserve(qsizetype(accepted.size()));
    for (size_t i = 0; i < accepted.size(); ++i) {
        Cask cask = accepted[i].ref.cask();
        const double s = accepted[i].score;
        // The first option keeps its score; the others get 0.9 of it, at most 0.95: a second
        // option at 0.8 gets 0.72.
        const double confidence = i == 0 ? s : std::min(s * 0.9, 0.95);
        cask.confidence = std::clamp(confidence, 0.0, 1.0);
        out << cask;
    }
    return out;
}

// --- Best match -------------------------------------------------------------------------------

std::shared_ptr<const InstalledCaskIndex> InstalledCaskIndex::make(const QList<Cask> &casks, const QStringList &tokens) {
    // For each installed token, finds the first cask whose name matches it after NFC and indexes
    // that cask's keys under the token's position.
    std::shared_ptr<InstalledCaskIndex> x(new InstalledCaskIndex);
    x->m_casks = casks;
    x->m_tokens = tokens;
    // The first cask of each installed token's name: only names that are tokens are kept.
    QHash<QString, int> first;
    // -1 marks a token not yet found; cask names that are not tokens are never added.
    for (const QString &token : tokens) first.insert(nfc(token), -1);
    for (qsizetype i = 0; i < casks.size(); ++i) {
        auto it = first.find(nfc(casks.at(i).name));
        // The first cask with the name wins; later ones are ignored.
        if (it != first.end() && *it < 0) *it = int(i);
    }

    // -1 stays for tokens without a cask; such tokens get no keys and are never scored.
    x->m_caskOfToken.resize(size_t(x->m_tokens.size()), -1);
    x->m_keysOfToken.resize(size_t(x->m_tokens.size()));
    for (qsizetype t = 0; t < x->m_tokens.size(); ++t) {
        const int cask = first.value(nfc(tokens.at(t)), -1);
        if (cask < 0) continue;
        x->m_caskOfToken[size_t(t)] = cask;
        const CaskKeys &k = x->m_keysOfToken[size_t(t)] = CaskKeys::make(casks.at(cask));
        const int pos = int(t);
        // Every key through which a score above 0.5 can arise.
        for (const CaskKeys::Path &u : k.uninstall) index(x->m_tokensByKey, u.path, pos);
        for (const CaskKeys::Path &u : k.uninstall) index(x->m_tokensByKey, u.fileLower, pos);
        for (const CaskKeys::Path &u : k.uninstall) index(x->m_tokensByKey, u.baseLower, pos);
        for (const CaskKeys::Path &a : k.apps) index(x->m_tokensByKey, a.path, pos);
        for (const CaskKeys::Path &a : k.apps) index(x->m_tokensByKey, a.fileLower, pos);
        for (const CaskKeys::Path &a : k.apps) index(x->m_tokensByKey, a.baseLower, pos);
        for (const CaskKeys::Path &a : k.apps) index(x->m_tokensByKey, a.versionFree, pos);
        for (const QString &o : k.officialLower) index(x->m_tokensByKey, o, pos);
        index(x->m_tokensByKey, k.tokenTransformed, pos);
        // Tokens whose cask has expandable uninstall entries are scored for every app, with no key
        // lookup.
        if (!k.expandableUninstall.isEmpty()) x->m_alwaysScored.push_back(pos);
    }
    // Lookups in findBestMatch need the table sorted.
    x->m_tokensByKey.finish();
    return x;
}

// Same shared list and equal tokens in the same order.
bool InstalledCaskIndex::isFor(const QList<Cask> &casks, const QStringList &tokens) const {
    const bool sameList = casks.size() == m_casks.size() && (casks.isEmpty() || casks.constData() == m_casks.constData());
    return sameList && tokens == m_tokens;
}

std::optional<Cask> InstalledCaskIndex::findBestMatch(const AppKeys &app) const {
    if (m_tokens.isEmpty()) return std::nullopt;
    // The always-scored tokens are scored whatever the app's keys.
    std::vector<int> positions = m_alwaysScored;
    for (const QString *key : {&app.bundlePath, &app.fileNameLower, &app.compactFileLower, &app.compactBaseLower, &app.nameLower,
                               &app.displayLower, &app.nameTransformed, &app.displayTransformed, &app.nameVersionFree,
                               &app.displayVersionFree})
        appendAll(&positions, m_tokensByKey, *key);
    // A token reached by several keys is scored once.
    sortUnique(positions);
    int best = -1;
    double bestScore = 0;
    for (int t : positions) {
        const double s = matchScore(app, m_keysOfToken[size_t(t)]);
        // Strictly greater: among equal best scores the lowest token position wins.
        if (s > kAcceptAbove && (best < 0 || s > bestScore)) {
            best = m_caskOfToken[size_t(t)];
            bestScore = s;
        }
    }
    if (best < 0) return std::nullopt;
    return m_casks.at(best);
}

// --- Cache ------------------------------------------------------------------------------------

namespace {

// The live entry that `fits`, dropping the expired ones on the way.
template<typename T, typename Fits>
std::shared_ptr<const T> findLive(std::vector<std::weak_ptr<const T>> &entries, Fits fits) {
    // The first live entry that fits wins; live entries that do not fit are kept, and only expired
    // ones are removed.
    std::shared_ptr<const T> found;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::weak_ptr<const T> &entry) {
                                     const auto live = entry.lock();
                                     if (live && !found && fits(*live)) found = live;
                                     return !live;
                                 }),
                  entries.end());
    return found;
}

} // namespace

// Null when no live prepared list was built from this same QList.
std::shared_ptr<const PreparedCasks> MatchDataCache::prepared(const QList<Cask> &casks) {
    return findLive(m_prepared, [&](const PreparedCasks &p) { return p.isSameList(casks); });
}

// Held weakly: the entry lasts only while a caller keeps its shared pointer.
void MatchDataCache::remember(const std::shared_ptr<const PreparedCasks> &prepared) { m_prepared.push_back(prepared); }

// Null unless a live index was built for this same list and equal tokens.
std::shared_ptr<const InstalledCaskIndex> MatchDataCache::installedIndex(const QList<Cask> &casks, const QStringList &tokens) {
    return findLive(m_installed, [&](const InstalledCaskIndex &x) { return x.isFor(casks, tokens); });
}

void MatchDataCache::remember(const std::shared_ptr<const InstalledCaskIndex> &index) { m_installed.push_back(index); }

} // namespace zendry::caskmatch
