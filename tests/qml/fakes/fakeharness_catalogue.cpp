/*
 * Forwards scripted catalogue values to the fake launcher, which merges them.
 */
#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::setCatalogueState(const QVariantMap &state)
{
    m_launcher->scriptCatalogue(state);
}
