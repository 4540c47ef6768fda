// Scripting of the player centre and account dialogs' fake state.
#include "fakeharness.h"

#include "fakelauncher.h"

void FakeHarness::setRevenueWallet(const QVariantMap &state)
{
    m_launcher->fakeRevenueWallet()->script(state);
}

void FakeHarness::completePlayerNameOperation(bool appliedImmediately, const QString &message)
{
    emit m_launcher->playerNameOperationCompleted(appliedImmediately, message);
}

void FakeHarness::failBrowserOpen(const QString &url)
{
    emit m_launcher->browserOpenFailed(url);
}
