// The observable state of every adoption the detail pane starts: the progress of each adoption per
// application (one map for suggested casks, one for custom casks), one status line per
// application shared by both kinds, the custom-cask entry, the three dialogs an adoption can raise
// with the record each shows, the running adoption jobs, and the callbacks through which the
// detail pane connects adoptions to the rest of the program. Lives on the GUI thread.
//
// Every progress entry and status line has an owner: the run that wrote it last or the cancel that
// marked it. The delayed clean-ups (0.5 s after a success, 1 s after a cancel) remove only what
// their own owner left, so an adoption started within that window keeps its progress.
//
// A cancel cannot stop `brew` while it moves a bundle, so a cancelled adoption stays "cancelling"
// until brew has ended. An adoption brew finished all the same is then published through the
// post-adoption hooks (the list is read again); until then a new adoption of that application is
// refused, and the refusal shows on the card where it was asked for.
#pragma once

#include "core/Async.h"
#include "model/CaskAdoptionError.h"
#include "model/CustomCaskValidationResult.h"
#include "model/Records.h"
#include "model/UpdateState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zendry {

class AdoptionStatus;
class CaskService;
class Logger;
class SidebarViewModel;

class CaskViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showingError READ showingError WRITE setShowingError NOTIFY showingErrorChanged)
    Q_PROPERTY(QString customCaskName READ customCaskName NOTIFY customCaskNameChanged)
    Q_PROPERTY(QString customCaskInfoName READ customCaskInfoName NOTIFY customCaskInfoChanged)
    // The cask the last validation found, as a record map (empty for none).
    Q_PROPERTY(QVariantMap customCaskInfo READ customCaskInfoMap NOTIFY customCaskInfoChanged)
    Q_PROPERTY(QString customCaskValidationMessage READ customCaskValidationMessageText NOTIFY customCaskValidationMessageChanged)
    Q_PROPERTY(bool isValidCustomCask READ isValidCustomCask NOTIFY isValidCustomCaskChanged)
    Q_PROPERTY(bool showingVersionMismatchDialog READ showingVersionMismatchDialog NOTIFY showingVersionMismatchDialogChanged)
    Q_PROPERTY(QVariantMap versionMismatchDialog READ versionMismatchDialog NOTIFY versionMismatchInfoChanged)
    Q_PROPERTY(bool showingManualInstallerDialog READ showingManualInstallerDialog NOTIFY showingManualInstallerDialogChanged)
    Q_PROPERTY(QVariantMap manualInstallerDialog READ manualInstallerDialog NOTIFY manualInstallerInfoChanged)
    Q_PROPERTY(bool showingAdminPermissionDialog READ showingAdminPermissionDialog NOTIFY showingAdminPermissionDialogChanged)
    Q_PROPERTY(QVariantMap adminPermissionDialog READ adminPermissionDialog NOTIFY adminPermissionInfoChanged)

public:
    enum class Kind { Main, Custom };

    // The record of the "Version Mismatch" dialog, with every text the dialog shows.
    struct VersionMismatchInfo {
        QString applicationId;
        Application application;
        Cask cask;
        QString installedVersion;
        QString caskVersion;
        QString caskName;
        bool isCustomCask = false;

        static QString title() { return QStringLiteral("Version Mismatch"); }
        QString message() const;
        static QString cancelButton() { return QStringLiteral("Cancel"); }
        static QString confirmButton() { return QStringLiteral("Proceed"); }
        QVariantMap toVariant() const;
    };
    // The record of the "Brew Adoption Requires Sudo" dialog.
    struct ManualInstallerInfo {
        QString applicationId;
        Application application;
        Cask cask;
        bool isCustomCask = false;

        static QString title() { return QStringLiteral("Brew Adoption Requires Sudo"); }
        QString message() const;
        static QString cancelButton() { return QStringLiteral("Cancel"); }
        static QString confirmButton() { return QStringLiteral("Allow"); }
        QVariantMap toVariant() const;
    };
    // The record of the "Permission Required" dialog.
    struct AdminPermissionInfo {
        QString applicationId;
        Application application;
        Cask cask;
        bool isCustomCask = false;

        static QString title() { return QStringLiteral("Permission Required"); }
        QString message() const;
        static QString cancelButton() { return QStringLiteral("Cancel"); }
        static QString confirmButton() { return QStringLiteral("Open Settings"); }
        QVariantMap toVariant() const;
    };

    // Which dialog, if any, comes before an adoption of `cask`.
    enum class AdoptionDialog { None, AdminPermission, ManualInstaller };
    static AdoptionDialog dialogFor(const Cask &cask, bool hasAdminPermission);

    // What the custom-cask entry shows for one lookup outcome of the trimmed token.
    struct CustomCaskOutcome {
        std::optional<Cask> cask;
        std::optional<QString> message;
        bool valid = false;
    };
    static CustomCaskOutcome customCaskOutcome(const CustomCaskValidationResult &result, const QString &token);
    static QString customCaskLookupFailedMessage(const QString &description);

    // The line under an adoption's progress: from the entry of the chosen kind (or none) and the
    // application's status line (or none).
    static std::optional<QString> statusText(const std::optional<UpdateState> &progress, const std::optional<QString> &statusLine);

    using ApplicationCallback = std::function<QCoro::Task<>(QString applicationId)>;
    using HasAdminPermission = std::function<bool()>;

    CaskViewModel(CaskService &caskService, Logger &logger, QObject *parent = nullptr);
    ~CaskViewModel() override;

    // --- observable state -------------------------------------------------------------------
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showingError() const { return m_showingError; }
    void setShowingError(bool showing);

    const QHash<QString, UpdateState> &mainCaskAdoptionProgress() const { return m_kinds[0].progress; }
    const QHash<QString, UpdateState> &customCaskAdoptionProgress() const { return m_kinds[1].progress; }
    const QHash<QString, UpdateState> &adoptionProgress(Kind kind) const { return state(kind).progress; }
    const QHash<QString, QString> &adoptionStatusMessages() const { return m_statusMessages; }
    const QHash<QString, async::Job<void>> &activeMainCaskAdoptionTasks() const { return m_kinds[0].tasks; }
    const QHash<QString, async::Job<void>> &activeCustomCaskAdoptionTasks() const { return m_kinds[1].tasks; }

    const QString &customCaskName() const { return m_customCaskName; }
    const std::optional<Cask> &customCaskInfo() const { return m_customCaskInfo; }
    QString customCaskInfoName() const { return m_customCaskInfo ? m_customCaskInfo->name : QString(); }
    QVariantMap customCaskInfoMap() const;
    const std::optional<QString> &customCaskValidationMessage() const { return m_customCaskValidationMessage; }
    QString customCaskValidationMessageText() const { return m_customCaskValidationMessage.value_or(QString()); }
    bool isValidCustomCask() const { return m_isValidCustomCask; }

    bool showingVersionMismatchDialog() const { return m_showingVersionMismatchDialog; }
    const std::optional<VersionMismatchInfo> &versionMismatchInfo() const { return m_versionMismatchInfo; }
    bool showingManualInstallerDialog() const { return m_showingManualInstallerDialog; }
    const std::optional<ManualInstallerInfo> &manualInstallerInfo() const { return m_manualInstallerInfo; }
    bool showingAdminPermissionDialog() const { return m_showingAdminPermissionDialog; }
    const std::optional<AdminPermissionInfo> &adminPermissionInfo() const { return m_adminPermissionInfo; }
    // The records as QML reads them: every field and text; empty while there is no record.
    QVariantMap versionMismatchDialog() const;
    QVariantMap manualInstallerDialog() const;
    QVariantMap adminPermissionDialog() const;

    // --- callbacks (every assignment notifies callbacksChanged) ------------------------------
    void setOnApplicationAdopted(ApplicationCallback fn);
    void setClearCachesForApp(ApplicationCallback fn);
    void setHasAdminPermission(HasAdminPermission fn);
    const ApplicationCallback &onApplicationAdopted() const { return m_onApplicationAdopted; }
    const ApplicationCallback &clearCachesForApp() const { return m_clearCachesForApp; }
    const HasAdminPermission &hasAdminPermission() const { return m_hasAdminPermission; }

    // --- status lines -----------------------------------------------------------------------
    Q_INVOKABLE QString adoptionStatusText(const QString &applicationId, bool isCustomCask) const;
    Q_INVOKABLE void clearAdoptionStatusMessage(const QString &applicationId);
    // One application's adoption state as an object of its own, whose properties notify only when
    // that application's state changes. Owned by this view model; the same object on every call.
    Q_INVOKABLE zendry::AdoptionStatus *adoptionStatus(const QString &applicationId);

    QCoro::Task<> handleError(std::exception_ptr error);

    // --- suggested casks --------------------------------------------------------------------
    QCoro::Task<> adoptCask(Cask cask, Application application);
    QCoro::Task<> startMainCaskAdoption(Application application, Cask cask);
    QCoro::Task<> proceedWithManualInstallerAdoption(std::optional<ManualInstallerInfo> info);
    Q_INVOKABLE void dismissManualInstallerDialog();
    Q_INVOKABLE void dismissAdminPermissionDialog();
    QCoro::Task<> handleAdminPermissionRequired(QString applicationId, Application application, Cask cask, bool isCustomCask);
    Q_INVOKABLE void cancelMainCaskAdoption(const QString &applicationId);

    // --- custom casks -----------------------------------------------------------------------
    void validateCustomCask(const QString &text, const QList<Application> &applications);
    QCoro::Task<> adoptCustomCask(Application application);
    QCoro::Task<> startCustomCaskAdoption(Application application, Cask cask);
    Q_INVOKABLE void cancelCustomCaskAdoption(const QString &applicationId);
    // Empties the custom-cask entry for the application the detail pane now shows. A custom
    // adoption that succeeds later empties the entry only while it still belongs to its application.
    Q_INVOKABLE void resetCustomCaskEntry(const QString &applicationId);
    const QString &customCaskEntryApplicationId() const { return m_customCaskEntryApplicationId; }

    // --- forced adoption after a version mismatch -------------------------------------------
    QCoro::Task<> proceedWithForceAdoption(std::optional<VersionMismatchInfo> info);
    Q_INVOKABLE void dismissVersionMismatch();
    Q_INVOKABLE void dismissVersionMismatchDialog();

    // --- what QML calls: fire-and-forget wrappers -------------------------------------------
    // The application comes from the list by id, the cask from its adopted cask or suggestions.
    Q_INVOKABLE void startAdoptCask(zendry::SidebarViewModel *list, const QString &applicationId, const QString &caskName);
    Q_INVOKABLE void startAdoptCustomCask(zendry::SidebarViewModel *list, const QString &applicationId);
    // Checks the typed text against the whole list of applications.
    Q_INVOKABLE void validateCustomCaskText(const QString &text, zendry::SidebarViewModel *list);
    // "Proceed" and "Allow": the record as it is at the press; the work starts once the press
    // (and the dismissal that follows it) has been handled.
    Q_INVOKABLE void startProceedWithForceAdoption();
    Q_INVOKABLE void startProceedWithManualInstallerAdoption();

    static constexpr std::chrono::milliseconds kSuccessClearDelay{500};
    static constexpr std::chrono::milliseconds kCancelClearDelay{1000};

signals:
    void errorMessageChanged();
    void showingErrorChanged();
    void mainCaskAdoptionProgressChanged();
    void customCaskAdoptionProgressChanged();
    void adoptionStatusMessagesChanged();
    void activeMainCaskAdoptionTasksChanged();
    void activeCustomCaskAdoptionTasksChanged();
    void customCaskNameChanged();
    void customCaskInfoChanged();
    void customCaskValidationMessageChanged();
    void isValidCustomCaskChanged();
    void showingVersionMismatchDialogChanged();
    void versionMismatchInfoChanged();
    void showingManualInstallerDialogChanged();
    void manualInstallerInfoChanged();
    void showingAdminPermissionDialogChanged();
    void adminPermissionInfoChanged();
    void callbacksChanged();
    // Anything of one application's adoption changed: a progress entry, its status line or a job.
    void applicationAdoptionChanged(const QString &applicationId);

private:
    // Cuts short the clean-up pauses still waiting when this object goes.
    async::Lifetime m_lifetime;
    struct KindState {
        QHash<QString, UpdateState> progress;
        QHash<QString, async::Job<void>> tasks;
        QHash<QString, quint64> progressOwner; // who last claimed each progress entry
        QHash<QString, quint64> taskOwner;     // which run each job entry belongs to
        // Cancelled adoptions whose brew run goes on, with the cancel that owns their entries.
        struct Cancelled {
            async::Job<void> job;
            quint64 cancelOwner = 0;
            // The refusal's notice on the other kind's entry, which goes with this cancel.
            quint64 noticeOwner = 0;
        };
        QHash<QString, Cancelled> cancelled;
    };
    struct StatusOwner {
        quint64 owner = 0;
        Kind kind = Kind::Main;
        bool operator==(const StatusOwner &) const = default;
    };
    // One accepted adoption or forced adoption.
    struct Run {
        Kind kind = Kind::Main;
        QString id;
        Application application;
        Cask cask;
        quint64 owner = 0;
        async::CancellationToken token;
        StatusOwner stamp() const { return {owner, kind}; }
    };
    using Body = std::function<QCoro::Task<>(Run)>;

    KindState &state(Kind kind) { return m_kinds[kind == Kind::Main ? 0 : 1]; }
    const KindState &state(Kind kind) const { return m_kinds[kind == Kind::Main ? 0 : 1]; }
    bool askAdminPermission() const { return m_hasAdminPermission ? m_hasAdminPermission() : false; }

    QCoro::Task<> decideAndAdopt(Kind kind, Cask cask, Application application);
    QCoro::Task<> startAdoption(Kind kind, Application application, Cask cask);
    QCoro::Task<> launch(Run run, Body body);
    QCoro::Task<> adoptionTask(Run run);
    QCoro::Task<> forceAdoptionTask(Run run);
    // The shared end of a successful run: hooks, the pause, then the clean-up of what it left.
    // Returns false when the pause was cut short.
    QCoro::Task<bool> finishSuccess(Run run);
    // Awaits the two post-adoption hooks; false when this object went meanwhile.
    QCoro::Task<bool> runAdoptionHooks(QString applicationId);
    // The end of a cancelled run once brew has ended: an adoption brew finished all the same is
    // published through the hooks (`adopted`), then the cancel's entries go.
    QCoro::Task<> finishCancelledRun(Run run, bool adopted);
    void endCancel(const Run &run);
    // True while a cancelled adoption of the application still runs; the refusal then shows on
    // the entry of the kind whose start was asked for (`pressed`), where the user pressed.
    bool refuseWhileCancelling(Kind pressed, const QString &applicationId);
    QCoro::Task<> handleVersionMismatch(Run run, CaskAdoptionError error);
    // The progress of an adoption whose failure raises a dialog: none (and no status line) behind
    // its own dialog; when the dialog shows another application's record (`shownApplicationId`),
    // the failure itself. True when the dialog is already up, so nothing more is to be raised.
    bool yieldToDialog(Kind kind, const QString &id, const QString &displayName, const QString &dialogName,
                       const std::optional<QString> &shownApplicationId, const QString &failure);
    void cancelAdoption(Kind kind, const QString &applicationId);
    QCoro::Task<> clearAfterCancel(Kind kind, QString applicationId, quint64 owner);
    QCoro::Task<> applyCustomCaskLookup(QString text, QString token, QList<Application> applications);
    void postReport(const Run &run, const UpdateState &reported);
    void resetCustomCaskEntryAfter(const QString &adoptedApplicationId);

    quint64 claimProgress(Kind kind, const QString &id);
    void setProgress(Kind kind, const QString &id, const UpdateState &value);
    void removeProgress(Kind kind, const QString &id);
    void removeOwnedProgress(Kind kind, const QString &id, quint64 owner);
    void setStatusMessage(const QString &id, const QString &text, StatusOwner owner);
    void removeOwnedStatusMessage(const QString &id, StatusOwner owner);
    void removeTask(Kind kind, const QString &id);
    // The kind's map signal, then the application's.
    void announce(Kind kind, const QString &id, void (CaskViewModel::*mainSignal)(), void (CaskViewModel::*customSignal)());
    void announceProgress(Kind kind, const QString &id);
    void announceTasks(Kind kind, const QString &id);
    void refreshStatusObject(const QString &id);

    void setErrorMessage(const std::optional<QString> &message);
    void setCustomCaskName(const QString &name);
    void setCustomCaskInfo(const std::optional<Cask> &cask);
    void setCustomCaskValidationMessage(const std::optional<QString> &message);
    void setIsValidCustomCask(bool valid);
    void clearCustomCaskEntry();
    void setShowingVersionMismatchDialog(bool showing);
    void setShowingManualInstallerDialog(bool showing);
    void setShowingAdminPermissionDialog(bool showing);
    void setVersionMismatchInfo(std::optional<VersionMismatchInfo> info);
    void setManualInstallerInfo(std::optional<ManualInstallerInfo> info);
    void setAdminPermissionInfo(std::optional<AdminPermissionInfo> info);

    CaskService &m_caskService;
    Logger &m_logger;

    std::optional<QString> m_errorMessage;
    bool m_showingError = false;
    KindState m_kinds[2];
    QHash<QString, QString> m_statusMessages;
    QHash<QString, StatusOwner> m_statusOwner;
    QString m_customCaskName;
    std::optional<Cask> m_customCaskInfo;
    std::optional<QString> m_customCaskValidationMessage;
    bool m_isValidCustomCask = false;
    QString m_customCaskEntryApplicationId; // the application the custom-cask entry belongs to
    bool m_showingVersionMismatchDialog = false;
    std::optional<VersionMismatchInfo> m_versionMismatchInfo;
    bool m_showingManualInstallerDialog = false;
    std::optional<ManualInstallerInfo> m_manualInstallerInfo;
    bool m_showingAdminPermissionDialog = false;
    std::optional<AdminPermissionInfo> m_adminPermissionInfo;
    ApplicationCallback m_onApplicationAdopted;
    ApplicationCallback m_clearCachesForApp;
    HasAdminPermission m_hasAdminPermission;

    quint64 m_lastOwner = 0;
    QHash<QString, AdoptionStatus *> m_statusObjects;
};

// One application's adoption state for a view that shows only that application: the state name of
// each kind's progress entry ("" when there is none), whether it is active, the status text and
// whether a job runs. Each property notifies only when its own value changes.
class AdoptionStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationId READ applicationId CONSTANT)
    Q_PROPERTY(QString mainState READ mainState NOTIFY mainStateChanged)
    Q_PROPERTY(bool mainActive READ mainActive NOTIFY mainActiveChanged)
    Q_PROPERTY(QString mainStatusText READ mainStatusText NOTIFY mainStatusTextChanged)
    Q_PROPERTY(bool mainRunning READ mainRunning NOTIFY mainRunningChanged)
    Q_PROPERTY(QString customState READ customState NOTIFY customStateChanged)
    Q_PROPERTY(bool customActive READ customActive NOTIFY customActiveChanged)
    Q_PROPERTY(QString customStatusText READ customStatusText NOTIFY customStatusTextChanged)
    Q_PROPERTY(bool customRunning READ customRunning NOTIFY customRunningChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // Each kind's progress entry as an update-state map (RecordMaps.h), its "state" "none" when
    // there is no entry: what a card needs of a failure besides its name.
    Q_PROPERTY(QVariantMap mainProgress READ mainProgress NOTIFY mainProgressChanged)
    Q_PROPERTY(QVariantMap customProgress READ customProgress NOTIFY customProgressChanged)

public:
    struct Values {
        QString mainState;
        bool mainActive = false;
        QString mainStatusText;
        bool mainRunning = false;
        QString customState;
        bool customActive = false;
        QString customStatusText;
        bool customRunning = false;
        QString statusMessage;
        QVariantMap mainProgress;
        QVariantMap customProgress;
    };

    AdoptionStatus(QString applicationId, QObject *parent);

    QString applicationId() const { return m_applicationId; }
    QString mainState() const { return m_values.mainState; }
    bool mainActive() const { return m_values.mainActive; }
    QString mainStatusText() const { return m_values.mainStatusText; }
    bool mainRunning() const { return m_values.mainRunning; }
    QString customState() const { return m_values.customState; }
    bool customActive() const { return m_values.customActive; }
    QString customStatusText() const { return m_values.customStatusText; }
    bool customRunning() const { return m_values.customRunning; }
    QString statusMessage() const { return m_values.statusMessage; }
    QVariantMap mainProgress() const { return m_values.mainProgress; }
    QVariantMap customProgress() const { return m_values.customProgress; }

    // Stores the new values and notifies each property whose value changed.
    void update(const Values &values);

signals:
    void mainStateChanged();
    void mainActiveChanged();
    void mainStatusTextChanged();
    void mainRunningChanged();
    void customStateChanged();
    void customActiveChanged();
    void customStatusTextChanged();
    void customRunningChanged();
    void statusMessageChanged();
    void mainProgressChanged();
    void customProgressChanged();

private:
    QString m_applicationId;
    Values m_values;
};

} // namespace zendry
