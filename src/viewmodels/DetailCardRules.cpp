/*
 * Turns the record maps the detail cards hold into what they show: titles, rows, status lines,
 * item lists and store labels, each computed from the arguments of one call with nothing kept
 * between calls. The static rules do the work and the Q_INVOKABLE wrappers hand the same results
 * to QML; the wrappers ending in Of first split a state map into its name and message. Only
 * masViewItems reads a setting, and only the two open methods act outside, passing an address to
 * the desktop after homepageUrl or storePageUrl has accepted it.
 */
#include "viewmodels/DetailCardRules.h"

#include "core/SettingsStore.h"
#include "platform/Desktop.h"

#include <cmath>

namespace zendry {
namespace {

// Keys shared by the state maps and application maps the card rules read.
const QString kState = QStringLiteral("state");
const QString kMessage = QStringLiteral("message");
const QString kMasApp = QStringLiteral("masApp");

// A missing or empty "state" becomes "none", so the status rules below fall through to their last
// case rather than matching an empty name.
QString stateOf(const QVariantMap &state) {
    const QString name = state.value(kState).toString();
    return name.isEmpty() ? QStringLiteral("none") : name;
}

// nullopt only when "masApp" is missing or an empty map; a store record without "id" still yields
// an empty string rather than nullopt.
std::optional<QString> storeIdOf(const QVariantMap &application) {
    const QVariantMap masApp = application.value(kMasApp).toMap();
    if (masApp.isEmpty()) return std::nullopt;
    return masApp.value(QStringLiteral("id")).toString();
}

QString failedText(const QString &message) { return QStringLiteral("Failed: ") + message; }

} // namespace

// --- cask suggestions -----------------------------------------------------------------------

QVariantMap DetailCardRules::caskList(const QVariantMap &application) {
    // A missing list key converts to an empty list, so an application map without these keys gives
    // no suggestion and no alternatives.
    const QVariantList options = application.value(QStringLiteral("caskOptions")).toList();
    const QVariantList alternatives = application.value(QStringLiteral("alternativeCaskOptions")).toList();
    QVariant suggestion = application.value(QStringLiteral("adoptedCask"));
    // The suggestion is the adopted cask when that map is non-empty, else the first of
    // caskOptions, else an invalid QVariant that leaves the list without rows.
    if (suggestion.toMap().isEmpty()) suggestion = options.isEmpty() ? QVariant() : options.first();

    QVariantList rows;
    // Without a suggestion no rows are made, not even the alternatives, while the title and
    // "scrolls" still follow the alternatives: no adopted cask, no options and two alternatives
    // give no rows, "Casks Available" and scrolls true.
    if (!suggestion.toMap().isEmpty()) {
        rows << QVariantMap{{QStringLiteral("cask"), suggestion}, {QStringLiteral("isSuggestion"), true}, {QStringLiteral("cardTitle"), QString()}};
        // The group title goes to the alternative equal to the first one, every field compared.
        for (const QVariant &cask : alternatives) {
            // Compared map to map, so an alternative that duplicates the first one in every field
            // also carries the title.
            const bool first = cask.toMap() == alternatives.first().toMap();
            rows << QVariantMap{{QStringLiteral("cask"), cask},
                                {QStringLiteral("isSuggestion"), false},
                                {QStringLiteral("cardTitle"), first ? QStringLiteral("Alternatives") : QString()}};
        }
    }
    // The suggestion alone reads singular; any alternative makes the title plural and lets the
    // list scroll.
    return {{QStringLiteral("title"), alternatives.isEmpty() ? QStringLiteral("Cask Available") : QStringLiteral("Casks Available")},
            {QStringLiteral("scrolls"), !alternatives.isEmpty()},
            {QStringLiteral("rows"), rows}};
}

// Truncates rather than rounds: 0.899 gives 89.9 and then 89, 0.957 gives 95; negative values also
// truncate toward zero.
int DetailCardRules::confidencePercent(double confidence) { return int(std::trunc(confidence * 100)); }

QString DetailCardRules::confidenceText(double confidence) { return QString::number(confidencePercent(confidence)) + QLatin1Char('%'); }

QString DetailCardRules::confidenceColor(double confidence) {
    // The threshold applies to the truncated percent, so 0.899 (89) stays orange while 0.957 (95)
    // is green.
    return confidencePercent(confidence) > 89 ? QStringLiteral("green") : QStringLiteral("orange");
}

// Error and initializing replace the status message; installing uses its own text only when the
// message is empty; any other state, "none" included, passes the message through, possibly empty.
QString DetailCardRules::rowStatusText(const QString &state, const QString &message, const QString &statusText) {
    if (state == QLatin1String("error")) return failedText(message);
    if (state == QLatin1String("initializing")) return QStringLiteral("Preparing...");
    if (state == QLatin1String("installing")) return statusText.isEmpty() ? QStringLiteral("Installing...") : statusText;
    return statusText;
}

QString DetailCardRules::adoptionFailureText(const QString &state, const QString &message) {
    // Every state but "error", "none" included, gives the empty string.
    return state == QLatin1String("error") ? QStringLiteral("Adoption failed: ") + message : QString();
}

// A state map without "message" gives an empty message, so {state: "error"} yields "Failed: ".
QString DetailCardRules::rowStatusTextOf(const QVariantMap &state, const QString &statusText) const {
    return rowStatusText(stateOf(state), state.value(kMessage).toString(), statusText);
}

QString DetailCardRules::adoptionFailureTextOf(const QVariantMap &state) const {
    return adoptionFailureText(stateOf(state), state.value(kMessage).toString());
}

// --- custom cask entry ----------------------------------------------------------------------

bool DetailCardRules::showsCustomCaskRow(const QString &customCaskName, bool isValidCask, const QVariantMap &customCaskInfo) {
    // All three must hold; the name is tested as given, so a text of spaces counts as typed.
    return !customCaskName.isEmpty() && isValidCask && !customCaskInfo.isEmpty();
}

// --- Mac App Store screens ------------------------------------------------------------------

QStringList DetailCardRules::masViewItems(const QString &displayState, bool showsCaskSuggestions) {
    // The setting hides every item, "customCask" included, whatever the display state; it defaults
    // to false when unset.
    if (SettingsStore::standard().boolValue(QStringLiteral("hideMASAppCaskSuggestions"), false)) return {};
    QStringList items;
    // At most one of these two items, then "customCask" last; an unknown display state yields only
    // "customCask" when suggestions are shown, or an empty list.
    if (displayState == QLatin1String("caskOptionsAvailable")) items << QStringLiteral("caskOptionsList");
    else if (displayState == QLatin1String("noCasksDiscovered")) items << QStringLiteral("caskNotDiscovered");
    if (showsCaskSuggestions) items << QStringLiteral("customCask");
    return items;
}

QStringList DetailCardRules::caskAndMASViewItems(const QVariantMap &application) {
    // A missing or empty "adoptedCask" map gives nothing, even for an excluded application.
    if (application.value(QStringLiteral("adoptedCask")).toMap().isEmpty()) return {};
    // The notice comes first so it shows above the cask card.
    if (application.value(QStringLiteral("excluded")).toBool()) return {QStringLiteral("excludedNotice"), QStringLiteral("caskCard")};
    return {QStringLiteral("caskCard")};
}

// Unlike rowStatusText there is no status message to fall back on: every other state gives "".
QString DetailCardRules::masScreenStatusText(const QString &state, const QString &message) {
    if (state == QLatin1String("error")) return failedText(message);
    if (state == QLatin1String("initializing")) return QStringLiteral("Preparing...");
    if (state == QLatin1String("installing")) return QStringLiteral("Updating...");
    return {};
}

QString DetailCardRules::masScreenStatusTextOf(const QVariantMap &state) const {
    return masScreenStatusText(stateOf(state), state.value(kMessage).toString());
}

// --- Mac App Store card ---------------------------------------------------------------------

QString DetailCardRules::storeIdText(const QVariantMap &application) {
    const std::optional<QString> id = storeIdOf(application);
    if (!id) return {};
    // Wraps the id in parentheses, so "123" gives "(123)"; "0" gets the fixed label instead.
    return *id == QLatin1String("0") ? QStringLiteral("(TestFlight)") : QLatin1Char('(') + *id + QLatin1Char(')');
}

bool DetailCardRules::showsStorePageLink(const QVariantMap &application) {
    const std::optional<QString> id = storeIdOf(application);
    // True only for a store record whose id is not "0".
    return id && *id != QLatin1String("0");
}

bool DetailCardRules::showsMASUpdateAction(const QVariantMap &application, const QVariantMap &masUpdate) {
    // Needs an update map, a store record and an application not marked excluded.
    return !masUpdate.isEmpty() && storeIdOf(application) && !application.value(QStringLiteral("excluded")).toBool();
}

QString DetailCardRules::masCardStatusText(const QString &state, const QString &message, const QString &statusText) {
    if (state == QLatin1String("error")) return failedText(message);
    if (state == QLatin1String("initializing")) return QStringLiteral("Preparing...");
    // Same order as rowStatusText; only the installing fallback text differs.
    if (state == QLatin1String("installing")) return statusText.isEmpty() ? QStringLiteral("Updating via MAS...") : statusText;
    return statusText;
}

QString DetailCardRules::masCardStatusTextOf(const QVariantMap &state, const QString &statusText) const {
    return masCardStatusText(stateOf(state), state.value(kMessage).toString(), statusText);
}

// --- web pages ------------------------------------------------------------------------------

std::optional<QUrl> DetailCardRules::homepageUrl(const QString &text) {
    // The homepage comes from the downloaded index: anything but a web address (a file, a
    // custom scheme that launches a program) is not handed to the desktop.
    const QUrl url(text, QUrl::StrictMode);
    // A strict parse must succeed and yield a host: "mailto:x" and "https:/path" have no host and
    // are refused.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return std::nullopt;
    return url;
}

std::optional<QUrl> DetailCardRules::storePageUrl(const QString &storeId) {
    // An empty id is refused, and each character must be an ASCII digit, so only digits are ever
    // appended to the fixed prefix: "123" gives that prefix plus "123", "12a" gives nullopt.
    if (storeId.isEmpty()) return std::nullopt;
    for (const QChar c : storeId)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return QUrl(QStringLiteral("https://apps.apple.com/app/id") + storeId);
}

// The result says whether an address was handed to the desktop; what openUrl does with it is not
// reported back.
bool DetailCardRules::openHomepage(const QString &text) const {
    const std::optional<QUrl> url = homepageUrl(text);
    if (!url) return false;
    platform::Desktop::current().openUrl(*url);
    return true;
}

bool DetailCardRules::openStorePage(const QVariantMap &application) const {
    const std::optional<QString> id = storeIdOf(application);
    // Fails without a store record, or when its id is empty or holds a non-digit.
    const std::optional<QUrl> url = id ? storePageUrl(*id) : std::nullopt;
    if (!url) return false;
    platform::Desktop::current().openUrl(*url);
    return true;
}

} // namespace zendry
