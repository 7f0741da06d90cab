// What the QML engine warns of while a window test runs, collected so the test can say none came.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace zendry::test {

// Collects the warnings of the QML engine (from any thread) while it lives; they still reach the
// handler that was installed before.
class QmlWarnings {
public:
    QmlWarnings() {
        QMutexLocker lock(&mutex());
        collected().clear();
        m_previous = qInstallMessageHandler(&QmlWarnings::handle);
        previous() = m_previous;
    }
    ~QmlWarnings() { qInstallMessageHandler(m_previous); }
    QStringList all() const {
        QMutexLocker lock(&mutex());
        return collected();
    }
    void clear() {
        QMutexLocker lock(&mutex());
        collected().clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        const QLatin1String category(context.category ? context.category : "");
        const bool fromQml = category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
                             message.startsWith(QLatin1String("QML ")) || message.contains(QLatin1String(".qml:"));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
            QMutexLocker lock(&mutex());
            collected() << message;
        }
        if (previous()) previous()(type, context, message);
    }
    static QMutex &mutex() {
        static QMutex m;
        return m;
    }
    static QStringList &collected() {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace zendry::test
