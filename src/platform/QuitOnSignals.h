// Ends the program through its normal way out when the terminal's Ctrl+C (SIGINT), a SIGTERM or
// the hang-up of the terminal it was started from (SIGHUP) arrives, as closing its window does: the handler only writes the signal's number into a pipe,
// and the event loop, reading it, quits. What the program laid out (the demo sandbox in the
// temporary folder) is then removed by the destructors on the way out of main(). A second signal
// while the program ends kills it at once, the way those signals always do.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace zendry::platform {

class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time, made on the GUI thread once the application
    // object exists.
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    // The signal that ended the event loop, 0 while none did.
    int received() const { return m_received; }
    // What main() returns after a signal ended the program: 128 plus its number, as a shell
    // reports a process the signal ended.
    int exitStatus() const { return m_received ? 128 + m_received : 0; }

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};

} // namespace zendry::platform
