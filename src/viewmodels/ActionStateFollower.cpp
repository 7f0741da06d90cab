/*
 * Turns the operation's state and fraction, written by the view, into the state and fraction it
 * shows. setActionState shows progress-row states at once and sends ending states through the
 * single-shot timer, whose timeout calls settle. setDisplay is the only writer of the shown pair
 * and emits displayChanged only when that pair changes.
 */
#include "viewmodels/ActionStateFollower.h"

namespace zendry {

ActionStateFollower::ActionStateFollower(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettleDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ActionStateFollower::settle);
}

bool ActionStateFollower::isActiveState(const QString &state) {
    return state == QLatin1String("pending") || state == QLatin1String("initializing") || state == QLatin1String("downloading") ||
           state == QLatin1String("extracting") || state == QLatin1String("installing");
}

bool ActionStateFollower::showsProgressRow(const QString &state) { return isActiveState(state) || state == QLatin1String("cancelling"); }

void ActionStateFollower::setActionState(const QString &state) {
    if (state == m_actionState) return;
    m_actionState = state;
    emit actionStateChanged();
    if (showsProgressRow(state)) {
        setDisplay(m_actionState, m_actionFraction);
        return;
    }
    const bool wasSettling = m_timer.isActive();
    // Starting an active timer restarts it, so a second ending state within the pause delays
    // settling again rather than adding a second timeout.
    m_timer.start(); // a later ending restarts the pause; the latest state lands when it ends
    if (!wasSettling) emit settlingChanged();
}

void ActionStateFollower::setActionFraction(double fraction) {
    if (fraction == m_actionFraction) return;
    m_actionFraction = fraction;
    emit actionFractionChanged();
    // Fraction changes reach the display only while the shown state is this running state; during
    // a pause or while cancelling, the shown fraction stays where it was.
    if (isActiveState(m_actionState) && m_displayState == m_actionState) setDisplay(m_actionState, m_actionFraction);
}

void ActionStateFollower::showCurrent() {
    // Read before stop(), since isActive() is false afterwards and settlingChanged would otherwise
    // never fire for a pause cut short.
    const bool wasSettling = m_timer.isActive();
    m_timer.stop();
    setDisplay(m_actionState, m_actionFraction);
    if (wasSettling) emit settlingChanged();
}

void ActionStateFollower::settle() {
    setDisplay(m_actionState, m_actionFraction);
    emit settlingChanged();
}

void ActionStateFollower::setDisplay(const QString &state, double fraction) {
    if (state == m_displayState && fraction == m_displayFraction) return;
    m_displayState = state;
    m_displayFraction = fraction;
    emit displayChanged();
}

} // namespace zendry
