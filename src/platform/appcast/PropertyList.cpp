#include "platform/appcast/PropertyList.h"

#include "platform/RegularFile.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace zendry::appcast {
namespace {

// A big-endian unsigned integer of 1 to 8 bytes.
quint64 bigEndian(const uchar *p, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// True when a binary property list has a dictionary key stored as UTF-16 text with U+0000 in it.
// libplist 2.2 keeps the full length of such a key but hands its text out only as a C string, and
// every key getter asserts that the two agree: reading that key would abort the whole process.
// Anything else malformed is left for libplist to refuse. Each object is looked at once, so the
// work stays linear in the size of the file.
bool hasKeyWithNul(const QByteArray &bytes) {
    constexpr qsizetype kHeader = 8, kTrailer = 32;
    if (!bytes.startsWith("bplist") || bytes.size() < kHeader + kTrailer) return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const quint64 objectsEnd = quint64(bytes.size() - kTrailer);
    const uchar *trailer = data + objectsEnd;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 tableAt = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (tableAt > objectsEnd || count > (objectsEnd - tableAt) / quint64(offsetSize)) return false;

    const auto offsetOf = [&](quint64 ref) -> std::optional<quint64> {
        if (ref >= count) return std::nullopt;
        const quint64 at = bigEndian(data + tableAt + ref * quint64(offsetSize), offsetSize);
        if (at >= objectsEnd) return std::nullopt;
        return at;
    };
    // The element count of the object at `at` and where its contents start: the low half of the
    // marker byte, or an integer object after it when that half is 0xF.
    const auto countAndBody = [&](quint64 at) -> std::optional<std::pair<quint64, quint64>> {
        const quint64 n = data[at] & 0x0F;
        if (n != 0x0F) return std::pair{n, at + 1};
        const quint64 intAt = at + 1;
        if (intAt >= objectsEnd || (data[intAt] & 0xF0) != 0x10) return std::nullopt;
        const int width = 1 << (data[intAt] & 0x0F);
        if (width > 8 || objectsEnd - intAt - 1 < quint64(width)) return std::nullopt;
        return std::pair{bigEndian(data + intAt + 1, width), intAt + 1 + quint64(width)};
    };

    std::vector<bool> seen(objectsEnd, false);
    for (quint64 i = 0; i < count; ++i) {
        const auto dictAt = offsetOf(i);
        if (!dictAt || seen[*dictAt] || (data[*dictAt] & 0xF0) != 0xD0) continue;
        seen[*dictAt] = true;
        const auto dict = countAndBody(*dictAt);
        if (!dict || dict->first > (objectsEnd - dict->second) / quint64(refSize)) continue;
        for (quint64 k = 0; k < dict->first; ++k) {
            const auto keyAt = offsetOf(bigEndian(data + dict->second + k * quint64(refSize), refSize));
            if (!keyAt || seen[*keyAt] || (data[*keyAt] & 0xF0) != 0x60) continue;
            seen[*keyAt] = true;
            const auto text = countAndBody(*keyAt);
            if (!text || text->first > (objectsEnd - text->second) / 2) continue;
            for (quint64 u = 0; u < text->first; ++u)
                if (data[text->second + 2 * u] == 0 && data[text->second + 2 * u + 1] == 0) return true;
        }
    }
    return false;
}

// Only getters that take the stored length at its word are used: libplist 2.2's other getters
// assert on values whose stored length they do not expect.
QVariant toVariant(plist_t node, int depth) {
    if (!node || depth > 64) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return v <= uint64_t(std::numeric_limits<qint64>::max()) ? QVariant(qint64(v)) : QVariant(quint64(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING:
        return plistStringValue(node);
    case PLIST_KEY: {
        // A key outside a dictionary (XML allows one in an array); safe for the same reason as below.
        char *s = nullptr;
        plist_get_key_val(node, &s);
        QString out = s ? QString::fromUtf8(s) : QString();
        free(s);
        return out;
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char *buf = plist_get_data_ptr(node, &len);
        return QByteArray(buf, buf ? qsizetype(len) : 0);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from 2001-01-01.
        return QDateTime::fromSecsSinceEpoch(978307200LL + sec, Qt::UTC).addMSecs(usec / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        // Keys are safe to read as C strings here: parsePropertyList refused every key whose
        // length and C string disagree.
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

void PlistTreeFree::operator()(void *node) const { plist_free(node); }

PlistTree parsePlistTree(const QByteArray &bytes) {
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max())) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return PlistTree(root);
}

QString plistStringValue(void *node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

std::optional<QVariant> parsePropertyList(const QByteArray &bytes) {
    if (hasKeyWithNul(bytes)) return std::nullopt;
    const PlistTree root = parsePlistTree(bytes);
    if (!root) return std::nullopt;
    return toVariant(root.get(), 0);
}

PropertyListBytes readPropertyListBytes(const QString &path) {
    platform::RegularFileRead read = platform::readRegularFile(path, kMaxPropertyListFileSize);
    if (read.tooLarge)
        return {std::nullopt,
                QStringLiteral("The file “%1” is larger than a property list may be (%2 bytes at most).").arg(path).arg(kMaxPropertyListFileSize)};
    return {std::move(read.bytes), read.error, read.missing};
}

PropertyListReadResult readPropertyListFile(const QString &path) {
    auto read = readPropertyListBytes(path);
    if (!read.bytes) return {std::nullopt, read.error, read.missing};
    auto value = parsePropertyList(*read.bytes);
    if (!value) return {std::nullopt, QStringLiteral("The data of “%1” isn’t in the correct format.").arg(path)};
    return {std::move(value), {}};
}

} // namespace zendry::appcast
