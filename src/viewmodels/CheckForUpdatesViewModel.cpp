#include "viewmodels/CheckForUpdatesViewModel.h"

#include "platform/SelfUpdater.h"

namespace zendry {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(platform::Updater &updater, QObject *parent)
    : QObject(parent), m_updater(updater), m_canCheckForUpdates(updater.canCheckForUpdates()) {
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CheckForUpdatesViewModel::poll);
    m_timer.start();
}

void CheckForUpdatesViewModel::poll() {
    const bool can = m_updater.canCheckForUpdates();
    if (can == m_canCheckForUpdates) return;
    m_canCheckForUpdates = can;
    emit canCheckForUpdatesChanged();
}

void CheckForUpdatesViewModel::checkForUpdates() {
    if (m_updater.canCheckForUpdates()) m_updater.checkForUpdates();
}

} // namespace zendry
