/*
 * Tests the appcast updater end to end and piece by piece: feed parsing and item choice, HTTPS
 * transfers with redirects and deadlines, signature checks, archive extraction with its checks on
 * entry names and links, validation of the update bundle and the final swap into place. The
 * fixture serves feeds and archives from a local TestHttpsServer whose certificate the updater is
 * told to trust. It builds an installed Foo.app that carries a fresh Ed25519 public key. run()
 * drives one update session through RecordingDriver, which notes each callback as a word and
 * answers each prompt as configured. Every session must end in exactly one terminal callback,
 * leave the updater free for the next check and remove its work folder from the temporary
 * directory.
 */
#include "BundleBuilder.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "UpdateArchive.h"

#include "platform/appcast/AppcastParser.h"
#include "platform/appcast/ArchiveExtractor.h"
#include "platform/appcast/BundleInstaller.h"
#include "platform/appcast/Signature.h"
#include "platform/appcast/Transfer.h"
#include "platform/appcast/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zendry;
using namespace zendry::appcast;
using namespace std::chrono_literals;

namespace {

// The feed's fixed opening, up to and including the channel title; feedOf appends the items and
// closes channel and rss.
const char *kFeedHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                        "<channel><title>Foo</title>\n";

// Items are joined with newlines between the opening and the closing tags; an empty list gives a
// well-formed feed with no items.
QByteArray feedOf(const QStringList &items) { return QByteArray(kFeedHead) + items.join(QLatin1Char('\n')).toUtf8() + "\n</channel></rss>\n"; }

// Builds one feed item with a fixed date, release notes, both version elements and an enclosure.
// The signature attribute is omitted when none is given, and `extra` is placed inside the item
// after the enclosure, e.g. a channel element.
QString itemXml(const QString &shortVersion, const QString &version, const QString &url, const std::optional<QString> &signature,
                qint64 length, const QString &extra = {}) {
    // The length attribute is what the updater reports as the expected content length; several
    // refusal cases pass 1 because they never reach the download.
    QString enclosure = QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"application/octet-stream\"").arg(url).arg(length);
    if (signature) enclosure += QStringLiteral(" sparkle:edSignature=\"%1\"").arg(*signature);
    enclosure += QStringLiteral("/>");
    return QStringLiteral("<item><title>Version %1</title><pubDate>Tue, 14 Nov 2023 10:00:00 +0000</pubDate>"
                          "<description><![CDATA[<p>Notes for %1</p>]]></description>"
                          "<sparkle:version>%2</sparkle:version><sparkle:shortVersionString>%1</sparkle:shortVersionString>%3%4</item>")
        .arg(shortVersion, version, enclosure, extra);
}

// Records every callback in order and answers as told.
class RecordingDriver : public UserDriver, public UpdaterDelegate {
public:
    // One word per callback, in order. Download data is noted only for its first chunk and
    // extraction progress only at 1.0, so the joined string does not depend on chunk sizes.
    QStringList events;
    // The answer given at the update-found prompt; readyChoice is the answer at the
    // install-and-relaunch prompt.
    UpdateChoice foundChoice = UpdateChoice::Install;
    UpdateChoice readyChoice = UpdateChoice::Install;
    std::optional<Error> lastError;
    std::optional<AppcastItem> foundItem;
    std::optional<QString> feed;
    // Kept from showDownloadInitiated so that later callbacks can cancel the session.
    CancellationBlock downloadCancel;
    bool cancelOnFirstData = false;
    bool cancelOnInstalling = false;
    quint64 received = 0;
    // Counts the callbacks that end a session (not found, error, installed, dismissed); run()
    // expects exactly one.
    int terminals = 0;

    // When `feed` is unset the updater falls back to the feed URL in the bundle built by
    // installed().
    std::optional<QString> feedURLString(const Updater &) override { return feed; }
    void showUpdatePermissionRequest(const PermissionRequest &, std::function<void(PermissionResponse)> reply) override {
        events << "permission";
        // Every permission request is answered at once with both fields false.
        reply({false, false});
    }
    void showUserInitiatedUpdateCheck(CancellationBlock) override { events << "check"; }
    void showUpdateFound(const AppcastItem &item, const UserUpdateState &, std::function<void(UpdateChoice)> reply) override {
        events << "found:" + item.displayVersionString;
        foundItem = item;
        // Replies synchronously, from inside the callback, with the configured choice.
        reply(foundChoice);
    }
    void showUpdateReleaseNotes(const QByteArray &) override { events << "notes"; }
    void showUpdateReleaseNotesFailedToDownload(const Error &) override { events << "notesFailed"; }
    void showUpdateNotFound(const Error &error, Acknowledgement ack) override {
        events << "notFound";
        lastError = error;
        ++terminals;
        ack();
    }
    void showUpdaterError(const Error &error, Acknowledgement ack) override {
        events << QStringLiteral("error:%1").arg(error.code());
        lastError = error;
        ++terminals;
        ack();
    }
    void showDownloadInitiated(CancellationBlock cancel) override {
        events << "download";
        downloadCancel = cancel;
    }
    void showDownloadDidReceiveExpectedContentLength(quint64 n) override { events << QStringLiteral("expected:%1").arg(n); }
    void showDownloadDidReceiveData(quint64 n) override {
        if (received == 0) events << "data";
        // `received` sums every chunk, so the total can be compared with the archive's size.
        received += n;
        // Cancels from within the first data callback, while the download is still under way.
        if (cancelOnFirstData && downloadCancel) downloadCancel();
    }
    void showDownloadDidStartExtractingUpdate() override { events << "extracting"; }
    void showExtractionReceivedProgress(double p) override {
        if (p >= 1.0) events << "extracted";
    }
    void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override {
        events << "ready";
        reply(readyChoice);
    }
    void showInstallingUpdate(bool, std::function<void()>) override {
        events << "installing";
        // Cancels at the moment installation is announced, after the swap has begun.
        if (cancelOnInstalling && downloadCancel) downloadCancel();
    }
    void showUpdateInstalledAndRelaunched(bool, Acknowledgement ack) override {
        events << "installed";
        ++terminals;
        ack();
    }
    void showUpdateInFocus() override { events << "focus"; }
    void dismissUserInitiatedUpdateCheck() override { events << "checkDone"; }
    void showSendingTerminationSignal() override { events << "terminate"; }
    void dismissUpdateInstallation() override {
        events << "dismissed";
        ++terminals;
    }
};

// A file that cannot be opened reads as an empty string, so a missing executable fails a
// comparison with its expected text.
QString readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class AppcastUpdaterTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        server = std::make_unique<test::TestHttpsServer>();
        // Trusts the local server's certificate for the updater's HTTPS connections; the refusal
        // cases reapply it after resetting the settings.
        Updater::setAdditionalCaCertificates({test::TestHttpsServer::certificate()});
        // A new key pair for each test, so a signature is valid only for the key the installed
        // bundle carries.
        keys = test::Ed25519KeyPair::generate();
    }
    void TearDown() override {
        // The FIFO goes first, so a reader still blocked on it is released before the server and
        // settings it depends on are torn down.
        releaseFifo();
        UpdaterSettings::reset();
        server.reset();
        ZendryTest::TearDown();
    }
    // A reader that still waited at the FIFO would go on: the test fails instead of hanging.
    void releaseFifo() {
        if (fifo.isEmpty()) return;
        // A non-blocking open for writing succeeds only while a reader waits; opening and closing
        // at once gives that reader end-of-file. When no reader waits the open fails and is
        // ignored.
        if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        QFile::remove(fifo);
        fifo.clear();
    }

    // Builds Foo.app in the applications folder with the given versions and a feed at the server's
    // /appcast.xml, carrying the public key unless withKey is false. Its executable is overwritten
    // with "old binary" so a test can tell whether the update replaced it.
    QString installed(const QString &shortVersion = "1.0", const QString &build = "100", bool withKey = true) {
        test::BundleSpec bundleSpec;
        bundleSpec.name = "Foo";
        bundleSpec.bundleIdentifier = "com.example.foo";
        bundleSpec.shortVersion = shortVersion;
        bundleSpec.bundleVersion = build;
        bundleSpec.feedURL = server->url("/appcast.xml").toString();
        if (withKey) bundleSpec.publicEDKey = keys.publicKeyBase64();
        const QString bundle = test::buildBundle(locations.applicationsDir, bundleSpec);
        QFile exe(bundle + "/Contents/MacOS/Foo");
        exe.open(QIODevice::WriteOnly);
        exe.write("old binary");
        return bundle;
    }

    // A zip holding Foo.app at the given version.
    QByteArray updateZip(const QString &shortVersion, const QString &build, const QString &identifier = "com.example.foo",
                         const QList<test::ArchiveEntry> &extra = {}) {
        // A staging folder per version and identifier, so two archives built in one test never
        // share files.
        const QString staging = path("staging/" + shortVersion + "-" + identifier);
        QDir().mkpath(staging);
        test::BundleSpec bundleSpec;
        bundleSpec.name = "Foo";
        bundleSpec.bundleIdentifier = identifier;
        bundleSpec.shortVersion = shortVersion;
        bundleSpec.bundleVersion = build;
        // The bundle builder writes no executable here; the test writes one itself with a
        // version-specific content.
        bundleSpec.binary = false;
        const QString bundle = test::buildBundle(staging, bundleSpec);
        QFile exe(bundle + "/Contents/MacOS/Foo");
        exe.open(QIODevice::WriteOnly);
        exe.write("new binary " + shortVersion.toUtf8());
        exe.close();
        // The owner's execute bit goes into the archive, and the end-to-end test checks that it
        // survives installation.
        exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(bundle + "/Contents/Frameworks/Bar.framework/Versions/A");
        // A relative symlink in framework layout; the end-to-end test checks that the installed
        // bundle keeps it as a link.
        QFile::link("A", bundle + "/Contents/Frameworks/Bar.framework/Versions/Current");
        auto entries = test::entriesFromDirectory(staging, QString());
        // An extra entry takes the place of the bundle's own of the same name.
        for (const test::ArchiveEntry &e : extra)
            entries.removeIf([&](const test::ArchiveEntry &own) { return own.name == e.name; });
        entries.append(extra);
        return test::makeArchive(entries);
    }

    void serveUpdate(const QByteArray &archive, const std::optional<QString> &signature, const QString &shortVersion = "2.0",
                     const QString &build = "200") {
        // serveUpdate publishes the archive at /files/Foo.zip and a one-item feed pointing at it,
        // with the archive's size as length and the given signature.
        server->setBody("/files/Foo.zip", archive);
        server->setBody("/appcast.xml", feedOf({itemXml(shortVersion, build, server->url("/files/Foo.zip").toString(), signature, archive.size())}));
    }
    // The archive signed with the installed bundle's key, offered as version 2.0.
    void serveSigned(const QByteArray &archive) { serveUpdate(archive, keys.signBase64(archive)); }

    // Runs one session: configure the driver before the updater sees it, load the bundle, start,
    // and check. The updater must report itself busy while the session runs and free again once it
    // ends. The test waits up to 20 s for the terminal callback.
    std::shared_ptr<RecordingDriver> run(const QString &bundlePath, const std::function<void(RecordingDriver &)> &configure = {}) {
        auto driver = std::make_shared<RecordingDriver>();
        if (configure) configure(*driver);
        auto bundle = Bundle::load(bundlePath);
        EXPECT_TRUE(bundle);
        // The loaded bundle fills both bundle arguments, and the driver serves as both user driver
        // and delegate; shared ownership keeps the driver alive for the updater.
        auto updater = Updater::create(*bundle, *bundle, driver, driver);
        updater->start();
        EXPECT_TRUE(updater->checkForUpdates());
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }, 20s)) << driver->events.join(' ').toStdString();
        // Nothing may follow the terminal callback: what could would come through the event loop.
        EXPECT_TRUE(test::spinPastQueuedCalls());
        EXPECT_EQ(driver->terminals, 1) << driver->events.join(' ').toStdString();
        EXPECT_TRUE(updater->canCheckForUpdates());
        return driver;
    }

    // A session's work folder is gone by the time its end is reported: nothing may still write
    // into (or remove from) the temporary folder afterwards.
    bool workFoldersGone() { return QDir(locations.tempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); }

    // Replaced by a new instance in tests that loop over cases, so responses and request counts
    // from one case never reach the next.
    std::unique_ptr<test::TestHttpsServer> server;
    test::Ed25519KeyPair keys;
    // Set only by the FIFO case; releaseFifo clears it.
    QString fifo;
};

} // namespace

TEST_F(AppcastUpdaterTest, InstallsASignedZipUpdateEndToEnd) {
    const QString bundle = installed();
    const QByteArray zip = updateZip("2.0", "200");
    // The feed points at a redirecting address, so the download also proves that a redirect is
    // followed.
    server->setBody("/files/Foo-2.0.zip", zip);
    server->setRedirect("/download/Foo.zip", server->url("/files/Foo-2.0.zip").toString()); // redirects are followed over HTTPS
    // The older 1.5 item carries a bogus signature and length; it is never requested, since only
    // the newest item is taken.
    server->setBody("/appcast.xml",
                    feedOf({itemXml("1.5", "150", server->url("/old.zip").toString(), keys.signBase64("x"), 10),
                            itemXml("2.0", "200", server->url("/download/Foo.zip").toString(), keys.signBase64(zip), zip.size())}));

    auto driver = run(bundle);
    // The full callback order of a successful session, with the announced length equal to the
    // archive's size.
    EXPECT_EQ(driver->events.join(' '),
              QStringLiteral("permission check checkDone found:2.0 download expected:%1 data extracting extracted ready installing installed").arg(zip.size()));
    EXPECT_EQ(driver->received, quint64(zip.size()));
    EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "2.0");
    EXPECT_EQ(readFile(bundle + "/Contents/MacOS/Foo"), "new binary 2.0");
    // The installed executable kept its execute bit and the framework's Current kept its symlink.
    EXPECT_TRUE(QFileInfo(bundle + "/Contents/MacOS/Foo").isExecutable());
    EXPECT_TRUE(QFileInfo(bundle + "/Contents/Frameworks/Bar.framework/Versions/Current").isSymLink());
    // Nothing left beside the bundle, and the private work folder is gone.
    EXPECT_EQ(QDir(locations.applicationsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Foo.app"});
    EXPECT_TRUE(workFoldersGone());
    EXPECT_EQ(server->requestCount("/old.zip"), 0);
}

// Vendors' links commonly pass through two or three redirects. Each hop is a request of its own,
// checked before it is sent (HTTPS only), up to ten of them; the body that arrives at the end is
// the one that was signed.
TEST_F(AppcastUpdaterTest, FeedsAndDownloadsFollowChainsOfHttpsRedirects) {
    // Each case gives the number of redirects in front of the feed and in front of the download,
    // and the refusal expected, if any.
    struct Case {
        const char *what;
        int feedHops, downloadHops;
        std::optional<Error::Code> refused; // none: installed
        bool plainHttpLastHop = false;
    };
    // Ten redirects are followed and an eleventh is refused, with the refusal attributed to the
    // feed or the download; a plain HTTP hop is refused for its scheme.
    const Case cases[] = {
        {"feed behind one redirect", 1, 0, std::nullopt},
        {"feed behind two redirects", 2, 0, std::nullopt},
        {"feed behind three redirects", 3, 0, std::nullopt},
        {"download behind one redirect", 0, 1, std::nullopt},
        {"download behind two redirects", 0, 2, std::nullopt},
        {"download behind three redirects", 0, 3, std::nullopt},
        {"both behind ten redirects", 10, 10, std::nullopt},
        {"feed behind eleven redirects", 11, 0, Error::FeedDownloadFailed},
        {"download behind eleven redirects", 0, 11, Error::DownloadFailed},
        {"download whose third hop is plain HTTP", 0, 3, Error::InsecureURL, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty applications folder and a new server, so no bundle or
        // redirect from the previous case remains.
        QDir(locations.applicationsDir).removeRecursively();
        QDir().mkpath(locations.applicationsDir);
        server = std::make_unique<test::TestHttpsServer>();
        const QString bundle = installed();
        const QByteArray zip = updateZip("2.0", "200");
        // A chain from `first` to `last`: absolute and relative targets in turn.
        const auto chain = [&](const QString &first, const QString &prefix, int hops, const QString &last) {
            QString from = first;
            for (int hop = 1; hop < hops; ++hop) {
                const QString to = QStringLiteral("%1/%2").arg(prefix).arg(hop);
                server->setRedirect(from, hop % 2 ? server->url(to).toString() : to);
                from = to;
            }
            server->setRedirect(from, last);
        };
        const QString feed = QStringLiteral("/appcast.xml");
        const QString download = QStringLiteral("/download/Foo.zip");
        const QString file = QStringLiteral("/files/Foo-2.0.zip");
        server->setBody(file, zip);
        // The item names the redirecting address only when the download has hops; otherwise it
        // names the file directly.
        const QString item = itemXml("2.0", "200", server->url(c.downloadHops ? download : file).toString(), keys.signBase64(zip), zip.size());
        if (c.feedHops) {
            server->setBody("/feeds/final.xml", feedOf({item}));
            chain(feed, "/feeds/hop", c.feedHops, server->url("/feeds/final.xml").toString());
        } else {
            server->setBody(feed, feedOf({item}));
        }
        if (c.downloadHops)
            chain(download, "/downloads/hop", c.downloadHops,
                  c.plainHttpLastHop ? server->url(file).toString().replace("https://", "http://") : server->url(file).toString());

        auto driver = run(bundle);
        if (c.refused) {
            ASSERT_TRUE(driver->lastError);
            EXPECT_EQ(driver->lastError->code(), *c.refused) << driver->lastError->debugText().toStdString();
            EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "1.0");
            // A refused hop stops the chain, so the file behind it is never requested.
            EXPECT_EQ(server->requestCount(file), 0) << "nothing past the refused hop";
            // With eleven feed hops the tenth intermediate address is still fetched; it is the
            // redirect it returns, the eleventh, that is refused.
            if (c.feedHops > 10) EXPECT_EQ(server->requestCount("/feeds/hop/10"), 1);
        } else {
            EXPECT_EQ(driver->events.last(), "installed") << driver->events.join(' ').toStdString();
            EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "2.0");
            EXPECT_EQ(readFile(bundle + "/Contents/MacOS/Foo"), "new binary 2.0");
            EXPECT_EQ(driver->received, quint64(zip.size()));
            EXPECT_EQ(server->requestCount(file), 1);
        }
        // Every hop was asked for once.
        for (const auto &[first, prefix, hops] : {std::tuple{feed, QStringLiteral("/feeds/hop"), std::min(c.feedHops, 11)},
                                                  std::tuple{download, QStringLiteral("/downloads/hop"), std::min(c.downloadHops, 11)}}) {
            if (hops == 0) continue;
            EXPECT_EQ(server->requestCount(first), 1);
            for (int hop = 1; hop < hops; ++hop) EXPECT_EQ(server->requestCount(QStringLiteral("%1/%2").arg(prefix).arg(hop)), 1) << hop;
        }
        EXPECT_TRUE(workFoldersGone());
    }
}

// `downloads` says whether the archive was requested before the refusal; checks that need only the
// feed refuse earlier.
TEST_F(AppcastUpdaterTest, RefusesUnsafeOrUnverifiableUpdatesAndLeavesTheInstalledBundleAlone) {
    struct Case {
        const char *name;
        Error::Code expected;
        bool downloads;
        std::function<void()> serve;
    };
    const Case cases[] = {
        {"unsigned", Error::MissingSignature, false, [this] { serveUpdate(updateZip("2.0", "200"), std::nullopt); }},
        {"tampered", Error::SignatureInvalid, true,
         [this] {
             const QByteArray zip = updateZip("2.0", "200");
             QByteArray tampered = zip;
             // One byte in the middle is flipped while the signature stays that of the unmodified
             // archive.
             tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x55);
             serveUpdate(tampered, keys.signBase64(zip));
         }},
        {"signed by another key", Error::SignatureInvalid, true,
         [this] {
             const QByteArray zip = updateZip("2.0", "200");
             // A valid signature, but from a key the installed bundle does not carry.
             serveUpdate(zip, test::Ed25519KeyPair::generate().signBase64(zip));
         }},
        {"path escaping with ..", Error::UnsafeArchive, true,
         [this] {
             // The extra entry's name climbs out of the extraction folder.
             serveSigned(updateZip("2.0", "200", "com.example.foo", {{"Foo.app/../../../escaped.txt", test::ArchiveEntry::Type::File, "x"}}));
         }},
        {"absolute path", Error::UnsafeArchive, true,
         [this] {
             serveSigned(updateZip("2.0", "200", "com.example.foo", {{path("escaped-abs.txt"), test::ArchiveEntry::Type::File, "x"}}));
         }},
        {"link leaving the folder", Error::UnsafeArchive, true,
         [this] {
             // A link whose target climbs three folders from Contents, beyond the archive's own
             // folder.
             serveSigned(updateZip("2.0", "200", "com.example.foo", {{"Foo.app/Contents/escape", test::ArchiveEntry::Type::Symlink, {}, "../../.."}}));
         }},
        {"another application", Error::InvalidUpdateBundle, true,
         [this] { serveSigned(updateZip("2.0", "200", "com.evil.foo")); }},
        {"disk image", Error::UnsupportedUpdateFormat, false,
         [this] {
             // Refused by the file name alone, so the archive is never requested.
             server->setBody("/appcast.xml", feedOf({itemXml("2.0", "200", server->url("/files/Foo.dmg").toString(), keys.signBase64("x"), 1)}));
         }},
        {"installer package", Error::UnsupportedUpdateFormat, false,
         [this] {
             server->setBody("/appcast.xml", feedOf({itemXml("2.0", "200", server->url("/files/Foo.pkg").toString(), keys.signBase64("x"), 1)}));
         }},
        {"disk image behind a zip name", Error::UnsupportedUpdateFormat, true,
         [this] {
             // A 4096-byte body with a four-byte marker written 512 bytes from its end, served
             // under a .zip name and correctly signed; it is downloaded first and then refused by
             // its content.
             QByteArray dmg(4096, 'd');
             dmg.replace(dmg.size() - 512, 4, "koly");
             serveUpdate(dmg, keys.signBase64(dmg));
         }},
        {"plain-HTTP download", Error::InsecureURL, false,
         [this] {
             // The download URL is plain HTTP from the start and is refused without being
             // contacted.
             server->setBody("/appcast.xml", feedOf({itemXml("2.0", "200", "http://127.0.0.1:9/files/Foo.zip", keys.signBase64("x"), 1)}));
         }},
        {"redirect to plain HTTP", Error::InsecureURL, true,
         [this] {
             const QByteArray zip = updateZip("2.0", "200");
             // The file itself redirects to plain HTTP; the refusal comes at that hop.
             server->setRedirect("/files/Foo.zip", "http://127.0.0.1:9/Foo.zip");
             server->setBody("/appcast.xml", feedOf({itemXml("2.0", "200", server->url("/files/Foo.zip").toString(), keys.signBase64(zip), 1)}));
         }},
        {"an older build offered as newer", Error::InvalidUpdateBundle, true,
         [this] { serveSigned(updateZip("0.9", "90")); }},
        {"the installed version offered as newer", Error::InvalidUpdateBundle, true,
         [this] { serveSigned(updateZip("1.0", "100")); }},
        {"a link to the Applications folder", Error::UnsafeArchive, true,
         [this] {
             // Inside the archive's folder by name, but once installed "../.." of Contents is the
             // folder that holds the bundle.
             serveSigned(updateZip("2.0", "200", "com.example.foo", {{"Foo.app/Contents/apps", test::ArchiveEntry::Type::Symlink, {}, "../.."}}));
         }},
        {"a chain of links to the root", Error::UnsafeArchive, true,
         [this] {
             // Each link looks harmless by its name alone; followed through "up" the second one
             // climbs three folders above Contents: to / once installed in /Applications.
             serveSigned(updateZip("2.0", "200", "com.example.foo",
                                   {{"Foo.app/Contents/Resources/up", test::ArchiveEntry::Type::Symlink, {}, ".."},
                                    {"Foo.app/Contents/Resources/top", test::ArchiveEntry::Type::Symlink, {}, "up/../../.."}}));
         }},
        {"an Info.plist behind a chain of links to a FIFO", Error::UnsafeArchive, true,
         [this] {
             // By their names the links stay inside; followed, each climbs one folder more, and
             // the last reaches a FIFO beside the temporary folder. Reading the new bundle's
             // Info.plist through them would wait for a writer for ever: the links are checked first.
             fifo = path("outside.fifo");
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             using T = test::ArchiveEntry::Type;
             serveSigned(updateZip("2.0", "200", "com.example.foo",
                                   {{"Foo.app/Contents/a", T::Symlink, {}, ".."},
                                    {"Foo.app/Contents/b", T::Symlink, {}, "a/.."},
                                    {"Foo.app/Contents/c", T::Symlink, {}, "b/.."},
                                    {"Foo.app/Contents/d", T::Symlink, {}, "c/.."},
                                    {"Foo.app/Contents/e", T::Symlink, {}, "d/.."},
                                    {"Foo.app/Contents/Info.plist", T::Symlink, {}, "e/outside.fifo"}}));
         }},
        {"larger than allowed", Error::DownloadTooLarge, true,
         [this] {
             // A 100-byte limit is far below the archive's size, so the transfer is refused after
             // it has been requested.
             UpdaterSettings::current().maxDownloadSize = 100;
             const QByteArray zip = updateZip("2.0", "200");
             serveUpdate(zip, keys.signBase64(zip));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(locations.applicationsDir).removeRecursively();
        QDir().mkpath(locations.applicationsDir);
        // Each case restores the default settings, trusts the server certificate again and gets a
        // new server.
        UpdaterSettings::reset();
        Updater::setAdditionalCaCertificates({test::TestHttpsServer::certificate()});
        server = std::make_unique<test::TestHttpsServer>();
        const QString bundle = installed();
        c.serve();

        auto driver = run(bundle);
        ASSERT_TRUE(driver->lastError);
        EXPECT_EQ(driver->lastError->code(), c.expected) << driver->lastError->description().toStdString();
        EXPECT_FALSE(driver->events.contains("installing"));
        // Whether the archive was requested must match the case's stage of refusal.
        EXPECT_EQ(server->requestCount("/files/Foo.zip") > 0, c.downloads);
        EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "1.0");
        // The installed executable still holds its original content, whatever was refused.
        EXPECT_EQ(readFile(bundle + "/Contents/MacOS/Foo"), "old binary");
        // No entry that tried to climb out of the extraction folder was written anywhere.
        EXPECT_FALSE(QFile::exists(path("escaped.txt")));
        EXPECT_FALSE(QFile::exists(path("escaped-abs.txt")));
        EXPECT_TRUE(workFoldersGone());
        // Frees any reader still blocked on the FIFO before the next case.
        releaseFifo();
    }
}

TEST_F(AppcastUpdaterTest, RefusesWithoutAPublicKeyBeforeDownloading) {
    // A bundle without a public key cannot verify any signature, so the update is refused before
    // its archive is requested.
    const QString bundle = installed("1.0", "100", /*withKey=*/false);
    const QByteArray zip = updateZip("2.0", "200");
    serveUpdate(zip, keys.signBase64(zip));
    auto driver = run(bundle);
    ASSERT_TRUE(driver->lastError);
    EXPECT_EQ(driver->lastError->code(), Error::MissingPublicKey);
    // The description names the missing Info.plist key.
    EXPECT_TRUE(driver->lastError->description().contains("SUPublicEDKey"));
    EXPECT_EQ(server->requestCount("/files/Foo.zip"), 0);
}

TEST_F(AppcastUpdaterTest, NoUpdateCarriesTheLatestEligibleItem) {
    const QString bundle = installed("2.0", "200");
    const QString url = server->url("/f.zip").toString();
    // Only 1.9 and 2.0 are eligible: 3.0 is on a beta channel, 4.0 is an informational update, and
    // 5.0 is for another operating system. The newest eligible item equals the installed 2.0, so
    // there is no update.
    server->setBody("/appcast.xml",
                    feedOf({itemXml("1.9", "190", url, "s", 1), itemXml("2.0", "200", url, "s", 1),
                            itemXml("3.0", "300", url, "s", 1, "<sparkle:channel>beta</sparkle:channel>"),
                            itemXml("4.0", "400", url, "s", 1, "<sparkle:informationalUpdate><sparkle:version>100</sparkle:version></sparkle:informationalUpdate>"),
                            itemXml("5.0", "500", url, "s", 1).replace("type=", "sparkle:os=\"windows\" type=")}));
    auto driver = run(bundle);
    EXPECT_EQ(driver->events.join(' '), "permission check checkDone notFound");
    ASSERT_TRUE(driver->lastError);
    EXPECT_TRUE(driver->lastError->is(Error::NoUpdate));
    // The not-found error carries the newest eligible item in its user info.
    const QVariant latest = driver->lastError->userInfo().value(kLatestItemKey);
    ASSERT_TRUE(latest.canConvert<AppcastItem>());
    EXPECT_EQ(latest.value<AppcastItem>().displayVersionString, "2.0");
    // A plain no-update outcome wraps no underlying error.
    EXPECT_FALSE(driver->lastError->userInfo().contains(kUnderlyingErrorKey));
}

TEST_F(AppcastUpdaterTest, FeedMustBeHttpsWithAVerifiedCertificate) {
    const QString bundle = installed();
    server->setBody("/appcast.xml", feedOf({}));
    // Without trusting the test authority the certificate does not verify.
    Updater::setAdditionalCaCertificates({});
    {
        auto driver = run(bundle);
        EXPECT_EQ(driver->lastError->code(), Error::FeedDownloadFailed) << driver->lastError->debugText().toStdString();
        EXPECT_EQ(server->requestCount("/appcast.xml"), 0);
    }
    Updater::setAdditionalCaCertificates({test::TestHttpsServer::certificate()});
    {
        auto driver = std::make_shared<RecordingDriver>();
        // The driver's feed overrides the bundle's, here with a plain HTTP scheme, which is
        // refused as insecure.
        driver->feed = server->url("/appcast.xml").toString().replace("https://", "http://");
        auto b = *Bundle::load(bundle);
        auto updater = Updater::create(b, b, driver, driver);
        updater->start();
        updater->checkForUpdates();
        ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }));
        EXPECT_EQ(driver->lastError->code(), Error::InsecureURL);
    }
    {
        // The scheme is compared without regard to case; the address is served, so the feed is read.
        auto driver = std::make_shared<RecordingDriver>();
        // An upper-case HTTPS scheme is accepted, so the feed is read and, being empty, yields no
        // update.
        driver->feed = server->url("/appcast.xml").toString().replace("https://", "HTTPS://");
        auto b = *Bundle::load(bundle);
        auto updater = Updater::create(b, b, driver, driver);
        updater->start();
        updater->checkForUpdates();
        ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }));
        EXPECT_TRUE(driver->lastError->is(Error::NoUpdate));
    }
}

TEST_F(AppcastUpdaterTest, CancellingDuringTheDownloadEndsTheSessionWithoutInstalling) {
    const QString bundle = installed();
    // A 2 MiB resource makes the download arrive in several chunks, so the cancel from the first
    // chunk lands mid-transfer.
    QByteArray big(2 << 20, 'z');
    const QByteArray zip = updateZip("2.0", "200", "com.example.foo", {{"Foo.app/Contents/Resources/big", test::ArchiveEntry::Type::File, big}});
    serveUpdate(zip, keys.signBase64(zip));
    auto driver = std::make_shared<RecordingDriver>();
    driver->cancelOnFirstData = true;
    auto b = *Bundle::load(bundle);
    auto updater = Updater::create(b, b, driver, driver);
    updater->start();
    updater->checkForUpdates();
    ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }, 20s));
    ASSERT_TRUE(test::spinPastQueuedCalls());
    // The cancel ends the session exactly once, with Cancelled, before extraction starts.
    EXPECT_EQ(driver->terminals, 1);
    EXPECT_EQ(driver->lastError->code(), Error::Cancelled);
    EXPECT_FALSE(driver->events.contains("extracting"));
    EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "1.0");
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(AppcastUpdaterTest, SkipOrDismissEndsTheSessionAndABusyUpdaterRefusesASecondCheck) {
    const QString bundle = installed();
    const QByteArray zip = updateZip("2.0", "200");
    serveUpdate(zip, keys.signBase64(zip));
    auto driver = std::make_shared<RecordingDriver>();
    driver->foundChoice = UpdateChoice::Skip;
    auto b = *Bundle::load(bundle);
    auto updater = Updater::create(b, b, driver, driver);
    // Before start() a check is refused.
    EXPECT_FALSE(updater->checkForUpdates()); // not started
    updater->start();
    EXPECT_TRUE(updater->checkForUpdates());
    // A second check while the first session is running is refused.
    EXPECT_FALSE(updater->checkForUpdates());
    ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }));
    // Skipping at the found prompt dismisses the session without requesting the archive.
    EXPECT_EQ(driver->events.join(' '), "focus permission check checkDone found:2.0 dismissed");
    EXPECT_EQ(server->requestCount("/files/Foo.zip"), 0);

    driver->events.clear();
    driver->foundChoice = UpdateChoice::Install;
    // Install at the found prompt but dismiss at the ready prompt: the archive is downloaded and
    // extracted, then dropped.
    driver->readyChoice = UpdateChoice::Dismiss;
    EXPECT_TRUE(updater->checkForUpdates());
    ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 1; }));
    EXPECT_EQ(driver->events.last(), "dismissed");
    // Dismissing the session removed its downloaded and extracted files.
    EXPECT_TRUE(workFoldersGone()); // the downloaded and extracted update went with the session
    EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "1.0");
}

TEST_F(AppcastUpdaterTest, ServesTheProgramsOwnBundleWithAGivenFeed) {
    const QString bundle = installed();
    const QByteArray zip = updateZip("2.0", "200");
    server->setBody("/self.xml", feedOf({itemXml("2.0", "200", server->url("/files/Foo.zip").toString(), keys.signBase64(zip), zip.size())}));
    server->setBody("/files/Foo.zip", zip);
    auto driver = std::make_shared<RecordingDriver>();
    // The feed URL is given directly, so the bundle's own /appcast.xml is never requested;
    // afterwards the host bundle reports the new version.
    auto updater = Updater::forBundle(bundle, server->url("/self.xml").toString(), driver);
    updater->start();
    updater->checkForUpdates();
    ASSERT_TRUE(test::spinUntil([&] { return driver->terminals > 0; }, 20s));
    EXPECT_EQ(driver->events.last(), "installed");
    EXPECT_EQ(updater->hostBundle().shortVersion(), "2.0");
    EXPECT_EQ(server->requestCount("/appcast.xml"), 0);
    // A bundle path that does not exist throws an Error instead of returning an updater.
    EXPECT_THROW(Updater::forBundle(path("nowhere/Foo.app"), "https://x", driver), Error);
}

TEST_F(AppcastUpdaterTest, AFeedOrADownloadThatTricklesEndsAtItsDeadline) {
    struct Case {
        const char *name;
        QString trickling; // the path whose answer trickles and never completes
        Error::Code expected;
        // Instead of trickling: this many redirects in front of a prompt answer, each slow
        // enough that together, but not alone, they outlast the deadline, which counts from the
        // first request.
        int slowRedirects = 0;
    };
    const Case cases[] = {
        {"feed", "/appcast.xml", Error::FeedDownloadFailed},
        {"update file", "/files/Foo.zip", Error::DownloadFailed},
        {"feed behind slow redirects", "/appcast.xml", Error::FeedDownloadFailed, 4},
        {"update file behind slow redirects", "/files/Foo.zip", Error::DownloadFailed, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(locations.applicationsDir).removeRecursively();
        QDir().mkpath(locations.applicationsDir);
        server = std::make_unique<test::TestHttpsServer>();
        // Short deadlines; the idle time-outs stay long, and the trickle never lets them fire.
        UpdaterSettings::current().feedDeadline = 1s;
        UpdaterSettings::current().downloadDeadline = 1s;
        UpdaterSettings::current().downloadMinimumBytesPerSecond = 0;
        const QString bundle = installed();
        const QByteArray zip = updateZip("2.0", "200");
        serveUpdate(zip, keys.signBase64(zip));
        test::TestHttpServer::Response slow;
        // The trickling body is the real feed or archive, so only its pace can fail the session.
        slow.body = c.trickling == "/appcast.xml"
                        ? feedOf({itemXml("2.0", "200", server->url("/files/Foo.zip").toString(), keys.signBase64(zip), zip.size())})
                        : zip;
        // The body is sent in slow pieces every 20 ms, so the idle time-outs never fire and only
        // the overall deadline can end the transfer.
        slow.trickleMs = 20;
        if (c.slowRedirects == 0) {
            server->setResponse(c.trickling, slow);
            server->hold(c.trickling);
        }
        QString at = c.trickling;
        // Four 302 answers of 300 ms each: one alone is well within the 1 s deadline, but together
        // they take 1.2 s.
        for (int hop = 1; hop <= c.slowRedirects; ++hop) {
            test::TestHttpServer::Response moved;
            moved.status = 302;
            moved.delayMs = 300;
            moved.headers.append({"Location", QStringLiteral("/moved/%1").arg(hop).toUtf8()});
            server->setResponse(at, moved);
            at = QStringLiteral("/moved/%1").arg(hop);
        }
        // The end of the redirect chain answers promptly with the full body, so only the
        // redirects' delays can exceed the deadline.
        if (c.slowRedirects > 0) server->setBody(at, slow.body);

        auto driver = run(bundle);
        ASSERT_TRUE(driver->lastError);
        EXPECT_EQ(driver->lastError->code(), c.expected) << driver->lastError->debugText().toStdString();
        // The debug text must say that the transfer did not finish in time, which tells a deadline
        // apart from any other transfer failure.
        EXPECT_TRUE(driver->lastError->debugText().contains("in time")) << driver->lastError->debugText().toStdString();
        EXPECT_FALSE(driver->events.contains("installing"));
        EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "1.0");
        EXPECT_TRUE(workFoldersGone());
    }
}

// The shared network manager keeps TLS connections open between transfers; it must be gone while
// the application object still exists, or closing them at exit complains (a QObject::connect with
// no application). Run one HTTPS update in a test process of its own and read what it printed.
TEST(AppcastTransfer, AProcessThatFetchedOverHttpsEndsWithoutAWarning) {
    QProcess child;
    // Reruns this test binary in a child process with a filter that selects only the end-to-end
    // install test; its output is then searched for any QObject warning printed at exit.
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=AppcastUpdaterTest.InstallsASignedZipUpdateEndToEnd")});
    child.start();
    // The wait is up to 90 seconds for the child to finish.
    ASSERT_TRUE(child.waitForFinished(90000)) << child.errorString().toStdString();
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Proves the child ran and passed exactly the selected test.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("QObject::"))) << output.toStdString();
}

TEST(AppcastTransfer, TheDeadlineGrowsWithTheExpectedLengthUpToItsCap) {
    Transfer::Options options;
    // With no deadline set, the allowed time is 0, meaning no deadline at all.
    EXPECT_EQ(Transfer::allowedTime(options, 1 << 20), 0ms) << "no deadline unless one is set";
    options.deadline = 120s;
    // Without a minimum rate the expected length adds nothing to the 120 s base.
    EXPECT_EQ(Transfer::allowedTime(options, 1 << 30), 120s) << "without a rate the length does not count";
    options.minimumBytesPerSecond = 64 * 1024;
    // A zero length adds nothing to the base.
    EXPECT_EQ(Transfer::allowedTime(options, 0), 120s);
    // 6,553,600 bytes at 65,536 bytes per second add 100 s to the 120 s base, giving 220 s.
    EXPECT_EQ(Transfer::allowedTime(options, 64 * 1024 * 100), 220s);
    // Without a cap, an enormous length is clamped to the largest millisecond count an int can
    // hold.
    EXPECT_EQ(Transfer::allowedTime(options, std::numeric_limits<quint64>::max()), std::chrono::milliseconds(std::numeric_limits<int>::max()));
    options.deadlineCap = 1h;
    // 2^30 bytes at 65,536 bytes per second add 16,384 s, well past the one-hour cap, so the cap
    // applies.
    EXPECT_EQ(Transfer::allowedTime(options, quint64(1) << 30), 1h);
    EXPECT_EQ(Transfer::allowedTime(options, std::numeric_limits<quint64>::max()), 1h);
    options.deadlineCap = 1s; // a cap below the base leaves the base
    // A cap below the base does not shorten it: the result is the 120 s base, with nothing added
    // for the 2^30 bytes.
    EXPECT_EQ(Transfer::allowedTime(options, quint64(1) << 30), 120s);
}

TEST_F(AppcastUpdaterTest, ACancelOnceTheSwapHasBegunEndsWithTheInstalledOutcome) {
    const QString bundle = installed();
    const QByteArray zip = updateZip("2.0", "200");
    serveSigned(zip);
    // Cancelling once installation is announced no longer stops the session: it ends as installed
    // with the new version.
    auto driver = run(bundle, [](RecordingDriver &d) { d.cancelOnInstalling = true; });
    EXPECT_EQ(driver->events.last(), "installed") << driver->events.join(' ').toStdString();
    EXPECT_EQ(Bundle::load(bundle)->shortVersion(), "2.0");
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(AppcastUpdaterTest, InstalledFilesAreWritableByTheirOwnerAloneWhateverTheUmask) {
    // A zero umask masks nothing, so any group or other write bit seen later could only come from
    // the installer.
    const mode_t previous = ::umask(0);
    const QString bundle = installed();
    // Modes that are open to everybody, and folders the archive never names (made on the way).
    const QByteArray zip = updateZip("2.0", "200", "com.example.foo",
                                     {{"Foo.app/Contents/Resources/open.txt", test::ArchiveEntry::Type::File, "x", {}, 0777},
                                      {"Foo.app/Contents/Resources/Open/", test::ArchiveEntry::Type::Directory, {}, {}, 0777},
                                      {"Foo.app/Contents/Implicit/deeper/file", test::ArchiveEntry::Type::File, "y", {}, 0666}});
    serveSigned(zip);
    auto driver = run(bundle);
    ::umask(previous);
    ASSERT_EQ(driver->events.last(), "installed") << driver->events.join(' ').toStdString();
    ASSERT_TRUE(QFile::exists(bundle + "/Contents/Implicit/deeper/file"));
    int checked = 0;
    QDirIterator it(bundle, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList looseEntries;
    // The walk starts with the bundle folder itself and then visits every entry below it; lstat
    // keeps links as links, and they are skipped.
    for (QString entry = bundle; !entry.isEmpty(); entry = it.hasNext() ? it.next() : QString()) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(entry).constData(), &st), 0);
        if (S_ISLNK(st.st_mode)) continue;
        ++checked;
        // No checked entry may be writable by group or others.
        if (st.st_mode & (S_IWGRP | S_IWOTH)) looseEntries << entry;
    }
    // More than 8 non-link entries were checked, so the walk reached into the folders made on the
    // way.
    EXPECT_GT(checked, 8);
    EXPECT_TRUE(looseEntries.isEmpty()) << looseEntries.join(' ').toStdString();
    // The entry stays readable after its write bits are removed.
    EXPECT_TRUE(QFileInfo(bundle + "/Contents/Resources/open.txt").isReadable());
}

TEST(AppcastParser, ReadsItemsWithElementsOrEnclosureAttributes) {
    const QByteArray xml = QByteArray(kFeedHead) +
        "<item><title>A</title><pubDate>Wed, 01 Nov 2023 08:30:00 +0000</pubDate>"
        "<description>  </description>"
        "<enclosure url=\"https://example.com/a.zip\" length=\"1234\" type=\"application/zip\" sparkle:version=\"310\" "
        "sparkle:shortVersionString=\"3.1\" sparkle:edSignature=\"c2ln\" sparkle:os=\"macos\"/></item>"
        "<item><title>B</title><sparkle:version>320</sparkle:version><enclosure url=\"https://example.com/b.zip\" length=\"x\"/></item>"
        "<item><title>no version</title><enclosure url=\"https://example.com/c.zip\"/></item>"
        "<item><title>beta</title><sparkle:version>400</sparkle:version><sparkle:channel>beta</sparkle:channel></item>"
        "</channel></rss>";
    const QList<AppcastItem> items = parseAppcast(xml);
    // The item without any version is dropped, leaving three; the beta item has no enclosure but
    // is kept.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].versionString, "310");
    EXPECT_EQ(items[0].displayVersionString, "3.1");
    EXPECT_EQ(items[0].contentLength, 1234u);
    EXPECT_EQ(items[0].edSignature, "c2ln");
    EXPECT_EQ(items[0].os, "macos");
    EXPECT_EQ(items[0].fileURL, QUrl("https://example.com/a.zip"));
    EXPECT_EQ(items[0].date, QDateTime(QDate(2023, 11, 1), QTime(8, 30), Qt::UTC));
    // A description of only spaces reads as absent.
    EXPECT_FALSE(items[0].itemDescription);
    EXPECT_EQ(items[1].displayVersionString, "320"); // no short version: the version is shown
    // The length "x" is not a number and reads as 0; B has no date either.
    EXPECT_EQ(items[1].contentLength, 0u);
    EXPECT_FALSE(items[1].date);
    EXPECT_EQ(items[2].channel, "beta");
    // 3.1.310 against 320: the feed rule reads 3.1.0 against 320.0.0.
    EXPECT_EQ(selectBestItem(items)->title, "B");
    // Truncated XML and a document without an rss channel both throw; a feed with no items parses
    // to an empty list.
    EXPECT_THROW(parseAppcast("<rss><channel><item>"), Error);
    EXPECT_THROW(parseAppcast("<html/>"), Error);
    EXPECT_TRUE(parseAppcast(feedOf({})).isEmpty());
}

TEST(AppcastArchive, EntryAndLinkChecks) {
    // Names are checked as paths: absolute names, and names whose ".." steps leave the archive's
    // folder, are refused, while "..hidden" is an ordinary name.
    EXPECT_TRUE(isSafeEntryName("Foo.app/Contents/Info.plist"));
    EXPECT_FALSE(isSafeEntryName("/etc/passwd"));
    EXPECT_FALSE(isSafeEntryName("Foo.app/../../x"));
    EXPECT_FALSE(isSafeEntryName(".."));
    EXPECT_TRUE(isSafeEntryName("Foo.app/..hidden"));
    // A target resolves from the link's own folder: ".." from Foo.app/link reaches the archive's
    // root and is accepted, while "../.." or any absolute target leaves it.
    EXPECT_TRUE(isSafeLinkTarget("Foo.app/Contents/Frameworks/B.framework/Versions/Current", "A"));
    EXPECT_TRUE(isSafeLinkTarget("Foo.app/Contents/link", "../Info.plist"));
    EXPECT_TRUE(isSafeLinkTarget("Foo.app/link", ".."));
    EXPECT_FALSE(isSafeLinkTarget("Foo.app/link", "../.."));
    EXPECT_FALSE(isSafeLinkTarget("Foo.app/link", "/Applications"));
    EXPECT_FALSE(isSafeLinkTarget("link", "a/../../b"));
}

class AppcastExtractionTest : public test::ZendryTest {};

TEST_F(AppcastExtractionTest, ExtractsZipAndTarAndRefusesSpecialOrEscapingEntries) {
    // Good entries include a directory, a set-id file with mode 06755, a relative symlink and a
    // hardlink to the file.
    const QList<test::ArchiveEntry> good = {{"Foo.app/", test::ArchiveEntry::Type::Directory},
                                            {"Foo.app/Contents/MacOS/Foo", test::ArchiveEntry::Type::File, "bin", {}, 06755},
                                            {"Foo.app/Contents/link", test::ArchiveEntry::Type::Symlink, {}, "MacOS/Foo"},
                                            {"Foo.app/Contents/hard", test::ArchiveEntry::Type::Hardlink, {}, "Foo.app/Contents/MacOS/Foo"}};
    for (auto format : {test::ArchiveFormat::Zip, test::ArchiveFormat::TarGz}) {
        const QString dest = path(format == test::ArchiveFormat::Zip ? "zip" : "tar");
        QDir().mkpath(dest);
        QFile f(dest + ".archive");
        f.open(QIODevice::WriteOnly);
        f.write(test::makeArchive(good, format));
        f.close();
        QList<double> progress;
        std::atomic<bool> cancelled{false};
        // Default limits, progress collected into a list, and no cancellation.
        extractArchive(f.fileName(), dest, {}, [&](double p) { progress << p; }, cancelled);
        EXPECT_EQ(readFile(dest + "/Foo.app/Contents/MacOS/Foo"), "bin");
        // Read through the symlink, so the link was created and leads to the extracted executable.
        EXPECT_EQ(readFile(dest + "/Foo.app/Contents/link"), "bin");
        struct stat st {};
        ::stat(QFile::encodeName(dest + "/Foo.app/Contents/MacOS/Foo").constData(), &st);
        // The mode bits otherwise survive, but the set-user-id and set-group-id bits are dropped.
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u) << "set-id bits are dropped";
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.first(), 0.0);
        EXPECT_EQ(progress.last(), 1.0);
        // The single application in the destination is found as the update bundle.
        EXPECT_EQ(findUpdateBundle(dest), QFileInfo(dest + "/Foo.app").absoluteFilePath());
    }

    // A device node, a hardlink to outside the folder and a name that climbs out; each archive
    // must be refused as unsafe.
    const QList<QList<test::ArchiveEntry>> bad = {
        {{"dev", test::ArchiveEntry::Type::CharDevice}},
        {{"Foo.app/hard", test::ArchiveEntry::Type::Hardlink, {}, "../outside"}},
        {{"a/../../outside", test::ArchiveEntry::Type::File, "x"}},
    };
    for (const auto &entries : bad) {
        const QString dest = path("bad");
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QFile f(path("bad.tar"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(test::makeArchive(entries, test::ArchiveFormat::TarGz));
        f.close();
        std::atomic<bool> cancelled{false};
        try {
            extractArchive(f.fileName(), dest, {}, {}, cancelled);
            ADD_FAILURE() << "accepted " << entries.first().name.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.code(), Error::UnsafeArchive) << e.description().toStdString();
        }
        // A refused entry never wrote a file outside the destination.
        EXPECT_FALSE(QFile::exists(path("outside")));
    }

    // Not an archive at all; and an archive that unpacks past the cap.
    QFile junk(path("junk.bin"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(1000, 'j'));
    junk.close();
    std::atomic<bool> cancelled{false};
    // Bytes that are no archive at all throw an Error.
    EXPECT_THROW(extractArchive(junk.fileName(), path("bad"), {}, {}, cancelled), Error);
    QFile bomb(path("bomb.zip"));
    bomb.open(QIODevice::WriteOnly);
    bomb.write(test::makeArchive({{"big", test::ArchiveEntry::Type::File, QByteArray(1 << 20, '0')}}));
    bomb.close();
    ExtractionLimits limits;
    // A one-megabyte entry against a 1000-byte total limit is refused as unsafe.
    limits.maxTotalBytes = 1000;
    try {
        extractArchive(bomb.fileName(), path("bad"), limits, {}, cancelled);
        ADD_FAILURE() << "accepted an oversized archive";
    } catch (const Error &e) {
        EXPECT_EQ(e.code(), Error::UnsafeArchive);
    }
}

TEST_F(AppcastExtractionTest, UpdateBundleMustBeOneMatchingApplication) {
    const auto make = [&](const QString &dir, const QString &id) {
        test::BundleSpec bundleSpec;
        bundleSpec.name = "Foo";
        bundleSpec.bundleIdentifier = id;
        return test::buildBundle(path(dir), bundleSpec);
    };
    const QString one = make("one", "com.example.foo");
    // A __MACOSX folder beside the application is ignored when finding the bundle.
    QDir().mkpath(path("one/__MACOSX"));
    EXPECT_EQ(findUpdateBundle(path("one")), QFileInfo(one).absoluteFilePath());
    EXPECT_NO_THROW(validateUpdateBundle(one, "com.example.foo"));
    EXPECT_THROW(validateUpdateBundle(one, "com.example.other"), Error);
    QFile(path("one/README")).open(QIODevice::WriteOnly);
    // Any other entry beside the application, here a README, makes the folder ambiguous and
    // throws; so do an empty folder and two applications.
    EXPECT_THROW(findUpdateBundle(path("one")), Error);
    QDir().mkpath(path("empty"));
    EXPECT_THROW(findUpdateBundle(path("empty")), Error);
    make("two", "a");
    QDir().mkpath(path("two/Bar.app"));
    EXPECT_THROW(findUpdateBundle(path("two")), Error);

    // The swap: the new bundle takes the old one's place and nothing else remains.
    const QString installedBundle = make("apps", "com.example.foo");
    QFile marker(installedBundle + "/old");
    marker.open(QIODevice::WriteOnly);
    marker.close();
    // The new bundle takes the installed one's path: the old contents go and the staged copy is
    // moved, not copied.
    replaceBundle(installedBundle, one);
    EXPECT_FALSE(QFile::exists(installedBundle + "/old"));
    EXPECT_TRUE(QFile::exists(installedBundle + "/Contents/Info.plist"));
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_EQ(QDir(path("apps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Foo.app"});
    // A missing new bundle fails before the installed one is touched.
    EXPECT_THROW(replaceBundle(installedBundle, path("missing.app")), Error);
    EXPECT_TRUE(QFile::exists(installedBundle + "/Contents/Info.plist"));
}

TEST_F(AppcastExtractionTest, EveryLinkOfTheUpdateBundleMustLeadInsideIt) {
    struct Case {
        const char *what;
        QList<QPair<QString, QString>> links; // link (below Foo.app) and its target, made in order
        bool accepted;
    };
    // Links are made in the listed order; a dangling target that stays inside is accepted, while a
    // loop of links is refused.
    const QList<Case> cases = {
        {"framework version link", {{"Contents/Frameworks/B.framework/Versions/Current", "A"}}, true},
        {"link to the bundle itself", {{"Contents/root", ".."}}, true},
        {"chain that stays inside", {{"Contents/Resources/up", ".."}, {"Contents/Resources/info", "up/Info.plist"}}, true},
        {"dangling inside", {{"Contents/Resources/later", "not-yet/there"}}, true},
        {"to the folder holding the bundle", {{"Contents/apps", "../.."}}, false},
        {"chain to the root", {{"Contents/Resources/up", ".."}, {"Contents/Resources/top", "up/../../.."}}, false},
        {"chain through a sibling link", {{"Contents/a", ".."}, {"Contents/b", "a/../x"}}, false},
        {"absolute", {{"Contents/abs", "/Applications"}}, false},
        {"endless chain", {{"Contents/l1", "l2"}, {"Contents/l2", "l1"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("x")).removeRecursively();
        test::BundleSpec bundleSpec;
        bundleSpec.name = "Foo";
        bundleSpec.bundleIdentifier = "com.example.foo";
        const QString bundle = test::buildBundle(path("x"), bundleSpec);
        QDir().mkpath(bundle + "/Contents/Frameworks/B.framework/Versions/A");
        QDir().mkpath(bundle + "/Contents/Resources");
        // QFile::link stores the target text as given, so each relative target is resolved from
        // the link's own folder.
        for (const auto &[link, target] : c.links) ASSERT_TRUE(QFile::link(target, bundle + "/" + link));
        try {
            // Refusals throw UnsafeArchive; the case's flag decides which outcome is expected.
            secureUpdateBundle(bundle);
            EXPECT_TRUE(c.accepted) << "accepted";
        } catch (const Error &e) {
            EXPECT_FALSE(c.accepted) << e.description().toStdString();
            EXPECT_EQ(e.code(), Error::UnsafeArchive);
        }
    }
}

TEST(AppcastVersions, AnUpdateBundleMustBeNewerThanTheInstalledOne) {
    // The short version decides first: 0.9 with build 900 is not newer than 1.0 with build 100,
    // while equal short versions fall back to the build.
    EXPECT_TRUE(isBundleVersionNewer("2.0", "200", "1.0", "100"));
    EXPECT_TRUE(isBundleVersionNewer("1.0", "101", "1.0", "100"));
    EXPECT_FALSE(isBundleVersionNewer("1.0", "100", "1.0", "100"));
    EXPECT_FALSE(isBundleVersionNewer("0.9", "900", "1.0", "100"));
    // A pre-release of 2.0 is not newer than 2.0 itself.
    EXPECT_FALSE(isBundleVersionNewer("2.0-beta.1", "", "2.0", ""));
    // With no short versions, the builds alone are compared.
    EXPECT_TRUE(isBundleVersionNewer("", "12", "", "11")); // a build alone
}

TEST(AppcastSignature, DecodesStrictlyAndVerifiesDetachedSignatures) {
    const auto keys = test::Ed25519KeyPair::generate();
    const auto pk = decodePublicKey(keys.publicKeyBase64());
    ASSERT_TRUE(pk);
    // Keys of the wrong length, text that is not base64 and the empty string are all refused.
    EXPECT_FALSE(decodePublicKey("c2hvcnQ="));
    EXPECT_FALSE(decodePublicKey("not base64 !!"));
    EXPECT_FALSE(decodePublicKey(""));
    const auto sig = decodeSignature(keys.signBase64("payload"));
    ASSERT_TRUE(sig);
    EXPECT_TRUE(verifySignature("payload", *pk, *sig));
    // One changed letter of the payload fails verification, and so does a signature checked
    // against another key.
    EXPECT_FALSE(verifySignature("payloaD", *pk, *sig));
    EXPECT_FALSE(verifySignature("payload", *decodePublicKey(test::Ed25519KeyPair::generate().publicKeyBase64()), *sig));
}
