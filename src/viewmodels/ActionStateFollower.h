// The state an action's buttons show while its operation runs. A running state shows at once, and
// so does cancelling: a cancel lasts until the work it stops has ended, and meanwhile the buttons
// that would start it again stay away. A state that ends the run (none, completed, error) shows
// 200 ms later, so the final progress stays readable for a moment. When the pause ends the follower shows the operation's
// state of that moment, not the one that began the pause: a run started again meanwhile keeps
// its progress row instead of bringing the buttons back.
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>

namespace zendry {

class ActionStateFollower : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Input: the operation's state by name ("none", "pending", ..., "cancelling") and its fraction
    // (below 0 when it has none).
    Q_PROPERTY(QString actionState READ actionState WRITE setActionState NOTIFY actionStateChanged)
    Q_PROPERTY(double actionFraction READ actionFraction WRITE setActionFraction NOTIFY actionFractionChanged)
    // Output: what the view shows.
    Q_PROPERTY(QString displayState READ displayState NOTIFY displayChanged)
    Q_PROPERTY(double displayFraction READ displayFraction NOTIFY displayChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY displayChanged)
    // True while a finished state waits for its pause to end.
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)

public:
    explicit ActionStateFollower(QObject *parent = nullptr);

    static constexpr int kSettleDelayMs = 200;
    static bool isActiveState(const QString &state);
    // The states that show the progress row: the running ones and cancelling.
    static bool showsProgressRow(const QString &state);

    QString actionState() const { return m_actionState; }
    void setActionState(const QString &state);
    double actionFraction() const { return m_actionFraction; }
    void setActionFraction(double fraction);
    QString displayState() const { return m_displayState; }
    double displayFraction() const { return m_displayFraction; }
    bool showsProgress() const { return showsProgressRow(m_displayState); }
    bool settling() const { return m_timer.isActive(); }

    // Shows the operation's state at once, whatever it is (the view came on screen).
    Q_INVOKABLE void showCurrent();

    void classBegin() override {}
    void componentComplete() override { showCurrent(); }

signals:
    void actionStateChanged();
    void actionFractionChanged();
    void displayChanged();
    void settlingChanged();

private:
    void setDisplay(const QString &state, double fraction);
    void settle();

    QString m_actionState = QStringLiteral("none");
    double m_actionFraction = -1.0;
    QString m_displayState = QStringLiteral("none");
    double m_displayFraction = -1.0;
    QTimer m_timer;
};

} // namespace zendry
