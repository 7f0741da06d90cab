/*
 * Runs Homebrew cask adoptions for applications, keeping the main-cask and custom-cask kinds
 * apart. Each kind has its own state: progress entries, the owners of those entries, running jobs
 * and pending cancels. The status line per application is shared by both kinds. adoptCask or
 * adoptCustomCask first decides on a dialog, then startAdoption or the forced path claims an owner
 * number and launches an async job. The job runs adoptionTask or forceAdoptionTask, which posts
 * reports back to this object's thread and settles the outcome. Every later removal checks the
 * owner number, so cleanup from an older run or cancel never erases a newer writer's entries. Each
 * change also refreshes the per-application AdoptionStatus object that QML reads.
 */
#include "viewmodels/CaskViewModel.h"

#include "model/Error.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/Logger.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/NotifyingAssign.h"
#include "viewmodels/QueuedResume.h"
#include "viewmodels/RecordMaps.h"
#include "viewmodels/SidebarViewModel.h"

#include <QMetaObject>
#include <QQmlEngine>

namespace zendry {
namespace {

// A task that completes with no work. The progress callback returns it because its real work is
// queued through postReport, not done inline.
QCoro::Task<> done() { co_return; }

// Lower-case word for log lines; kindTitle gives the capitalised form.
QString kindWord(CaskViewModel::Kind kind) { return kind == CaskViewModel::Kind::Main ? QStringLiteral("main") : QStringLiteral("custom"); }
QString kindTitle(CaskViewModel::Kind kind) { return kind == CaskViewModel::Kind::Main ? QStringLiteral("Main") : QStringLiteral("Custom"); }

// What a failed run does next depends only on what failed.
struct Failure {
    enum class Kind { Cancellation, AdminPermission, VersionMismatch, Other };
    Kind kind = Kind::Other;
    // Set only when the failure was a CaskAdoptionError; handleVersionMismatch reads the versions
    // and cask name from it.
    std::optional<CaskAdoptionError> adoption;
    QString description;
    QString debugText;
};

// Rethrows the stored exception so the catch clauses can sort it. The most specific clauses come
// first. An adoption error of any other kind stays Other but keeps its description and debug text.
// Anything that is not a std::exception becomes "Unknown error".
Failure classify(std::exception_ptr error) {
    Failure f;
    try {
        std::rethrow_exception(error);
    } catch (const async::CancelledError &) {
        f.kind = Failure::Kind::Cancellation;
    } catch (const CaskAdoptionError &e) {
        f.adoption = e;
        f.kind = e.kind() == CaskAdoptionError::Kind::AdminPermissionRequired ? Failure::Kind::AdminPermission
               : e.kind() == CaskAdoptionError::Kind::VersionMismatch       ? Failure::Kind::VersionMismatch
                                                                             : Failure::Kind::Other;
        f.description = e.description();
        f.debugText = e.debugText();
    } catch (const std::exception &e) {
        f.description = errorDescription(e);
        f.debugText = errorDebugText(e);
    } catch (...) {
        f.description = f.debugText = QStringLiteral("Unknown error");
    }
    return f;
}

// The fields every dialog map shares; dialogVariant adds the title, message and button texts that
// each Info type supplies.
QVariantMap recordFields(const QString &applicationId, const Application &application, const Cask &cask, bool isCustomCask) {
    return {{QStringLiteral("applicationId"), applicationId},
            {QStringLiteral("displayName"), application.displayName},
            {QStringLiteral("caskName"), cask.name},
            {QStringLiteral("isCustomCask"), isCustomCask}};
}

// Info provides static title and button texts and a per-record message(). The result is the map
// that QML binds a dialog to.
template<typename Info>
QVariantMap dialogVariant(const Info &info, QVariantMap fields) {
    fields.insert(QStringLiteral("title"), Info::title());
    fields.insert(QStringLiteral("message"), info.message());
    fields.insert(QStringLiteral("cancelButton"), Info::cancelButton());
    fields.insert(QStringLiteral("confirmButton"), Info::confirmButton());
    return fields;
}

// Yields to the event loop through QueuedResume before proceeding. The QPointer check drops the
// call if the view model was destroyed meanwhile. The info is taken by value when called, so
// dismissing the dialog right afterwards does not lose it.
template<typename Info>
QCoro::Task<> proceedLater(QPointer<CaskViewModel> vm, std::optional<Info> info,
                           QCoro::Task<> (CaskViewModel::*proceed)(std::optional<Info>)) {
    co_await QueuedResume{vm.data()};
    if (vm) co_await (vm.data()->*proceed)(std::move(info));
}

// Checks the adopted cask first, then the cask options. If no cask of that name belongs to the
// application it yields none, and startAdoptCask then does nothing.
std::optional<Cask> caskNamed(const Application &application, const QString &name) {
    if (application.adoptedCask && application.adoptedCask->name == name) return application.adoptedCask;
    for (const Cask &c : application.caskOptions)
        if (c.name == name) return c;
    return std::nullopt;
}

} // namespace

// --- records and pure decisions -------------------------------------------------------------------

QString CaskViewModel::VersionMismatchInfo::message() const {
    return QStringLiteral("Application: %1\nYour Version: %2\nBrew Version: %3\n\nBrew needs to replace your existing app bundle "
                          "with its managed version. Your app preferences and data should be preserved.")
        .arg(application.displayName, installedVersion, caskVersion);
}

// mismatchCaskName carries the cask name reported by the error, kept apart from the record's own
// caskName field.
QVariantMap CaskViewModel::VersionMismatchInfo::toVariant() const {
    QVariantMap fields = recordFields(applicationId, application, cask, isCustomCask);
    fields.insert(QStringLiteral("installedVersion"), installedVersion);
    fields.insert(QStringLiteral("caskVersion"), caskVersion);
    fields.insert(QStringLiteral("mismatchCaskName"), caskName);
    return dialogVariant(*this, fields);
}

QString CaskViewModel::ManualInstallerInfo::message() const {
    return QStringLiteral("Brew requires your administrator password to adopt '%1' because this cask uses a package installer "
                          "that modifies system locations.\n\nYou'll be prompted for your admin password so brew can complete "
                          "the installation.")
        .arg(application.displayName);
}

QVariantMap CaskViewModel::ManualInstallerInfo::toVariant() const {
    return dialogVariant(*this, recordFields(applicationId, application, cask, isCustomCask));
}

QString CaskViewModel::AdminPermissionInfo::message() const {
    return QStringLiteral("The cask '%1' requires administrator privileges to install.\n\nTo enable this feature, go to Settings "
                          "→ Permissions and turn on 'Admin Password'.")
        .arg(cask.name);
}

QVariantMap CaskViewModel::AdminPermissionInfo::toVariant() const {
    return dialogVariant(*this, recordFields(applicationId, application, cask, isCustomCask));
}

// Only a manual-installer cask needs a dialog. With admin permission the user confirms the
// password prompt; without it the user is told how to enable it. Example: manualInstaller set and
// no permission gives AdminPermission.
CaskViewModel::AdoptionDialog CaskViewModel::dialogFor(const Cask &cask, bool hasAdminPermission) {
    if (!cask.manualInstaller) return AdoptionDialog::None;
    return hasAdminPermission ? AdoptionDialog::ManualInstaller : AdoptionDialog::AdminPermission;
}

// Only Valid carries a cask and no message. Every rejection carries a message and valid false, and
// the token is quoted back where the text names it.
CaskViewModel::CustomCaskOutcome CaskViewModel::customCaskOutcome(const CustomCaskValidationResult &result, const QString &token) {
    switch (result.kind) {
    case CustomCaskValidationResult::Kind::Valid: return {result.cask, std::nullopt, true};
    case CustomCaskValidationResult::Kind::AlreadyInUse:
        return {std::nullopt, QStringLiteral("This cask is already available as an option above"), false};
    case CustomCaskValidationResult::Kind::NotFound:
        return {std::nullopt, QStringLiteral("Cask '%1' not found in Homebrew").arg(token), false};
    case CustomCaskValidationResult::Kind::AlreadyInstalled:
        return {std::nullopt, QStringLiteral("This cask is already installed and managing another application"), false};
    case CustomCaskValidationResult::Kind::InvalidToken:
        return {std::nullopt, CustomCaskValidationResult::invalidTokenMessage(token), false};
    }
    return {};
}

QVariantMap CaskViewModel::customCaskInfoMap() const { return toVariant(m_customCaskInfo); }

QString CaskViewModel::customCaskLookupFailedMessage(const QString &description) {
    return QStringLiteral("Error looking up cask: ") + description;
}

// Progress overrides the status line only for Error and Initializing. While Installing, the status
// line is used if present, else "Installing...". In every other state, or with no progress, the
// status line passes through unchanged. Example: progress Installing with no line gives
// "Installing...".
std::optional<QString> CaskViewModel::statusText(const std::optional<UpdateState> &progress, const std::optional<QString> &statusLine) {
    if (progress) {
        switch (progress->kind()) {
        case UpdateState::Kind::Error: return QStringLiteral("Failed: ") + progress->message();
        case UpdateState::Kind::Initializing: return QStringLiteral("Preparing...");
        case UpdateState::Kind::Installing: return statusLine ? *statusLine : QStringLiteral("Installing...");
        default: break;
        }
    }
    return statusLine;
}

// --- construction and plain state -----------------------------------------------------------------

CaskViewModel::CaskViewModel(CaskService &caskService, Logger &logger, QObject *parent)
    : QObject(parent), m_caskService(caskService), m_logger(logger) {}

CaskViewModel::~CaskViewModel() {
    // Jobs still running see their tokens cancelled and change nothing more.
    for (const KindState &k : m_kinds)
        for (const async::Job<void> &job : k.tasks) job.cancel();
}

// assignAndNotify takes the member, the new value, this object and the change signal; the plain
// setters below all follow this form.
void CaskViewModel::setErrorMessage(const std::optional<QString> &message) {
    assignAndNotify(m_errorMessage, message, this, &CaskViewModel::errorMessageChanged);
}

void CaskViewModel::setShowingError(bool showing) {
    assignAndNotify(m_showingError, showing, this, &CaskViewModel::showingErrorChanged);
}

void CaskViewModel::setCustomCaskName(const QString &name) {
    assignAndNotify(m_customCaskName, name, this, &CaskViewModel::customCaskNameChanged);
}

void CaskViewModel::setCustomCaskInfo(const std::optional<Cask> &cask) {
    assignAndNotify(m_customCaskInfo, cask, this, &CaskViewModel::customCaskInfoChanged);
}

void CaskViewModel::setCustomCaskValidationMessage(const std::optional<QString> &message) {
    assignAndNotify(m_customCaskValidationMessage, message, this, &CaskViewModel::customCaskValidationMessageChanged);
}

void CaskViewModel::setIsValidCustomCask(bool valid) {
    assignAndNotify(m_isValidCustomCask, valid, this, &CaskViewModel::isValidCustomCaskChanged);
}

// Resets the four fields of the entry together. It leaves m_customCaskEntryApplicationId alone;
// resetCustomCaskEntry sets that afterwards.
void CaskViewModel::clearCustomCaskEntry() {
    setCustomCaskName(QString());
    setCustomCaskInfo(std::nullopt);
    setCustomCaskValidationMessage(std::nullopt);
    setIsValidCustomCask(false);
}

void CaskViewModel::setShowingVersionMismatchDialog(bool showing) {
    assignAndNotify(m_showingVersionMismatchDialog, showing, this, &CaskViewModel::showingVersionMismatchDialogChanged);
}

void CaskViewModel::setShowingManualInstallerDialog(bool showing) {
    assignAndNotify(m_showingManualInstallerDialog, showing, this, &CaskViewModel::showingManualInstallerDialogChanged);
}

void CaskViewModel::setShowingAdminPermissionDialog(bool showing) {
    assignAndNotify(m_showingAdminPermissionDialog, showing, this, &CaskViewModel::showingAdminPermissionDialogChanged);
}

// The records have no equality: every assignment notifies.
void CaskViewModel::setVersionMismatchInfo(std::optional<VersionMismatchInfo> info) {
    m_versionMismatchInfo = std::move(info);
    emit versionMismatchInfoChanged();
}

void CaskViewModel::setManualInstallerInfo(std::optional<ManualInstallerInfo> info) {
    m_manualInstallerInfo = std::move(info);
    emit manualInstallerInfoChanged();
}

void CaskViewModel::setAdminPermissionInfo(std::optional<AdminPermissionInfo> info) {
    m_adminPermissionInfo = std::move(info);
    emit adminPermissionInfoChanged();
}

// Yields an empty map when no record is held; each of the three dialog getters works the same way.
QVariantMap CaskViewModel::versionMismatchDialog() const { return m_versionMismatchInfo ? m_versionMismatchInfo->toVariant() : QVariantMap(); }
QVariantMap CaskViewModel::manualInstallerDialog() const { return m_manualInstallerInfo ? m_manualInstallerInfo->toVariant() : QVariantMap(); }
QVariantMap CaskViewModel::adminPermissionDialog() const { return m_adminPermissionInfo ? m_adminPermissionInfo->toVariant() : QVariantMap(); }

// Each callback setter emits callbacksChanged on every call, even when it is given the same or an
// empty function.
void CaskViewModel::setOnApplicationAdopted(ApplicationCallback fn) {
    m_onApplicationAdopted = std::move(fn);
    emit callbacksChanged();
}

void CaskViewModel::setClearCachesForApp(ApplicationCallback fn) {
    m_clearCachesForApp = std::move(fn);
    emit callbacksChanged();
}

void CaskViewModel::setHasAdminPermission(HasAdminPermission fn) {
    m_hasAdminPermission = std::move(fn);
    emit callbacksChanged();
}

// --- per-application maps -------------------------------------------------------------------------

quint64 CaskViewModel::claimProgress(Kind kind, const QString &id) {
    // Owner numbers only grow, so a later claim for the same application replaces the earlier
    // owner in progressOwner. Removal by the earlier owner then does nothing. Example: a run
    // claims 4 and a cancel claims 5; the run's cleanup with 4 leaves the cancel's entry.
    const quint64 owner = ++m_lastOwner;
    state(kind).progressOwner.insert(id, owner);
    return owner;
}

void CaskViewModel::announce(Kind kind, const QString &id, void (CaskViewModel::*mainSignal)(), void (CaskViewModel::*customSignal)()) {
    // Emits the kind's map signal, then the per-application signal, then refreshes the status
    // object, so the object is rebuilt from maps that are already updated.
    emit(this->*(kind == Kind::Main ? mainSignal : customSignal))();
    emit applicationAdoptionChanged(id);
    refreshStatusObject(id);
}

void CaskViewModel::announceProgress(Kind kind, const QString &id) {
    announce(kind, id, &CaskViewModel::mainCaskAdoptionProgressChanged, &CaskViewModel::customCaskAdoptionProgressChanged);
}

void CaskViewModel::announceTasks(Kind kind, const QString &id) {
    announce(kind, id, &CaskViewModel::activeMainCaskAdoptionTasksChanged, &CaskViewModel::activeCustomCaskAdoptionTasksChanged);
}

// Setting or removing one entry notifies, also when nothing changed.
void CaskViewModel::setProgress(Kind kind, const QString &id, const UpdateState &value) {
    // Replaces any earlier entry for the application, whoever wrote it; ownership is checked only
    // on removal.
    state(kind).progress.insert(id, value);
    announceProgress(kind, id);
}

void CaskViewModel::removeProgress(Kind kind, const QString &id) {
    state(kind).progress.remove(id);
    announceProgress(kind, id);
}

void CaskViewModel::removeOwnedProgress(Kind kind, const QString &id, quint64 owner) {
    // An application with no recorded owner reads as 0 and so matches only owner 0.
    if (state(kind).progressOwner.value(id) != owner) return;
    state(kind).progressOwner.remove(id);
    removeProgress(kind, id);
}

// The line and its owner are replaced together. From then on, only this owner can remove the line
// through removeOwnedStatusMessage.
void CaskViewModel::setStatusMessage(const QString &id, const QString &text, StatusOwner owner) {
    m_statusMessages.insert(id, text);
    m_statusOwner.insert(id, owner);
    emit adoptionStatusMessagesChanged();
    emit applicationAdoptionChanged(id);
    refreshStatusObject(id);
}

void CaskViewModel::clearAdoptionStatusMessage(const QString &applicationId) {
    m_statusMessages.remove(applicationId);
    m_statusOwner.remove(applicationId);
    emit adoptionStatusMessagesChanged();
    emit applicationAdoptionChanged(applicationId);
    refreshStatusObject(applicationId);
}

void CaskViewModel::removeOwnedStatusMessage(const QString &id, StatusOwner owner) {
    // The contains check keeps an absent entry from matching a default-constructed StatusOwner
    // returned by value().
    if (!m_statusOwner.contains(id) || m_statusOwner.value(id) != owner) return;
    clearAdoptionStatusMessage(id);
}

// Drops both the job and its owner, and announces even when neither was present.
void CaskViewModel::removeTask(Kind kind, const QString &id) {
    state(kind).tasks.remove(id);
    state(kind).taskOwner.remove(id);
    announceTasks(kind, id);
}

// Combines this kind's progress entry with the shared status line through statusText; empty when
// neither yields text.
QString CaskViewModel::adoptionStatusText(const QString &applicationId, bool isCustomCask) const {
    const auto &progress = adoptionProgress(isCustomCask ? Kind::Custom : Kind::Main);
    std::optional<UpdateState> entry;
    if (auto it = progress.constFind(applicationId); it != progress.constEnd()) entry = *it;
    std::optional<QString> line;
    if (auto it = m_statusMessages.constFind(applicationId); it != m_statusMessages.constEnd()) line = *it;
    return statusText(entry, line).value_or(QString());
}

// One object per application, created on first request and reused afterwards. It is a child of
// this view model. It is refreshed at once, so its first read already shows the current state.
AdoptionStatus *CaskViewModel::adoptionStatus(const QString &applicationId) {
    if (AdoptionStatus *existing = m_statusObjects.value(applicationId)) return existing;
    auto *status = new AdoptionStatus(applicationId, this);
    QQmlEngine::setObjectOwnership(status, QQmlEngine::CppOwnership); // kept here, never collected by QML
    m_statusObjects.insert(applicationId, status);
    refreshStatusObject(applicationId);
    return status;
}

// Does nothing for applications QML never asked about. Otherwise it rebuilds every value for both
// kinds from the maps, and update() emits only for what changed.
void CaskViewModel::refreshStatusObject(const QString &id) {
    AdoptionStatus *status = m_statusObjects.value(id);
    if (!status) return;
    AdoptionStatus::Values v;
    for (Kind kind : {Kind::Main, Kind::Custom}) {
        const KindState &k = state(kind);
        const auto it = k.progress.constFind(id);
        const QString name = it == k.progress.constEnd() ? QString() : ApplicationListModel::updateStateName(it->kind());
        const bool active = it != k.progress.constEnd() && it->isActive();
        const QString text = adoptionStatusText(id, kind == Kind::Custom);
        const bool running = k.tasks.contains(id);
        // An application with no progress entry is shown as a default UpdateState.
        const QVariantMap progress = toVariant(it == k.progress.constEnd() ? UpdateState() : *it);
        if (kind == Kind::Main) {
            v.mainState = name, v.mainActive = active, v.mainStatusText = text, v.mainRunning = running, v.mainProgress = progress;
        } else {
            v.customState = name, v.customActive = active, v.customStatusText = text, v.customRunning = running, v.customProgress = progress;
        }
    }
    v.statusMessage = m_statusMessages.value(id);
    status->update(v);
}

// Logs the error and raises the error dialog with the exception's description. It is a coroutine
// so the failure paths can await it in sequence.
QCoro::Task<> CaskViewModel::handleError(std::exception_ptr error) {
    const QString description = errorDescription(error);
    m_logger.error(QStringLiteral("CaskViewModel error: ") + description);
    setErrorMessage(description);
    setShowingError(true);
    co_return;
}

// --- starting an adoption -------------------------------------------------------------------------

QCoro::Task<> CaskViewModel::adoptCask(Cask cask, Application application) {
    co_await decideAndAdopt(Kind::Main, std::move(cask), std::move(application));
}

QCoro::Task<> CaskViewModel::adoptCustomCask(Application application) {
    // A custom adoption needs a validated entry; without one it only logs.
    if (!m_customCaskInfo) {
        m_logger.error(QStringLiteral("No custom cask info available for adoption"));
        co_return;
    }
    // An entry nobody claimed was typed for the application it is adopted for.
    if (m_customCaskEntryApplicationId.isEmpty()) m_customCaskEntryApplicationId = application.id;
    // Copied out of the entry, so later edits of the custom cask field do not change the cask this
    // adoption uses.
    Cask cask = *m_customCaskInfo;
    co_await decideAndAdopt(Kind::Custom, std::move(cask), std::move(application));
}

QCoro::Task<> CaskViewModel::decideAndAdopt(Kind kind, Cask cask, Application application) {
    // Asked once per decision. When a dialog is chosen, the adoption starts only if the user
    // proceeds from that dialog.
    const bool permission = askAdminPermission();
    const bool custom = kind == Kind::Custom;
    switch (dialogFor(cask, permission)) {
    case AdoptionDialog::AdminPermission:
        setAdminPermissionInfo(AdminPermissionInfo{application.id, application, cask, custom});
        setShowingAdminPermissionDialog(true);
        co_return;
    case AdoptionDialog::ManualInstaller:
        setManualInstallerInfo(ManualInstallerInfo{application.id, application, cask, custom});
        setShowingManualInstallerDialog(true);
        co_return;
    case AdoptionDialog::None: break;
    }
    co_await startAdoption(kind, std::move(application), std::move(cask));
}

// Starts without the dialog decision, for a caller that has already passed it;
// startCustomCaskAdoption does the same for the custom kind.
QCoro::Task<> CaskViewModel::startMainCaskAdoption(Application application, Cask cask) {
    co_await startAdoption(Kind::Main, std::move(application), std::move(cask));
}

QCoro::Task<> CaskViewModel::startCustomCaskAdoption(Application application, Cask cask) {
    co_await startAdoption(Kind::Custom, std::move(application), std::move(cask));
}

QCoro::Task<> CaskViewModel::startAdoption(Kind kind, Application application, Cask cask) {
    const QString id = application.id;
    // One job per kind and application at a time; a second press while one runs only logs. The two
    // kinds are tracked in separate maps.
    if (state(kind).tasks.contains(id)) {
        m_logger.warning(QStringLiteral("%1 cask adoption already in progress for application %2").arg(kindTitle(kind), id));
        co_return;
    }
    if (refuseWhileCancelling(kind, id)) co_return;
    // From the test above to storing the job nothing suspends, and the job's body first yields to
    // the event loop: the job is always registered before it runs.
    Run run{kind, id, application, cask, claimProgress(kind, id), {}};
    setProgress(kind, id, UpdateState::initializing());
    const QString line = kind == Kind::Main
                             ? QStringLiteral("Preparing to adopt %1 with %2...").arg(application.displayName, cask.name)
                             : QStringLiteral("Preparing to adopt %1 with custom cask %2...").arg(application.displayName, cask.name);
    setStatusMessage(id, line, run.stamp());
    // The body is passed as a function, so launch serves both the normal adoption and the forced
    // one.
    Body body = [this](Run r) { return adoptionTask(std::move(r)); };
    co_await launch(std::move(run), std::move(body));
}

QCoro::Task<> CaskViewModel::launch(Run run, Body body) {
    const Kind kind = run.kind;
    const QString id = run.id;
    const quint64 owner = run.owner;
    // The job's lambda owns the run. On each invocation it hands the body a copy with the job's
    // cancellation token filled in.
    const async::Job<void> job = async::Job<void>::start([body = std::move(body), run = std::move(run)](async::CancellationToken token) {
        Run r = run;
        r.token = token;
        return body(std::move(r));
    });
    // Stored before the body runs, so the body's final cleanup finds its own owner in taskOwner.
    state(kind).tasks.insert(id, job);
    state(kind).taskOwner.insert(id, owner);
    announceTasks(kind, id);
    // Completes only when the job has ended.
    co_await job.result();
}

// Can be called from any context the service reports on; the update is queued to this object's
// thread. The captured token makes a cancel issued before it runs discard it. Other state kinds
// update progress but leave the status line.
void CaskViewModel::postReport(const Run &run, const UpdateState &reported) {
    QMetaObject::invokeMethod(
        this,
        [this, kind = run.kind, id = run.id, token = run.token, stamp = run.stamp(), reported] {
            if (token.isCancelled()) return; // a cancelled adoption's reports change nothing
            setProgress(kind, id, reported);
            switch (reported.kind()) {
            case UpdateState::Kind::Error: setStatusMessage(id, QStringLiteral("Failed: ") + reported.message(), stamp); break;
            case UpdateState::Kind::Initializing: setStatusMessage(id, QStringLiteral("Preparing..."), stamp); break;
            case UpdateState::Kind::Installing: setStatusMessage(id, QStringLiteral("Installing..."), stamp); break;
            default: break;
            }
        },
        Qt::QueuedConnection);
}

// --- the adoption job -----------------------------------------------------------------------------

QCoro::Task<> CaskViewModel::adoptionTask(Run run) {
    // Yields first, so launch has stored the job and its owner before anything here runs.
    co_await QueuedResume{this};
    const QPointer<CaskViewModel> self(this);
    // Read when the job starts, not when the user pressed adopt.
    const bool admin = askAdminPermission();
    std::exception_ptr failure;
    try {
        // Holds a QPointer, so a report that arrives after destruction is dropped. Each report is
        // posted through postReport rather than applied inline.
        ProgressCallback report = [self, run](UpdateState s) {
            if (self) self->postReport(run, s);
            return done();
        };
        auto call = m_caskService.adoptCask(run.cask, true, std::move(report), admin);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // Destroyed while brew ran; nothing of this object may be touched any more.
    if (!self) co_return;
    // Reports the service queued before it returned land first, so none overwrites the outcome.
    co_await QueuedResume{this};

    bool hooksRan = false;
    // Three outcomes: success not cancelled, failure not cancelled, and any cancelled run, which
    // skips both branches and is handled below.
    if (!failure && !run.token.isCancelled()) {
        setProgress(run.kind, run.id, UpdateState::completed());
        const QString &name = run.application.displayName;
        if (run.kind == Kind::Main) {
            setStatusMessage(run.id, QStringLiteral("Successfully adopted %1").arg(name), run.stamp());
            m_logger.info(QStringLiteral("Successfully adopted %1 to %2").arg(name, run.cask.name));
        } else {
            setStatusMessage(run.id, QStringLiteral("Successfully adopted %1 with custom cask").arg(name), run.stamp());
            m_logger.info(QStringLiteral("Successfully adopted %1 to custom cask %2").arg(name, run.cask.name));
            resetCustomCaskEntryAfter(run.id);
        }
        co_await finishSuccess(run);
        if (!self) co_return;
        hooksRan = true;
    } else if (failure && !run.token.isCancelled()) {
        const Failure f = classify(failure);
        switch (f.kind) {
        case Failure::Kind::Cancellation:
            // A cancellation the service raised itself, with no cancel of the token, clears the
            // progress back to none.
            setProgress(run.kind, run.id, UpdateState::none());
            m_logger.info(QStringLiteral("%1 cask adoption cancelled for application %2").arg(kindTitle(run.kind), run.id));
            break;
        case Failure::Kind::AdminPermission:
            co_await handleAdminPermissionRequired(run.id, run.application, run.cask, run.kind == Kind::Custom);
            break;
        // Shows the version mismatch dialog, unless one is already up.
        case Failure::Kind::VersionMismatch: co_await handleVersionMismatch(run, *f.adoption); break;
        case Failure::Kind::Other:
            // Error progress first, then the error dialog.
            setProgress(run.kind, run.id, UpdateState::error(f.description));
            co_await handleError(failure);
            break;
        }
        if (!self) co_return;
    }
    // A cancelled run, successful or not, hands over to finishCancelledRun and leaves the task map
    // alone. adopted is true only when brew succeeded but the success path did not run, so the
    // hooks never run twice.
    if (run.token.isCancelled()) {
        co_await finishCancelledRun(run, !failure && !hooksRan);
        co_return;
    }
    // Removes the task only while this run still owns it.
    if (state(run.kind).taskOwner.value(run.id) == run.owner) removeTask(run.kind, run.id);
}

// Runs the cache clear, then the adopted callback, each awaited in turn. An unset callback is
// skipped. Yields false if the view model was destroyed during either call.
QCoro::Task<bool> CaskViewModel::runAdoptionHooks(QString applicationId) {
    const QPointer<CaskViewModel> self(this);
    // Copies: a callback may be replaced while it runs.
    if (const ApplicationCallback clear = m_clearCachesForApp) {
        auto call = clear(applicationId);
        co_await std::move(call);
        if (!self) co_return false;
    }
    if (const ApplicationCallback adopted = m_onApplicationAdopted) {
        auto call = adopted(applicationId);
        co_await std::move(call);
        if (!self) co_return false;
    }
    co_return true;
}

// After the hooks, the success stays visible for kSuccessClearDelay. A cancel during the wait,
// whether sleep yields false or the token is cancelled, leaves everything as it is.
QCoro::Task<bool> CaskViewModel::finishSuccess(Run run) {
    const QPointer<CaskViewModel> self(this);
    auto hooks = runAdoptionHooks(run.id);
    if (!co_await std::move(hooks)) co_return false;
    const bool elapsed = co_await async::sleep(kSuccessClearDelay, run.token);
    if (!self || !elapsed || run.token.isCancelled()) co_return false;
    // Only what this run left: a cancel or a newer run owns anything written since.
    removeOwnedProgress(run.kind, run.id, run.owner);
    removeOwnedStatusMessage(run.id, run.stamp());
    co_return true;
}

// Ends the cancel in every case. When brew had already adopted the application, the hooks run
// first so the list shows the adoption.
QCoro::Task<> CaskViewModel::finishCancelledRun(Run run, bool adopted) {
    if (adopted) {
        // brew was past the point where a cancel stops it: the application is adopted, and the
        // list is read again to show it.
        m_logger.info(QStringLiteral("The cancelled adoption of %1 had already finished: it is adopted with %2")
                          .arg(run.application.displayName, run.cask.name));
        auto hooks = runAdoptionHooks(run.id);
        if (!co_await std::move(hooks)) co_return;
    }
    endCancel(run);
}

// The pending cancel is matched by its job's token notifier, so a cancel record belonging to
// another run of the same application is left alone.
void CaskViewModel::endCancel(const Run &run) {
    auto &cancelled = state(run.kind).cancelled;
    const auto it = cancelled.constFind(run.id);
    if (it == cancelled.constEnd() || it->job.token().notifier() != run.token.notifier()) return;
    const quint64 owner = it->cancelOwner;
    const quint64 noticeOwner = it->noticeOwner;
    cancelled.erase(it);
    // Clears the cancel's progress and status line, and the notice refuseWhileCancelling placed on
    // the other kind's card. The tasks announcement then recomputes the running flags.
    removeOwnedProgress(run.kind, run.id, owner);
    if (noticeOwner) removeOwnedProgress(run.kind == Kind::Main ? Kind::Custom : Kind::Main, run.id, noticeOwner);
    removeOwnedStatusMessage(run.id, StatusOwner{owner, run.kind});
    announceTasks(run.kind, run.id);
    m_logger.info(QStringLiteral("%1 cask adoption cancellation completed for application: %2").arg(kindTitle(run.kind), run.id));
}

// Checks the pressed kind first, then the other. Example: the custom adoption is cancelled but
// brew still runs, and the user presses main. The notice goes on the main card with a fresh owner,
// stored as noticeOwner so endCancel can remove it.
bool CaskViewModel::refuseWhileCancelling(Kind pressed, const QString &applicationId) {
    const Kind other = pressed == Kind::Main ? Kind::Custom : Kind::Main;
    for (Kind kind : {pressed, other}) {
        const auto it = state(kind).cancelled.find(applicationId);
        if (it == state(kind).cancelled.end()) continue;
        // Two `brew install --adopt` of one bundle side by side would fight over it.
        m_logger.warning(QStringLiteral("Adoption of application %1 refused: its cancelled %2 cask adoption has not ended yet")
                             .arg(applicationId, kindWord(kind)));
        // On the card of the other kind the notice is the cancel's too: it goes when the cancel ends.
        if (kind != pressed) it->noticeOwner = claimProgress(pressed, applicationId);
        setProgress(pressed, applicationId, UpdateState::cancelling(UpdateState::stillCancellingNotice()));
        return true;
    }
    return false;
}

// Always clears the status line. It yields true when this kind of dialog is already up, for this
// application or another, and the caller then shows nothing new. With no dialog up, the progress
// goes to none and the caller shows the dialog.
bool CaskViewModel::yieldToDialog(Kind kind, const QString &id, const QString &displayName, const QString &dialogName,
                                 const std::optional<QString> &shownApplicationId, const QString &failure) {
    // With the dialog up for another application this adoption would end silently: it stays
    // visible as a failure, and the user can adopt again.
    const bool dialogForOther = shownApplicationId && *shownApplicationId != id;
    setProgress(kind, id, dialogForOther ? UpdateState::error(failure) : UpdateState::none());
    clearAdoptionStatusMessage(id);
    if (dialogForOther)
        m_logger.warning(QStringLiteral("%1 dialog already showing for another application; %2 left in the error state").arg(dialogName, displayName));
    else if (shownApplicationId)
        m_logger.warning(QStringLiteral("%1 dialog already showing, ignoring duplicate").arg(dialogName));
    return shownApplicationId.has_value();
}

QCoro::Task<> CaskViewModel::handleVersionMismatch(Run run, CaskAdoptionError error) {
    const QString &name = run.application.displayName;
    std::optional<QString> shown;
    // With the dialog showing but no record held, the dialog is taken to be this application's, so
    // this counts as a duplicate.
    if (m_showingVersionMismatchDialog) shown = m_versionMismatchInfo ? m_versionMismatchInfo->applicationId : run.id;
    if (yieldToDialog(run.kind, run.id, name, QStringLiteral("Version mismatch"), shown, error.description())) co_return;
    setVersionMismatchInfo(VersionMismatchInfo{run.id, run.application, run.cask, error.installedVersion(), error.caskVersion(),
                                               error.caskName(), run.kind == Kind::Custom});
    setShowingVersionMismatchDialog(true);
    m_logger.warning(
        QStringLiteral("Version mismatch detected for %1: installed=%2, cask=%3").arg(name, error.installedVersion(), error.caskVersion()));
}

QCoro::Task<> CaskViewModel::handleAdminPermissionRequired(QString applicationId, Application application, Cask cask, bool isCustomCask) {
    const QString name = application.displayName;
    std::optional<QString> shown;
    // Same rule as for the version mismatch dialog: a showing dialog with no record counts as this
    // application's.
    if (m_showingAdminPermissionDialog) shown = m_adminPermissionInfo ? m_adminPermissionInfo->applicationId : applicationId;
    if (yieldToDialog(isCustomCask ? Kind::Custom : Kind::Main, applicationId, name, QStringLiteral("Admin permission"), shown,
                      CaskAdoptionError::adminPermissionRequired().description()))
        co_return;
    setAdminPermissionInfo(AdminPermissionInfo{applicationId, std::move(application), std::move(cask), isCustomCask});
    setShowingAdminPermissionDialog(true);
    m_logger.warning(QStringLiteral("Admin permission required for %1").arg(name));
}

// --- dialogs --------------------------------------------------------------------------------------

QCoro::Task<> CaskViewModel::proceedWithManualInstallerAdoption(std::optional<ManualInstallerInfo> info) {
    // Called with the record copied by proceedLater; none means the dialog had no record when the
    // user proceeded.
    if (!info) {
        m_logger.error(QStringLiteral("No manual installer info available"));
        co_return;
    }
    m_logger.info(QStringLiteral("Proceeding with manual installer adoption for %1").arg(info->application.displayName));
    // Starts directly, without a second dialog decision, for the kind stored in the record.
    co_await startAdoption(info->isCustomCask ? Kind::Custom : Kind::Main, info->application, info->cask);
}

void CaskViewModel::dismissManualInstallerDialog() {
    setShowingManualInstallerDialog(false);
    setManualInstallerInfo(std::nullopt);
}

void CaskViewModel::dismissAdminPermissionDialog() {
    setShowingAdminPermissionDialog(false);
    setAdminPermissionInfo(std::nullopt);
}

// Unlike dismissVersionMismatchDialog, this also clears the progress and status line the failed
// adoption left, whoever owns them.
void CaskViewModel::dismissVersionMismatch() {
    if (m_versionMismatchInfo) {
        const QString id = m_versionMismatchInfo->applicationId;
        const Kind kind = m_versionMismatchInfo->isCustomCask ? Kind::Custom : Kind::Main;
        state(kind).progressOwner.remove(id);
        removeProgress(kind, id);
        clearAdoptionStatusMessage(id);
    }
    dismissVersionMismatchDialog();
}

void CaskViewModel::dismissVersionMismatchDialog() {
    setShowingVersionMismatchDialog(false);
    setVersionMismatchInfo(std::nullopt);
}

// --- cancelling -----------------------------------------------------------------------------------

void CaskViewModel::cancelMainCaskAdoption(const QString &applicationId) { cancelAdoption(Kind::Main, applicationId); }

void CaskViewModel::cancelCustomCaskAdoption(const QString &applicationId) { cancelAdoption(Kind::Custom, applicationId); }

// With a running job, the job is cancelled and recorded in cancelled under a fresh owner until it
// ends. With neither a job nor a pending cancel, Cancelling still shows and clears after
// kCancelClearDelay. A cancel already under way makes a repeat call return early.
void CaskViewModel::cancelAdoption(Kind kind, const QString &id) {
    m_logger.info(QStringLiteral("Cancelling %1 cask adoption for application: %2").arg(kindWord(kind), id));
    KindState &k = state(kind);
    std::optional<async::Job<void>> job;
    if (auto it = k.tasks.constFind(id); it != k.tasks.constEnd()) {
        job = *it;
        job->cancel();
    } else if (k.cancelled.contains(id)) {
        return; // already under way
    }
    // The task leaves the map at once, so the running flag drops while brew may still be running.
    // The cancelled entry is what refuses a new adoption in the meantime.
    removeTask(kind, id);
    const quint64 owner = claimProgress(kind, id);
    // A running adoption's cancel lasts until brew has ended (finishCancelledRun); without one
    // it shows for a second.
    if (job) k.cancelled.insert(id, KindState::Cancelled{*job, owner});
    setProgress(kind, id, UpdateState::cancelling());
    // The status line as the cancel finds it is the cancel's to clear, unless the other kind's
    // adoption wrote it.
    if (!m_statusOwner.contains(id) || m_statusOwner.value(id).kind == kind) m_statusOwner.insert(id, StatusOwner{owner, kind});
    if (!job) clearAfterCancel(kind, id, owner); // not awaited
    m_logger.info(QStringLiteral("%1 cask adoption cancellation initiated for application: %2").arg(kindTitle(kind), id));
}

QCoro::Task<> CaskViewModel::clearAfterCancel(Kind kind, QString applicationId, quint64 owner) {
    const QPointer<CaskViewModel> self(this);
    // The QPointer check below covers destruction during the sleep.
    co_await async::sleep(kCancelClearDelay, m_lifetime.token());
    if (!self) co_return;
    // Only what the cancel left: an adoption started since keeps its progress and status line.
    removeOwnedProgress(kind, applicationId, owner);
    removeOwnedStatusMessage(applicationId, StatusOwner{owner, kind});
}

// --- custom casks ---------------------------------------------------------------------------------

void CaskViewModel::validateCustomCask(const QString &text, const QList<Application> &applications) {
    // Each edit clears the previous result at once, so no valid state lingers while a lookup runs.
    // Text that is empty after trimming starts no lookup.
    setCustomCaskName(text);
    setCustomCaskInfo(std::nullopt);
    setCustomCaskValidationMessage(std::nullopt);
    setIsValidCustomCask(false);
    const QString token = text.trimmed();
    if (token.isEmpty()) return;
    applyCustomCaskLookup(text, token, applications); // not kept: a newer edit makes its outcome stale
}

QCoro::Task<> CaskViewModel::applyCustomCaskLookup(QString text, QString token, QList<Application> applications) {
    const QPointer<CaskViewModel> self(this);
    std::optional<CustomCaskValidationResult> result;
    std::exception_ptr failure;
    try {
        auto lookup = m_caskService.validateCustomCask(token, std::move(applications));
        result = co_await std::move(lookup);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Compares the untrimmed text the lookup started for with the current text; an outdated answer
    // only logs. Example: the user types "foo", then "foob"; the answer for "foo" arrives and
    // changes nothing.
    const bool current = m_customCaskName == text;
    if (failure) {
        const Failure f = classify(failure);
        if (current) {
            setCustomCaskValidationMessage(customCaskLookupFailedMessage(f.description));
            setIsValidCustomCask(false);
        }
        m_logger.error(QStringLiteral("Failed to validate custom cask %1: %2").arg(token, f.debugText));
        co_return;
    }
    const CustomCaskOutcome outcome = customCaskOutcome(*result, token);
    if (current) {
        // A rejected cask keeps the info that validateCustomCask already cleared.
        if (outcome.valid) setCustomCaskInfo(outcome.cask);
        setCustomCaskValidationMessage(outcome.message);
        setIsValidCustomCask(outcome.valid);
    }
    if (outcome.valid) m_logger.info(QStringLiteral("Valid custom cask found: ") + token);
}

// Clears the entry and claims it for the given application, so resetCustomCaskEntryAfter spares it
// after another application's adoption.
void CaskViewModel::resetCustomCaskEntry(const QString &applicationId) {
    clearCustomCaskEntry();
    m_customCaskEntryApplicationId = applicationId;
}

void CaskViewModel::resetCustomCaskEntryAfter(const QString &adoptedApplicationId) {
    // Text typed for another application meanwhile stays.
    if (!m_customCaskEntryApplicationId.isEmpty() && m_customCaskEntryApplicationId != adoptedApplicationId) return;
    clearCustomCaskEntry();
}

// --- forced adoption ------------------------------------------------------------------------------

QCoro::Task<> CaskViewModel::proceedWithForceAdoption(std::optional<VersionMismatchInfo> info) {
    m_logger.info(QStringLiteral("proceedWithForceAdoption() called"));
    if (!info) {
        m_logger.error(QStringLiteral("No version mismatch info available for force adoption"));
        co_return;
    }
    m_logger.info(QStringLiteral("Starting force adoption for %1 with cask %2").arg(info->application.displayName, info->cask.name));
    const Kind kind = info->isCustomCask ? Kind::Custom : Kind::Main;
    const QString id = info->applicationId;
    // Refuses while a cancel of either kind is under way, as startAdoption does.
    if (refuseWhileCancelling(kind, id)) co_return;
    Run run{kind, id, info->application, info->cask, claimProgress(kind, id), {}};
    setProgress(kind, id, UpdateState::initializing());
    setStatusMessage(id, QStringLiteral("Force adopting %1 (replacing existing version)...").arg(info->cask.name), run.stamp());
    Body body = [this](Run r) { return forceAdoptionTask(std::move(r)); };
    co_await launch(std::move(run), std::move(body));
}

QCoro::Task<> CaskViewModel::forceAdoptionTask(Run run) {
    co_await QueuedResume{this};
    const QPointer<CaskViewModel> self(this);
    const QString &token = run.cask.name;
    if (!run.token.isCancelled()) { // a cancel's entries stay
        setProgress(run.kind, run.id, UpdateState::installing());
        setStatusMessage(run.id, QStringLiteral("Force installing cask %1...").arg(token), run.stamp());
    }
    const bool admin = askAdminPermission();
    m_logger.info(QStringLiteral("Calling forceInstallCask for %1").arg(token));
    std::exception_ptr failure;
    try {
        // No progress callback is given, so the card stays Installing until the outcome is known.
        auto call = m_caskService.forceInstallCask(run.cask, true, ProgressCallback(), admin);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;

    bool hooksRan = false;
    if (!failure && !run.token.isCancelled()) {
        setProgress(run.kind, run.id, UpdateState::completed());
        if (run.kind == Kind::Custom) resetCustomCaskEntryAfter(run.id);
        const QString line = QStringLiteral("Successfully force-adopted %1").arg(token);
        setStatusMessage(run.id, line, run.stamp());
        m_logger.info(line);
        co_await finishSuccess(run);
        if (!self) co_return;
        hooksRan = true;
    } else if (failure && !run.token.isCancelled()) {
        const Failure f = classify(failure);
        switch (f.kind) {
        case Failure::Kind::Cancellation:
            setProgress(run.kind, run.id, UpdateState::none());
            m_logger.info(QStringLiteral("Force adoption cancelled"));
            break;
        case Failure::Kind::AdminPermission:
            co_await handleAdminPermissionRequired(run.id, run.application, run.cask, run.kind == Kind::Custom);
            break;
        // On a forced install a version mismatch is reported as any other error, not through a
        // second mismatch dialog.
        case Failure::Kind::VersionMismatch:
        case Failure::Kind::Other:
            setProgress(run.kind, run.id, UpdateState::error(f.description));
            m_logger.error(QStringLiteral("Force adoption failed: ") + f.debugText);
            co_await handleError(failure);
            break;
        }
        if (!self) co_return;
    }
    if (run.token.isCancelled()) {
        co_await finishCancelledRun(run, !failure && !hooksRan);
        co_return;
    }
    if (state(run.kind).taskOwner.value(run.id) == run.owner) removeTask(run.kind, run.id);
}

// --- QML entry points -----------------------------------------------------------------------------

void CaskViewModel::startAdoptCask(SidebarViewModel *list, const QString &applicationId, const QString &caskName) {
    // An unknown list, application or cask name does nothing. The adoption's task is started but
    // not awaited here.
    if (!list) return;
    const std::optional<Application> app = list->application(applicationId);
    if (!app) return;
    if (std::optional<Cask> cask = caskNamed(*app, caskName)) adoptCask(*cask, *app);
}

void CaskViewModel::startAdoptCustomCask(SidebarViewModel *list, const QString &applicationId) {
    if (!list) return;
    // Adopts with whatever custom cask the entry currently holds; adoptCustomCask logs and stops
    // when there is none.
    if (const std::optional<Application> app = list->application(applicationId)) adoptCustomCask(*app);
}

void CaskViewModel::validateCustomCaskText(const QString &text, SidebarViewModel *list) {
    // Without a list the lookup is given no applications.
    validateCustomCask(text, list ? list->applications() : QList<Application>());
}

void CaskViewModel::startProceedWithForceAdoption() {
    // Goes through proceedLater, so the record is copied now and the adoption starts after a turn
    // of the event loop.
    proceedLater<VersionMismatchInfo>(this, m_versionMismatchInfo, &CaskViewModel::proceedWithForceAdoption);
}

void CaskViewModel::startProceedWithManualInstallerAdoption() {
    proceedLater<ManualInstallerInfo>(this, m_manualInstallerInfo, &CaskViewModel::proceedWithManualInstallerAdoption);
}

// --- one application's state as an object --------------------------------------------------------

AdoptionStatus::AdoptionStatus(QString applicationId, QObject *parent) : QObject(parent), m_applicationId(std::move(applicationId)) {}

// Stores the new values before emitting, so a handler that reads the object sees them. Only values
// that differ emit their signal.
void AdoptionStatus::update(const Values &v) {
    const Values old = m_values;
    m_values = v;
    if (old.mainState != v.mainState) emit mainStateChanged();
    if (old.mainActive != v.mainActive) emit mainActiveChanged();
    if (old.mainStatusText != v.mainStatusText) emit mainStatusTextChanged();
    if (old.mainRunning != v.mainRunning) emit mainRunningChanged();
    if (old.customState != v.customState) emit customStateChanged();
    if (old.customActive != v.customActive) emit customActiveChanged();
    if (old.customStatusText != v.customStatusText) emit customStatusTextChanged();
    if (old.customRunning != v.customRunning) emit customRunningChanged();
    if (old.statusMessage != v.statusMessage) emit statusMessageChanged();
    if (old.mainProgress != v.mainProgress) emit mainProgressChanged();
    if (old.customProgress != v.customProgress) emit customProgressChanged();
}

} // namespace zendry
