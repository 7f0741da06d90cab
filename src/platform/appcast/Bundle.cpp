/*
 * Wraps an application folder and its info dictionary, read from Info.plist by load or supplied by
 * described; the accessors return typed values from that dictionary.
 */
#include "platform/appcast/Bundle.h"

#include "platform/appcast/PropertyList.h"

#include <QFileInfo>
#include <QMetaType>

namespace zendry::appcast {

Bundle Bundle::described(const QString &path, const QVariantMap &info) {
    Bundle b;
    b.m_path = path;
    b.m_info = info;
    return b;
}

std::optional<Bundle> Bundle::load(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir()) return std::nullopt;
    Bundle b;
    b.m_path = info.absoluteFilePath();
    const auto plist = readPropertyListFile(b.m_path + QStringLiteral("/Contents/Info.plist"));
    // Only a top-level dictionary is kept; a plist whose root is an array or a string leaves info
    // empty.
    if (plist.value && plist.value->typeId() == QMetaType::QVariantMap) b.m_info = plist.value->toMap();
    return b;
}

QString Bundle::infoString(const QString &key) const {
    const QVariant v = m_info.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString Bundle::displayName() const {
    // Falls back from the display name to the name and then to the folder name without its
    // extension: "App.app" gives "App".
    for (const char *key : {"CFBundleDisplayName", "CFBundleName"}) {
        const QString s = infoString(QString::fromLatin1(key));
        if (!s.isEmpty()) return s;
    }
    return QFileInfo(m_path).completeBaseName();
}

} // namespace zendry::appcast
