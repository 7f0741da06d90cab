/*
 * Turns appcast feed bytes into AppcastItem values and decides which one to offer. parseAppcast
 * walks the document with a stream reader and hands each <item> found after a <channel> to
 * readItem. readItem fills the fields from plain RSS elements, appcast-namespace elements and the
 * enclosure's attributes. selectBestItem filters with isEligible and compares with isItemNewer.
 * The installed-version checks compose a display version and build through composeVersion and
 * compare them with sparkleVersionIsNewer.
 */
#include "platform/appcast/AppcastParser.h"

#include "platform/appcast/AppcastError.h"
#include "services/VersionRules.h"

#include <QXmlStreamReader>

namespace zendry::appcast {
namespace {

bool isAppcast(const QXmlStreamReader &xml) { return xml.namespaceUri() == QLatin1String(kAppcastNamespace); }

// Only un-namespaced elements count, so an appcast-namespace element with a plain name such as
// title is not taken for the RSS one.
bool isPlain(const QXmlStreamReader &xml, const char *name) {
    return xml.namespaceUri().isEmpty() && xml.name() == QLatin1String(name);
}

// Whitespace-only text counts as absent, so each optional is either unset or holds trimmed,
// non-empty text.
std::optional<QString> nonEmpty(const QString &s) {
    const QString t = s.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

void readEnclosure(QXmlStreamReader &xml, AppcastItem &item) {
    const QXmlStreamAttributes attrs = xml.attributes();
    for (const QXmlStreamAttribute &a : attrs) {
        const QString value = a.value().toString().trimmed();
        if (a.namespaceUri().isEmpty()) {
            if (a.name() == QLatin1String("url")) {
                // Strict parsing plus the emptiness check leave fileURL unset for a missing or
                // malformed url, rather than holding an invalid QUrl.
                const QUrl url(value, QUrl::StrictMode);
                if (!value.isEmpty() && url.isValid()) item.fileURL = url;
            } else if (a.name() == QLatin1String("length")) {
                bool ok = false;
                const quint64 n = value.toULongLong(&ok);
                // A length that does not parse as an unsigned number, such as "abc", falls back to
                // 0, the value that means not given.
                item.contentLength = ok ? n : 0;
            } else if (a.name() == QLatin1String("type")) {
                item.contentType = value;
            }
        } else if (a.namespaceUri() == QLatin1String(kAppcastNamespace)) {
            // The isEmpty guards keep the first value when an attribute repeats; readItem later
            // lets a matching element override either one.
            if (a.name() == QLatin1String("version") && item.versionString.isEmpty()) item.versionString = value;
            else if (a.name() == QLatin1String("shortVersionString") && item.displayVersionString.isEmpty())
                item.displayVersionString = value;
            else if (a.name() == QLatin1String("edSignature")) item.edSignature = nonEmpty(value);
            else if (a.name() == QLatin1String("os")) item.os = nonEmpty(value);
        }
    }
    // Skips the rest of the enclosure, children included, so readItem's loop continues after its
    // end element.
    xml.skipCurrentElement();
}

AppcastItem readItem(QXmlStreamReader &xml) {
    AppcastItem item;
    QString elementVersion, elementShortVersion;
    // readNextStartElement returns false at the item's end element, so the loop consumes exactly
    // this item.
    while (xml.readNextStartElement()) {
        if (isPlain(xml, "title")) {
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isPlain(xml, "pubDate")) {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // A date that is not RFC 2822 leaves date unset rather than storing an invalid value.
            const QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
            if (date.isValid()) item.date = date;
        } else if (isPlain(xml, "description")) {
            item.itemDescription = nonEmpty(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (isPlain(xml, "enclosure")) {
            readEnclosure(xml, item);
        } else if (isAppcast(xml) && xml.name() == QLatin1String("version")) {
            elementVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isAppcast(xml) && xml.name() == QLatin1String("shortVersionString")) {
            elementShortVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isAppcast(xml) && xml.name() == QLatin1String("channel")) {
            item.channel = nonEmpty(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (isAppcast(xml) && xml.name() == QLatin1String("informationalUpdate")) {
            // Its children name the versions it informs about; they are not the item's own.
            item.informationalOnly = true;
            xml.skipCurrentElement();
        } else if (isAppcast(xml) && xml.name() == QLatin1String("os")) {
            item.os = nonEmpty(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else {
            xml.skipCurrentElement();
        }
    }
    // An element wins over the enclosure attribute of the same name.
    if (!elementVersion.isEmpty()) item.versionString = elementVersion;
    if (!elementShortVersion.isEmpty()) item.displayVersionString = elementShortVersion;
    // With no short version anywhere, the build is shown: version "142" alone gives
    // displayVersionString "142".
    if (item.displayVersionString.isEmpty()) item.displayVersionString = item.versionString;
    return item;
}

ComposedVersion composedItemVersion(const AppcastItem &item) {
    return composeVersion(item.displayVersionString, item.versionString);
}

// A bundle's versions as the feed rule reads them; the build stands alone without a short version.
ComposedVersion composedBundleVersion(const QString &shortVersion, const QString &bundleVersion) {
    return composeVersion(shortVersion.isEmpty() ? bundleVersion : shortVersion, bundleVersion);
}

} // namespace

QList<AppcastItem> parseAppcast(const QByteArray &bytes) {
    QXmlStreamReader xml(bytes);
    QList<AppcastItem> items;
    bool sawChannel = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // Items before the first channel start element are ignored; sawChannel then stays true, so
        // items in any later channel count too.
        if (isPlain(xml, "channel")) sawChannel = true;
        else if (isPlain(xml, "item") && sawChannel) {
            AppcastItem item = readItem(xml);
            // Drops items that have no version from either the element or the enclosure attribute.
            if (!item.versionString.isEmpty()) items.append(std::move(item));
        }
    }
    // On a malformed document the items read before the error are discarded along with it: the
    // whole feed fails.
    if (xml.hasError() || !sawChannel)
        throw Error::make(Error::FeedParseFailed, QStringLiteral("The update feed could not be read."))
            .withUnderlying({QStringLiteral("XML"), int(xml.error()),
                             xml.hasError() ? xml.errorString() : QStringLiteral("No RSS channel in the document")});
    return items;
}

bool isEligible(const AppcastItem &item) {
    if (item.channel) return false;
    if (item.informationalOnly) return false;
    // An absent os means any platform; the comparison ignores case, so "macOS" passes.
    if (item.os && item.os->compare(QLatin1String("macos"), Qt::CaseInsensitive) != 0) return false;
    return true;
}

bool isItemNewer(const AppcastItem &candidate, const AppcastItem &reference) {
    const ComposedVersion a = composedItemVersion(candidate);
    const ComposedVersion b = composedItemVersion(reference);
    return sparkleVersionIsNewer(a.text, a.buildAppended, b.text, b.buildAppended);
}

std::optional<AppcastItem> selectBestItem(const QList<AppcastItem> &items) {
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (!isEligible(item)) continue;
        // Ineligible items never reach the comparison, so a newer ineligible item cannot hide an
        // older eligible one.
        if (!best || isItemNewer(item, *best)) best = item;
    }
    return best;
}

bool isItemNewerThanInstalled(const AppcastItem &item, const QString &shortVersion, const QString &bundleVersion) {
    const ComposedVersion remote = composedItemVersion(item);
    // The installed bundle may lack a short version; the build then stands in for it, as readItem
    // does for displayVersionString.
    const ComposedVersion local = composedBundleVersion(shortVersion, bundleVersion);
    return sparkleVersionIsNewer(remote.text, remote.buildAppended, local.text, local.buildAppended);
}

bool isBundleVersionNewer(const QString &shortVersion, const QString &bundleVersion, const QString &installedShortVersion,
                          const QString &installedBundleVersion) {
    const ComposedVersion candidate = composedBundleVersion(shortVersion, bundleVersion);
    const ComposedVersion installed = composedBundleVersion(installedShortVersion, installedBundleVersion);
    return sparkleVersionIsNewer(candidate.text, candidate.buildAppended, installed.text, installed.buildAppended);
}

} // namespace zendry::appcast
