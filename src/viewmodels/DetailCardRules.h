// What the cards of the detail pane decide from their inputs alone: the cask suggestions and
// their rows, the custom cask entry and the Mac App Store screens and card. The QML hands over
// the record maps it holds (RecordMaps.h) and shows what comes back. Also opens the two kinds of
// web page the cards link to, and only addresses that are safe to hand to the desktop.
//
// QML reaches one instance as the singleton `CardRules` under "Zendry.State".
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zendry {

class DetailCardRules : public QObject {
    Q_OBJECT

public:
    explicit DetailCardRules(QObject *parent = nullptr) : QObject(parent) {}

    // --- cask suggestions -------------------------------------------------------------------
    // The suggestion list of an application map: "title" ("Cask Available" / "Casks Available"),
    // "scrolls" (true when there are alternatives) and "rows", each a map of "cask",
    // "isSuggestion" and "cardTitle" ("Alternatives" for the first alternative, else "").
    static QVariantMap caskList(const QVariantMap &application);
    // n = confidence x 100 truncated toward zero, shown as "n%"; green above 89, else orange.
    static int confidencePercent(double confidence);
    static QString confidenceText(double confidence);
    static QString confidenceColor(double confidence);
    // The status line a suggestion row hands to its action area, from the adoption state's name,
    // its error message and the adoption's status message ("" for none).
    static QString rowStatusText(const QString &state, const QString &message, const QString &statusText);
    // The failure line under a row or the custom cask entry; "" unless the state is an error.
    static QString adoptionFailureText(const QString &state, const QString &message);

    // --- custom cask entry -----------------------------------------------------------------
    // The row of the found cask shows only for a typed (untrimmed) text, a valid check and a cask.
    static bool showsCustomCaskRow(const QString &customCaskName, bool isValidCask, const QVariantMap &customCaskInfo);

    // --- Mac App Store screens --------------------------------------------------------------
    // What a store application's screen shows under its card, in order: "caskOptionsList",
    // "caskNotDiscovered", "customCask". Reads "hideMASAppCaskSuggestions" at each call.
    static QStringList masViewItems(const QString &displayState, bool showsCaskSuggestions);
    // What the screen of an adopted store application shows under its card: "excludedNotice"
    // and "caskCard", or nothing without an adopted cask.
    static QStringList caskAndMASViewItems(const QVariantMap &application);
    // The update status line both store screens derive from the selected application's update.
    static QString masScreenStatusText(const QString &state, const QString &message);

    // --- Mac App Store card -----------------------------------------------------------------
    // "(TestFlight)" for the store id "0", "(<id>)" for any other, "" without a store record.
    static QString storeIdText(const QVariantMap &application);
    static bool showsStorePageLink(const QVariantMap &application);
    static bool showsMASUpdateAction(const QVariantMap &application, const QVariantMap &masUpdate);
    static QString masCardStatusText(const QString &state, const QString &message, const QString &statusText);

    // --- web pages --------------------------------------------------------------------------
    // A homepage is opened only as an http or https address with a host.
    static std::optional<QUrl> homepageUrl(const QString &text);
    // The store page of an application, formed only from a store id of digits.
    static std::optional<QUrl> storePageUrl(const QString &storeId);

    // QML's side of the rules above.
    Q_INVOKABLE QVariantMap caskListOf(const QVariantMap &application) const { return caskList(application); }
    Q_INVOKABLE QString confidenceTextOf(double confidence) const { return confidenceText(confidence); }
    Q_INVOKABLE QString confidenceColorOf(double confidence) const { return confidenceColor(confidence); }
    Q_INVOKABLE QString rowStatusTextOf(const QVariantMap &state, const QString &statusText) const;
    Q_INVOKABLE QString adoptionFailureTextOf(const QVariantMap &state) const;
    Q_INVOKABLE bool customCaskRowShown(const QString &name, bool isValidCask, const QVariantMap &info) const {
        return showsCustomCaskRow(name, isValidCask, info);
    }
    Q_INVOKABLE QStringList masViewItemsOf(const QString &displayState, bool showsCaskSuggestions) const {
        return masViewItems(displayState, showsCaskSuggestions);
    }
    Q_INVOKABLE QStringList caskAndMASViewItemsOf(const QVariantMap &application) const { return caskAndMASViewItems(application); }
    Q_INVOKABLE QString masScreenStatusTextOf(const QVariantMap &state) const;
    Q_INVOKABLE QString storeIdTextOf(const QVariantMap &application) const { return storeIdText(application); }
    Q_INVOKABLE bool storePageLinkShown(const QVariantMap &application) const { return showsStorePageLink(application); }
    Q_INVOKABLE bool masUpdateActionShown(const QVariantMap &application, const QVariantMap &masUpdate) const {
        return showsMASUpdateAction(application, masUpdate);
    }
    Q_INVOKABLE QString masCardStatusTextOf(const QVariantMap &state, const QString &statusText) const;
    // Open the page with the desktop's handler; false (and nothing opened) for an address the
    // rules above refuse.
    Q_INVOKABLE bool openHomepage(const QString &text) const;
    Q_INVOKABLE bool openStorePage(const QVariantMap &application) const;
};

} // namespace zendry
