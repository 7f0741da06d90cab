// Many strings in one allocation. Each string made here points into the block and holds a
// reference to it, and the block goes with the last of them. Qt's strings are made for this: a
// string's data may begin anywhere in its block, and a change to a string whose block is shared
// copies it first. Records of thousands of entries (the casks of the index, their matching keys)
// then cost an allocation or so each instead of one per text: allocating, freeing and above all
// keeping so many small allocations (each with its own headers, and the holes they leave) cost
// more than the texts. Each text keeps the terminating zero Qt's own strings have.
#pragma once

#include "model/Hashing.h"

#include <QString>
#include <QVarLengthArray>
#include <QStringView>

#include <algorithm>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zendry {

class TextBlock {
public:
    // Room for `units` UTF-16 units, counting one per text for its terminator.
    explicit TextBlock(qsizetype units) : m_block(QTypedArrayData<char16_t>::allocate(units)), m_next(m_block.data()) {}

    // The room a text of these UTF-8 bytes takes at most (a text never has more UTF-16 units than
    // UTF-8 bytes), and a text of these units.
    static qsizetype unitsFor(std::string_view utf8) { return qsizetype(utf8.size()) + 1; }
    static qsizetype unitsFor(QStringView text) { return text.size() + 1; }

    // The text of UTF-8 bytes, after `prefix`.
    QString make(std::string_view utf8, QStringView prefix = {}) {
        char16_t *const start = m_next;
        m_next = std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), m_next);
        if (char16_t *end = widenAscii(utf8, m_next)) {
            m_next = end;
        } else {
            const QString decoded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            m_next = std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), m_next);
        }
        return adopt(start);
    }

    // A copy of the text.
    QString copy(QStringView text) {
        char16_t *const start = m_next;
        m_next = std::copy(text.utf16(), text.utf16() + text.size(), m_next);
        return adopt(start);
    }

    // A fresh random version 4 UUID in its upper-case 36-character text form, from 16 random bytes.
    QString makeUuid(const unsigned char *random) {
        char16_t *const start = m_next;
        m_next = writeUuidText(random, m_next);
        return adopt(start);
    }
    static constexpr qsizetype uuidUnits = 37;

    // Moves the texts of the strings (a range of QString *) that no string outside them holds
    // into one block: strings that hold the same text share one copy of it, and texts shared
    // with other strings stay as they are.
    template<typename Strings>
    static void gather(const Strings &strings) {
        // The strings grouped by what they hold, each group with the number of its strings.
        struct Group {
            const QString *first;
            qsizetype count;
        };
        QVarLengthArray<Group, 32> groups;
        const auto sameText = [](const QString &a, const QString &b) {
            return const_cast<QString &>(a).data_ptr().d_ptr() == const_cast<QString &>(b).data_ptr().d_ptr()
                && a.constData() == b.constData() && a.size() == b.size();
        };
        for (const QString *s : strings) {
            if (s->isEmpty() || !const_cast<QString *>(s)->data_ptr().d_ptr()) continue;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return sameText(*g.first, *s); });
            if (it == groups.end()) groups.append({s, 1});
            else ++it->count;
        }
        // Only the groups that are all the holders of their allocation move.
        const auto movable = [](const Group &g) { return g.count == qsizetype(const_cast<QString *>(g.first)->data_ptr().d_ptr()->ref_.loadRelaxed()); };
        qsizetype units = 0;
        for (const Group &g : groups)
            if (movable(g)) units += unitsFor(*g.first);
        if (units == 0) return;
        TextBlock block(units);
        for (const Group &g : groups) {
            if (!movable(g)) continue;
            const QString original = *g.first; // the group's text, kept while its strings are replaced
            const QString copy = block.copy(original);
            for (QString *s : strings)
                if (sameText(*s, original)) *s = copy;
        }
    }

private:
    // ASCII text widened to UTF-16 at `out`, and the end of what was written; null (what was
    // written is to be overwritten) when the text is not ASCII.
    static char16_t *widenAscii(std::string_view s, char16_t *out) {
        const char *p = s.data();
        const char *const end = p + s.size();
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; end - p >= 16; p += 16, out += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(v) != 0) return nullptr;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        }
#endif
        for (; p < end; ++p, ++out) {
            if (static_cast<unsigned char>(*p) >= 0x80) return nullptr;
            *out = char16_t(*p);
        }
        return out;
    }
    QString adopt(char16_t *start) {
        const qsizetype size = m_next - start;
        *m_next++ = u'\0';
        m_block.d_ptr()->ref();
        return QString(QString::DataPointer(m_block.d_ptr(), start, size));
    }

    QString::DataPointer m_block; // its own reference goes with the maker
    char16_t *m_next;
};

} // namespace zendry
