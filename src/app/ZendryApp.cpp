#include "app/ZendryApp.h"

#include "app/AppState.h"
#include "app/DependencyContainer.h"
#include "app/ThemeController.h"
#include "platform/MainBundle.h"
#include "platform/SelfUpdater.h"
#include "services/Logger.h"
#include "viewmodels/AppViewModel.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/CaskViewModel.h"
#include "viewmodels/CheckForUpdatesViewModel.h"
#include "viewmodels/DetailViewModel.h"
#include "viewmodels/ListPresenter.h"
#include "viewmodels/SettingsPresenter.h"
#include "viewmodels/SettingsViewModel.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/SymbolTable.h"
#include "viewmodels/UpdateViewModel.h"
#include "viewmodels/ViewModelTypes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickImageProvider>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>

namespace zendry {

const QString ZendryApp::kMainWindowUrl = QStringLiteral("qrc:/Zendry/views/main/MainWindow.qml");
const QString ZendryApp::kSettingsWindowUrl = QStringLiteral("qrc:/Zendry/views/settings/SettingsWindow.qml");

namespace {
void registerQmlTypesOnce() {
    static const bool done = [] {
        qmlRegisterUncreatableType<AppState>("Zendry.State", 1, 0, "AppState", QStringLiteral("AppState comes from the application"));
        registerViewModelTypes();
        qmlRegisterUncreatableType<platform::SelfUpdater>("Zendry.State", 1, 0, "SelfUpdater",
                                                          QStringLiteral("SelfUpdater comes from the application"));
        return true;
    }();
    (void)done;
}

// "image://programicon/" is the program's own icon, as the About pane shows it.
class ProgramIconProvider : public QQuickImageProvider {
public:
    static constexpr const char *kId = "programicon";
    ProgramIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &, QSize *size, const QSize &requestedSize) override {
        const int side = qMax(requestedSize.width(), requestedSize.height()) > 0 ? qMax(requestedSize.width(), requestedSize.height()) : 256;
        QImage image = platform::applicationIconImage(side);
        if (size) *size = image.size();
        return image;
    }
};
} // namespace

ZendryApp::ZendryApp(QObject *parent) : QObject(parent) {
    // Long-lived objects are made here, once; the windows only read them.
    m_container = std::make_unique<DependencyContainer>();
    m_updater = std::make_unique<platform::SelfUpdater>(m_container->logger());
    m_checkForUpdatesViewModel = std::make_unique<CheckForUpdatesViewModel>(*m_updater);
    m_themeController = std::make_unique<ThemeController>();
    m_symbols = std::make_unique<SymbolTable>();
    m_listPresenter = std::make_unique<ListPresenter>(m_container->sidebarViewModel(), m_container->updateViewModel(),
                                                      m_container->appState(), m_container->detailViewModel(),
                                                      m_container->logger());
    m_settingsPresenter = std::make_unique<SettingsPresenter>(m_container->settingsViewModel(), m_container->logger());
    m_iconChecks = std::make_unique<ApplicationIconChecks>(m_container->sidebarViewModel(), m_container->updateViewModel());
    if (QGuiApplication::windowIcon().isNull())
        QGuiApplication::setWindowIcon(platform::applicationIcon());

    registerQmlTypesOnce();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->addImageProvider(QLatin1String(ApplicationIconProvider::kId), new ApplicationIconProvider);
    m_engine->addImageProvider(QLatin1String(ProgramIconProvider::kId), new ProgramIconProvider);
    QQmlContext *context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("zendryApp"), this);
    context->setContextProperty(QStringLiteral("appState"), &m_container->appState());
    context->setContextProperty(QStringLiteral("checkForUpdatesViewModel"), m_checkForUpdatesViewModel.get());
    context->setContextProperty(QStringLiteral("selfUpdater"), m_updater.get());
    context->setContextProperty(QStringLiteral("themeController"), m_themeController.get());
    context->setContextProperty(QStringLiteral("sidebarViewModel"), &m_container->sidebarViewModel());
    context->setContextProperty(QStringLiteral("settingsViewModel"), &m_container->settingsViewModel());
    context->setContextProperty(QStringLiteral("updateViewModel"), &m_container->updateViewModel());
    context->setContextProperty(QStringLiteral("listPresenter"), m_listPresenter.get());
    context->setContextProperty(QStringLiteral("settingsPresenter"), m_settingsPresenter.get());
    context->setContextProperty(QStringLiteral("symbols"), m_symbols.get());
    context->setContextProperty(QStringLiteral("applicationIconChecks"), m_iconChecks.get());
    context->setContextProperty(QStringLiteral("appViewModel"), &m_container->appViewModel());
    context->setContextProperty(QStringLiteral("detailViewModel"), &m_container->detailViewModel());
    context->setContextProperty(QStringLiteral("caskViewModel"), &m_container->caskViewModel());
}

ZendryApp::~ZendryApp() {
    // Windows go first, while everything they read still exists.
    delete m_settingsWindow.data();
    delete m_mainWindow.data();
    m_engine.reset();
    m_iconChecks.reset();
    m_settingsPresenter.reset();
    m_listPresenter.reset();
    m_symbols.reset();
    m_themeController.reset();
    m_checkForUpdatesViewModel.reset();
    m_updater.reset();
    m_container.reset();
}

bool ZendryApp::load() {
    // Made through a component rather than the application engine's load(), which would first look
    // for translation files next to the window's file: there are none, and the look costs the first
    // frame.
    if (!m_mainWindow) {
        m_mainWindow = createWindow(kMainWindowUrl, QStringLiteral("main window"));
        if (m_mainWindow) {
            m_mainWindow->installEventFilter(this);
            // What QML makes asynchronously (a Loader marked so, the rows a list view keeps ready
            // beyond those in view) is made a part at a time between the main window's frames. A
            // window made from a component has no say in that until it is installed: without it,
            // all of it was made at once, in the pass that asked for it.
            if (!m_engine->incubationController()) m_engine->setIncubationController(m_mainWindow->incubationController());
        }
    }
    return m_mainWindow != nullptr;
}

QQuickWindow *ZendryApp::createWindow(const QString &url, const QString &what) {
    QQmlComponent component(m_engine.get(), QUrl(url));
    QObject *object = component.create(m_engine->rootContext());
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        m_container->logger().error(QStringLiteral("Failed to open the %1: %2").arg(what, component.errorString()));
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

bool ZendryApp::eventFilter(QObject *watched, QEvent *event) {
    // Closing the main window ends the program, as desktop programs here do: the settings window
    // goes with it, so no window is left without a way back to the main one, and the application
    // quits with its last window.
    if (event->type() == QEvent::Close && watched == m_mainWindow && m_settingsWindow) m_settingsWindow->close();
    return QObject::eventFilter(watched, event);
}

void ZendryApp::quit() {
    if (m_mainWindow) m_mainWindow->close();
}

QString ZendryApp::version() const { return platform::SelfUpdater::currentVersion(); }

void ZendryApp::openWindow(const QString &id) {
    if (id != QLatin1String("settings")) return;
    if (!m_settingsWindow) {
        m_settingsWindow = createWindow(kSettingsWindowUrl, QStringLiteral("settings window"));
        if (!m_settingsWindow) return;
        // Centred on the screen of the main window.
        QScreen *screen = mainWindow() ? mainWindow()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            m_settingsWindow->setPosition(area.center() - QPoint(m_settingsWindow->width() / 2, m_settingsWindow->height() / 2));
        }
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->requestActivate();
}

} // namespace zendry
