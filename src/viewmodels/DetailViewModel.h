// The observable state behind the detail pane: the application it shows (a whole value) and links
// to the update state and the adoption state, through which it answers the pane's questions about
// that application (its updates, whether one runs, update and adoption progress) and starts the
// pane's update actions. The decisions that depend only on an application (which detail content
// to show, whether to offer cask suggestions, the text of a running feed update) are static.
// Lives on the GUI thread.
#pragma once

#include "model/Records.h"
#include "model/UpdateState.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QObject>
#include <QVariantMap>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zendry {

class AppState;
class ExclusionService;
class Logger;
class SidebarViewModel;

// What the detail pane shows for an application.
struct ApplicationDisplayState {
    enum class Kind { BrewManaged, CaskOptionsAvailable, Excluded, NoCasksDiscovered };
    Kind kind = Kind::NoCasksDiscovered;
    std::optional<Cask> cask; // the managing cask, for BrewManaged

    static QString name(Kind kind); // "brewManaged", "caskOptionsAvailable", "excluded", "noCasksDiscovered"
};

class DetailViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedApplicationChanged)
    Q_PROPERTY(QString selectedApplicationId READ selectedApplicationId NOTIFY selectedApplicationChanged)
    Q_PROPERTY(zendry::UpdateViewModel *updateViewModel READ updateViewModel NOTIFY updateViewModelChanged)
    Q_PROPERTY(zendry::CaskViewModel *caskViewModel READ caskViewModel NOTIFY caskViewModelChanged)
    // Derived from the selection and the linked state; each notifies only when its value changes.
    Q_PROPERTY(QString displayState READ displayStateName NOTIFY displayStateChanged)
    Q_PROPERTY(QString managingCaskName READ managingCaskName NOTIFY displayStateChanged)
    Q_PROPERTY(bool showsCaskSuggestions READ selectedShowsCaskSuggestions NOTIFY showsCaskSuggestionsChanged)
    Q_PROPERTY(QString sparkleProgressText READ selectedSparkleProgressText NOTIFY sparkleProgressTextChanged)
    Q_PROPERTY(bool isUpdatingSelectedApplication READ isUpdatingSelectedApplication NOTIFY isUpdatingSelectedApplicationChanged)
    Q_PROPERTY(QString selectedUpdateState READ selectedUpdateStateName NOTIFY selectedUpdateStateChanged)
    Q_PROPERTY(QString selectedMainCaskAdoptionState READ selectedMainCaskAdoptionStateName NOTIFY selectedMainCaskAdoptionStateChanged)
    Q_PROPERTY(QString selectedCustomCaskAdoptionState READ selectedCustomCaskAdoptionStateName NOTIFY selectedCustomCaskAdoptionStateChanged)
    Q_PROPERTY(QString selectedBrewUpdateVersion READ selectedBrewUpdateVersion NOTIFY selectedUpdatesChanged)
    Q_PROPERTY(QString selectedSparkleUpdateVersion READ selectedSparkleUpdateVersion NOTIFY selectedUpdatesChanged)
    Q_PROPERTY(QString selectedMASUpdateVersion READ selectedMASUpdateVersion NOTIFY selectedUpdatesChanged)
    // The selection and its lookups as QML reads them (maps of RecordMaps.h; empty for none).
    Q_PROPERTY(QVariantMap application READ applicationMap NOTIFY selectedApplicationChanged)
    Q_PROPERTY(QVariantMap brewUpdate READ brewUpdateMap NOTIFY selectedUpdatesChanged)
    Q_PROPERTY(QVariantMap sparkleUpdate READ sparkleUpdateMap NOTIFY selectedUpdatesChanged)
    Q_PROPERTY(QVariantMap masUpdate READ masUpdateMap NOTIFY selectedUpdatesChanged)
    // The selected application's update progress; its "state" is "none" when nothing runs.
    Q_PROPERTY(QVariantMap updateProgress READ updateProgressMap NOTIFY selectedUpdateProgressChanged)
    // The selected application's adoption progress of a suggested and of a custom cask, as the
    // detail screens hand it to their rows; "state" is "none" while no adoption has an entry.
    Q_PROPERTY(QVariantMap mainCaskAdoptionProgress READ mainCaskAdoptionProgressMap NOTIFY selectedAdoptionProgressChanged)
    Q_PROPERTY(QVariantMap customCaskAdoptionProgress READ customCaskAdoptionProgressMap NOTIFY selectedAdoptionProgressChanged)

public:
    DetailViewModel(ExclusionService &exclusionService, Logger &logger, QObject *parent = nullptr);
    ~DetailViewModel() override;

    // --- state ------------------------------------------------------------------------------
    const std::optional<Application> &selectedApplication() const { return m_selectedApplication; }
    // Notifies only when the value differs from the stored one.
    void setSelectedApplication(std::optional<Application> application);
    bool hasSelection() const { return m_selectedApplication.has_value(); }
    QString selectedApplicationId() const { return m_selectedApplication ? m_selectedApplication->id : QString(); }
    ExclusionService &exclusionService() const { return m_exclusionService; }
    UpdateViewModel *updateViewModel() const { return m_updateViewModel; }
    CaskViewModel *caskViewModel() const { return m_caskViewModel; }
    // Both links notify on every assignment.
    void setUpdateViewModel(UpdateViewModel *updateViewModel);
    void setCaskViewModel(CaskViewModel *caskViewModel);

    Q_INVOKABLE void configure(zendry::UpdateViewModel *updateViewModel, zendry::CaskViewModel *caskViewModel);
    // The first application of the list with this id, or none.
    void selectApplication(const QString &id, const QList<Application> &applications);
    Q_INVOKABLE void selectApplication(const QString &id, zendry::SidebarViewModel *list);

    // --- lookups (none or false without a selection or the link they need) ------------------
    std::optional<BrewUpdate> selectedBrewUpdate() const;
    std::optional<SparkleUpdate> selectedSparkleUpdate() const;
    std::optional<MASUpdate> selectedMASUpdate() const;
    bool isUpdatingSelectedApplication() const;
    std::optional<UpdateState> selectedUpdateProgress() const;
    std::optional<UpdateState> selectedMainCaskAdoptionProgress() const;
    std::optional<UpdateState> selectedCustomCaskAdoptionProgress() const;

    // --- actions: one channel per call ------------------------------------------------------
    QCoro::Task<> performUpdate();
    QCoro::Task<> performBrewUpdate();
    QCoro::Task<> skipUpdate();
    Q_INVOKABLE void startPerformUpdate();
    Q_INVOKABLE void startPerformBrewUpdate();
    Q_INVOKABLE void startSkipUpdate();
    // The list row's exclusion toggle: selects the application, changes and saves the exclusion
    // and mirrors it into the list.
    Q_INVOKABLE void startToggleExclusion(zendry::SidebarViewModel *list, const QString &applicationId);

    // What the detail pane does each time it is shown: links the update and adoption state and
    // gives the adoption state its permission check and post-adoption hooks.
    Q_INVOKABLE void connectToAdoption(zendry::UpdateViewModel *updates, zendry::CaskViewModel *casks, zendry::SidebarViewModel *list,
                                       zendry::AppState *appState);

    // --- decisions that read only their arguments (and the "hideMASAppCaskSuggestions" setting)
    static ApplicationDisplayState displayState(const Application &application);
    static bool showsCaskSuggestions(const Application &application);
    static std::optional<QString> sparkleProgressText(const Application &application, const std::optional<SparkleUpdate> &sparkleUpdate,
                                                      const UpdateState &state);

    // The derived properties as QML reads them ("" for none).
    QString displayStateName() const { return m_derived.displayState; }
    QString managingCaskName() const { return m_derived.managingCask; }
    bool selectedShowsCaskSuggestions() const { return m_derived.showsCaskSuggestions; }
    QString selectedSparkleProgressText() const { return m_derived.sparkleProgressText; }
    QString selectedUpdateStateName() const { return m_derived.updateState; }
    QString selectedMainCaskAdoptionStateName() const { return m_derived.mainAdoptionState; }
    QString selectedCustomCaskAdoptionStateName() const { return m_derived.customAdoptionState; }
    QString selectedBrewUpdateVersion() const { return m_derived.brewVersion; }
    QString selectedSparkleUpdateVersion() const { return m_derived.sparkleVersion; }
    QString selectedMASUpdateVersion() const { return m_derived.masVersion; }
    QVariantMap applicationMap() const;
    QVariantMap brewUpdateMap() const { return m_derived.brewUpdate; }
    QVariantMap sparkleUpdateMap() const { return m_derived.sparkleUpdate; }
    QVariantMap masUpdateMap() const { return m_derived.masUpdate; }
    QVariantMap updateProgressMap() const { return m_derived.updateProgress; }
    QVariantMap mainCaskAdoptionProgressMap() const { return m_derived.mainAdoptionProgress; }
    QVariantMap customCaskAdoptionProgressMap() const { return m_derived.customAdoptionProgress; }

signals:
    void selectedApplicationChanged();
    void updateViewModelChanged();
    void caskViewModelChanged();
    void displayStateChanged();
    void showsCaskSuggestionsChanged();
    void sparkleProgressTextChanged();
    void isUpdatingSelectedApplicationChanged();
    void selectedUpdateStateChanged();
    void selectedMainCaskAdoptionStateChanged();
    void selectedCustomCaskAdoptionStateChanged();
    void selectedUpdatesChanged();
    void selectedUpdateProgressChanged();
    void selectedAdoptionProgressChanged();

private:
    struct Derived {
        QString displayState;
        QString managingCask;
        bool showsCaskSuggestions = false;
        QString sparkleProgressText;
        bool isUpdating = false;
        QString updateState;
        QString mainAdoptionState;
        QString customAdoptionState;
        QString brewVersion;
        QString sparkleVersion;
        QString masVersion;
        QVariantMap brewUpdate;
        QVariantMap sparkleUpdate;
        QVariantMap masUpdate;
        QVariantMap updateProgress;
        QVariantMap mainAdoptionProgress;
        QVariantMap customAdoptionProgress;
    };
    Derived derive() const;
    // Recomputes the derived properties and notifies those that changed.
    void refreshDerived();
    void refreshFor(const QString &applicationId);

    ExclusionService &m_exclusionService;
    Logger &m_logger;
    std::optional<Application> m_selectedApplication;
    QPointer<UpdateViewModel> m_updateViewModel;
    QPointer<CaskViewModel> m_caskViewModel;
    QMetaObject::Connection m_updateConnections[2];
    QMetaObject::Connection m_caskConnection;
    Derived m_derived;
};

} // namespace zendry
