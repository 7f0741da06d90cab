// Field-by-field hashing that agrees with the records' equality: strings as strings, Booleans as
// one byte, optionals as a presence mark then the value, lists as a count then the elements, and
// 0.0 and -0.0 alike.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zendry {

class HashBuilder {
public:
    explicit HashBuilder(size_t seed = 0) : m_h(seed) {}
    size_t value() const { return m_h; }

    HashBuilder &add(const QString &s) { return mix(::qHash(s)); }
    HashBuilder &add(bool b) { return mix(::qHash(uchar(b ? 1 : 0))); }
    HashBuilder &add(int v) { return mix(::qHash(v)); }
    HashBuilder &add(qint64 v) { return mix(::qHash(v)); }
    HashBuilder &add(double d) { return mix(::qHash(d == 0.0 ? 0.0 : d)); }
    HashBuilder &add(const QDateTime &t) { return mix(::qHash(t.toMSecsSinceEpoch())); }
    template<typename T>
    HashBuilder &add(const std::optional<T> &o) {
        add(int(o ? 1 : 0));
        if (o) add(*o);
        return *this;
    }
    template<typename T>
    HashBuilder &add(const QList<T> &list) {
        add(int(list.size()));
        for (const T &e : list) add(e);
        return *this;
    }
    template<typename T>
        requires requires(const T &t) { qHash(t, size_t(0)); }
    HashBuilder &add(const T &v) {
        return mix(qHash(v, size_t(0)));
    }

private:
    HashBuilder &mix(size_t h) {
        m_h ^= h + 0x9e3779b97f4a7c15ULL + (m_h << 6) + (m_h >> 2);
        return *this;
    }
    size_t m_h;
};

// A fresh upper-case 36-character UUID text.
QString newUuidString();
// The upper-case 36-character text of the version 4 UUID made of 16 random bytes, written at
// `out`; the end of what was written.
char16_t *writeUuidText(const unsigned char *random, char16_t *out);

} // namespace zendry
