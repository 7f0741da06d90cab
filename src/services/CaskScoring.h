// How well one Homebrew cask fits one application bundle, and the small text rules around it.
//
// Matching compares names after Unicode lower-casing and canonical composition (NFC), so a name
// read from a file system that stores decomposed characters equals the same name in the index.
// The fast scorer works on keys derived once per application (AppKeys) and once per cask
// (CaskKeys); matchScore(Application, Cask) derives both and gives the same answer.
#pragma once

#include "model/Records.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace zendry::caskmatch {

// The scores a cask can get, best first.
namespace score {
inline constexpr double exactPath = 1.0;
inline constexpr double expandedPath = 0.95;
inline constexpr double name = 0.95;
inline constexpr double installerFileName = 0.9;
inline constexpr double compactName = 0.8;
inline constexpr double containment = 0.5;
inline constexpr double none = 0.0;
} // namespace score

// --- Text rules -------------------------------------------------------------------------------

// Canonical composition; ASCII text is returned as is.
QString nfc(const QString &s);
// Locale-independent Unicode lower-casing followed by canonical composition.
QString lowered(const QString &s);
// True when the text has at least n user-perceived characters (grapheme clusters).
bool hasAtLeastCharacters(QStringView s, int n);
int characterCount(QStringView s);
// The last path component, ignoring trailing "/".
QString fileName(const QString &path);
// The last path component without its extension (the part after its last dot).
QString baseName(const QString &path);
// The key form of an already lower-cased name: ".app" removed, then "." and " " to "-", "&" to "and".
QString transformedName(const QString &loweredText);
// The same for text kept elsewhere, appended to `out` (anything with push_back(char16_t)): one
// walk does what the replacements do one after the other, since the ".app" removed are those
// found in the text as given, left to right.
template<typename Out>
void appendTransformedName(QStringView loweredText, Out &out) {
    const char16_t *const text = loweredText.utf16();
    const qsizetype size = loweredText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c == u'.' && i + 4 <= size && text[i + 1] == u'a' && text[i + 2] == u'p' && text[i + 3] == u'p') {
            i += 3;
            continue;
        }
        if (c == u'.' || c == u' ') {
            out.push_back(u'-');
        } else if (c == u'&') {
            out.push_back(u'a');
            out.push_back(u'n');
            out.push_back(u'd');
        } else {
            out.push_back(c);
        }
    }
}
// `lowered` for ASCII text, written to `out` (as many units as the text); false for any other
// text (what was written then is to be ignored).
bool loweredAscii(QStringView s, char16_t *out);
// The text with every run of white space followed by decimal digits removed (regex \s+\d+).
QString removingSpacedNumbers(const QString &s);
// Wildcard test with exactly one "*": the text starts with what precedes it and contains every
// blank-separated word after it, case-insensitively.
bool globMatches(const QString &text, const QString &pattern);
// True when the token is another token of the list followed by "@", "-" or "_" (bases of more than
// two characters, compared lower-cased; a token is never a variant of itself).
bool isVariantToken(const QString &token, const QStringList &tokens);
// "$APPDIR" and "${APPDIR}" to "/Applications", "~" to the home folder.
QString expandUninstallPath(const QString &path, const QString &home);

// --- Keys -------------------------------------------------------------------------------------

// What every score of one application reuses.
struct AppKeys {
    QString bundlePath;       // NFC
    QString fileNameLower;    // lower-cased bundle file name
    QString compactFileLower; // lower-cased bundle file name without spaces
    QString compactBaseLower; // lower-cased bundle base name without spaces
    QString nameLower;
    QString displayLower;
    QString nameTransformed;
    QString displayTransformed;
    QString nameVersionFree;
    QString displayVersionFree;
    bool namesLong = false; // name and display name both have at least 4 characters
    QString home;           // the home folder that "~" stands for

    static AppKeys make(const Application &app, const QString &home);
};

// What every score of one cask reuses. A catalogue keeps these for every cask: the texts made for
// them share one allocation per cask (TextBlock.h), and each path keeps its keys beside it.
struct CaskKeys {
    // An uninstall entry or the path of an app installer, with its keys.
    struct Path {
        QString path;        // NFC, as the index gives it
        QString fileLower;   // lower-cased file name
        QString baseLower;   // lower-cased base name
        QString versionFree; // app installers only: the lower-cased base name without spaced numbers
    };

    QString tokenLower;
    QString tokenTransformed;
    bool tokenLong = false; // the lower-cased token has at least 4 characters
    QStringList officialLower;
    QList<Path> uninstall;
    QStringList expandableUninstall; // uninstall entries holding "$APPDIR", "*" or "?"
    QList<Path> apps;                // the app installers

    static CaskKeys make(const Cask &cask);
};

// --- Scoring ----------------------------------------------------------------------------------

double matchScore(const AppKeys &app, const CaskKeys &cask);
double matchScore(const Application &app, const Cask &cask); // derives the keys (home from Locations)

} // namespace zendry::caskmatch
