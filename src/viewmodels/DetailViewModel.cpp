/*
 * Holds the application the detail screen shows and derives, from it and the update and cask view
 * models, every value the screen binds to. Each change of selection, of a view model, of the
 * "hideMASAppCaskSuggestions" setting, or of an update or adoption for the selected id runs
 * refreshDerived. refreshDerived rebuilds one Derived snapshot and emits only the signals whose
 * parts differ from the previous snapshot. The actions read the selection and the current updates
 * once, then hand the work to UpdateViewModel or the exclusion toggle. The static decisions read
 * only their arguments and this one setting.
 */
#include "viewmodels/DetailViewModel.h"

#include "core/SettingsStore.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/RecordMaps.h"
#include "viewmodels/ExclusionToggle.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"
#include "viewmodels/ViewModelConnections.h"

#include <cmath>
#include <limits>

namespace zendry {
namespace {

// The constructor filters setting changes on this same key, so the value that is read and the
// change that is watched stay in step.
const QString kHideMASAppCaskSuggestionsKey = QStringLiteral("hideMASAppCaskSuggestions");

// Read on every call rather than cached, with false when absent, so each derive sees the current
// value.
bool hideMASAppCaskSuggestions() { return SettingsStore::standard().boolValue(kHideMASAppCaskSuggestionsKey, false); }

// A whole percentage, truncated toward zero; none for a value that is not a finite number.
// Values beyond the 64-bit range are held at its ends.
std::optional<qint64> wholePercent(double fraction) {
    // Example: loaded 0.4275 gives 42.75, which truncates to 42. A fraction of -0.129 gives -12.9,
    // which truncates to -12. NaN or infinity gives nullopt, and the caller falls back to the
    // dotted text.
    const double percent = fraction * 100.0;
    if (!std::isfinite(percent)) return std::nullopt;
    constexpr double lowest = double(std::numeric_limits<qint64>::min());
    // Values from here up return max before the cast, because casting 2^63 or more to qint64 is
    // undefined. The lower end -2^63 is exactly representable, so it needs no such margin.
    constexpr double highest = 9223372036854774784.0; // the largest double below 2^63
    if (percent <= lowest) return std::numeric_limits<qint64>::min();
    if (percent >= highest) return std::numeric_limits<qint64>::max();
    return qint64(std::trunc(percent));
}

// An empty string stands for "no progress entry", which is distinct from the name of a none state.
QString stateName(const std::optional<UpdateState> &state) {
    return state ? ApplicationListModel::updateStateName(state->kind()) : QString();
}

// The list pointer and id are held by value across the suspension. If the sidebar is destroyed
// before this runs, nothing is sent.
QCoro::Task<> toListExclusion(QPointer<SidebarViewModel> list, QString applicationId, bool excluded) {
    if (list) co_await list->updateExclusionStatus(std::move(applicationId), excluded);
}

} // namespace

// These are the names QML matches on. A value outside the four kinds falls through to an empty
// string.
QString ApplicationDisplayState::name(Kind kind) {
    switch (kind) {
    case Kind::BrewManaged: return QStringLiteral("brewManaged");
    case Kind::CaskOptionsAvailable: return QStringLiteral("caskOptionsAvailable");
    case Kind::Excluded: return QStringLiteral("excluded");
    case Kind::NoCasksDiscovered: return QStringLiteral("noCasksDiscovered");
    }
    return {};
}

DetailViewModel::DetailViewModel(ExclusionService &exclusionService, Logger &logger, QObject *parent)
    : QObject(parent), m_exclusionService(exclusionService), m_logger(logger) {
    // The setting is read at every decision; a change of it is a change of the derived state.
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        // Changes to other keys are ignored, so unrelated settings cause no refresh.
        if (key == kHideMASAppCaskSuggestionsKey) refreshDerived();
    });
}

DetailViewModel::~DetailViewModel() = default;

// --- state ----------------------------------------------------------------------------------------

void DetailViewModel::setSelectedApplication(std::optional<Application> application) {
    // An equal selection returns without signals. Otherwise selectedApplicationChanged fires
    // first, then the derived signals for whatever differs.
    if (m_selectedApplication == application) return;
    m_selectedApplication = std::move(application);
    emit selectedApplicationChanged();
    refreshDerived();
}

void DetailViewModel::setUpdateViewModel(UpdateViewModel *updateViewModel) {
    // Old connections are dropped first, so a replaced view model no longer triggers refreshes. A
    // null view model leaves none connected.
    for (auto &c : m_updateConnections) disconnect(c);
    m_updateViewModel = updateViewModel;
    if (updateViewModel) {
        // A change of the whole update list refreshes everything. A per-application state change
        // goes through refreshFor, which ignores other ids.
        m_updateConnections[0] = connect(updateViewModel, &UpdateViewModel::updatesChanged, this, &DetailViewModel::refreshDerived);
        m_updateConnections[1] =
            connect(updateViewModel, &UpdateViewModel::applicationUpdateStateChanged, this, &DetailViewModel::refreshFor);
    }
    emit updateViewModelChanged();
    // This refreshes even when the view model is null, so the lookups return none and the
    // update-related properties clear.
    refreshDerived();
}

void DetailViewModel::setCaskViewModel(CaskViewModel *caskViewModel) {
    // The same swap as for updates, with one adoption connection routed through the id filter.
    disconnect(m_caskConnection);
    m_caskViewModel = caskViewModel;
    if (caskViewModel)
        m_caskConnection = connect(caskViewModel, &CaskViewModel::applicationAdoptionChanged, this, &DetailViewModel::refreshFor);
    emit caskViewModelChanged();
    refreshDerived();
}

// Each setter refreshes on its own, so this derives twice, once after each view model is in place.
void DetailViewModel::configure(UpdateViewModel *updateViewModel, CaskViewModel *caskViewModel) {
    setUpdateViewModel(updateViewModel);
    setCaskViewModel(caskViewModel);
}

// The first application with a matching id is selected. An unknown id clears the selection.
void DetailViewModel::selectApplication(const QString &id, const QList<Application> &applications) {
    for (const Application &app : applications) {
        if (app.id == id) {
            setSelectedApplication(app);
            return;
        }
    }
    setSelectedApplication(std::nullopt);
}

void DetailViewModel::selectApplication(const QString &id, SidebarViewModel *list) {
    // A null list behaves as an empty one and clears the selection.
    selectApplication(id, list ? list->applications() : QList<Application>());
}

// --- lookups --------------------------------------------------------------------------------------

std::optional<BrewUpdate> DetailViewModel::selectedBrewUpdate() const {
    if (!m_selectedApplication || !m_updateViewModel) return std::nullopt;
    return m_updateViewModel->brewUpdate(m_selectedApplication->id);
}

std::optional<SparkleUpdate> DetailViewModel::selectedSparkleUpdate() const {
    if (!m_selectedApplication || !m_updateViewModel) return std::nullopt;
    return m_updateViewModel->sparkleUpdate(m_selectedApplication->id);
}

std::optional<MASUpdate> DetailViewModel::selectedMASUpdate() const {
    // App Store updates need the application's store record. Without it there is no MAS update
    // even when the update list has entries.
    if (!m_selectedApplication || !m_updateViewModel || !m_selectedApplication->masApp) return std::nullopt;
    // Keyed by the store id, never by the application id.
    for (const MASUpdate &u : m_updateViewModel->masUpdates())
        if (u.appId == m_selectedApplication->masApp->id) return u;
    return std::nullopt;
}

bool DetailViewModel::isUpdatingSelectedApplication() const {
    // False when there is no selection or no update view model. Otherwise true while an active
    // task is registered under the application id.
    return m_selectedApplication && m_updateViewModel && m_updateViewModel->activeUpdateTasks().contains(m_selectedApplication->id);
}

std::optional<UpdateState> DetailViewModel::selectedUpdateProgress() const {
    if (!m_selectedApplication || !m_updateViewModel) return std::nullopt;
    const auto &progress = m_updateViewModel->updateProgress();
    // The progress maps are keyed by application id. A missing entry yields nullopt, which derive
    // turns into a none state.
    if (auto it = progress.constFind(m_selectedApplication->id); it != progress.constEnd()) return *it;
    return std::nullopt;
}

std::optional<UpdateState> DetailViewModel::selectedMainCaskAdoptionProgress() const {
    if (!m_selectedApplication || !m_caskViewModel) return std::nullopt;
    const auto &progress = m_caskViewModel->mainCaskAdoptionProgress();
    if (auto it = progress.constFind(m_selectedApplication->id); it != progress.constEnd()) return *it;
    return std::nullopt;
}

std::optional<UpdateState> DetailViewModel::selectedCustomCaskAdoptionProgress() const {
    if (!m_selectedApplication || !m_caskViewModel) return std::nullopt;
    const auto &progress = m_caskViewModel->customCaskAdoptionProgress();
    if (auto it = progress.constFind(m_selectedApplication->id); it != progress.constEnd()) return *it;
    return std::nullopt;
}

// --- actions --------------------------------------------------------------------------------------

QCoro::Task<> DetailViewModel::performUpdate() {
    if (!m_selectedApplication || !m_updateViewModel) co_return;
    // The application and the update view model are captured before suspending. A selection change
    // during the update then does not alter what is updated, and a destroyed view model can be
    // detected.
    const Application application = *m_selectedApplication;
    const QPointer<UpdateViewModel> updates = m_updateViewModel;
    const auto sparkle = selectedSparkleUpdate();
    const auto brew = selectedBrewUpdate();
    const auto mas = selectedMASUpdate();
    // Only one update runs, chosen in the order feed, brew, App Store, even when several are
    // available.
    if (sparkle)
        co_await updates->updateSparkle(*sparkle, application);
    else if (brew)
        co_await updates->updateBrew(*brew, application);
    else if (mas)
        co_await updates->updateMAS(*mas, application);
}

// Runs only the brew update, whatever feed or App Store update the application also has.
QCoro::Task<> DetailViewModel::performBrewUpdate() {
    if (!m_selectedApplication || !m_updateViewModel) co_return;
    const Application application = *m_selectedApplication;
    if (const auto brew = selectedBrewUpdate()) co_await m_updateViewModel->updateBrew(*brew, application);
}

QCoro::Task<> DetailViewModel::skipUpdate() {
    if (!m_selectedApplication || !m_updateViewModel) co_return;
    // Only feed and brew updates can be skipped here, feed first. An App Store update alone does
    // nothing.
    if (const auto sparkle = selectedSparkleUpdate())
        co_await m_updateViewModel->skipSparkleUpdate(*sparkle);
    else if (const auto brew = selectedBrewUpdate())
        co_await m_updateViewModel->skipBrewUpdate(*brew);
}

// These give QML void entry points; the returned task is dropped.
void DetailViewModel::startPerformUpdate() { performUpdate(); }
void DetailViewModel::startPerformBrewUpdate() { performBrewUpdate(); }
void DetailViewModel::startSkipUpdate() { skipUpdate(); }

void DetailViewModel::startToggleExclusion(SidebarViewModel *list, const QString &applicationId) {
    if (!list) return;
    // An id the list does not know starts no toggle.
    const std::optional<Application> app = list->application(applicationId);
    if (!app) return;
    // The completion forwards the result to the sidebar only if it still exists when the toggle
    // finishes.
    ExclusionCompletion completion = [l = QPointer<SidebarViewModel>(list)](QString id, bool excluded) {
        return toListExclusion(l, std::move(id), excluded);
    };
    toggleApplicationExclusion(*app, *this, std::move(completion), m_logger);
}

void DetailViewModel::connectToAdoption(UpdateViewModel *updates, CaskViewModel *casks, SidebarViewModel *list, AppState *appState) {
    if (!updates || !casks) return;
    // Both view models are required. The list and app state may be null and are passed on as they
    // are.
    connectDetailToAdoption(*this, *updates, *casks, list, appState);
}

// --- static decisions -----------------------------------------------------------------------------

ApplicationDisplayState DetailViewModel::displayState(const Application &application) {
    using Kind = ApplicationDisplayState::Kind;
    // An adopted cask decides first. When already adopted, the state carries that cask, whose name
    // becomes managingCask. When not yet adopted, the state offers cask options.
    if (application.adoptedCask) {
        if (application.alreadyAdopted) return {Kind::BrewManaged, application.adoptedCask};
        return {Kind::CaskOptionsAvailable, std::nullopt};
    }
    const bool hide = hideMASAppCaskSuggestions();
    // Example: an App Store application with cask options and the hide setting on skips this. It
    // becomes Excluded if excluded, else NoCasksDiscovered.
    if (!application.caskOptions.isEmpty() && !(application.masApp && hide)) return {Kind::CaskOptionsAvailable, std::nullopt};
    if (application.excluded) return {Kind::Excluded, std::nullopt};
    return {Kind::NoCasksDiscovered, std::nullopt};
}

bool DetailViewModel::showsCaskSuggestions(const Application &application) {
    // Suggestions never show for adopted or excluded applications. For App Store applications they
    // also follow the hide setting.
    if (application.alreadyAdopted || application.excluded) return false;
    return !application.masApp || !hideMASAppCaskSuggestions();
}

std::optional<QString> DetailViewModel::sparkleProgressText(const Application &application,
                                                            const std::optional<SparkleUpdate> &sparkleUpdate, const UpdateState &state) {
    // Text appears only for a feed update of an application that is neither adopted nor from the
    // App Store.
    if (!sparkleUpdate || application.alreadyAdopted || application.masApp) return std::nullopt;
    switch (state.kind()) {
    case UpdateState::Kind::Downloading: {
        // An unknown or zero total avoids the division. Example: 5,242,880 of 10,485,760 bytes
        // gives 0.5, which shows "Downloading 50%".
        if (state.totalSize() <= 0) return QStringLiteral("Downloading...");
        const auto percent = wholePercent(double(state.loadedSize()) / double(state.totalSize()));
        return percent ? QStringLiteral("Downloading %1%").arg(*percent) : QStringLiteral("Downloading...");
    }
    case UpdateState::Kind::Extracting: {
        // progress is already a fraction. Example: 0.25 shows "Extracting 25%".
        const auto percent = wholePercent(state.progress());
        return percent ? QStringLiteral("Extracting %1%").arg(*percent) : QStringLiteral("Extracting...");
    }
    case UpdateState::Kind::Error: return QStringLiteral("Failed: ") + state.message();
    case UpdateState::Kind::Initializing: return QStringLiteral("Preparing...");
    case UpdateState::Kind::Installing: return QStringLiteral("Installing...");
    // These states show no text, which derive stores as an empty string.
    case UpdateState::Kind::None:
    case UpdateState::Kind::Pending:
    case UpdateState::Kind::Completed:
    case UpdateState::Kind::Cancelling: return std::nullopt;
    }
    return std::nullopt;
}

// --- derived properties ---------------------------------------------------------------------------

DetailViewModel::Derived DetailViewModel::derive() const {
    Derived d;
    // With no selection every field keeps its default. refreshDerived then emits for each part
    // that held a value before.
    if (!m_selectedApplication) return d;
    const Application &app = *m_selectedApplication;
    const ApplicationDisplayState display = displayState(app);
    d.displayState = ApplicationDisplayState::name(display.kind);
    d.managingCask = display.cask ? display.cask->name : QString();
    d.showsCaskSuggestions = showsCaskSuggestions(app);
    const auto sparkle = selectedSparkleUpdate();
    const auto progress = selectedUpdateProgress();
    // A missing progress entry counts as none, which produces no text.
    d.sparkleProgressText = sparkleProgressText(app, sparkle, progress.value_or(UpdateState::none())).value_or(QString());
    d.isUpdating = isUpdatingSelectedApplication();
    d.updateState = stateName(progress);
    d.mainAdoptionState = stateName(selectedMainCaskAdoptionProgress());
    d.customAdoptionState = stateName(selectedCustomCaskAdoptionProgress());
    const auto brew = selectedBrewUpdate();
    const auto mas = selectedMASUpdate();
    // Each version string is set only when that channel has an update and stays empty otherwise.
    if (brew) d.brewVersion = brew->availableVersion;
    if (sparkle) d.sparkleVersion = sparkle->availableVersion;
    if (mas) d.masVersion = mas->availableVersion;
    d.brewUpdate = toVariant(brew);
    d.sparkleUpdate = toVariant(sparkle);
    d.masUpdate = toVariant(mas);
    // The progress maps always carry a state, none when absent, so QML never receives an empty map
    // for them.
    d.updateProgress = toVariant(progress.value_or(UpdateState::none()));
    d.mainAdoptionProgress = toVariant(selectedMainCaskAdoptionProgress().value_or(UpdateState::none()));
    d.customAdoptionProgress = toVariant(selectedCustomCaskAdoptionProgress().value_or(UpdateState::none()));
    return d;
}

QVariantMap DetailViewModel::applicationMap() const { return toVariant(m_selectedApplication); }

void DetailViewModel::refreshFor(const QString &applicationId) {
    // Signals about other applications are ignored, so only the selected one triggers a rebuild.
    if (m_selectedApplication && m_selectedApplication->id == applicationId) refreshDerived();
}

void DetailViewModel::refreshDerived() {
    // The previous snapshot is copied before replacement, so each signal fires only when its own
    // parts changed.
    const Derived old = m_derived;
    m_derived = derive();
    const Derived &d = m_derived;
    // The managing cask shares the display state's signal, since both come from one decision.
    if (old.displayState != d.displayState || old.managingCask != d.managingCask) emit displayStateChanged();
    if (old.showsCaskSuggestions != d.showsCaskSuggestions) emit showsCaskSuggestionsChanged();
    if (old.sparkleProgressText != d.sparkleProgressText) emit sparkleProgressTextChanged();
    if (old.isUpdating != d.isUpdating) emit isUpdatingSelectedApplicationChanged();
    if (old.updateState != d.updateState) emit selectedUpdateStateChanged();
    if (old.mainAdoptionState != d.mainAdoptionState) emit selectedMainCaskAdoptionStateChanged();
    if (old.customAdoptionState != d.customAdoptionState) emit selectedCustomCaskAdoptionStateChanged();
    // The three update maps share one signal, as do the two adoption progress maps below.
    if (old.brewUpdate != d.brewUpdate || old.sparkleUpdate != d.sparkleUpdate || old.masUpdate != d.masUpdate)
        emit selectedUpdatesChanged();
    if (old.updateProgress != d.updateProgress) emit selectedUpdateProgressChanged();
    if (old.mainAdoptionProgress != d.mainAdoptionProgress || old.customAdoptionProgress != d.customAdoptionProgress)
        emit selectedAdoptionProgressChanged();
}

} // namespace zendry
