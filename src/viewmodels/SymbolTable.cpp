/*
 * Maps the symbol names the interface uses to one-character glyph strings of an icon font, and
 * loads that font. A single constant array of name and code point pairs feeds both a lazily built
 * hash, which glyphFor reads, and names(), which lists the names in array order. The constructor
 * registers the font file once per process, taking its path from fontPath(), and keeps the family
 * the file reported; when that fails it checks whether the family is already installed.
 */
#include "viewmodels/SymbolTable.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>

namespace zendry {
namespace {

// Each code point fits in one UTF-16 unit, so every glyph becomes a one-character QString. Several
// names may share one code point.
struct Entry {
    const char *name;
    char16_t codepoint;
};

// Symbol name -> Material Icons code point (the font's own icon name in the comment).
constexpr Entry kSymbols[] = {
    {"app", 0xe5c3},                            // apps
    {"arrow.clockwise", 0xe5d5},                // refresh
    {"arrow.up", 0xe5d8},                       // arrow_upward
    {"arrow.up.circle", 0xf182},                // arrow_circle_up
    {"bag", 0xf1cc},                            // shopping_bag
    {"bag.fill", 0xf1cc},                       // shopping_bag
    {"checkmark", 0xe5ca},                      // check
    {"checkmark.circle", 0xe86c},               // check_circle
    {"checkmark.circle.fill", 0xe86c},          // check_circle
    {"circle", 0xe836},                         // radio_button_unchecked
    {"doc.on.doc", 0xe14d},                     // content_copy
    {"exclamationmark.triangle", 0xe002},       // warning
    {"exclamationmark.triangle.fill", 0xe002},  // warning
    {"gearshape", 0xe8b8},                      // settings
    {"hand.raised.fill", 0xe925},               // pan_tool
    {"info.circle.fill", 0xe88e},               // info
    {"line.3.horizontal.decrease", 0xe152},     // filter_list
    {"list.bullet", 0xe241},                    // format_list_bulleted
    {"magnifyingglass", 0xe8b6},                // search
    {"nosign", 0xe14b},                         // block
    {"paintbrush.fill", 0xe3ae},                // brush
    {"shippingbox", 0xe1a1},                    // inventory_2
    {"shippingbox.and.arrow.backward", 0xe168}, // move_to_inbox
    {"shippingbox.fill", 0xe1a1},               // inventory_2
    {"slider.horizontal.3", 0xe429},            // tune
    {"sparkles", 0xe65f},                       // auto_awesome
    {"stop.circle", 0xef71},                    // stop_circle
    {"xmark.circle.fill", 0xe5c9},              // cancel
};

// Built on the first call and shared afterwards; initialising a function-local static happens once
// even with concurrent callers. If a name appeared twice, the later entry would win.
const QHash<QString, QString> &table() {
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> out;
        for (const Entry &e : kSymbols) out.insert(QString::fromLatin1(e.name), QString(QChar(e.codepoint)));
        return out;
    }();
    return t;
}

const QString kDefaultFontPath = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString kFamily = QStringLiteral("Material Icons");

} // namespace

// m_family starts as the constant family name, so fontFamily() has a value even when the file
// cannot be loaded.
SymbolTable::SymbolTable(QObject *parent) : QObject(parent), m_family(kFamily) {
    // Runs once per process: later SymbolTable objects reuse the result and do not add the font
    // again. The result is empty when addApplicationFont returns a negative id, for example for a
    // missing file, or when the file reports no family.
    static const QString loadedFamily = [] {
        const int id = QFontDatabase::addApplicationFont(fontPath());
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }();
    if (!loadedFamily.isEmpty()) {
        m_family = loadedFamily;
        m_loaded = true;
    } else {
        // Installed system-wide, the font is still found by its family name.
        m_loaded = QFontDatabase::families().contains(kFamily);
    }
}

// An unknown name yields an empty QString from QHash::value.
QString SymbolTable::glyphFor(const QString &name) { return table().value(name); }

QStringList SymbolTable::names() {
    QStringList out;
    for (const Entry &e : kSymbols) out << QString::fromLatin1(e.name);
    return out;
}

// An unset variable and a variable set to the empty string both fall back to the default path.
QString SymbolTable::fontPath() {
    const QString overridden = qEnvironmentVariable("ZENDRY_SYMBOL_FONT");
    return overridden.isEmpty() ? kDefaultFontPath : overridden;
}

} // namespace zendry
