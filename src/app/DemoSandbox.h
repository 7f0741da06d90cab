// A ready sandbox to try the program on a machine without Homebrew: a few application bundles
// with icons (some matching casks of a small index shipped with the program, one adopted with an
// update, one from the App Store), stand-in `brew` and `mas` scripts with plausible answers, and
// that index served on 127.0.0.1. The program lays it out in a temporary folder when started
// with --demo; the window tests use the same sandbox.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QTcpServer;

namespace zendry {

struct Locations;
class MemorySettingsStore;
class SettingsStore;

// Serves one body at any path on 127.0.0.1 (a random free port), answering 200.
class LocalIndexServer : public QObject {
    Q_OBJECT
public:
    explicit LocalIndexServer(QByteArray body, QObject *parent = nullptr);
    ~LocalIndexServer() override;
    bool listen();
    QString url() const; // http://127.0.0.1:<port>/api/cask.json

private:
    QByteArray m_body;
    QTcpServer *m_server;
};

class DemoSandbox {
public:
    // Lays out nothing yet; `root` is the folder the sandbox fills.
    explicit DemoSandbox(QString root);

    // Writes the bundles, the scripts and their state; false (with a reason) when it could not.
    bool layOut(QString *error = nullptr);

    QString root() const { return m_root; }
    QString applicationsDir() const;
    QString brewPath() const;
    QString masPath() const;
    // The places of a sandboxed run, with the index at `indexUrl`.
    Locations locations(const QString &indexUrl) const;

    // The shipped cask index.
    static QByteArray caskIndex();
    // The settings a demo starts with: the Mac App Store shown, App Management allowed.
    static void applySettings(SettingsStore &store);
    // The icon file written into a bundle: an .icns holding the icon as one PNG per side (32, 64,
    // 128, 256, 512 or 1024 pixels), in the order given.
    static QByteArray makeIcns(const QString &letter, const QString &color, const QList<int> &sides = {128});
    // An .icns file holding each square image of one of those sides as PNG, in the order given.
    static QByteArray icnsOf(const QList<QImage> &images);

private:
    QString m_root;
};

// The whole demo of a --demo run: the sandbox in a temporary folder, its index server, and a
// settings store of its own, so the user's own settings stay untouched. Installs the locations and
// the store while it lives.
class DemoSession {
public:
    static std::unique_ptr<DemoSession> start(QString *error);
    ~DemoSession();

private:
    DemoSession() = default;
    QTemporaryDir m_dir;
    std::unique_ptr<DemoSandbox> m_sandbox;
    std::unique_ptr<LocalIndexServer> m_server;
    std::unique_ptr<MemorySettingsStore> m_settings;
};

} // namespace zendry
