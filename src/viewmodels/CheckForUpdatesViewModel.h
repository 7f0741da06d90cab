// The state behind the "Check for Updates…" command: whether the program's own updater can start
// a check now. It asks the updater every 100 ms for as long as it lives.
#pragma once

#include <QObject>
#include <QTimer>

namespace zendry {

namespace platform {
class Updater;
}

class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit CheckForUpdatesViewModel(platform::Updater &updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Asks the updater to check for updates of the program.
    Q_INVOKABLE void checkForUpdates();

    static constexpr int kPollIntervalMs = 100;

signals:
    void canCheckForUpdatesChanged();

private:
    void poll();

    platform::Updater &m_updater;
    bool m_canCheckForUpdates;
    QTimer m_timer;
};

} // namespace zendry
