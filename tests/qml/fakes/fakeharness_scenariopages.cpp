/*
 * Scripts the fake levels and store services. Scene ids arrive as doubles, exact to 2^53, and
 * become 64-bit integers.
 */
#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::setLevelsState(const QVariantMap &state)
{
    m_launcher->levelsService()->script(state);
}

void FakeHarness::setDlcState(const QVariantMap &state)
{
    m_launcher->dlcService()->script(state);
}

void FakeHarness::emitCommentPosted(double sceneId, const QString &content)
{
    emit m_launcher->levelsService()->commentPosted(qlonglong(sceneId), content);
}
