// The state behind the "Check for Updates…" command: whether the program's own updater can start
// a check now. It asks the updater every 100 ms for as long as it lives; the poll holds it weakly
// and ends with it.
#pragma once

#include "core/Async.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>

namespace zendry {

namespace platform {
class Updater;
}

class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // Takes the updater's answer at once, then starts the poll.
    explicit CheckForUpdatesViewModel(platform::Updater &updater, QObject *parent = nullptr);
    ~CheckForUpdatesViewModel() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Asks the updater to check for updates of the program.
    Q_INVOKABLE void checkForUpdates();

    // Ends the poll (releasing the view model does too).
    void stopPolling() { m_poll.cancel(); }

    static constexpr std::chrono::milliseconds kPollInterval{100};

signals:
    void canCheckForUpdatesChanged();

private:
    static QCoro::Task<> poll(QPointer<CheckForUpdatesViewModel> self, async::CancellationToken token);
    void setCanCheckForUpdates(bool can);

    platform::Updater &m_updater;
    bool m_canCheckForUpdates = false;
    async::CancellationToken m_poll = async::CancellationToken::make();
};

} // namespace zendry
