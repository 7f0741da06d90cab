// The icons of the main window follow the bundles on disk: after a refresh, and after the update
// of one application, an icon changed on disk shows anew in the list row, the header of the
// selected application and its App Store card; a bundle whose icon was removed shows the grey
// tile; an unchanged icon is served again without being decoded again, and an icon checked again
// in place never blinks; every icon asked for is answered.
#include "DemoWindowSupport.h"
#include "TestSupport.h"
#include "WindowTestTools.h"

#include "app/DemoSandbox.h"
#include "app/DependencyContainer.h"
#include "app/ZendryApp.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/ApplicationListModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <cstdio>

using namespace zendry;

namespace {

const QColor kGreen(0x20, 0xa0, 0x40);
const QColor kRed(0xd0, 0x20, 0x20);
// Long enough for an icon to be read and drawn on a slow machine; a stale icon stays for ever.
constexpr std::chrono::seconds kShortly{10};

class IconWindowTest : public test::DemoWindowTest, protected test::WindowTools {
protected:
    void TearDown() override {
        touch(QStringLiteral("upgrade-cyberduck"));
        endProgram(app);
        DemoWindowTest::TearDown();
    }

    SidebarViewModel &list() { return app->container().sidebarViewModel(); }
    QString idOf(const QString &displayName) { return test::applicationIdOf(list(), displayName); }
    // The icon of an application's row, scrolled into view.
    QQuickItem *rowIcon(QQuickWindow *window, const QString &displayName) {
        const QString id = idOf(displayName);
        QQuickItem *listView = item(window, QStringLiteral("applicationList"));
        if (!listView || id.isEmpty()) return nullptr;
        QMetaObject::invokeMethod(listView, "positionViewAtIndex", Q_ARG(int, list().applicationsModel()->rowOf(id)),
                                  Q_ARG(int, 2 /* ListView.Contain */));
        QQuickItem *row = nullptr;
        test::spinUntil([&] { return (row = item(window, QStringLiteral("applicationRow_") + id)) != nullptr; });
        return row ? find(row, QStringLiteral("rowIcon")) : nullptr;
    }
    bool select(QQuickWindow *window, const QString &displayName) {
        click(window, rowIcon(window, displayName));
        return test::spinUntil([&] { return detailShows(window, displayName); });
    }
    // Ends a refresh started from the toolbar, as a person presses it.
    bool refresh(QQuickWindow *window) {
        int changes = 0;
        const QMetaObject::Connection counting = QObject::connect(&list(), &SidebarViewModel::isDiscoveringChanged, [&] { ++changes; });
        click(window, item(window, QStringLiteral("refreshListButton")));
        const bool ended = test::spinUntil([&] { return changes >= 2 && item(window, QStringLiteral("applicationList")); }, std::chrono::seconds(30));
        QObject::disconnect(counting);
        return ended;
    }

    // An item made from `qml` (with the program's components at hand) over the window's content.
    static QQuickItem *make(QQuickWindow *window, const QString &qml) {
        QQmlEngine *engine = qmlEngine(window);
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Zendry\n" + qml.toUtf8(), QUrl(QStringLiteral("qrc:/Zendry/views/components/Probe.qml")));
        auto *made = qobject_cast<QQuickItem *>(component.create(engine->rootContext()));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        if (made) {
            // It goes with the window, before the engine.
            made->setParent(window->contentItem());
            made->setParentItem(window->contentItem());
        }
        return made;
    }
    QString iconFileOf(const QString &application) const {
        const QDir resources(demo.sandbox->applicationsDir() + QLatin1Char('/') + application + QStringLiteral(".app/Contents/Resources"));
        return resources.filePath(resources.entryList({QStringLiteral("*.icns")}).value(0));
    }
    // Puts an icon of one plain colour in place of the application's own, as an update does: the
    // new file is written beside the old one and renamed over it.
    void replaceIcon(const QString &application, const QColor &colour) const {
        const QString file = iconFileOf(application);
        QImage square(128, 128, QImage::Format_ARGB32);
        square.fill(colour);
        QFile staged(file + QStringLiteral(".new"));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        staged.write(DemoSandbox::icnsOf({square}));
        staged.close();
        ASSERT_EQ(::rename(QFile::encodeName(staged.fileName()).constData(), QFile::encodeName(file).constData()), 0);
    }
    // The icon shows `colour` on screen at its centre.
    static bool shows(QQuickWindow *window, QQuickItem *icon, const QColor &colour) {
        if (!icon) return false;
        const QColor p = window->grabWindow().pixelColor(centre(icon));
        return qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) + qAbs(p.blue() - colour.blue()) < 40;
    }
    static void collect(QQuickItem *root, const std::function<void(QQuickItem *)> &visit) {
        visit(root);
        for (QQuickItem *child : root->childItems()) collect(child, visit);
    }
    // Every icon the window has made and the images still loading.
    static int iconCount(QQuickWindow *window) {
        int n = 0;
        collect(window->contentItem(), [&](QQuickItem *i) {
            if (i->property("bundlePath").isValid() && i->property("hasIcon").isValid() && !i->property("bundlePath").toString().isEmpty()) ++n;
        });
        return n;
    }
    static int loadingImages(QQuickWindow *window) {
        int n = 0;
        collect(window->contentItem(), [&](QQuickItem *i) { n += i->inherits("QQuickImage") && i->property("status").toInt() == 2 /* Loading */; });
        return n;
    }

    // Holds the pool's one thread until released: icons asked for meanwhile wait for their turn.
    class PoolHold {
    public:
        PoolHold() {
            EXPECT_TRUE(test::spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
            auto holding = std::make_shared<QSemaphore>();
            QThreadPool::globalInstance()->start([holding, gate = m_gate] {
                holding->release();
                gate->acquire();
            });
            EXPECT_TRUE(holding->tryAcquire(1, 60000));
        }
        ~PoolHold() { release(); }
        void release() {
            if (!m_released) m_gate->release();
            m_released = true;
        }

    private:
        const test::ScopedPoolSize m_size{1};
        std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>(); // shared with the held task
        bool m_released = false;
    };

    std::unique_ptr<ZendryApp> app;
};

// A refresh reads the applications again: the list, the header and the App Store card show
// Keynote's new icon, Spotify's lost icon gives the grey tile. A second refresh with nothing
// changed decodes no icon: every one the window asks for again comes from the icons kept.
TEST_F(IconWindowTest, ARefreshShowsEachIconAsItIsOnDiskNow) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masAppIcon")) && find(window, QStringLiteral("masAppIcon"))->property("hasIcon").toBool(); }));
    EXPECT_FALSE(shows(window, item(window, QStringLiteral("headerIcon")), kGreen));
    // The list and the detail pane are built anew by a refresh; an icon that stays through it
    // (this one, over the detail pane) is asked again all the same, and never blinks meanwhile.
    QQuickItem *staying = make(window, QStringLiteral("ApplicationIcon { x: 760; y: 420; size: 64; bundlePath: \"%1\" }")
                                           .arg(list().application(idOf(QStringLiteral("Keynote")))->bundlePath));
    ASSERT_TRUE(staying);
    ASSERT_TRUE(test::spinUntil([&] { return staying->property("hasIcon").toBool(); }));
    QSignalSpy blinks(staying, SIGNAL(hasIconChanged()));

    replaceIcon(QStringLiteral("Keynote"), kGreen);
    ASSERT_TRUE(QFile::remove(iconFileOf(QStringLiteral("Spotify"))));
    ASSERT_TRUE(refresh(window));
    EXPECT_TRUE(test::spinUntil([&] { return shows(window, staying, kGreen); }, kShortly));
    EXPECT_EQ(blinks.count(), 0);
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    for (const char *name : {"headerIcon", "masAppIcon"})
        EXPECT_TRUE(test::spinUntil([&] { return shows(window, item(window, QLatin1String(name)), kGreen); }, kShortly)) << name;
    EXPECT_TRUE(test::spinUntil([&] { return shows(window, rowIcon(window, QStringLiteral("Keynote")), kGreen); }, kShortly));
    QQuickItem *spotify = rowIcon(window, QStringLiteral("Spotify"));
    ASSERT_TRUE(spotify);
    EXPECT_TRUE(test::spinUntil([&] { return item(spotify, QStringLiteral("iconFallback")) != nullptr; }));
    EXPECT_FALSE(spotify->property("hasIcon").toBool());
    EXPECT_TRUE(rowIcon(window, QStringLiteral("GIMP"))->property("hasIcon").toBool());
    screenshot(window, QStringLiteral("icons-after-refresh"));

    ApplicationIconCache &icons = ApplicationIconCache::shared();
    ApplicationIconReads &requests = ApplicationIconReads::shared();
    const int reads = icons.readCount(), asks = requests.askCount();
    ASSERT_TRUE(refresh(window));
    ASSERT_TRUE(select(window, QStringLiteral("Keynote")));
    ASSERT_TRUE(test::spinUntil([&] { return item(window, QStringLiteral("masAppIcon")) != nullptr; }));
    const int shown = iconCount(window);
    EXPECT_GE(shown, 8) << "rows, header and card";
    ASSERT_TRUE(test::spinUntil([&] { return requests.askCount() >= asks + shown && loadingImages(window) == 0; }));
    EXPECT_EQ(icons.readCount(), reads) << "nothing changed on disk: nothing decoded again";
    EXPECT_TRUE(shows(window, item(window, QStringLiteral("headerIcon")), kGreen));
}

// The update of one application reads it again, and its row and header, which stay, show the
// new icon; they go from the old picture to the new one without passing through an empty one or
// the grey tile, and no refresh of the whole list was needed.
TEST_F(IconWindowTest, AnUpdatedApplicationShowsItsNewIconInPlace) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(select(window, QStringLiteral("Cyberduck")));
    QPointer<QQuickItem> row = rowIcon(window, QStringLiteral("Cyberduck"));
    QPointer<QQuickItem> header = item(window, QStringLiteral("headerIcon"));
    ASSERT_TRUE(row && header);
    ASSERT_TRUE(test::spinUntil([&] { return row->property("hasIcon").toBool() && header->property("hasIcon").toBool(); }));
    EXPECT_FALSE(shows(window, header, kRed));
    QSignalSpy rowBlinks(row, SIGNAL(hasIconChanged()));
    QSignalSpy headerBlinks(header, SIGNAL(hasIconChanged()));
    QSignalSpy refreshes(&list(), &SidebarViewModel::isDiscoveringChanged);

    click(window, item(window, QStringLiteral("caskUpdateButton")));
    ASSERT_TRUE(test::spinUntil([&] { return logs->contains(QStringLiteral("[INFO] Upgrading cyberduck with --force")); }));
    replaceIcon(QStringLiteral("Cyberduck"), kRed);
    touch(QStringLiteral("upgrade-cyberduck"));
    const QString id = idOf(QStringLiteral("Cyberduck"));
    ASSERT_TRUE(test::spinUntil([&] { return list().application(id)->shortVersion == QStringLiteral("9.5.3"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(test::spinUntil([&] { return shows(window, row, kRed); }, kShortly));
    EXPECT_TRUE(test::spinUntil([&] { return shows(window, header, kRed); }, kShortly));
    ASSERT_TRUE(row && header) << "the same row and header";
    EXPECT_EQ(rowBlinks.count(), 0);
    EXPECT_EQ(headerBlinks.count(), 0);
    EXPECT_EQ(refreshes.count(), 0);
    screenshot(window, QStringLiteral("icons-after-update"));
}

// Every icon asked for is answered, however quickly: hundreds of icons of one bundle, whose icon
// is kept, all show it; none stays loading with neither icon nor tile.
TEST_F(IconWindowTest, EveryIconAskedForIsAnswered) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window);
    const QString path = list().application(idOf(QStringLiteral("Keynote")))->bundlePath;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QQuickItem> many(make(window, QStringLiteral("Item { Repeater { model: 400; ApplicationIcon { bundlePath: \"%1\" } } }").arg(path)));
        ASSERT_TRUE(many);
        ASSERT_TRUE(test::spinUntil([&] { return loadingImages(window) == 0; })) << loadingImages(window) << " icons still loading";
        int shown = 0;
        collect(many.get(), [&](QQuickItem *i) { shown += i->property("hasIcon").toBool(); });
        EXPECT_EQ(shown, 400);
    }
}

} // namespace

namespace {

// An icon shows the grey tile until its icon is in, also while its request waits for its turn;
// hidden before then (a list row waiting to be reused), it gives the request up and asks again
// once shown. Asked again in place, it keeps its picture until the answer is in, never the tile.
TEST_F(IconWindowTest, AnIconShowsTheTileUntilItsIconIsIn) {
    QQuickWindow *window = startProgramWithList(app);
    ASSERT_TRUE(window);
    const QString path = list().application(idOf(QStringLiteral("Keynote")))->bundlePath;
    auto status = [](QQuickItem *image) { return image->property("status").toInt(); }; // 1 Ready, 2 Loading

    auto hold = std::make_unique<PoolHold>();
    std::unique_ptr<QQuickItem> icon(make(window, QStringLiteral("ApplicationIcon { x: 760; y: 420; size: 40; bundlePath: \"%1\" }").arg(path)));
    ASSERT_TRUE(icon);
    QQuickItem *first = find(icon.get(), QStringLiteral("iconImage"));
    ASSERT_TRUE(first);
    EXPECT_EQ(status(first), 2);
    EXPECT_TRUE(item(icon.get(), QStringLiteral("iconFallback"))) << "the tile while the request waits";
    icon->setVisible(false);
    EXPECT_EQ(status(first), 0) << "hidden, it no longer waits for its icon";
    icon->setVisible(true);
    EXPECT_EQ(status(first), 2) << "shown, it asks again";
    screenshot(window, QStringLiteral("icon-waiting"), false);
    hold->release();
    ASSERT_TRUE(test::spinUntil([&] { return icon->property("hasIcon").toBool() && !item(icon.get(), QStringLiteral("iconFallback")); }));

    QSignalSpy blinks(icon.get(), SIGNAL(hasIconChanged()));
    hold = std::make_unique<PoolHold>();
    ASSERT_TRUE(QMetaObject::invokeMethod(icon.get(), "askAgain"));
    QQuickItem *spare = find(icon.get(), QStringLiteral("spareIconImage"));
    ASSERT_TRUE(spare);
    EXPECT_EQ(status(spare), 2);
    EXPECT_TRUE(icon->property("hasIcon").toBool());
    EXPECT_FALSE(item(icon.get(), QStringLiteral("iconFallback"))) << "the picture stays while it is asked again";
    hold->release();
    ASSERT_TRUE(test::spinUntil([&] { return loadingImages(window) == 0; }));
    EXPECT_TRUE(icon->property("hasIcon").toBool());
    EXPECT_EQ(blinks.count(), 0);
}

} // namespace
