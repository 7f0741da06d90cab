// The symbols the windows draw, by the names the interface uses ("gearshape", "arrow.up", ...),
// as glyphs of the Material Icons font (Debian's fonts-material-design-icons-iconfont). One table
// maps every name; a name it does not know draws nothing.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zendry {

class SymbolTable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(bool fontLoaded READ fontLoaded CONSTANT)

public:
    // Loads the font file once per process (ZENDRY_SYMBOL_FONT overrides its path).
    explicit SymbolTable(QObject *parent = nullptr);

    QString fontFamily() const { return m_family; }
    bool fontLoaded() const { return m_loaded; }

    // The glyph for a symbol name; empty for an unknown name.
    Q_INVOKABLE QString glyph(const QString &name) const { return glyphFor(name); }

    static QString glyphFor(const QString &name);
    static QStringList names();
    static QString fontPath();

private:
    QString m_family;
    bool m_loaded = false;
};

} // namespace zendry
