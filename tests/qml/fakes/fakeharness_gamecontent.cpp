/*
 * Forwards scripted game content values to the fake launcher.
 */
#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::setGameContentState(const QVariantMap &state)
{
    m_launcher->scriptGameContent(state);
}
