#include "BundleBuilder.h"

#include <QDir>
#include <QFile>

#include <plist/plist.h>

#include <cstdlib>

namespace zendry::test {
namespace {
// libplist takes texts as C strings, so a U+0000 in a text or key goes in as this stand-in and is
// put in place in the written bytes: as a NUL byte in XML, as a zero UTF-16 unit in a binary list
// (the stand-in is no ASCII, so such a text is always written as UTF-16). The bytes are patched
// only when some text held a U+0000.
constexpr char16_t kNulStandIn = u'\uE000';

QByteArray utf8WithStandIn(const QString &text, bool &usedStandIn) {
    if (!text.contains(QChar(u'\0'))) return text.toUtf8();
    usedStandIn = true;
    QString copy = text;
    copy.replace(QChar(u'\0'), QChar(kNulStandIn));
    return copy.toUtf8();
}

plist_t toPlist(const QVariant &v, bool &usedStandIn) {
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
        for (const QVariant &e : v.toList()) plist_array_append_item(a, toPlist(e, usedStandIn));
        return a;
    }
    case QMetaType::QVariantMap: {
        plist_t d = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) plist_dict_set_item(d, utf8WithStandIn(it.key(), usedStandIn).constData(), toPlist(it.value(), usedStandIn));
        return d;
    }
    default: return plist_new_string(utf8WithStandIn(v.toString(), usedStandIn).constData());
    }
}
} // namespace

bool writePlist(const QString &path, const QVariantMap &values, bool binary) {
    bool usedStandIn = false;
    plist_t root = toPlist(values, usedStandIn);
    char *out = nullptr;
    uint32_t len = 0;
    if (binary) plist_to_bin(root, &out, &len);
    else plist_to_xml(root, &out, &len);
    plist_free(root);
    QByteArray bytes(out, qsizetype(len));
    free(out);
    if (usedStandIn && binary) bytes.replace(QByteArray("\xE0\x00", 2), QByteArray(2, '\0'));
    else if (usedStandIn) bytes.replace("\xEE\x80\x80", QByteArray(1, '\0'));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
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
