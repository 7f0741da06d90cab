// The services behind the list, update and settings state, built the way the program builds
// them, against a fake `brew` and `mas`, a temporary Applications folder and a local cask index.
#pragma once

#include "BundleBuilder.h"
#include "CaskTestData.h"
#include "FakeExecutable.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include "app/AppCoordinator.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/CaskService.h"
#include "services/DiscoveryService.h"
#include "services/ExclusionService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "services/SparkleService.h"
#include "services/UpdateService.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace zendry::test {

class ServiceHarness : public ZendryTest {
protected:
    void SetUp() override {
        ZendryTest::SetUp();
        QDir().mkpath(locations.applicationsDir);
        server = std::make_unique<TestHttpServer>();
        setLocations([&](Locations &l) { l.caskIndexUrl = server->url(QStringLiteral("/api/cask.json")).toString(); });
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        makeServices();
    }

    void TearDown() override {
        // What the services handed to the pool comes back to them before they go; work still in
        // flight when they go stays parked where it waits.
        EXPECT_TRUE(poolWorkReturned());
        dropServices();
        brew.reset();
        server.reset();
        ZendryTest::TearDown();
    }

    // The services, made in the composition root's order and let go in the reverse one.
    void makeServices() {
        askpass = std::make_unique<AskpassService>(logger);
        brewService = std::make_unique<BrewService>(logger, *askpass);
        exclusionService = std::make_unique<ExclusionService>(logger);
        caskService = std::make_unique<CaskService>(logger, *brewService);
        sparkleService = std::make_unique<SparkleService>(logger);
        skipService = std::make_unique<SkipUpdateService>(logger);
        masService = std::make_unique<MASService>(logger);
        updateService = std::make_unique<UpdateService>(logger, *brewService, *caskService, *sparkleService, *skipService, *masService);
        discoveryService = std::make_unique<DiscoveryService>(logger, *exclusionService, *caskService, *masService);
        coordinator = std::make_unique<AppCoordinator>(*discoveryService, *updateService, *brewService, logger);
    }
    void dropServices() {
        coordinator.reset();
        discoveryService.reset();
        updateService.reset();
        masService.reset();
        skipService.reset();
        sparkleService.reset();
        caskService.reset();
        exclusionService.reset();
        brewService.reset();
        askpass.reset();
    }

    // A fresh fake brew (rules and calls forgotten) that knows `--version` and `update`; the first
    // matching rule answers, so the given rules come first.
    // `first` may add rules ahead of them all.
    void resetBrew(const QList<QPair<QString, FakeExecutable::Response>> &rules = {},
                   const std::function<void(FakeExecutable &)> &first = {}) {
        brew = std::make_unique<FakeExecutable>(locations.brewPaths.first());
        if (first) first(*brew);
        for (const auto &[pattern, response] : rules) brew->on(pattern, response);
        brew->on(QStringLiteral("--version"), FakeExecutable::ok("Homebrew 4.4.0\n"));
        brew->on(QStringLiteral("update"), FakeExecutable::ok("Already up-to-date.\n"));
    }

    // Serves the real sample of the cask index (829 records) as the cask index.
    void serveSampleIndex() {
        const QByteArray index = sampleIndex();
        ASSERT_FALSE(index.isEmpty()) << "cask-sample.json not found";
        server->setBody(QStringLiteral("/api/cask.json"), index);
    }

    static QByteArray outdatedJson(const QString &token, const QString &installed, const QString &current) {
        return QStringLiteral(R"({"formulae":[],"casks":[{"name":"%1","installed_versions":["%2"],"current_version":"%3",)"
                              R"("pinned":false,"pinned_version":null}]})")
            .arg(token, installed, current)
            .toUtf8();
    }

    QString bundle(const QString &name, const QString &bundleId, const QString &version) {
        BundleSpec bundleSpec;
        bundleSpec.name = name;
        bundleSpec.bundleIdentifier = bundleId;
        bundleSpec.shortVersion = version;
        bundleSpec.bundleVersion = version;
        return buildBundle(locations.applicationsDir, bundleSpec);
    }

    Logger logger;
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<FakeExecutable> brew;
    std::unique_ptr<AskpassService> askpass;
    std::unique_ptr<BrewService> brewService;
    std::unique_ptr<ExclusionService> exclusionService;
    std::unique_ptr<CaskService> caskService;
    std::unique_ptr<SparkleService> sparkleService;
    std::unique_ptr<SkipUpdateService> skipService;
    std::unique_ptr<MASService> masService;
    std::unique_ptr<UpdateService> updateService;
    std::unique_ptr<DiscoveryService> discoveryService;
    std::unique_ptr<AppCoordinator> coordinator;
};

} // namespace zendry::test
