// A plain, unoptimised reading of the cask matching rules: every search walks the whole list,
// every comparison is made on the spot. The fast matcher must give the same answers.
#pragma once

#include "model/Records.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace zendry::reference {

// Lowercases and then composes to NFC, so a precomposed letter and letter-plus-accent compare
// equal.
inline QString low(const QString &s) { return s.toLower().normalized(QString::NormalizationForm_C); }
// Case-sensitive comparison after NFC on both sides.
inline bool same(const QString &a, const QString &b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
// Counts grapheme clusters, not UTF-16 units, so e plus a combining accent counts as one; every
// length threshold and the sort's length tiebreak use it.
inline int chars(const QString &s) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() > 0) ++n;
    return n;
}
// Drops trailing slashes but keeps a lone "/": "/Applications/Foo.app/" gives "Foo.app".
inline QString fileNameOf(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p == QLatin1String("/") ? p : p.section(QLatin1Char('/'), -1);
}
// Cuts at the last dot only: "a.b.app" gives "a.b"; a name without a dot is returned whole.
inline QString baseOf(const QString &p) {
    const QString f = fileNameOf(p);
    const int dot = int(f.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? f : f.left(dot);
}
// The steps run in order and match anywhere, not just at the end: "foo.bar.app" loses ".app", then
// dots become dashes, giving "foo-bar". "a & b" becomes "a-&-b", then "a-and-b".
inline QString transformed(QString s) {
    return s.replace(QLatin1String(".app"), QString()).replace(QLatin1String("."), QLatin1String("-")).replace(QLatin1String(" "), QLatin1String("-")).replace(QLatin1String("&"), QLatin1String("and"));
}
// Removes each run of whitespace plus the digits after it: "foo 2" gives "foo", "app 12 pro" gives
// "app pro".
inline QString versionFree(QString s) {
    static const QRegularExpression re(QStringLiteral("\\s+\\d+"), QRegularExpression::UseUnicodePropertiesOption);
    return s.remove(re);
}
// Handles exactly one '*'. The part before it must begin the text (case-sensitive). Each
// blank-separated word after it must appear anywhere, ignoring case: "/A/Foo*Pro" matches "/A/Foo
// Bar Pro.app". '?' is not a wildcard here.
inline bool glob(const QString &text, const QString &pattern) {
    if (!pattern.contains(QLatin1Char('*'))) return false;
    const QStringList pieces = pattern.split(QLatin1Char('*'));
    if (pieces.size() != 2) return false;
    if (!text.startsWith(pieces[0])) return false;
    static const QRegularExpression blanks(QStringLiteral("[\\t\\p{Zs}]+"));
    for (const QString &w : pieces[1].split(blanks, Qt::SkipEmptyParts))
        if (!text.contains(w, Qt::CaseInsensitive)) return false;
    return true;
}

// The first rule that matches decides the score, so order is precedence. An expanded or glob
// uninstall path (0.95) is tested before an exact installer path (1.0), so a cask matching both
// gets 0.95. Spaces are removed only from the bundle side: "Foo Bar.app" compacts to "foobar.app",
// which matches an installer "FooBar.app" at 0.8.
inline double score(const Application &app, const Cask &cask, const QString &home) {
    const QString bundleFile = fileNameOf(app.bundlePath);
    const QString compactFile = low(QString(bundleFile).remove(QLatin1Char(' ')));
    const QString compactBase = low(QString(baseOf(app.bundlePath)).remove(QLatin1Char(' ')));
    const QString ln = low(app.name), ld = low(app.displayName), lt = low(cask.name);
    QStringList appPaths;
    for (const auto &i : cask.installers)
        if (i.type == Cask::InstallerType::App) appPaths << i.path;
    for (const QString &u : cask.uninstallPaths)
        if (same(u, app.bundlePath)) return 1.0;
    for (const QString &u : cask.uninstallPaths) {
        if (!u.contains(QLatin1String("$APPDIR")) && !u.contains(QLatin1Char('*')) && !u.contains(QLatin1Char('?'))) continue;
        QString e = u;
        e.replace(QLatin1String("$APPDIR"), QLatin1String("/Applications")).replace(QLatin1String("${APPDIR}"), QLatin1String("/Applications")).replace(QLatin1String("~"), home);
        if (same(e, app.bundlePath)) return 0.95;
        if ((e.contains(QLatin1Char('*')) || e.contains(QLatin1Char('?'))) && glob(app.bundlePath.normalized(QString::NormalizationForm_C), e.normalized(QString::NormalizationForm_C))) return 0.95;
    }
    for (const QString &p : appPaths)
        if (same(p, app.bundlePath)) return 1.0;
    for (const QString &p : appPaths)
        if (low(fileNameOf(p)) == low(bundleFile)) return 0.9;
    for (const QString &p : appPaths)
        if (low(fileNameOf(p)) == compactFile || low(baseOf(p)) == compactBase) return 0.8;
    for (const QString &u : cask.uninstallPaths)
        if (low(fileNameOf(u)) == compactFile || low(baseOf(u)) == compactBase) return 0.8;
    if (transformed(lt) == transformed(ln) || transformed(lt) == transformed(ld)) return 0.95;
    for (const QString &o : cask.officialNames)
        if (low(o) == ln || low(o) == ld) return 0.95;
    for (const QString &p : appPaths) {
        const QString v = versionFree(low(baseOf(p)));
        if (v == versionFree(ln) || v == versionFree(ld)) return 0.8;
    }
    // All three strings need four or more characters, so an app called "Foo" never gets the 0.5
    // containment score.
    if ((lt.contains(ln) || lt.contains(ld) || ln.contains(lt) || ld.contains(lt)) && chars(ln) >= 4 && chars(ld) >= 4 && chars(lt) >= 4)
        return 0.5;
    return 0.0;
}

// For tokens that fold to the same key, the later cask overwrites caskName. transformedName gets
// both the token and each official name, so one cask can sit twice in a bucket.
struct Tables {
    QHash<QString, Cask> caskName;
    QHash<QString, QList<Cask>> transformedName, officialName;
    explicit Tables(const QList<Cask> &casks) {
        for (const Cask &c : casks) {
            caskName.insert(low(c.name), c);
            transformedName[transformed(low(c.name))].append(c);
            for (const QString &o : c.officialNames) {
                officialName[low(o)].append(c);
                transformedName[transformed(low(o))].append(c);
            }
        }
    }
};

// The pool is filled in a fixed order: token hits, official-name hits, transformed hits, then the
// scan in catalogue order. add() drops casks already present.
inline QList<Cask> candidates(const Application &app, const Tables &t, const QList<Cask> &all) {
    QList<Cask> set;
    auto add = [&](const Cask &c) {
        if (!set.contains(c)) set << c;
    };
    const QString ln = low(app.name), ld = low(app.displayName);
    for (const QString &k : {ln, ld})
        if (t.caskName.contains(k)) add(t.caskName.value(k));
    for (const QString &k : {ln, ld})
        for (const Cask &c : t.officialName.value(k)) add(c);
    for (const QString &k : {transformed(ln), transformed(ld)})
        for (const Cask &c : t.transformedName.value(k)) add(c);
    const bool namesLong = chars(ln) >= 4 && chars(ld) >= 4;
    for (const Cask &c : all) {
        const QString lt = low(c.name);
        if (namesLong && (lt.contains(ln) || lt.contains(ld) || ln.contains(lt) || ld.contains(lt)) && chars(lt) >= 4) add(c);
        // Checked after every cask, added or not, so a pool already over 50 still lets the first
        // cask in before stopping.
        if (set.size() > 50) break;
    }
    return set;
}

// Matches a cask by installer file name or base name first, then by uninstall path. Each cask is
// added once, and the uninstall check is skipped if an earlier cask with the same id was already
// added.
inline QList<Cask> fallback(const Application &app, const QList<Cask> &all, QStringList *log) {
    const QString compactFile = low(fileNameOf(app.bundlePath).remove(QLatin1Char(' ')));
    const QString compactBase = low(baseOf(app.bundlePath).remove(QLatin1Char(' ')));
    QList<Cask> out;
    for (const Cask &c : all) {
        bool added = false;
        for (const auto &i : c.installers) {
            if (i.type != Cask::InstallerType::App) continue;
            if (low(fileNameOf(i.path)) == compactFile || low(baseOf(i.path)) == compactBase) {
                out << c;
                added = true;
                break;
            }
        }
        if (added || std::any_of(out.begin(), out.end(), [&](const Cask &x) { return x.id == c.id; })) continue;
        for (const QString &u : c.uninstallPaths) {
            if (low(fileNameOf(u)) == compactFile || low(baseOf(u)) == compactBase) {
                out << c;
                break;
            }
        }
    }
    // Written only when something was found; the empty case is logged by options().
    if (!out.isEmpty()) *log << QStringLiteral("⚡ Fallback search found %1 matches for %2").arg(out.size()).arg(app.displayName);
    return out;
}

// A token is a variant when another listed token with more than two characters, followed by @, -
// or _, starts it: "foo-beta" next to "foo". "ab-x" next to "ab" is not a variant.
inline bool variant(const QString &token, const QStringList &tokens) {
    const QString t = low(token);
    for (const QString &e : tokens) {
        const QString b = low(e);
        if (b == t) continue;
        if (chars(b) > 2 && (t.startsWith(b + QLatin1Char('@')) || t.startsWith(b + QLatin1Char('-')) || t.startsWith(b + QLatin1Char('_'))))
            return true;
    }
    return false;
}

inline QList<Cask> options(const Application &app, const Tables &t, const QList<Cask> &all, const QString &home, QStringList *log) {
    QList<std::pair<Cask, double>> accepted;
    for (const Cask &c : candidates(app, t, all)) {
        const double s = score(app, c, home);
        if (s > 0.5) accepted.append({c, s});
    }
    // The fallback runs only when no candidate scored above 0.5, and its casks need only more than
    // 0.4.
    if (accepted.isEmpty())
        for (const Cask &c : fallback(app, all, log)) {
            const double s = score(app, c, home);
            if (s > 0.4) accepted.append({c, s});
        }
    QStringList tokens;
    for (const auto &a : accepted) tokens << a.first.name;
    // The stable sort keeps scoring order among casks that tie in score, variant status and
    // length.
    std::stable_sort(accepted.begin(), accepted.end(), [&](const auto &a, const auto &b) {
        if (std::abs(a.second - b.second) <= 0.05) {
            const bool va = variant(a.first.name, tokens), vb = variant(b.first.name, tokens);
            if (!va && vb) return true;
            if (va == vb) return chars(a.first.name) < chars(b.first.name);
            return false;
        }
        return a.second > b.second;
    });
    accepted = accepted.mid(0, 5);
    if (accepted.isEmpty()) {
        *log << QStringLiteral("✗ %1 → no cask options found").arg(app.displayName);
        return {};
    }
    QList<Cask> out;
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        Cask c = accepted[i].first;
        // The clamp bounds the value to 0..1: the first keeps its score, the rest get min(score ×
        // 0.9, 0.95); for example, 0.8 becomes 0.72.
        c.confidence = std::clamp(i == 0 ? accepted[i].second : std::min(accepted[i].second * 0.9, 0.95), 0.0, 1.0);
        out << c;
    }
    return out;
}

// Each installed token picks the first cask whose name equals it exactly. A later token replaces
// the best only with a strictly higher score, so ties keep the earlier token. The cask is returned
// as stored.
inline std::optional<Cask> bestMatch(const Application &app, const QStringList &tokens, const QList<Cask> &casks, const QString &home) {
    std::optional<Cask> best;
    double bestScore = 0;
    for (const QString &token : tokens) {
        auto it = std::find_if(casks.begin(), casks.end(), [&](const Cask &c) { return c.name == token; });
        if (it == casks.end()) continue;
        const double s = score(app, *it, home);
        if (s > 0.5 && (!best || s > bestScore)) {
            best = *it;
            bestScore = s;
        }
    }
    return best;
}

} // namespace zendry::reference
