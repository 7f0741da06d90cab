#include "BundleBuilder.h"

#include <QDir>
#include <QFile>

#include <plist/plist.h>

#include <cstdlib>

namespace zendry::test {
namespace {
plist_t toPlist(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::Double: return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t a = plist_new_array();
        for (const QVariant &e : v.toList()) plist_array_append_item(a, toPlist(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        plist_t d = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) plist_dict_set_item(d, it.key().toUtf8().constData(), toPlist(it.value()));
        return d;
    }
    default: return plist_new_string(v.toString().toUtf8().constData());
    }
}
} // namespace

bool writePlist(const QString &path, const QVariantMap &values, bool binary) {
    plist_t root = toPlist(values);
    char *out = nullptr;
    uint32_t len = 0;
    if (binary) plist_to_bin(root, &out, &len);
    else plist_to_xml(root, &out, &len);
    plist_free(root);
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out, len) == qint64(len);
    free(out);
    return ok;
}

QString buildBundle(const QString &dir, const BundleSpec &bundleSpec) {
    const QString bundle = QDir(dir).filePath(bundleSpec.name + QStringLiteral(".app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QVariantMap values = bundleSpec.extra;
    if (bundleSpec.bundleIdentifier) values.insert(QStringLiteral("CFBundleIdentifier"), *bundleSpec.bundleIdentifier);
    if (bundleSpec.shortVersion) values.insert(QStringLiteral("CFBundleShortVersionString"), *bundleSpec.shortVersion);
    if (bundleSpec.bundleVersion) values.insert(QStringLiteral("CFBundleVersion"), *bundleSpec.bundleVersion);
    if (bundleSpec.feedURL) values.insert(QStringLiteral("SUFeedURL"), *bundleSpec.feedURL);
    if (bundleSpec.publicEDKey) values.insert(QStringLiteral("SUPublicEDKey"), *bundleSpec.publicEDKey);
    if (bundleSpec.automaticallyUpdate) values.insert(QStringLiteral("SUAutomaticallyUpdate"), *bundleSpec.automaticallyUpdate);
    writePlist(bundle + QStringLiteral("/Contents/Info.plist"), values, bundleSpec.binary);
    return bundle;
}

} // namespace zendry::test
