#include "FakeExecutable.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "services/AskpassService.h"
#include "services/BrewService.h"
#include "services/Logger.h"
#include "services/MASService.h"
#include "services/SkipUpdateService.h"
#include "viewmodels/SettingsPresenter.h"
#include "viewmodels/SettingsViewModel.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace zendry;
using namespace zendry::test;

namespace {

class SettingsStoreTest : public ZendryTest {
protected:
    Logger logger;
};

} // namespace

// A settings file edited by hand or damaged may hold any text under a yes/no key. Only what this
// program and QSettings write for on reads as on; "false" reads as off; anything else is the
// key's default, so "no" can never grant a permission.
TEST_F(SettingsStoreTest, AYesNoSettingIsOnOnlyInTheFormsWrittenForOn) {
    AskpassService askpass{logger};
    BrewService brew{logger, askpass};
    SkipUpdateService skipped{logger};
    MASService mas{logger};
    SettingsViewModel settingsState{logger, skipped, mas};
    SettingsPresenter presenter{settingsState, logger};
    // Every yes/no key, read where the program reads it.
    const QList<std::pair<QString, std::function<bool()>>> keys = {
        {"hasAdminPasswordPermission", [&] { return AppState(brew, logger).hasAdminPasswordPermission(); }},
        {"hasAppManagementPermission", [&] { return AppState(brew, logger).hasAppManagementPermission(); }},
        {"enableFileLogging", [&] { return presenter.enableFileLogging(); }},
        {"hideExcludedApps", [&] { return presenter.hideExcludedApps(); }},
        {"enableMASSupport", [&] { return presenter.enableMASSupport(); }},
        {"hideMASAppCaskSuggestions", [&] { return presenter.hideMASAppCaskSuggestions(); }},
        {"hideMASApps", [&] { return presenter.hideMASApps(); }},
    };
    const QList<std::pair<QVariant, bool>> values = {
        {QStringLiteral("true"), true},   {true, true},
        {QStringLiteral("false"), false}, {false, false},
        {QStringLiteral("no"), false},    {QStringLiteral("off"), false},  {QStringLiteral("nope"), false},
        {QStringLiteral("junk"), false},  {QStringLiteral(""), false},     {QStringLiteral("0"), false},
        {QStringLiteral("1"), false},     {QStringLiteral("yes"), false},  {QStringLiteral("TRUE"), false},
        {QStringLiteral(" true"), false}, {1, false},                      {QByteArray("true"), false},
        {QStringList{QStringLiteral("true")}, false},
    };
    for (const auto &[key, read] : keys) {
        for (const auto &[stored, on] : values) {
            SCOPED_TRACE(key.toStdString() + " = " + stored.toString().toStdString() + " (" + stored.typeName() + ")");
            settings->setValue(key, stored);
            EXPECT_EQ(read(), on);
        }
        settings->remove(key);
        EXPECT_FALSE(read()) << key.toStdString() << " absent";
    }

    // With a default of on, a text that is no Boolean keeps the default; only the off forms turn it off.
    for (const auto &[stored, on] : values) {
        SCOPED_TRACE(stored.toString().toStdString());
        settings->setValue(QStringLiteral("x"), stored);
        const bool isOffForm = (stored.typeId() == QMetaType::Bool && !stored.toBool()) ||
                               (stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("false"));
        EXPECT_EQ(settings->boolValue(QStringLiteral("x"), true), !isOffForm);
    }
}

// What QSettings itself writes for a Boolean in a settings file, read back, and the same file
// edited by hand.
TEST_F(SettingsStoreTest, ASettingsFileKeepsItsBooleansAndAHandWrittenNoIsOff) {
    QString file;
    {
        QSettingsStore written;
        written.setValue(QStringLiteral("hasAdminPasswordPermission"), true);
        written.setValue(QStringLiteral("enableFileLogging"), false);
        file = QSettings(QStringLiteral("Zendry"), QStringLiteral("Zendry")).fileName();
    }
    {
        QSettingsStore read;
        EXPECT_TRUE(read.boolValue(QStringLiteral("hasAdminPasswordPermission")));
        EXPECT_FALSE(read.boolValue(QStringLiteral("enableFileLogging"), true));
    }
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("[General]\nhasAdminPasswordPermission=no\nhasAppManagementPermission=off\nenableMASSupport=true\n");
    edited.close();
    QSettingsStore read;
    EXPECT_FALSE(read.boolValue(QStringLiteral("hasAdminPasswordPermission")));
    EXPECT_FALSE(read.boolValue(QStringLiteral("hasAppManagementPermission")));
    EXPECT_TRUE(read.boolValue(QStringLiteral("enableMASSupport")));
    QFile::remove(file);
}
