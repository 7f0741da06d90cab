#include "app/ZendryApp.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZendryPlugin)

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Zendry"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZENDRY_VERSION));
    zendry::ZendryApp zendryApp;
    if (!zendryApp.load()) return 1;
    return app.exec();
}
