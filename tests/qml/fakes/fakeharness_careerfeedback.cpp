/*
 * Forwards scripted state, notices and availability to the launcher's fake recruitment service, so
 * a test can drive the career pages.
 */
#include "fakeharness.h"
#include "fakelauncher.h"

void FakeHarness::setRecruitmentState(const QVariantMap &state)
{
    m_launcher->recruitmentFake()->script(state);
}

void FakeHarness::emitRecruitmentNotice(const QString &text, bool error)
{
    emit m_launcher->recruitmentFake()->notice(text, error);
}

void FakeHarness::setRecruitmentAvailable(bool available)
{
    m_launcher->setRecruitmentAvailable(available);
}
