// The main window's sidebar as the views bind to it: the header, the banner of running updates,
// the toolbar's update-all slot and its dialog, the discovery status line, and the row actions.
// Every decision comes from ListPresentation.h; this object only follows the list, update and
// app-wide state and tells the views when a value they show changed.
#pragma once

#include "model/Records.h"
#include "viewmodels/ListPresentation.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace zendry {

class AppState;
class DetailViewModel;
class Logger;
class SidebarViewModel;
class UpdateViewModel;

class ListPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(QString headerCountText READ headerCountText NOTIFY headerChanged)
    Q_PROPERTY(QString headerTrailing READ headerTrailing NOTIFY headerChanged)
    Q_PROPERTY(QString badgeTitle READ badgeTitle NOTIFY headerChanged)
    Q_PROPERTY(QString badgeColor READ badgeColor NOTIFY headerChanged)
    Q_PROPERTY(QString badgeCountText READ badgeCountText NOTIFY headerChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerErrorText READ bannerErrorText NOTIFY bannerChanged)
    Q_PROPERTY(QString updateAllSlot READ updateAllSlot NOTIFY toolbarChanged)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY toolbarChanged)
    Q_PROPERTY(QString updateAllButtonText READ updateAllButtonText NOTIFY updateAllDialogChanged)
    Q_PROPERTY(QString updateAllMessage READ updateAllMessage NOTIFY updateAllDialogChanged)
    Q_PROPERTY(QStringList updateAllNameLines READ updateAllNameLines NOTIFY updateAllDialogChanged)
    Q_PROPERTY(QString discoveryStatusText READ discoveryStatusText NOTIFY discoveryStatusTextChanged)

public:
    ListPresenter(SidebarViewModel &list, UpdateViewModel &updates, AppState &appState, DetailViewModel &detail,
                  Logger &logger, QObject *parent = nullptr);

    QString headerTitle() const { return m_header.title; }
    QString headerCountText() const { return m_header.countText; }
    QString headerTrailing() const { return m_header.trailing; }
    QString badgeTitle() const { return m_header.badgeTitle; }
    QString badgeColor() const { return m_header.badgeColor; }
    QString badgeCountText() const { return QStringLiteral("(%1)").arg(m_header.badgeCount); }
    bool bannerVisible() const { return m_banner.visible; }
    QString bannerTitle() const { return m_banner.title; }
    QString bannerErrorText() const { return m_banner.errorText; }
    QString updateAllSlot() const { return updateAllSlotName(m_slot); }
    bool refreshEnabled() const { return m_refreshEnabled; }
    QString updateAllButtonText() const { return m_dialog.buttonText; }
    QString updateAllMessage() const { return m_dialog.message; }
    QStringList updateAllNameLines() const { return m_dialog.nameLines; }
    QString discoveryStatusText() const { return m_discoveryStatusText; }

    // The header's badge button: the list shows what the badge counts.
    Q_INVOKABLE void applyBadgeFilter();
    // The list became visible: it copies "hideExcludedApps" into the list state and recounts the
    // dock badge, as it does each time it is shown.
    Q_INVOKABLE void listShown();
    // The dialog's update button. Starts nothing without the App Management permission, which
    // every single update also needs.
    Q_INVOKABLE void startUpdateAll();
    // A row's "Update": the feed update, else the cask update, else the App Store update.
    Q_INVOKABLE void startUpdateApplication(const QString &applicationId);
    // A row's "Exclude": excludes the application, or includes it again when it is excluded.
    Q_INVOKABLE void startToggleExclusion(const QString &applicationId);


signals:
    void headerChanged();
    void bannerChanged();
    void toolbarChanged();
    void updateAllDialogChanged();
    void discoveryStatusTextChanged();

private:
    void recomputeHeader();
    void recomputeBanner();
    void recomputeToolbar();
    void recomputeDialog();
    void recomputeDiscoveryStatus();
    void copyHideExcludedApps();

    SidebarViewModel &m_list;
    UpdateViewModel &m_updates;
    AppState &m_appState;
    DetailViewModel &m_detail;
    Logger &m_logger;

    HeaderPresentation m_header;
    AppFilter m_badgeFilter = AppFilter::All;
    BannerPresentation m_banner;
    UpdateAllSlot m_slot = UpdateAllSlot::None;
    bool m_refreshEnabled = true;
    UpdateAllDialogText m_dialog;
    QString m_discoveryStatusText;
    bool m_listShown = false;
    // The application a row's exclusion acts on, held as the detail pane would hold its selection.
};

} // namespace zendry
