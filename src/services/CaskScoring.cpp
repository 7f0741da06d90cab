#include "services/CaskScoring.h"

#include "core/Locations.h"
#include "services/TextBlock.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zendry::caskmatch {

namespace {

bool isAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// White space as regular expressions mean it by \s: tab, line feed, form feed, carriage return
// and the Unicode separators.
bool isRegexSpace(char32_t c) {
    if (c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' || c == U' ') return true;
    if (c < 0x80) return false;
    const auto cat = QChar::category(c);
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9';
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// Spaces and tabs and the like, not line breaks.
bool isHorizontalSpace(char32_t c) {
    if (c == U'\t' || c == U' ') return true;
    if (c < 0x80) return false;
    return QChar::category(c) == QChar::Separator_Space;
}

// The code point at i and the number of UTF-16 units it takes.
char32_t codePointAt(QStringView s, qsizetype i, qsizetype *width) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *width = 1;
    return c.unicode();
}

QString withoutSpaces(QString s) {
    s.remove(QLatin1Char(' '));
    return s;
}

} // namespace

QString nfc(const QString &s) {
    if (isAscii(s)) return s;
    return s.normalized(QString::NormalizationForm_C);
}

bool loweredAscii(QStringView s, char16_t *out) {
    const char16_t *in = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units at a time: names are what every lookup table holds, thousands of them.
    const __m128i notAscii = _mm_set1_epi16(short(0xFF80)), a = _mm_set1_epi16('A'), letters = _mm_set1_epi16(26),
                  toLower = _mm_set1_epi16(32);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, notAscii), _mm_setzero_si128())) != 0xFFFF) return false;
        const __m128i upper = _mm_cmplt_epi16(_mm_sub_epi16(v, a), letters);
        const __m128i isUpper = _mm_and_si128(upper, _mm_cmpgt_epi16(v, _mm_sub_epi16(a, _mm_set1_epi16(1))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi16(v, _mm_and_si128(isUpper, toLower)));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80) return false;
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return true;
}

QString lowered(const QString &s) {
    if (isAscii(s)) {
        // Text without capitals is its own lower-cased form: no copy.
        if (std::none_of(s.begin(), s.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; })) return s;
        QString out(s.size(), Qt::Uninitialized);
        loweredAscii(s, reinterpret_cast<char16_t *>(out.data()));
        return out;
    }
    return s.toLower().normalized(QString::NormalizationForm_C);
}

int characterCount(QStringView s) {
    if (isAscii(s) && !s.contains(QLatin1Char('\r'))) return int(s.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.toString());
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

bool hasAtLeastCharacters(QStringView s, int n) {
    if (s.size() < n) return false; // a character takes at least one UTF-16 unit
    if (isAscii(s) && !s.contains(QLatin1Char('\r'))) return true;
    return characterCount(s) >= n;
}

QString fileName(const QString &path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
    if (end == 1 && path[0] == QLatin1Char('/')) return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString baseName(const QString &path) {
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString transformedName(const QString &loweredText) {
    // Most names hold none of the characters replaced: they are their own transformed name, and
    // no copy is made.
    const auto replaced = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' ') || c == QLatin1Char('&'); };
    if (std::none_of(loweredText.begin(), loweredText.end(), replaced)) return loweredText;
    QVarLengthArray<char16_t, 128> out;
    appendTransformedName(loweredText, out);
    return QString(reinterpret_cast<const QChar *>(out.data()), out.size());
}

QString removingSpacedNumbers(const QString &s) {
    const QStringView v(s);
    QString out;
    qsizetype i = 0;
    qsizetype copiedUpTo = 0; // text before this index is already in `out` or removed
    bool changed = false;
    while (i < v.size()) {
        qsizetype w = 1;
        char32_t c = codePointAt(v, i, &w);
        if (!isRegexSpace(c)) {
            i += w;
            continue;
        }
        // A run of white space: a match when digits follow it.
        qsizetype j = i;
        while (j < v.size()) {
            c = codePointAt(v, j, &w);
            if (!isRegexSpace(c)) break;
            j += w;
        }
        qsizetype k = j;
        while (k < v.size()) {
            c = codePointAt(v, k, &w);
            if (!isDecimalDigit(c)) break;
            k += w;
        }
        if (k > j) {
            out += v.mid(copiedUpTo, i - copiedUpTo);
            copiedUpTo = k;
            changed = true;
        }
        i = std::max(j, k);
    }
    if (!changed) return s;
    out += v.mid(copiedUpTo);
    return out;
}

bool globMatches(const QString &text, const QString &pattern) {
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0) return false;
    if (pattern.indexOf(QLatin1Char('*'), star + 1) >= 0) return false;
    if (!text.startsWith(QStringView(pattern).left(star))) return false;
    const QStringView rest = QStringView(pattern).mid(star + 1);
    // Words of the rest, split at horizontal white space.
    qsizetype i = 0;
    while (i < rest.size()) {
        qsizetype w = 1;
        while (i < rest.size() && isHorizontalSpace(codePointAt(rest, i, &w))) i += w;
        qsizetype j = i;
        while (j < rest.size() && !isHorizontalSpace(codePointAt(rest, j, &w))) j += w;
        if (j > i && !QStringView(text).contains(rest.mid(i, j - i), Qt::CaseInsensitive)) return false;
        i = j;
    }
    return true;
}

bool isVariantToken(const QString &token, const QStringList &tokens) {
    const QString t = lowered(token);
    for (const QString &entry : tokens) {
        const QString base = lowered(entry);
        if (base == t) continue;
        if (!hasAtLeastCharacters(base, 3)) continue;
        if (t.size() <= base.size() || !t.startsWith(base)) continue;
        const QChar next = t[base.size()];
        if (next == QLatin1Char('@') || next == QLatin1Char('-') || next == QLatin1Char('_')) return true;
    }
    return false;
}

QString expandUninstallPath(const QString &path, const QString &home) {
    QString e = path;
    e.replace(QLatin1String("$APPDIR"), QLatin1String("/Applications"));
    e.replace(QLatin1String("${APPDIR}"), QLatin1String("/Applications"));
    e.replace(QLatin1Char('~'), home);
    return e;
}

AppKeys AppKeys::make(const Application &app, const QString &home) {
    AppKeys k;
    k.bundlePath = nfc(app.bundlePath);
    const QString file = fileName(k.bundlePath);
    k.fileNameLower = lowered(file);
    k.compactFileLower = lowered(withoutSpaces(file));
    k.compactBaseLower = lowered(withoutSpaces(baseName(k.bundlePath)));
    k.nameLower = lowered(app.name);
    k.displayLower = lowered(app.displayName);
    k.nameTransformed = transformedName(k.nameLower);
    k.displayTransformed = transformedName(k.displayLower);
    k.nameVersionFree = removingSpacedNumbers(k.nameLower);
    k.displayVersionFree = removingSpacedNumbers(k.displayLower);
    k.namesLong = hasAtLeastCharacters(k.nameLower, 4) && hasAtLeastCharacters(k.displayLower, 4);
    k.home = nfc(home);
    return k;
}

CaskKeys CaskKeys::make(const Cask &cask) {
    CaskKeys k;
    k.tokenLower = lowered(cask.name);
    k.tokenTransformed = transformedName(k.tokenLower);
    k.tokenLong = hasAtLeastCharacters(k.tokenLower, 4);
    k.officialLower.reserve(cask.officialNames.size());
    for (const QString &n : cask.officialNames) k.officialLower << lowered(n);
    k.uninstall.reserve(cask.uninstallPaths.size());
    for (const QString &raw : cask.uninstallPaths) {
        const QString u = nfc(raw);
        k.uninstall.append({u, lowered(fileName(u)), lowered(baseName(u)), {}});
        if (u.contains(QLatin1String("$APPDIR")) || u.contains(QLatin1Char('*')) || u.contains(QLatin1Char('?')))
            k.expandableUninstall << u;
    }
    for (const Cask::Installer &inst : cask.installers) {
        if (inst.type != Cask::InstallerType::App) continue;
        const QString p = nfc(inst.path);
        const QString base = lowered(baseName(p));
        k.apps.append({p, lowered(fileName(p)), base, removingSpacedNumbers(base)});
    }
    // The texts made here (most share the cask's own) go into one allocation.
    QVarLengthArray<QString *, 32> texts{&k.tokenLower, &k.tokenTransformed};
    for (QString &o : k.officialLower) texts.append(&o);
    for (QList<Path> *paths : {&k.uninstall, &k.apps})
        for (Path &path : *paths)
            for (QString *text : {&path.path, &path.fileLower, &path.baseLower, &path.versionFree}) texts.append(text);
    for (QString &e : k.expandableUninstall) texts.append(&e);
    TextBlock::gather(texts);
    return k;
}

double matchScore(const AppKeys &app, const CaskKeys &cask) {
    // 1. An uninstall path is the bundle itself.
    for (const CaskKeys::Path &u : cask.uninstall)
        if (u.path == app.bundlePath) return score::exactPath;
    // 2. An uninstall path with $APPDIR or a wildcard names the bundle once expanded.
    for (const QString &u : cask.expandableUninstall) {
        const QString e = expandUninstallPath(u, app.home);
        if (e == app.bundlePath) return score::expandedPath;
        if ((e.contains(QLatin1Char('*')) || e.contains(QLatin1Char('?'))) && globMatches(app.bundlePath, e))
            return score::expandedPath;
    }
    // 3. The cask installs exactly this bundle.
    for (const CaskKeys::Path &a : cask.apps)
        if (a.path == app.bundlePath) return score::exactPath;
    // 4. The cask installs a bundle of the same file name somewhere else.
    for (const CaskKeys::Path &a : cask.apps)
        if (a.fileLower == app.fileNameLower) return score::installerFileName;
    // 5. The same, with the spaces of the bundle's name removed.
    for (const CaskKeys::Path &a : cask.apps)
        if (a.fileLower == app.compactFileLower || a.baseLower == app.compactBaseLower) return score::compactName;
    // 6. An uninstall path ends in the bundle's compact name.
    for (const CaskKeys::Path &u : cask.uninstall)
        if (u.fileLower == app.compactFileLower || u.baseLower == app.compactBaseLower) return score::compactName;
    // 7. The token or an official name is the application's name.
    if (cask.tokenTransformed == app.nameTransformed || cask.tokenTransformed == app.displayTransformed) return score::name;
    for (const QString &o : cask.officialLower)
        if (o == app.nameLower || o == app.displayLower) return score::name;
    // 8. An installed bundle's name equals the application's name once version numbers are dropped.
    for (const CaskKeys::Path &a : cask.apps)
        if (a.versionFree == app.nameVersionFree || a.versionFree == app.displayVersionFree) return score::compactName;
    // 9. One name contains the other.
    if (app.namesLong && cask.tokenLong
        && (cask.tokenLower.contains(app.nameLower) || cask.tokenLower.contains(app.displayLower)
            || app.nameLower.contains(cask.tokenLower) || app.displayLower.contains(cask.tokenLower)))
        return score::containment;
    return score::none;
}

double matchScore(const Application &app, const Cask &cask) {
    return matchScore(AppKeys::make(app, Locations::current().homeDir), CaskKeys::make(cask));
}

} // namespace zendry::caskmatch
