// The player centre and account dialog members of the fake controller: each
// call is recorded with its arguments; the values come from
// FakeHarness::setLauncherState, the wallet from setRevenueWallet.
#include "fakelauncher.h"

// Records what the wallet, the player forms and the LAN settings are asked to do, without doing
// it. The wallet is a child of the launcher and reports to it through record(), while the
// launcher's own methods append to m_calls directly. Only script() and setRememberWindowSize()
// change a value and signal it.
FakeRevenueWallet::FakeRevenueWallet(FakeLauncher *launcher)
    : QObject(launcher)
    , m_launcher(launcher)
{
}

void FakeRevenueWallet::refresh()
{
    m_launcher->record(QStringLiteral("revenueWallet.refresh"));
}

void FakeRevenueWallet::loadMore()
{
    m_launcher->record(QStringLiteral("revenueWallet.loadMore"));
}

void FakeRevenueWallet::script(const QVariantMap &state)
{
    // Replaces the whole state, so a key left out of this map is gone afterwards.
    m_state = state;
    emit changed();
}

void FakeLauncher::submitPlayerNameChange(const QString &playerName, const QString &reason)
{
    m_calls.append(QStringLiteral("submitPlayerNameChange:%1|%2").arg(playerName, reason));
}

void FakeLauncher::resetPlayerGameData(const QString &confirmationAccount)
{
    m_calls.append(QStringLiteral("resetPlayerGameData:%1").arg(confirmationAccount));
}

void FakeLauncher::setRememberWindowSize(bool remember)
{
    m_calls.append(QStringLiteral("setRememberWindowSize:%1").arg(remember ? QStringLiteral("true") : QStringLiteral("false")));
    // The call is already recorded at this point: setting the same value twice gives two records,
    // but no second windowSizeChanged.
    if (m_rememberWindowSize == remember)
        return;
    m_rememberWindowSize = remember;
    emit windowSizeChanged();
}

void FakeLauncher::setLanEnabled(bool enabled)
{
    m_calls.append(QStringLiteral("setLanEnabled:%1").arg(enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeLauncher::setLanPort(int port)
{
    m_calls.append(QStringLiteral("setLanPort:%1").arg(port));
}

void FakeLauncher::copyLanUrl()
{
    m_calls.append(QStringLiteral("copyLanUrl"));
}
