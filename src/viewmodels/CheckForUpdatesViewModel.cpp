#include "viewmodels/CheckForUpdatesViewModel.h"

#include "platform/SelfUpdater.h"

#include <QPointer>

namespace zendry {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(platform::Updater &updater, QObject *parent)
    : QObject(parent), m_updater(updater), m_canCheckForUpdates(updater.canCheckForUpdates()) {
    poll(this, m_poll); // not kept: it ends with this object or its token
}

CheckForUpdatesViewModel::~CheckForUpdatesViewModel() { m_poll.cancel(); }

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool can) {
    if (can == m_canCheckForUpdates) return;
    m_canCheckForUpdates = can;
    emit canCheckForUpdatesChanged();
}

QCoro::Task<> CheckForUpdatesViewModel::poll(QPointer<CheckForUpdatesViewModel> self, async::CancellationToken token) {
    while (!token.isCancelled() && self) {
        self->setCanCheckForUpdates(self->m_updater.canCheckForUpdates());
        co_await async::sleep(kPollInterval, token); // a cut-short pause ends the loop at its test
    }
}

void CheckForUpdatesViewModel::checkForUpdates() {
    if (m_updater.canCheckForUpdates()) m_updater.checkForUpdates();
}

} // namespace zendry
