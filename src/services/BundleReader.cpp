#include "services/BundleReader.h"

#include "core/Async.h"
#include "model/Hashing.h"
#include "platform/appcast/PropertyList.h"
#include "services/CaskScoring.h"
#include "services/Logger.h"

#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>

#include <QCoro/QCoroFuture>

#include <plist/plist.h>

namespace zendry {
namespace {

const QString kIdentifier = QStringLiteral("CFBundleIdentifier");
const QString kBundleVersion = QStringLiteral("CFBundleVersion");
const QString kShortVersion = QStringLiteral("CFBundleShortVersionString");
const QString kFeedURL = QStringLiteral("SUFeedURL");
const QString kPublicEDKey = QStringLiteral("SUPublicEDKey");
const QString kPublicDSAKey = QStringLiteral("SUPublicDSAKey");
const QString kAutomaticallyUpdate = QStringLiteral("SUAutomaticallyUpdate");

// The only keys a read looks at; the rest of an Info.plist is never converted.
const char *const kKeysRead[] = {"CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString", "SUFeedURL",
                                 "SUPublicEDKey",      "SUPublicDSAKey",  "SUAutomaticallyUpdate"};

// Strings and Booleans keep their type; any other value becomes a marker of no expected type, so
// a number where a string belongs counts as missing.
// The keys read, as strings made once.
const QList<QString> &keysRead() {
    static const QList<QString> keys = [] {
        QList<QString> out;
        for (const char *key : kKeysRead) out << QString::fromLatin1(key);
        return out;
    }();
    return keys;
}

QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        return appcast::plistStringValue(node);
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    default:
        return QVariant::fromValue(qint64(0));
    }
}

std::optional<QString> stringValue(const QVariantMap &map, const QString &key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

// The last component of a path, trailing slashes aside (what section('/', -1, -1,
// SectionSkipEmpty) gives, without splitting the whole path).
QStringView lastComponent(const QString &path) {
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char('/')) --end;
    if (end == 0) return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return QStringView(path).sliced(slash + 1, end - slash - 1);
}

QString fileNameWithoutExtension(const QString &path) {
    QStringView name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name.toString();
}

} // namespace

BundleReader::BundleReader(Logger &logger) : m_logger(logger) {}

bool BundleReader::isToolName(const QString &name) {
    static const QString words[] = {QStringLiteral("installer"), QStringLiteral("uninstaller"), QStringLiteral("launcher"),
                                    QStringLiteral("updater"), QStringLiteral("uninstall")};
    // An ASCII name is lowered on the stack; toLower() serves the rest.
    QVarLengthArray<char16_t, 128> ascii(name.size());
    QString other;
    QStringView lower(ascii.data(), ascii.size());
    if (!caskmatch::loweredAscii(name, ascii.data())) lower = other = name.toLower();
    for (const QString &w : words)
        if (lower.contains(w)) return true;
    return false;
}

QString BundleReader::displayNameOf(const QString &bundlePath) {
    QStringView shown = lastComponent(bundlePath);
    if (shown.endsWith(QLatin1String(".app"))) shown.chop(4);
    return shown.toString();
}

std::optional<SparkleInfo> BundleReader::getSparkleInfo(const QVariantMap &infoPlist) {
    const auto feed = stringValue(infoPlist, kFeedURL);
    if (!feed) return std::nullopt;
    SparkleInfo info;
    info.feedURL = *feed;
    info.publicKey = stringValue(infoPlist, kPublicEDKey);
    if (!info.publicKey) info.publicKey = stringValue(infoPlist, kPublicDSAKey);
    const auto autoUpdate = infoPlist.constFind(kAutomaticallyUpdate);
    info.automaticallyUpdate = autoUpdate != infoPlist.constEnd() && autoUpdate->typeId() == QMetaType::Bool && autoUpdate->toBool();
    return info;
}

std::optional<QVariantMap> BundleReader::readInfoPlist(const QByteArray &bytes) {
    const appcast::PlistTree root = appcast::parsePlistTree(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    QVariantMap info;
    for (size_t k = 0; k < std::size(kKeysRead); ++k) {
        if (plist_t node = plist_dict_get_item(root.get(), kKeysRead[k])) info.insert(keysRead()[qsizetype(k)], toVariant(node));
    }
    return info;
}

std::optional<Application> BundleReader::readApplication(const QString &bundlePath) const {
    const QString name = fileNameWithoutExtension(bundlePath);
    if (isToolName(name)) return std::nullopt;

    QString plistPath = bundlePath;
    if (!plistPath.endsWith(QLatin1Char('/'))) plistPath += QLatin1Char('/');
    plistPath += QLatin1String("Contents/Info.plist");
    // One look at the file tells whether it is there and, if it is, reads it.
    const appcast::PropertyListBytes read = appcast::readPropertyListBytes(plistPath);
    if (read.missing) {
        m_logger.warning(QStringLiteral("No Info.plist found at ") + plistPath);
        return std::nullopt;
    }

    const auto info = read.bytes ? readInfoPlist(*read.bytes) : std::nullopt;
    if (!info) {
        m_logger.warning(QStringLiteral("Failed to read Info.plist for ") + lastComponent(bundlePath).toString());
        return std::nullopt;
    }

    const QString displayName = displayNameOf(bundlePath);
    if (isToolName(displayName)) return std::nullopt;

    Application app;
    app.name = name;
    app.displayName = displayName;
    app.bundlePath = bundlePath;
    app.bundleIdentifier = stringValue(*info, kIdentifier).value_or(QString());
    app.bundleVersion = stringValue(*info, kBundleVersion).value_or(QStringLiteral("Unknown"));
    app.shortVersion = stringValue(*info, kShortVersion).value_or(app.bundleVersion);
    app.sparkleInfo = getSparkleInfo(*info);
    app.id = newUuidString();
    return app;
}

QCoro::Task<std::optional<Application>> BundleReader::readApplicationAsync(QString bundlePath) const {
    // Made in its own statement: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto read = async::runInPool([reader = *this, bundlePath] { return reader.readApplication(bundlePath); });
    co_return co_await std::move(read);
}

QCoro::Task<QList<Application>> BundleReader::readApplications(QStringList bundlePaths) const {
    if (bundlePaths.isEmpty()) co_return QList<Application>();
    // The bundles are read side by side in small batches, each batch's records one result: a
    // result per bundle cost the pool more in handing results over than the reads themselves,
    // and a slow bundle still holds up no more than its batch.
    constexpr qsizetype batchSize = 8;
    QList<std::pair<qsizetype, qsizetype>> batches;
    for (qsizetype begin = 0; begin < bundlePaths.size(); begin += batchSize)
        batches.append({begin, std::min(bundlePaths.size(), begin + batchSize)});
    auto future = QtConcurrent::mapped(batches, [reader = *this, bundlePaths](const std::pair<qsizetype, qsizetype> &batch) {
        QList<Application> apps;
        for (qsizetype i = batch.first; i < batch.second; ++i)
            if (std::optional<Application> app = reader.readApplication(bundlePaths.at(i))) apps.append(std::move(*app));
        return apps;
    });
    // Awaited as a void future: awaiting the typed one would fetch result 0, which an empty run lacks.
    co_await QFuture<void>(future);
    // The records are gathered (and the run's own copies let go) on the pool: thousands of them
    // are megabytes of new memory.
    auto gather = async::runInPool([future = std::move(future), count = bundlePaths.size()]() mutable {
        QList<Application> apps;
        apps.reserve(count);
        for (int i = 0; i < future.resultCount(); ++i) apps.append(future.resultAt(i));
        future = {};
        return apps;
    });
    co_return co_await std::move(gather);
}

} // namespace zendry
