// A whole discovery pass over a well-filled applications folder: 400 bundles, 300 of them named
// after casks of the sample index (so matching finds adoptions and suggestions), against the
// sample index served on 127.0.0.1 and a stand-in `brew` listing 60 installed casks. The services
// live across iterations as they do in the program, so the catalogue and the installed casks come
// from their caches and each pass pays for what a refresh pays for.
#include "core/Async.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "model/Error.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <optional>

using namespace zendry;

namespace {

constexpr int kNamedBundles = 300;
constexpr int kOtherBundles = 100;

// Answers every request with the same body.
class IndexServer {
public:
    explicit IndexServer(QByteArray body) : m_body(std::move(body)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n")) return;
                    m_pending.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/cask.json").arg(m_server.serverPort()); }

private:
    QByteArray m_body;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

void writeBundle(const QString &bundle, const QString &identifier) {
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>%1</string>"
                             "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
                             "<key>CFBundleVersion</key><string>123</string></dict></plist>\n")
                  .arg(identifier.toHtmlEscaped())
                  .toUtf8());
}

// The sample index: ZENDRY_SHARED_DATA from the environment, the configured folder, or the
// "shared/data" folder nearest above the benchmark program (a worktree may sit a level deeper).
QString samplePath() {
    const QString file = QStringLiteral("/cask-sample.json");
    for (const QString &dir : {qEnvironmentVariable("ZENDRY_SHARED_DATA"), QStringLiteral(ZENDRY_SHARED_DATA)})
        if (!dir.isEmpty() && QFile::exists(dir + file)) return dir + file;
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/data")) + file;
        if (QFile::exists(candidate)) return candidate;
    } while (dir.cdUp());
    return {};
}

// Runs the task to its end on the event loop; its exception is rethrown.
template<typename T>
T runToEnd(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto r = runner(std::move(task));
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

struct World {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    std::unique_ptr<IndexServer> server;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brew;
    std::unique_ptr<ExclusionService> exclusions;
    std::unique_ptr<CaskService> casks;
    std::unique_ptr<MASService> mas;
    std::unique_ptr<DiscoveryService> discovery;
    bool ready = false;

    World() {
        QFile sample(samplePath());
        if (!sample.open(QIODevice::ReadOnly)) return;
        const QByteArray index = sample.readAll();
        server = std::make_unique<IndexServer>(index);

        const QDir root(dir.path());
        const QString apps = root.filePath(QStringLiteral("Applications"));
        QStringList installed;
        int named = 0;
        for (const Cask &cask : CaskService::parseCasks(index, false)) {
            if (named >= kNamedBundles) break;
            for (const Cask::Installer &installer : cask.installers) {
                if (installer.type != Cask::InstallerType::App) continue;
                const QString file = QFileInfo(installer.path).fileName();
                if (!file.endsWith(QLatin1String(".app")) || QFileInfo::exists(apps + QLatin1Char('/') + file)) continue;
                writeBundle(apps + QLatin1Char('/') + file, QStringLiteral("com.sample.") + cask.name);
                if (named % 5 == 0) installed << cask.name;
                ++named;
                break;
            }
        }
        for (int i = 0; i < kOtherBundles; ++i)
            writeBundle(QStringLiteral("%1/Utilities/Tool %2.app").arg(apps).arg(i), QStringLiteral("com.example.tool%1").arg(i));

        const QString brewPath = root.filePath(QStringLiteral("bin/brew"));
        writeFile(brewPath, "#!/bin/bash\nprintf '%s\\n' " + installed.join(QLatin1Char(' ')).toUtf8() + "\n");
        QFile::setPermissions(brewPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        for (const char *folder : {"tmp", "home", "Desktop"}) root.mkpath(QLatin1String(folder));
        Locations locations = Locations::defaults();
        locations.applicationsDir = apps;
        locations.brewPaths = {brewPath};
        locations.masPaths = {root.filePath(QStringLiteral("bin/mas"))};
        locations.caskIndexUrl = server->url();
        locations.tempDir = root.filePath(QStringLiteral("tmp"));
        locations.homeDir = root.filePath(QStringLiteral("home"));
        locations.desktopDir = root.filePath(QStringLiteral("Desktop"));
        Locations::set(locations);
        SettingsStore::setStandard(&settings);

        logger = std::make_unique<Logger>();
        askpass = std::make_unique<AskpassService>(*logger);
        brew = std::make_unique<BrewService>(*logger, *askpass);
        exclusions = std::make_unique<ExclusionService>(*logger);
        casks = std::make_unique<CaskService>(*logger, *brew);
        mas = std::make_unique<MASService>(*logger);
        discovery = std::make_unique<DiscoveryService>(*logger, *exclusions, *casks, *mas);
        ready = true;
    }
};

// Made once and never destroyed: its sockets and services must not outlive the application object.
World &world() {
    static World *w = new World;
    return *w;
}

void BM_DiscoveryPass(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("no sample index");
        return;
    }
    int reports = 0;
    const DiscoveryProgressHandler progress = [&reports](double) -> QCoro::Task<> {
        ++reports;
        co_return;
    };
    try {
        // The first pass fills the caches; a few sample names are tool names and give no record.
        const qsizetype expected = runToEnd(w.discovery->discoverApplications()).size();
        for (auto _ : state) {
            const QList<Application> apps = runToEnd(w.discovery->discoverApplications(progress));
            if (apps.size() != expected) state.SkipWithError("wrong application count");
            benchmark::DoNotOptimize(apps);
        }
        state.SetItemsProcessed(state.iterations() * expected);
    } catch (const std::exception &e) {
        state.SkipWithError(errorDescription(e).toStdString().c_str());
    }
}
BENCHMARK(BM_DiscoveryPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
