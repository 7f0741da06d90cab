// The applications the user chose to exclude (they stay in the list, marked as excluded, with no
// cask suggestions and no updates) and the few that never appear at all. The user's set persists
// under "excludedApplications" in the user defaults store.
#pragma once

#include "core/Async.h"
#include "model/Records.h"

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace zendry {

class Logger;

class ExclusionService {
public:
    // Starts loading the stored exclusions at once (off the GUI thread). Every operation below
    // waits for that load first, so a change made early can never overwrite the stored set with
    // only the new entry, and an early read never sees a half-empty set.
    explicit ExclusionService(Logger &logger);

    static inline const QString settingsKey = QStringLiteral("excludedApplications");

    // Adds or removes the application's bundle identifier and saves the whole set; both save and
    // log even when the set did not change.
    QCoro::Task<> excludeApplication(Application application);
    QCoro::Task<> includeApplication(Application application);

    // The user's exclusions, once loaded.
    QCoro::Task<QSet<QString>> userExclusions();
    // The identifiers that never reach the list: this program, the web browser and the feedback tool.
    QCoro::Task<QSet<QString>> hardCodedExclusions();

    // Reads the stored set again, replacing the one in memory.
    QCoro::Task<> loadExclusions();
    // Writes the set in memory, replacing the stored one.
    QCoro::Task<> saveExclusions();

    // True once the start-up load has ended.
    bool isLoaded() const { return m_initialLoad.isFinished(); }

private:
    QCoro::Task<> awaitInitialLoad();
    void apply(QSet<QString> loaded);
    void save();

    Logger &m_logger;
    QSet<QString> m_userExclusions;
    const QSet<QString> m_hardCodedExclusions;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    // A wait for the first load still going when this service goes never resumes into it.
    async::WorkScope m_scope;
    async::Job<void> m_initialLoad;
};

} // namespace zendry
