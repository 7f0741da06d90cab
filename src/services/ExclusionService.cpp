#include "services/ExclusionService.h"

#include "core/AppIdentity.h"
#include "core/SettingsStore.h"
#include "services/Logger.h"

#include <QStringList>
#include <QVariant>

#include <utility>

namespace zendry {
namespace {

// The stored array as a set. An absent value or one of another kind reads as empty. The settings
// file on Linux hands a one-element list back as a plain string, so a string counts as that list.
QSet<QString> readStored() {
    const QVariant value = SettingsStore::standard().value(ExclusionService::settingsKey);
    QSet<QString> out;
    switch (value.typeId()) {
    case QMetaType::QStringList:
        for (const QString &s : value.toStringList()) out.insert(s);
        break;
    case QMetaType::QString:
        out.insert(value.toString());
        break;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant &v : list)
            if (v.typeId() != QMetaType::QString) return {};
        for (const QVariant &v : list) out.insert(v.toString());
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace

ExclusionService::ExclusionService(Logger &logger)
    : m_logger(logger),
      m_hardCodedExclusions{kAppBundleIdentifier, QStringLiteral("com.apple.Safari"), QStringLiteral("com.apple.appleseed.FeedbackAssistant")} {
    std::weak_ptr<const bool> alive = m_alive;
    m_initialLoad = async::Job<void>::start([this, alive](async::CancellationToken) -> QCoro::Task<> {
        QSet<QString> loaded = co_await async::runInPool(readStored);
        if (alive.expired()) co_return; // the service went away while the store was read
        apply(std::move(loaded));
    });
}

QCoro::Task<> ExclusionService::awaitInitialLoad() {
    if (m_initialLoad.isFinished()) co_return;
    auto loading = m_scope.guard(m_initialLoad.result());
    co_await std::move(loading);
}

void ExclusionService::apply(QSet<QString> loaded) {
    m_userExclusions = std::move(loaded);
    m_logger.info(QStringLiteral("Loaded %1 user exclusions").arg(m_userExclusions.size()));
}

void ExclusionService::save() {
    const QStringList list(m_userExclusions.cbegin(), m_userExclusions.cend());
    SettingsStore::standard().setValue(settingsKey, list);
    m_logger.info(QStringLiteral("Saved %1 user exclusions").arg(list.size()));
}

QCoro::Task<> ExclusionService::excludeApplication(Application application) {
    co_await awaitInitialLoad();
    // The change and its save happen together, with no wait between them.
    m_userExclusions.insert(application.bundleIdentifier);
    save();
    m_logger.info(QStringLiteral("Excluded application: ") + application.displayName);
}

QCoro::Task<> ExclusionService::includeApplication(Application application) {
    co_await awaitInitialLoad();
    m_userExclusions.remove(application.bundleIdentifier);
    save();
    m_logger.info(QStringLiteral("Included application: ") + application.displayName);
}

QCoro::Task<QSet<QString>> ExclusionService::userExclusions() {
    co_await awaitInitialLoad();
    co_return std::as_const(m_userExclusions); // a plain member here would be moved out
}

QCoro::Task<QSet<QString>> ExclusionService::hardCodedExclusions() {
    co_await awaitInitialLoad();
    co_return std::as_const(m_hardCodedExclusions);
}

QCoro::Task<> ExclusionService::loadExclusions() {
    co_await awaitInitialLoad();
    apply(readStored());
}

QCoro::Task<> ExclusionService::saveExclusions() {
    co_await awaitInitialLoad();
    save();
}

} // namespace zendry
