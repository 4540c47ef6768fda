// Quiz dialogs: the contribution signals with arguments, which the generic
// emitLauncherSignal cannot send.
#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::emitQuizContributionSaved(const QVariantMap &question)
{
    m_launcher->emitQuizContributionSaved(question);
}

void FakeHarness::emitQuizContributionDeleted(int id)
{
    m_launcher->emitQuizContributionDeleted(id);
}
