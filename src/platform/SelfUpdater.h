// The program's own updater, as the "Check for Updates…" command sees it: whether a check may
// start now, and starting one. It checks the program's appcast feed through the same appcast layer
// that updates other applications, and presents the outcome as observable state for a small
// dialog. The running program is not a bundle on this platform, so a newer version is offered as a
// download rather than installed in place.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace zendry {
class Logger;
}

namespace zendry::appcast {
class Updater;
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

class SelfUpdater : public QObject, public Updater {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY changed)

public:
    enum class State { Idle, Checking, UpdateAvailable, UpToDate, Failed };
    Q_ENUM(State)

    explicit SelfUpdater(Logger &logger, QObject *parent = nullptr);
    ~SelfUpdater() override;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

    State state() const { return m_state; }
    QString message() const { return m_message; }
    QString releaseNotes() const { return m_releaseNotes; }
    QString downloadUrl() const { return m_downloadUrl; }

    // Closes the outcome; a running check is cancelled.
    Q_INVOKABLE void dismiss();
    // Opens the download address of the update found.
    Q_INVOKABLE void openDownload();

    static QString currentVersion();

signals:
    void changed();

private:
    class Driver;
    friend class Driver;
    void present(State state, const QString &message, const QString &notes = {}, const QString &download = {});

    Logger &m_logger;
    State m_state = State::Idle;
    QString m_message;
    QString m_releaseNotes;
    QString m_downloadUrl;
    std::shared_ptr<Driver> m_driver;
    std::shared_ptr<appcast::Updater> m_updater;
    std::function<void()> m_cancel;
};

} // namespace zendry::platform
