// The main window over a few thousand applications found by a real discovery: names typed into
// the search field key by key, as a person types them, leave the one row that matches showing
// that application's name and version, and the engine warns of nothing meanwhile.
#include "BundleBuilder.h"
#include "DemoWindowSupport.h"
#include "QmlWarnings.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/SidebarViewModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <random>

using namespace zendry;

namespace {

constexpr int kBundles = 3000;

// Made-up names of two to four syllables, each bundle's own.
QStringList inventedNames(int count) {
    static const char *const syllables[] = {"bal", "cor", "dri", "fen", "gal", "hux", "ith", "jor", "kav", "lun", "mox",
                                            "nep", "ost", "pim", "qua", "rud", "sel", "tav", "ulm", "vex", "wob", "yar",
                                            "zin", "bre", "clo", "dun", "esk", "fro", "gri", "hol"};
    std::mt19937 random(20240611);
    QSet<QString> seen;
    QStringList names;
    while (names.size() < count) {
        QString name;
        const int parts = 2 + int(random() % 3);
        for (int p = 0; p < parts; ++p) name += QLatin1String(syllables[random() % std::size(syllables)]);
        name[0] = name[0].toUpper();
        if (!seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}

class LargeListWindowTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        if (app) test::spinUntil([&] { return !list().isDiscovering(); }, std::chrono::seconds(60));
        app.reset();
        DemoWindowTest::TearDown();
    }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }

    // The rows the list shows now, each with the name and the version line it draws.
    static QList<QQuickItem *> shownRows(QQuickItem *listView) {
        QList<QQuickItem *> rows;
        auto *content = listView->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems())
            if (child->objectName().startsWith(QLatin1String("applicationRow_")) && child->isVisible()) rows << child;
        return rows;
    }
    std::unique_ptr<ZendryApp> app;
};

TEST_F(LargeListWindowTest, TypedNamesLeaveTheirOwnRowAndNoWarning) {
    const QStringList names = inventedNames(kBundles);
    for (int i = 0; i < names.size(); ++i) {
        test::BundleSpec bundle;
        bundle.name = names[i];
        bundle.bundleIdentifier = QStringLiteral("org.invented.") + names[i].toLower();
        bundle.shortVersion = QStringLiteral("%1.%2").arg(1 + i % 9).arg(i);
        test::buildBundle(demo.sandbox->applicationsDir(), bundle);
    }
    // Names no other bundle holds as a part of its name or identifier, spread over the list.
    QStringList typed;
    for (int i = 7; i < names.size() && typed.size() < 12; i += 241) {
        const QString needle = names[i].toLower();
        bool unique = true;
        for (int j = 0; j < names.size() && unique; ++j) unique = j == i || !names[j].toLower().contains(needle);
        if (unique) typed << names[i];
    }
    ASSERT_GE(typed.size(), 8);

    test::QmlWarnings warnings;
    app = std::make_unique<ZendryApp>();
    ASSERT_TRUE(app->load());
    QQuickWindow *window = app->mainWindow();
    QQuickItem *listView = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        return list().applicationCount() >= kBundles && !list().isDiscovering() &&
               (listView = item(window, QStringLiteral("applicationList"))) != nullptr && !shownRows(listView).isEmpty();
    }, std::chrono::seconds(120)));
    ASSERT_TRUE(nextFrame(window));

    for (const QString &name : typed) {
        SCOPED_TRACE(name.toStdString());
        const int index = int(names.indexOf(name));
        const QString version = QStringLiteral("%1.%2").arg(1 + index % 9).arg(index);
        const QString id = test::applicationIdOf(list(), name);
        // Every other name is typed with its application selected: the list follows it through
        // the search and back.
        const bool selected = index % 2 == 0;
        list().setSelectedApplicationId(selected ? id : QString());
        click(window, item(window, QStringLiteral("searchField")));
        for (const QChar c : name) {
            QTest::keyClick(window, c.toLatin1());
            ASSERT_TRUE(nextFrame(window));
        }
        ASSERT_TRUE(test::spinUntil([&] { return listView->property("count").toInt() == 1 && shownRows(listView).size() == 1; }));
        ASSERT_TRUE(nextFrame(window));
        QQuickItem *row = shownRows(listView).value(0);
        EXPECT_EQ(text(row, QStringLiteral("rowName")).toStdString(), name.toStdString());
        EXPECT_EQ(find<QObject>(row, QStringLiteral("rowVersionLine"))->property("currentVersion").toString().toStdString(),
                  version.toStdString());
        EXPECT_EQ(row->objectName().toStdString(), ("applicationRow_" + id).toStdString());
        EXPECT_EQ(row->property("selected").toBool(), selected);
        EXPECT_EQ(listView->property("currentIndex").toInt(), selected ? 0 : -1);
        if (name == typed.first()) screenshotsLightAndDark(window, QStringLiteral("large-list-search"), *settings);
        const QStringList printed = warnings.all();
        EXPECT_TRUE(printed.isEmpty()) << printed.mid(0, 6).join(QLatin1Char('\n')).toStdString();
        warnings.clear();
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return listView->property("count").toInt() > kBundles; }));
        ASSERT_TRUE(nextFrame(window));
        EXPECT_EQ(listView->property("currentIndex").toInt(), selected ? list().applicationsModel()->rowOf(id) : -1);
    }
}

} // namespace
