// What the discovery benchmarks and the memory measurement share: a full-size cask index built
// from the real records of cask-sample.json and served on 127.0.0.1, an applications folder of
// bundles named after its casks plus some unknown tools, a stand-in `brew` listing some of them
// as installed, the services wired as the program wires them, and a meter of the longest pause of
// the event loop.
#pragma once

#include "FullSizeIndex.h"
#include "SampleIndex.h"

#include "core/Async.h"
#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace zendry::bench {

// Answers every request with the same body, from a thread of its own (as a remote server would:
// sending the body costs the program's event loop nothing).
class IndexServer {
public:
    explicit IndexServer(QByteArray body) : m_body(std::move(body)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 16) != 0) return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~IndexServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/cask.json").arg(m_port); }

private:
    void serve() {
        const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(m_body.size()) + "\r\n\r\n";
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            if (sendAll(client, header) && sendAll(client, m_body)) ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }
    static bool sendAll(int socket, const QByteArray &data) {
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n = ::send(socket, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    QByteArray m_body;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

inline void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

// `extra` is more of the dictionary (keys and values), e.g. an update feed.
inline void writeBundle(const QString &bundle, const QString &identifier, const QString &extra = {}) {
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>%1</string>"
                             "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
                             "<key>CFBundleVersion</key><string>123</string>%2</dict></plist>\n")
                  .arg(identifier.toHtmlEscaped(), extra)
                  .toUtf8());
}

// Every tenth bundle names an update feed that is never fetched: a plain-HTTP "SUFeedURL" (the
// check skips it) or, five bundles on, only an "SUAppcastURL" (the feed test passes, the check
// finds no feed settings).
inline QString feedEntryOf(int bundle) {
    if (bundle % 10 == 0) return QStringLiteral("<key>SUFeedURL</key><string>http://127.0.0.1:9/appcast-%1.xml</string>").arg(bundle);
    if (bundle % 10 == 5) return QStringLiteral("<key>SUAppcastURL</key><string>https://127.0.0.1:9/appcast-%1.xml</string>").arg(bundle);
    return {};
}

using test::sampleIndex;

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

// The longest time the event loop of the main thread went without turning, while it is alive.
// Each turn of the loop waits (announced by the dispatcher's aboutToBlock), then handles what has
// come, starting with the first event delivered, and ends (awake). The wall-clock figure is the
// longest stretch from a turn's first event to its end; the CPU figure is the thread's own CPU
// time over a whole turn, which the wait does not add to: the work the thread did in one go, which
// does not grow when a loaded machine leaves the thread waiting for a core. It listens to the
// dispatcher and to the delivered events rather than keeping a timer turning, so the thread stays
// idle when the program is: the CPU time of the whole process means something while it measures.
class StallMeter {
public:
    StallMeter() : m_firstEvent(this) {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context, [this] { turnEnds(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context, [this] { turnEnds(); });
        QCoreApplication::instance()->installEventFilter(&m_firstEvent);
        // The code that made the meter is inside a turn of the loop.
        m_cpuStart = threadCpuNs();
        workStarts();
    }
    ~StallMeter() { QCoreApplication::instance()->removeEventFilter(&m_firstEvent); }
    double longestMs() const { return double(std::max(m_longest, m_working ? m_clock.nsecsElapsed() : 0)) / 1e6; }
    double longestCpuMs() const { return double(std::max(m_longestCpu, threadCpuNs() - m_cpuStart)) / 1e6; }

private:
    struct FirstEvent : QObject {
        explicit FirstEvent(StallMeter *meter) : meter(meter) {}
        bool eventFilter(QObject *, QEvent *) override {
            meter->workStarts();
            return false;
        }
        StallMeter *meter;
    };

    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void workStarts() {
        if (m_working) return;
        m_working = true;
        m_clock.start();
    }
    void turnEnds() {
        if (m_working) {
            m_working = false;
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
        }
        const qint64 cpu = threadCpuNs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_cpuStart);
        m_cpuStart = cpu;
    }

    QObject m_context;
    FirstEvent m_firstEvent;
    QElapsedTimer m_clock;
    bool m_working = false;
    qint64 m_longest = 0;
    qint64 m_cpuStart = 0;
    qint64 m_longestCpu = 0;
};

// The program's services over a temporary applications folder.
struct World {
    QTemporaryDir dir;
    QByteArray servedIndex;
    MemorySettingsStore settings;
    std::unique_ptr<IndexServer> server;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brew;
    std::unique_ptr<ExclusionService> exclusions;
    std::unique_ptr<CaskService> casks;
    std::unique_ptr<MASService> mas;
    std::unique_ptr<DiscoveryService> discovery;
    // What a new process of the program needs to find this world (the sandbox variables).
    QProcessEnvironment environment;
    bool ready = false;

    // `named` bundles carry the bundle names of casks of the index (every fifth of them is
    // installed), `others` are tools the index does not know; every tenth names a feed.
    // With `install` false the world is only laid out and served, for new processes of the
    // program to use (see `environment`): this process's places and services stay as they are.
    World(const QByteArray &index, int named, int others, bool install = true) {
        if (index.isEmpty()) return;
        servedIndex = index;
        server = std::make_unique<IndexServer>(index);

        const QDir root(dir.path());
        const QString apps = root.filePath(QStringLiteral("Applications"));
        QStringList installed;
        int made = 0;
        for (const Cask &cask : CaskService::parseCasks(index, false)) {
            if (made >= named) break;
            for (const Cask::Installer &installer : cask.installers) {
                if (installer.type != Cask::InstallerType::App) continue;
                const QString file = QFileInfo(installer.path).fileName();
                if (!file.endsWith(QLatin1String(".app")) || QFileInfo::exists(apps + QLatin1Char('/') + file)) continue;
                writeBundle(apps + QLatin1Char('/') + file, QStringLiteral("com.sample.") + cask.name, feedEntryOf(made));
                if (made % 5 == 0) installed << cask.name;
                ++made;
                break;
            }
        }
        for (int i = 0; i < others; ++i)
            writeBundle(QStringLiteral("%1/Utilities/Tool %2.app").arg(apps).arg(i), QStringLiteral("com.example.tool%1").arg(i),
                        feedEntryOf(named + i));

        // `list --cask` names the installed casks, `outdated` finds nothing, the rest succeeds.
        const QString brewPath = root.filePath(QStringLiteral("bin/brew"));
        writeFile(brewPath, "#!/bin/bash\ncase \"$1\" in\n  list) printf '%s\\n' " + installed.join(QLatin1Char(' ')).toUtf8()
                                + " ;;\n  outdated) echo '[]' ;;\n  *) echo 'Homebrew 4.4.0' ;;\nesac\n");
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
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZENDRY_APPLICATIONS_DIR"), locations.applicationsDir);
        environment.insert(QStringLiteral("ZENDRY_BREW_PATHS"), locations.brewPaths.join(QLatin1Char(':')));
        environment.insert(QStringLiteral("ZENDRY_MAS_PATHS"), locations.masPaths.join(QLatin1Char(':')));
        environment.insert(QStringLiteral("ZENDRY_CASK_INDEX_URL"), locations.caskIndexUrl);
        environment.insert(QStringLiteral("ZENDRY_TMPDIR"), locations.tempDir);
        environment.insert(QStringLiteral("ZENDRY_HOME"), locations.homeDir);
        environment.insert(QStringLiteral("ZENDRY_DESKTOP_DIR"), locations.desktopDir);
        environment.insert(QStringLiteral("ZENDRY_LOG_STDERR"), QStringLiteral("0"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("home/.cache")));
        if (!install) {
            ready = true;
            return;
        }
        Locations::set(locations);
        SettingsStore::setStandard(&settings);

        logger = std::make_unique<Logger>();
        askpass = std::make_unique<AskpassService>(*logger);
        brew = std::make_unique<BrewService>(*logger, *askpass);
        exclusions = std::make_unique<ExclusionService>(*logger);
        mas = std::make_unique<MASService>(*logger);
        freshCaskService();
        ready = true;
    }

    // A new cask service (empty caches), as at the program's start.
    void freshCaskService() {
        discovery.reset();
        casks.reset();
        casks = std::make_unique<CaskService>(*logger, *brew);
        discovery = std::make_unique<DiscoveryService>(*logger, *exclusions, *casks, *mas);
    }
};

} // namespace zendry::bench
