#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::setCreatorPageState(const QVariantMap &state)
{
    m_launcher->scriptCreatorPage(state);
}

QVariantList FakeHarness::creatorSaves() const
{
    return m_launcher->creatorSaves();
}

void FakeHarness::setCreatorApplicationState(const QVariantMap &state)
{
    m_launcher->creatorApplicationService()->script(state);
}

void FakeHarness::emitCreatorApplicationSubmitted()
{
    emit m_launcher->creatorApplicationService()->submitted();
}

QVariantList FakeHarness::creatorApplicationSubmissions() const
{
    return m_launcher->creatorApplicationService()->submissions();
}
