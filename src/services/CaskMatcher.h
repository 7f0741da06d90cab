// Cask suggestions and the search for the cask that already manages an application.
//
// A discovery matches hundreds of applications against a catalogue of thousands of casks, so what
// every application's search would repeat is done once per catalogue: the lookup tables by name,
// the keys of every cask, an index of tokens for the substring scan and indexes of artifact file
// and base names for the fallback. The answers are those of a plain walk over the catalogue (the
// tests hold the two side by side).
#pragma once

#include "model/Records.h"
#include "services/CaskScoring.h"

#include <QHash>

#include <algorithm>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zendry::caskmatch {

// A multimap from text to list positions, built once and then only read: entries sorted by a
// hash of their key (the values of one key keep the order they were added in), the keys' text
// kept in one buffer. Much cheaper to build, and to free, than a hash table of lists or
// a string per key, which allocate per key.
class FlatStringIndex {
public:
    void add(QStringView key, int value);
    void finish(); // call once, after the last add
    // Takes in the entries of a finished index made of later positions, keeping this one finished:
    // under one key its values come after these.
    void merge(FlatStringIndex &&later);
    // The values under the key, in the order they were added.
    template<typename F>
    void forEach(QStringView key, F &&f) const {
        const quint32 h = hashOf(key);
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), h, [](const Entry &e, quint32 v) { return e.hash < v; });
        for (; it != m_entries.end() && it->hash == h; ++it)
            if (keyOf(*it) == key) f(it->value);
    }
    QList<int> values(QStringView key) const;
    // The value added last under the key, or -1.
    int lastValue(QStringView key) const;
    void appendValues(QStringView key, std::vector<int> *out) const {
        forEach(key, [out](int v) { out->push_back(v); });
    }

    static quint32 hashOf(QStringView key);

private:
    struct Entry {
        quint32 hash; // different keys may share one: the key itself is compared
        int value;
        quint32 offset; // of the key in m_text
        quint32 length;
    };
    QStringView keyOf(const Entry &e) const { return QStringView(m_text.data() + e.offset, qsizetype(e.length)); }
    std::vector<Entry> m_entries;
    std::u16string m_text;
};

// A cask list with what matching needs of each cask. Immutable once made; shared across threads.
// It only reads the list it is given (the list may be shared with other threads).
class PreparedCasks {
public:
    // Making it in slices (ParallelSlices.h): the keys of each slice of casks, then the rest.
    struct Build {
        QList<Cask> casks;
        static constexpr size_t minPerSlice = 512;
        size_t count() const { return size_t(casks.size()); }
        std::vector<CaskKeys> slice(size_t begin, size_t end) const;
        std::shared_ptr<const PreparedCasks> join(std::vector<std::vector<CaskKeys>> parts) const;
    };
    static std::shared_ptr<const PreparedCasks> make(QList<Cask> casks);

    const QList<Cask> &casks() const { return m_casks; }
    const CaskKeys &keys(qsizetype i) const { return m_keys[size_t(i)]; }
    qsizetype size() const { return m_casks.size(); }
    // True when `other` is this very list (a copy sharing its storage).
    bool isSameList(const QList<Cask> &other) const;

    // Casks (ascending list positions) that the substring scan would add: both of the
    // application's names and the lower-cased token have 4 characters or more, and the token
    // contains one of the names or one of the names contains the token.
    std::vector<int> scanMatches(const AppKeys &app) const;
    // The casks an installer matches (by compact file or base name) and those an uninstall path
    // matches, each ascending.
    void fallbackMatches(const AppKeys &app, std::vector<int> *byInstaller, std::vector<int> *byUninstall) const;

private:
    PreparedCasks() = default;
    // The tokens that contain the text: the long ones only, unless the text is shorter than four
    // UTF-16 units.
    void tokensContaining(const QString &needle, std::vector<int> *out) const;
    void tokensContainedIn(const QString &haystack, std::vector<int> *out) const;

    QList<Cask> m_casks;
    std::vector<CaskKeys> m_keys;
    bool m_allTokensAscii = true;
    // Every run of four UTF-16 units of every long lower-cased token, by a hash of the four, with
    // the token (once per token under a hash), sorted: the tokens that contain a text are among
    // those under the hash of its first four.
    std::vector<std::pair<quint32, int>> m_tokenGrams;
    std::vector<std::pair<quint64, int>> m_tokensByPrefix; // first 4 UTF-16 units of long tokens, sorted
    FlatStringIndex m_appFile, m_appBase, m_uninstallFile, m_uninstallBase;
};

// The three name tables of a catalogue, holding positions in its list.
struct LookupTables {
    FlatStringIndex caskName;        // lower-cased token (the last cask with it counts)
    FlatStringIndex transformedName; // transformed token and official names
    FlatStringIndex officialName;    // lower-cased official names

    // Building them in slices (ParallelSlices.h); the slices are joined in list order, so the
    // values of one key keep the list order.
    struct Build {
        QList<Cask> casks;
        static constexpr size_t minPerSlice = 1024;
        size_t count() const { return size_t(casks.size()); }
        LookupTables slice(size_t begin, size_t end) const;
        LookupTables join(std::vector<LookupTables> parts) const;
    };
    static LookupTables build(const QList<Cask> &casks);
};

// A stored catalogue: the list, its tables and its prepared matching data.
struct CaskCatalogue {
    std::shared_ptr<const PreparedCasks> prepared;
    LookupTables tables;

    static std::shared_ptr<const CaskCatalogue> make(QList<Cask> casks);
    const QList<Cask> &casks() const { return prepared->casks(); }
};

// One cask of a list, by position.
struct CaskRef {
    const PreparedCasks *list = nullptr;
    int index = -1;
    const Cask &cask() const { return list->casks()[index]; }
    const CaskKeys &keys() const { return list->keys(index); }
};

using LogFunction = std::function<void(const QString &)>;

// The candidate pool: table hits of the stored catalogue (may be null), then the substring scan
// of `all`, which stops once the pool holds more than 50 casks. Casks equal as values are one member.
std::vector<CaskRef> findCandidates(const AppKeys &app, const CaskCatalogue *tables, const PreparedCasks &all);
// Casks of `all`, in list order, whose app installer or uninstall path has the application's compact
// file or base name.
std::vector<CaskRef> fallbackSearch(const AppKeys &app, const QString &displayName, const PreparedCasks &all, const LogFunction &log);

struct ScoredOption {
    CaskRef ref;
    double score = 0;
};
// Stable sort: scores within 0.05 are tied and ordered non-variant first, then shorter token;
// otherwise the higher score first.
void sortOptions(std::vector<ScoredOption> &options, const QStringList &tokens);

// Up to five casks, best first, with their confidence set from the score.
QList<Cask> findCaskOptions(const AppKeys &app, const QString &displayName, const CaskCatalogue *tables, const PreparedCasks &all,
                            const LogFunction &log);

// The installed casks of a list, indexed by every key a score above 0.5 needs, so that the best
// match of an application scores only the casks that can win.
class InstalledCaskIndex {
public:
    // Reads the list only; keeps a copy of it (sharing its storage) to know it again.
    static std::shared_ptr<const InstalledCaskIndex> make(const QList<Cask> &casks, const QStringList &tokens);
    bool isFor(const QList<Cask> &casks, const QStringList &tokens) const;
    // The cask of the earliest token with the highest score above 0.5, unchanged, or none.
    std::optional<Cask> findBestMatch(const AppKeys &app) const;

private:
    InstalledCaskIndex() = default;
    QList<Cask> m_casks;
    QStringList m_tokens;
    std::vector<int> m_caskOfToken;          // per token: position in m_casks, or -1
    std::vector<CaskKeys> m_keysOfToken;     // per token (empty when no cask)
    FlatStringIndex m_tokensByKey;
    std::vector<int> m_alwaysScored;         // tokens whose cask has expandable uninstall paths
};

// Prepared lists and installed-cask indexes for lists other than the stored catalogue, found
// again by the requests that use the same list while one of them still holds it. Holds them
// weakly: what no request uses any more is freed with the list it was made from. Used on one thread.
class MatchDataCache {
public:
    std::shared_ptr<const PreparedCasks> prepared(const QList<Cask> &casks);
    void remember(const std::shared_ptr<const PreparedCasks> &prepared);
    std::shared_ptr<const InstalledCaskIndex> installedIndex(const QList<Cask> &casks, const QStringList &tokens);
    void remember(const std::shared_ptr<const InstalledCaskIndex> &index);

private:
    std::vector<std::weak_ptr<const PreparedCasks>> m_prepared;
    std::vector<std::weak_ptr<const InstalledCaskIndex>> m_installed;
};

} // namespace zendry::caskmatch
