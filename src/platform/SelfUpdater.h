// The program's own updater, as the "Check for Updates…" command sees it: whether a check may
// start now, and starting one.
#pragma once

#include <QString>

namespace zendry {
class Logger;
}

namespace zendry::platform {

class Updater {
public:
    virtual ~Updater() = default;
    // True while no check runs, so a new one may start.
    virtual bool canCheckForUpdates() const = 0;
    // Starts a check with the updater's own dialogs.
    virtual void checkForUpdates() = 0;
};

// A minimal updater for the program itself. It reads its feed from
// Locations::current().selfUpdateFeedUrl and does nothing when none is configured.
class SelfUpdater : public Updater {
public:
    explicit SelfUpdater(Logger &logger);

    bool canCheckForUpdates() const override { return !m_checking; }
    void checkForUpdates() override;

private:
    Logger &m_logger;
    bool m_checking = false;
};

} // namespace zendry::platform
