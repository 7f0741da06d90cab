// The place of the application list in long lists, at the window's default size (850 x 500): the
// demo's ten bundles copied 14 and 300 times (140 and 3,000 rows, "Rectangle 04" and "Rectangle
// 004"), driven through sequences of what a person does (rows clicked, the wheel turned, filters
// chosen from the toolbar's menu, searches typed, cleared and escaped, the toolbar's refresh and
// an adoption's). After every step the list is checked as a person sees it:
// - it is never blank: with rows to show, some are in its area;
// - the selected application, when among the rows, has its row whole in the list's area and the
//   detail pane shows it; after a change of the rows, at the place it had on screen when it was
//   whole in view before (as far as the list can scroll);
// - after a change of the rows that leaves no selected row among them, the list shows its top,
//   the header at the top of its area.
#include "DemoWindowSupport.h"
#include "QmlWarnings.h"
#include "WindowTestTools.h"

#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/SidebarViewModel.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <optional>

using namespace zendry;

namespace {

enum class Act { Select, Filter, Wheel, WheelToEnd, Type, ClearSearch, Escape, Refresh, Adopt };

struct Step {
    Act act;
    QString text; // Select: the application's name before its number; Filter: the filter; Type: what is typed
    int number = 0; // Select: the copy; Wheel: notches turned, down when positive
};
Step select(const char *name, int copy) { return {Act::Select, QString::fromLatin1(name), copy}; }
Step filter(const char *name) { return {Act::Filter, QString::fromLatin1(name)}; }
Step wheel(int notches) { return {Act::Wheel, {}, notches}; }
Step wheelToEnd() { return {Act::WheelToEnd}; }
// Each key typed is a step of its own.
Step type(const char *text) { return {Act::Type, QString::fromLatin1(text)}; }
Step clearSearch() { return {Act::ClearSearch}; }
Step escape() { return {Act::Escape}; }
Step refresh() { return {Act::Refresh}; }
Step adopt() { return {Act::Adopt}; }

struct Sequence {
    const char *key; // in the test's name
    const char *name;
    QList<Step> steps;
};
QList<Step> times(int count, const QList<Step> &steps) {
    QList<Step> out;
    for (int i = 0; i < count; ++i) out += steps;
    return out;
}

// Every sequence starts in a program of its own, the list as it first shows (the search empty,
// the filter All, nothing selected).
const QList<Sequence> kSequences = {
    {"FilterAtTheEnd", "a filter chosen at the end of the list",
     {select("Rectangle", 4), filter("All"), wheelToEnd(), filter("Adoptable"), wheel(5), wheel(-5)}},
    {"SearchThenKAndEscape", "a search cleared, then \"k\" and Escape again and again",
     QList<Step>{type("rect"), select("Rectangle", 4), clearSearch()} + times(4, {type("k"), escape()})},
    {"AdoptableAndAll", "Adoptable and All again and again", QList<Step>{select("Rectangle", 4)} + times(3, {filter("Adoptable"), filter("All")})},
    {"SearchWithoutTheSelectedRow", "a search typed with the list scrolled down, the selected row not among its results",
     {select("Rectangle", 4), wheel(-8), type("spot"), clearSearch()}},
    {"SearchWithTheSelectedRow", "a search typed with the list scrolled down, the selected row among its results",
     {select("Spotify", 2), wheel(-3), type("spot"), escape()}},
    {"Refresh", "the toolbar's refresh, then a search without a selection",
     {select("Spotify", 2), wheel(6), refresh(), wheel(6), type("spot"), escape(), wheelToEnd(), filter("Adoptable")}},
    {"AdoptionRowInView", "an adoption's refresh, the row in view", {select("Rectangle", 4), adopt()}},
    {"AdoptionRowScrolledAway", "an adoption's refresh, the row scrolled away", {select("Fantastical", 3), wheel(10), adopt()}},
};

// The parameter: how many copies of each bundle, and the sequence.
class ListPlaceSequenceTest : public test::DemoWindowTest, protected test::WindowTools, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void TearDown() override {
        endProgram(app);
        DemoWindowTest::TearDown();
    }
    static int copies() { return std::get<0>(GetParam()); }
    static const Sequence &sequence() { return kSequences.at(std::get<1>(GetParam())); }
    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    QQuickItem *listView() const { return item(window, QStringLiteral("applicationList")); }
    QString nameOf(const QString &name, int copy) const {
        return QStringLiteral("%1 %2").arg(name).arg(copy, qMax(2, int(QString::number(copies()).size())), 10, QLatin1Char('0'));
    }
    QString displayNameOf(const QString &id) {
        const std::optional<Application> a = list().application(id);
        return a ? a->displayName : QString();
    }
    // The row that shows the application (not one waiting for reuse), or null.
    QQuickItem *shownRow(const QString &id) const {
        QQuickItem *view = listView();
        if (!view || id.isEmpty()) return nullptr;
        for (QQuickItem *child : view->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->isVisible() && child->objectName() == QStringLiteral("applicationRow_") + id) return child;
        return nullptr;
    }
    // How many rows show in the list's area, at least in part.
    int rowsInView() const {
        QQuickItem *view = listView();
        if (!view) return 0;
        const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        int shown = 0;
        for (QQuickItem *child : view->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->isVisible() && child->objectName().startsWith(QLatin1String("applicationRow_")) &&
                child->mapRectToScene(QRectF(0, 0, child->width(), child->height())).intersects(area))
                ++shown;
        return shown;
    }
    // Where the selected application's row is on screen, when it shows whole.
    std::optional<qreal> selectedRowTop() const {
        QQuickItem *row = shownRow(app->container().sidebarViewModel().selectedApplicationId());
        if (!row || !wholeInView(window, row)) return std::nullopt;
        return row->mapToScene(QPointF(0, 0)).y();
    }
    // Waits until the list is shown, still and drawn.
    bool settle() {
        return test::spinUntil([&] {
                   QQuickItem *view = listView();
                   return !list().isDiscovering() && view && !view->property("moving").toBool();
               }, std::chrono::seconds(60)) &&
               settled(window);
    }

    // The wheel under the pointer over the list, a notch a frame, then until the list is still.
    void turnWheel(int notches) {
        QQuickItem *view = listView();
        ASSERT_TRUE(view);
        const QPointF at = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // The list reads how fast the wheel turns from the events' times, which differ.
            wheelTime = qMax(wheelTime + 1, clock.elapsed());
            event.setTimestamp(ulong(wheelTime));
            QCoreApplication::sendEvent(window, &event);
            ASSERT_TRUE(nextFrame(window));
        }
        ASSERT_TRUE(settle());
    }
    // To the end of the list with the wheel. A list of thousands of rows is first taken near its
    // end by its scroll bar, as a person would.
    void wheelToEnd() {
        QQuickItem *view = listView();
        ASSERT_TRUE(view);
        const qreal left = view->property("contentHeight").toReal() + view->property("originY").toReal() - view->property("contentY").toReal();
        if (left > 20 * view->height()) {
            QQuickItem *bar = nullptr;
            for (QQuickItem *child : view->childItems())
                if (child->inherits("QQuickScrollBar")) bar = child;
            ASSERT_TRUE(bar);
            const QPointF handle = bar->mapToScene(QPointF(bar->width() / 2, bar->height() * (bar->property("position").toReal() +
                                                                                               bar->property("size").toReal() / 2)));
            const QPointF end = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 1));
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, handle.toPoint());
            for (int i = 1; i <= 8; ++i) QTest::mouseMove(window, (handle + (end - handle) * i / 8).toPoint());
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end.toPoint());
            ASSERT_NO_FATAL_FAILURE(turnWheel(-10));
        }
        for (int burst = 0; burst < 20 && !view->property("atYEnd").toBool(); ++burst) ASSERT_NO_FATAL_FAILURE(turnWheel(10));
        ASSERT_TRUE(view->property("atYEnd").toBool());
    }
    void chooseFilter(const QString &name) {
        click(window, item(window, QStringLiteral("filterMenuButton")));
        QObject *menu = find<QObject>(window, QStringLiteral("filterMenu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }));
        click(window, item(window, QStringLiteral("filter_") + name));
        ASSERT_TRUE(test::spinUntil([&] { return !menu->property("visible").toBool(); }));
        ASSERT_EQ(list().currentFilterName(), name);
    }
    // Scrolls the list until the row is in the middle of its area (as a person brings a row to
    // them before clicking it) and clicks it.
    void clickRow(const QString &displayName) {
        QQuickItem *view = listView();
        const QString id = test::applicationIdOf(list(), displayName);
        const int row = list().applicationsModel()->rowOf(id);
        ASSERT_GE(row, 0) << displayName.toStdString() << " is not in the list";
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Center */));
        ASSERT_TRUE(test::spinUntil([&] { return wholeInView(window, shownRow(id)); }));
        click(window, shownRow(id));
        ASSERT_EQ(list().selectedApplicationId(), id);
    }
    void typeKey(QChar key) {
        QQuickItem *field = item(window, QStringLiteral("searchField"));
        ASSERT_TRUE(field);
        if (!field->hasActiveFocus()) click(window, field);
        QTest::keyClick(window, key.toLatin1());
    }
    void refreshList(QQuickItem *button, const std::function<bool()> &done) {
        int changes = 0;
        const auto connection = QObject::connect(&list(), &SidebarViewModel::isDiscoveringChanged, window, [&] { ++changes; });
        click(window, button);
        const bool finished = test::spinUntil([&] { return changes >= 2 && !list().isDiscovering() && done(); }, std::chrono::seconds(90));
        QObject::disconnect(connection);
        ASSERT_TRUE(finished);
    }
    void adoptSelected() {
        const QString id = list().selectedApplicationId();
        QQuickItem *option = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (option = item(window, QStringLiteral("caskOptionRow_0"))) != nullptr; }));
        QQuickItem *button = item(option, QStringLiteral("adoptButton"));
        ASSERT_TRUE(reachable(window, button));
        refreshList(button, [&] { return list().application(id) && list().application(id)->alreadyAdopted; });
    }

    void act(const Step &step) {
        switch (step.act) {
        case Act::Select: return clickRow(nameOf(step.text, step.number));
        case Act::Filter: return chooseFilter(step.text);
        case Act::Wheel: return turnWheel(step.number);
        case Act::WheelToEnd: return wheelToEnd();
        case Act::Type: return; // key by key, in run()
        case Act::ClearSearch:
            ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("clearSearchButton")) != nullptr; }));
            return click(window, item(window, QStringLiteral("clearSearchButton")));
        case Act::Escape: return QTest::keyClick(window, Qt::Key_Escape);
        case Act::Refresh: return refreshList(item(window, QStringLiteral("refreshListButton")), [] { return true; });
        case Act::Adopt: return adoptSelected();
        }
    }
    QString describe(const Step &step, const QString &key) const {
        switch (step.act) {
        case Act::Select: return QStringLiteral("select ") + nameOf(step.text, step.number);
        case Act::Filter: return QStringLiteral("filter ") + step.text;
        case Act::Wheel: return QStringLiteral("wheel %1").arg(step.number);
        case Act::WheelToEnd: return QStringLiteral("wheel to the end");
        case Act::Type: return QStringLiteral("type \"%1\"").arg(key);
        case Act::ClearSearch: return QStringLiteral("clear the search");
        case Act::Escape: return QStringLiteral("Escape");
        case Act::Refresh: return QStringLiteral("Refresh");
        case Act::Adopt: return QStringLiteral("adopt");
        }
        return {};
    }
    static bool changesRows(Act act) { return act != Act::Select && act != Act::Wheel && act != Act::WheelToEnd; }

    // What the list shows after a step (after one that only scrolls it, only that it is not
    // blank); `placeBefore`: where the selected row was on screen before it, when whole in view.
    void check(bool rowsChanged, bool selecting, const QString &selectedBefore, std::optional<qreal> placeBefore) {
        ASSERT_TRUE(settle());
        QQuickItem *view = listView();
        if (view->property("count").toInt() > 0)
            EXPECT_TRUE(test::spinUntil([&] { return rowsInView() > 0; }, std::chrono::seconds(2))) << "the list is blank";
        const QString id = list().selectedApplicationId();
        const QString name = displayNameOf(id);
        if (!rowsChanged && !selecting) return;
        if (!id.isEmpty() && list().applicationsModel()->rowOf(id) >= 0) {
            EXPECT_TRUE(test::spinUntil([&] { return wholeInView(window, shownRow(id)); }, std::chrono::seconds(2)))
                << "the selected row of " << name.toStdString() << " is not in view";
            EXPECT_TRUE(test::spinUntil([&] { return detailShows(window, name); })) << "the detail does not show " << name.toStdString();
            const std::optional<qreal> place = selectedRowTop();
            if (rowsChanged && id == selectedBefore && placeBefore && place && *place != *placeBefore) {
                // Elsewhere only when the list cannot scroll as far as that place.
                EXPECT_TRUE(view->property(*place > *placeBefore ? "atYEnd" : "atYBeginning").toBool())
                    << name.toStdString() << " moved on screen from " << *placeBefore << " to " << *place;
            }
        } else if (rowsChanged) {
            QQuickItem *header = find(window, QStringLiteral("applicationsListHeader"));
            EXPECT_TRUE(header && wholeInView(window, header) && header->mapToScene(QPointF(0, 0)).y() == view->mapToScene(QPointF(0, 0)).y())
                << "the list does not show its top";
        }
    }

    void run(const Sequence &sequence) {
        int number = 0;
        for (const Step &step : sequence.steps) {
            const QStringList keys = step.act == Act::Type ? step.text.split(QString(), Qt::SkipEmptyParts) : QStringList{QString()};
            for (const QString &key : keys) {
                SCOPED_TRACE(QStringLiteral("step %1: %2").arg(++number).arg(describe(step, key)).toStdString());
                ASSERT_TRUE(settle());
                const QString selectedBefore = list().selectedApplicationId();
                const std::optional<qreal> placeBefore = selectedRowTop();
                if (step.act == Act::Type) ASSERT_NO_FATAL_FAILURE(typeKey(key.at(0)));
                else ASSERT_NO_FATAL_FAILURE(act(step));
                ASSERT_NO_FATAL_FAILURE(check(changesRows(step.act), step.act == Act::Select, selectedBefore, placeBefore));
            }
        }
    }

    std::unique_ptr<ZendryApp> app;
    QQuickWindow *window = nullptr;
    QElapsedTimer clock;
    qint64 wheelTime = 0;
};
INSTANTIATE_TEST_SUITE_P(Lists, ListPlaceSequenceTest, ::testing::Combine(::testing::Values(14, 300), ::testing::Range(0, int(kSequences.size()))),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param) * 10) + "Applications_" + kSequences.at(std::get<1>(info.param)).key;
                         });

TEST_P(ListPlaceSequenceTest, TheSelectedRowOrTheTopShowsAfterEveryStep) {
    SCOPED_TRACE(sequence().name);
    ASSERT_TRUE(demo.copyBundles(copies()));
    clock.start();
    test::QmlWarnings warnings;
    app = std::make_unique<ZendryApp>();
    ASSERT_TRUE(app->load());
    window = app->mainWindow();
    ASSERT_EQ(window->size(), QSize(850, 500));
    ASSERT_TRUE(test::spinUntil([&] { return list().applicationCount() == 10 * copies() && !list().isDiscovering() && listView(); },
                                std::chrono::seconds(90)));
    run(sequence());
    const QStringList printed = warnings.all();
    EXPECT_TRUE(printed.isEmpty()) << printed.mid(0, 6).join(QLatin1Char('\n')).toStdString();
}

} // namespace
