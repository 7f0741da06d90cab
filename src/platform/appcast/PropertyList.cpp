#include "platform/appcast/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

namespace zendry::appcast {
namespace {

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
    case PLIST_KEY: {
        char *s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING) plist_get_string_val(node, &s);
        else plist_get_key_val(node, &s);
        QString out = s ? QString::fromUtf8(s) : QString();
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char *buf = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &buf, &len);
        QByteArray out(buf, qsizetype(len));
        free(buf);
        return out;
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

std::optional<QVariant> parsePropertyList(const QByteArray &bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) return std::nullopt;
    QVariant value = toVariant(root, 0);
    plist_free(root);
    return value;
}

PropertyListReadResult readPropertyListFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, QStringLiteral("The file “%1” couldn’t be opened: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    auto value = parsePropertyList(bytes);
    if (!value) return {std::nullopt, QStringLiteral("The data of “%1” isn’t in the correct format.").arg(path)};
    return {std::move(value), {}};
}

} // namespace zendry::appcast
