#include "app/DemoSandbox.h"

#include "core/Locations.h"
#include "core/SettingsStore.h"
#include "platform/Process.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace zendry {
namespace {

// A missing or unreadable resource yields an empty array. layOut fails on an empty description,
// whereas an empty script or index is used as it is.
QByteArray resource(const QString &name) {
    QFile f(QStringLiteral(":/demo/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first; an open failure or a short write returns false. The owner
// execute bit is added only after the file is closed.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

QString xmlEscaped(const QString &s) { return s.toHtmlEscaped(); }

// Each value is HTML-escaped, so a name containing &, < or quotes still gives well-formed XML. The
// version fills both the short version and the build version, and the icon key names AppIcon,
// which matches the file layOut writes.
QByteArray infoPlist(const QString &name, const QString &identifier, const QString &version, bool hasIcon) {
    QString body = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>CFBundleName</key>\n\t<string>%1</string>\n"
                       "\t<key>CFBundleIdentifier</key>\n\t<string>%2</string>\n"
                       "\t<key>CFBundleShortVersionString</key>\n\t<string>%3</string>\n"
                       "\t<key>CFBundleVersion</key>\n\t<string>%3</string>\n")
                       .arg(xmlEscaped(name), xmlEscaped(identifier), xmlEscaped(version));
    if (hasIcon) body += QStringLiteral("\t<key>CFBundleIconFile</key>\n\t<string>AppIcon</string>\n");
    body += QStringLiteral("</dict>\n</plist>\n");
    return body.toUtf8();
}

// Replaces every occurrence of each placeholder with the sandbox's state folder and its
// applications folder.
QByteArray filled(QByteArray script, const QString &state, const QString &applications) {
    script.replace("@STATE@", state.toUtf8());
    script.replace("@APPLICATIONS@", applications.toUtf8());
    return script;
}

// One line per record of the stand-in tools' state: the named fields joined by "|".
QByteArray stateLines(const QJsonArray &records, const QStringList &fields) {
    QByteArray out;
    for (const QJsonValue &value : records) {
        QStringList parts;
        // A missing or non-string field becomes an empty part, so every line has one separator
        // fewer than there are fields. For example, {token: "t"} with the fields token and
        // application gives the line "t|".
        for (const QString &field : fields) parts << value.toObject().value(field).toString();
        out += parts.join(QLatin1Char('|')).toUtf8() + '\n';
    }
    return out;
}

} // namespace

// --- LocalIndexServer -----------------------------------------------------------------------

LocalIndexServer::LocalIndexServer(QByteArray body, QObject *parent)
    : QObject(parent), m_body(std::move(body)), m_server(new QTcpServer(this)) {
    // Drains every pending connection; each socket deletes itself once it has disconnected.
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Answer once the request's head is complete; the body of a GET is empty.
                const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
                socket->setProperty("received", received);
                if (!received.contains("\r\n\r\n")) return;
                // Prevents a second answer when more data arrives on the same connection after the
                // head.
                if (socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                // Every request gets the same 200 response with the index body, whatever its path
                // or method. Content-Length and Connection: close mark where the body ends.
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: ";
                head += QByteArray::number(m_body.size()) + "\r\n\r\n";
                socket->write(head + m_body);
                socket->disconnectFromHost();
            });
        }
    });
}

LocalIndexServer::~LocalIndexServer() = default;

// Port 0 lets the system pick a free loopback port. url() reads that port back, so it is
// meaningful only after listen has succeeded.
bool LocalIndexServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

QString LocalIndexServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/api/cask.json").arg(m_server->serverPort());
}

// --- DemoSandbox ----------------------------------------------------------------------------

DemoSandbox::DemoSandbox(QString root) : m_root(std::move(root)) {}

QString DemoSandbox::applicationsDir() const { return m_root + QStringLiteral("/Applications"); }
QString DemoSandbox::brewPath() const { return m_root + QStringLiteral("/bin/brew"); }
QString DemoSandbox::masPath() const { return m_root + QStringLiteral("/bin/mas"); }

QByteArray DemoSandbox::caskIndex() { return resource(QStringLiteral("cask-index.json")); }

// AppState reads the second key at construction, so a demo starts with App Management already
// granted.
void DemoSandbox::applySettings(SettingsStore &store) {
    store.setValue(QStringLiteral("enableMASSupport"), true);
    store.setValue(QStringLiteral("hasAppManagementPermission"), true);
}

// One square image is drawn per side: a rounded tile filled with a vertical gradient from a
// lighter to a darker shade of the color, with the letter centred in bold white.
QByteArray DemoSandbox::makeIcns(const QString &letter, const QString &color, const QList<int> &sides) {
    QList<QImage> images;
    for (const int side : sides) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // Drawn on a 128-unit square, scaled to the side.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Maps the 128-unit drawing onto the side, for example a factor of 0.25 for a 32-pixel
            // image, so every size shows the same picture.
            p.scale(side / 128.0, side / 128.0);
            const QColor base(color);
            QLinearGradient gradient(0, 0, 0, 128);
            gradient.setColorAt(0, base.lighter(125));
            gradient.setColorAt(1, base.darker(115));
            QPainterPath tile;
            tile.addRoundedRect(QRectF(6, 6, 116, 116), 26, 26);
            p.fillPath(tile, gradient);
            QFont font;
            font.setPixelSize(64);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(6, 6, 116, 116), Qt::AlignCenter, letter);
        }
        // The painter's scope has closed by here, so drawing has finished before the image is
        // stored.
        images.append(image);
    }
    return icnsOf(images);
}

// Images that are not square, or whose side has no entry in the table, are skipped silently. A
// list with none left still yields a bare 8-byte header.
QByteArray DemoSandbox::icnsOf(const QList<QImage> &images) {
    // Each side's element type, as macOS names them.
    static const QHash<int, QByteArray> types = {{32, "ic11"}, {64, "ic12"}, {128, "ic07"}, {256, "ic08"}, {512, "ic09"}, {1024, "ic10"}};
    auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    };
    QByteArray elements;
    for (const QImage &image : images) {
        const int side = image.width();
        if (image.height() != side || !types.contains(side)) continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // An element's length counts its own 8-byte type and length fields, so a 1000-byte PNG
        // gets the length 1008.
        elements += types.value(side) + be32(quint32(8 + png.size())) + png;
    }
    // An .icns container: "icns", total length, then the elements (type, length, data).
    return QByteArray("icns") + be32(quint32(8 + elements.size())) + elements;
}

// Reads sandbox.json and writes everything it describes under the root. It stops at the first
// failure, leaves what was already written in place, and reports the reason through error when
// error is not null.
bool DemoSandbox::layOut(QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    const QJsonObject description = QJsonDocument::fromJson(resource(QStringLiteral("sandbox.json"))).object();
    if (description.isEmpty()) return fail(QStringLiteral("the sandbox description is missing"));
    const QString state = m_root + QStringLiteral("/state");
    for (const QString &dir : {applicationsDir(), state, m_root + QStringLiteral("/bin"), m_root + QStringLiteral("/tmp"),
                               m_root + QStringLiteral("/Desktop"), m_root + QStringLiteral("/home")})
        if (!QDir().mkpath(dir)) return fail(QStringLiteral("cannot create ") + dir);

    for (const QJsonValue &value : description.value(QStringLiteral("applications")).toArray()) {
        const QJsonObject a = value.toObject();
        const QString name = a.value(QStringLiteral("name")).toString();
        const QString letter = a.value(QStringLiteral("letter")).toString();
        const QString bundle = applicationsDir() + QLatin1Char('/') + name + QStringLiteral(".app");
        // A record without a letter gets neither an icon file nor an icon key in its Info.plist.
        const bool hasIcon = !letter.isEmpty();
        if (!writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                       infoPlist(name, a.value(QStringLiteral("identifier")).toString(), a.value(QStringLiteral("version")).toString(), hasIcon)))
            return fail(QStringLiteral("cannot write the bundle ") + bundle);
        if (hasIcon && !writeFile(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"),
                                  makeIcns(letter, a.value(QStringLiteral("color")).toString())))
            return fail(QStringLiteral("cannot write the icon of ") + bundle);
    }

    // Installed casks become one token per line. Outdated casks and store apps become "|"-joined
    // lines in the field order listed here.
    QByteArray installed;
    for (const QJsonValue &token : description.value(QStringLiteral("installedCasks")).toArray())
        installed += token.toString().toUtf8() + '\n';
    const QByteArray outdated = stateLines(description.value(QStringLiteral("outdatedCasks")).toArray(),
                                           {QStringLiteral("token"), QStringLiteral("application"), QStringLiteral("installed"), QStringLiteral("current")});
    const QByteArray store = stateLines(description.value(QStringLiteral("storeApps")).toArray(),
                                        {QStringLiteral("id"), QStringLiteral("application"), QStringLiteral("installed"), QStringLiteral("current")});
    // The two upgraded files start out empty.
    if (!writeFile(state + QStringLiteral("/installed"), installed) || !writeFile(state + QStringLiteral("/outdated"), outdated) ||
        !writeFile(state + QStringLiteral("/store"), store) || !writeFile(state + QStringLiteral("/upgraded"), {}) ||
        !writeFile(state + QStringLiteral("/mas-upgraded"), {}))
        return fail(QStringLiteral("cannot write the tools' state"));
    // Both scripts get the state folder and the applications folder filled in and are marked
    // executable.
    if (!writeFile(brewPath(), filled(resource(QStringLiteral("brew.sh")), state, applicationsDir()), true) ||
        !writeFile(masPath(), filled(resource(QStringLiteral("mas.sh")), state, applicationsDir()), true))
        return fail(QStringLiteral("cannot write the stand-in tools"));
    return true;
}

// Starts from the defaults and redirects the applications, tools, temporary, desktop and home
// paths into the sandbox. It also points the cask index at the given URL and clears the
// self-update feed URL.
Locations DemoSandbox::locations(const QString &indexUrl) const {
    Locations l = Locations::defaults();
    l.applicationsDir = applicationsDir();
    l.brewPaths = {brewPath()};
    l.masPaths = {masPath()};
    l.caskIndexUrl = indexUrl;
    l.tempDir = m_root + QStringLiteral("/tmp");
    l.desktopDir = m_root + QStringLiteral("/Desktop");
    l.homeDir = m_root + QStringLiteral("/home");
    l.selfUpdateFeedUrl.clear();
    return l;
}

// --- DemoSession ----------------------------------------------------------------------------

std::unique_ptr<DemoSession> DemoSession::start(QString *error) {
    // Any failing step returns null, and the partial session is destroyed on the way out, which
    // runs its destructor.
    std::unique_ptr<DemoSession> session(new DemoSession);
    if (!session->m_dir.isValid()) {
        if (error) *error = QStringLiteral("cannot create a temporary folder");
        return nullptr;
    }
    session->m_sandbox = std::make_unique<DemoSandbox>(session->m_dir.path());
    // layOut fills error itself.
    if (!session->m_sandbox->layOut(error)) return nullptr;
    session->m_server = std::make_unique<LocalIndexServer>(DemoSandbox::caskIndex());
    if (!session->m_server->listen()) {
        if (error) *error = QStringLiteral("cannot serve the cask index on 127.0.0.1");
        return nullptr;
    }
    session->m_settings = std::make_unique<MemorySettingsStore>();
    DemoSandbox::applySettings(*session->m_settings);
    // Settings and locations are switched only after every earlier step has succeeded, so a failed
    // start leaves them as they were.
    SettingsStore::setStandard(session->m_settings.get());
    Locations::set(session->m_sandbox->locations(session->m_server->url()));
    return session;
}

DemoSession::~DemoSession() {
    // Only a session that installed its store unhooks it, and the standard store becomes null
    // rather than any earlier store.
    if (m_settings) SettingsStore::setStandard(nullptr);
    // The stand-in brew and mas write into the sandbox while they run: a run still going while the
    // folder is removed (work in flight at the end is left to the process's end, not unwound)
    // would put files back into it, and the folder would stay. The stand-ins end by themselves
    // within seconds; one that does not is killed.
    platform::endRunningProcesses(std::chrono::seconds(5));
}

} // namespace zendry
