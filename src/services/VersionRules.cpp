/*
 * Turns version strings into comparable numbers under two rules. The cask rule keeps the digits of
 * each dot-separated piece, after cutting at the first comma and dropping parenthesised parts,
 * then compares the lists with missing components counting as zero. The feed rule strips an
 * optional trailing build number and an rc/beta/alpha marker, then reads major, minor and patch.
 * Digit parsing checks for overflow, so an oversized piece is dropped instead of wrapping.
 */
#include "services/VersionRules.h"

#include "model/Records.h"

#include <QRegularExpression>

#include <limits>

namespace zendry {
namespace {

// Also swallows the whitespace before the parenthesis: "2.1 (1234)" becomes "2.1".
const QRegularExpression &parenthesisedPart() {
    static const QRegularExpression re(QStringLiteral("\\s*\\([^)]*\\)"));
    return re;
}

// Parses ASCII digits (at least one) into a non-negative 64-bit number; none on overflow.
std::optional<qint64> parseDigits(QStringView digits) {
    if (digits.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        const int d = c.unicode() - '0';
        if (d < 0 || d > 9) return std::nullopt;
        // Checked before multiplying, so value * 10 + d never passes the 64-bit maximum.
        if (value > (std::numeric_limits<qint64>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// A whole piece as a signed decimal integer: optional "+" or "-", then ASCII digits only.
std::optional<qint64> parseSignedInteger(QStringView piece) {
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == QLatin1Char('+') || piece.front() == QLatin1Char('-'))) {
        negative = piece.front() == QLatin1Char('-');
        piece = piece.mid(1);
    }
    if (piece.isEmpty()) return std::nullopt;
    // Accumulate negatively so that the smallest 64-bit value still fits.
    qint64 value = 0;
    for (QChar c : piece) {
        const int d = c.unicode() - '0';
        if (d < 0 || d > 9) return std::nullopt;
        // Accumulating downwards lets "-9223372036854775808" fit; the same digits without a minus
        // are rejected below, because negating the minimum would overflow.
        if (value < (std::numeric_limits<qint64>::min() + d) / 10) return std::nullopt;
        value = value * 10 - d;
    }
    if (negative) return value;
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -value;
}

// Walks both lists to the longer length, missing components counting as 0.
bool componentsNewer(const QList<qint64> &a, const QList<qint64> &b) {
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        // The first differing component decides; "1.2" and "1.2.0" are equal, so the result is
        // false.
        if (x != y) return x > y;
    }
    return false;
}

} // namespace

// Example: "1.2b.3,456" is cut to "1.2b.3" and gives [1, 2, 3]. A piece with no digits or too many
// is skipped, so "1.beta.2" gives [1, 2].
QList<qint64> versionComponents(const QString &version) {
    QString text = version;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) text.truncate(comma);
    text.remove(parenthesisedPart());
    QList<qint64> out;
    for (QStringView piece : QStringView(text).split(QLatin1Char('.'))) {
        QString digits;
        for (QChar c : piece)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
        if (auto value = parseDigits(digits)) out.append(*value);
    }
    return out;
}

QList<qint64> caskVersionComponents(const QString &version) { return versionComponents(version); }

// A candidate without digits is never newer. A candidate with digits always beats a reference
// without any.
bool caskVersionIsNewer(const QString &candidate, const QString &reference) {
    if (candidate == reference) return false;
    const QList<qint64> a = caskVersionComponents(candidate);
    const QList<qint64> b = caskVersionComponents(reference);
    if (a.isEmpty()) return false;
    if (b.isEmpty()) return true;
    return componentsNewer(a, b);
}

std::optional<qint64> firstNumber(const QString &text) {
    static const QRegularExpression re(QStringLiteral("\\d+"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return parseDigits(m.capturedView(0));
}

PreRelease parsePreRelease(const QString &marker) {
    PreRelease p;
    if (marker.contains(QLatin1String("rc"))) p.kind = PreReleaseKind::Rc;
    else if (marker.contains(QLatin1String("beta"))) p.kind = PreReleaseKind::Beta;
    else p.kind = PreReleaseKind::Alpha;
    // A marker without digits counts as number 1, so "-beta" ties with "-beta.1".
    p.number = firstNumber(marker).value_or(1);
    return p;
}

FeedVersion parseSparkleVersion(const QString &input, bool buildAppended) {
    // Only a final ".digits" is taken as the build, and only when the caller says a build was
    // appended.
    static const QRegularExpression buildRe(QStringLiteral("\\.(\\d+)\\z"));
    // The first marker found ends the text, so anything after it is ignored.
    static const QRegularExpression preReleaseRe(QStringLiteral("-(rc|beta|alpha)\\.?(\\d*)"));
    FeedVersion v;
    QString text = input.trimmed();
    if (buildAppended) {
        const QRegularExpressionMatch m = buildRe.match(text);
        if (m.hasMatch()) {
            v.build = parseDigits(m.capturedView(1)).value_or(0);
            text.truncate(m.capturedStart(0));
        }
    }
    const QRegularExpressionMatch pre = preReleaseRe.match(text);
    if (pre.hasMatch()) {
        v.preRelease = parsePreRelease(pre.captured(0));
        text.truncate(pre.capturedStart(0));
    }
    QList<qint64> numbers;
    for (QStringView piece : QStringView(text).split(QLatin1Char('.'), Qt::SkipEmptyParts))
        if (auto n = parseSignedInteger(piece)) numbers.append(*n);
    v.major = numbers.value(0, 0);
    v.minor = numbers.value(1, 0);
    v.patch = numbers.value(2, 0);
    return v;
}

bool sparkleVersionIsNewer(const QString &candidate, bool candidateBuildAppended, const QString &reference,
                           bool referenceBuildAppended) {
    const FeedVersion a = parseSparkleVersion(candidate, candidateBuildAppended);
    const FeedVersion b = parseSparkleVersion(reference, referenceBuildAppended);
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    if (a.patch != b.patch) return a.patch > b.patch;
    if (!a.preRelease && !b.preRelease) return a.build > b.build;
    // At the same major, minor and patch, a release beats any pre-release: "2.0" is newer than
    // "2.0-beta.3".
    if (!a.preRelease) return true;
    if (!b.preRelease) return false;
    // Kinds are compared by their integer value in PreReleaseKind, so the enum's order decides.
    if (a.preRelease->kind != b.preRelease->kind) return int(a.preRelease->kind) > int(b.preRelease->kind);
    if (a.preRelease->number != b.preRelease->number) return a.preRelease->number > b.preRelease->number;
    return a.build > b.build;
}

ComposedVersion composeVersion(const QString &base, const QString &build) {
    // The build is not appended when it is empty, equal to the base or already inside it. For
    // example, base "3.1" with build "42" gives "3.1.42", while base "3.1 (42)" stays as it is.
    if (build.isEmpty() || build == base || base.contains(build)) return {base, false};
    return {base + QLatin1Char('.') + build, true};
}

QString displayVersion(const Application &application) {
    QString text = application.shortVersion;
    text.remove(parenthesisedPart());
    // The text is also "Unknown" when shortVersion held only a parenthesised part.
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

// Unlike caskVersionIsNewer, there is no shortcut for equal strings or empty lists. "abc" against
// "1" compares [] with [1] and gives false.
bool isVersion(const QString &candidate, const QString &reference) {
    return componentsNewer(versionComponents(candidate), versionComponents(reference));
}

} // namespace zendry
