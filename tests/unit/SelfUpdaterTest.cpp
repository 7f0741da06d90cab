/*
 * Tests the self-updater against a local HTTPS server that serves a Sparkle-style feed. SetUp
 * trusts the server's certificate for appcast requests, installs a recording desktop to capture
 * opened URLs and points the feed URL at the server. Each test serves a feed, runs a check until
 * it settles, then reads the updater's state, message and download fields. TearDown undoes those
 * global settings in reverse order.
 */
#include "TestHttpsServer.h"
#include "TestSupport.h"

#include "platform/Desktop.h"
#include "platform/SelfUpdater.h"
#include "platform/appcast/Updater.h"
#include "services/Logger.h"

using namespace zendry;
using namespace std::chrono_literals;
using State = platform::SelfUpdater::State;

namespace {

// One-item feed whose title, notes and both version fields carry shortVersion, and whose enclosure
// points at url; the signature attribute is a fixed placeholder.
QByteArray feedWith(const QString &shortVersion, const QString &url) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                          "<channel><title>Zendry</title><item><title>Zendry %1</title>"
                          "<description><![CDATA[<p>What is new in %1</p>]]></description>"
                          "<sparkle:version>%1</sparkle:version><sparkle:shortVersionString>%1</sparkle:shortVersionString>"
                          "<enclosure url=\"%2\" length=\"10\" type=\"application/octet-stream\" sparkle:edSignature=\"AAAA\"/>"
                          "</item></channel></rss>")
        .arg(shortVersion, url)
        .toUtf8();
}

class SelfUpdaterTest : public test::ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        server = std::make_unique<test::TestHttpsServer>();
        appcast::Updater::setAdditionalCaCertificates({test::TestHttpsServer::certificate()});
        platform::Desktop::setCurrent(&desktop);
        // server->url yields an http URL; the scheme is rewritten to https so the request goes
        // over TLS with the test certificate.
        setLocations([&](Locations &l) { l.selfUpdateFeedUrl = server->url("/zendry.xml").toString().replace("http://", "https://"); });
    }
    void TearDown() override {
        platform::Desktop::setCurrent(nullptr);
        appcast::UpdaterSettings::reset();
        server.reset();
        ZendryTest::TearDown();
    }

    State checkAndWait(platform::SelfUpdater &updater) {
        updater.checkForUpdates();
        // First waits for the check to leave Checking and Idle, then until another check may
        // start, so a test can call this again on the same updater.
        EXPECT_TRUE(test::spinUntil([&] { return updater.state() != State::Checking && updater.state() != State::Idle; }, 20s));
        EXPECT_TRUE(test::spinUntil([&] { return updater.canCheckForUpdates(); }, 5s));
        return updater.state();
    }

    std::unique_ptr<test::TestHttpsServer> server;
    platform::RecordingDesktop desktop;
    Logger logger;
};

TEST_F(SelfUpdaterTest, ANewerVersionIsOfferedAsADownloadAndNothingIsInstalled) {
    const QString download = locations.selfUpdateFeedUrl.section('/', 0, 2) + "/files/Zendry-99.0.zip";
    server->setBody("/zendry.xml", feedWith("99.0", download));
    platform::SelfUpdater updater(logger);
    ASSERT_EQ(checkAndWait(updater), State::UpdateAvailable);
    EXPECT_TRUE(updater.message().startsWith("Zendry 99.0 is available")) << updater.message().toStdString();
    EXPECT_TRUE(updater.releaseNotes().contains("What is new in 99.0"));
    EXPECT_EQ(updater.downloadUrl(), download);
    EXPECT_EQ(server->requestCount("/files/Zendry-99.0.zip"), 0); // offered, not fetched
    updater.openDownload();
    EXPECT_EQ(desktop.openedUrls, QStringList{download});
    updater.dismiss();
    EXPECT_EQ(updater.state(), State::Idle);
}

TEST_F(SelfUpdaterTest, TheSameVersionIsUpToDateAndAnUnreachableFeedIsAnError) {
    // The enclosure points at port 1, so an up-to-date result must come without fetching it.
    server->setBody("/zendry.xml", feedWith(platform::SelfUpdater::currentVersion(), "https://127.0.0.1:1/x.zip"));
    platform::SelfUpdater updater(logger);
    EXPECT_EQ(checkAndWait(updater), State::UpToDate);
    EXPECT_TRUE(updater.message().startsWith("You're up to date"));

    // A 404 on the same updater turns the next check into Failed, with the reason after the
    // prefix.
    server->setBody("/zendry.xml", "gone", 404);
    EXPECT_EQ(checkAndWait(updater), State::Failed);
    EXPECT_TRUE(updater.message().startsWith("The update check failed: ")) << updater.message().toStdString();
}

} // namespace
