/*
 * Records each request, then returns the scripted refusal or, without one, really spawns the
 * process.
 */
#include "fakeprocesssandbox.h"

#include "sandboxspawn.h"

SandboxStart FakeProcessSandbox::start(const SandboxSpec &spec)
{
    m_requests.append(spec);
    if (!m_refusal.isEmpty()) {
        SandboxStart refused;
        refused.error = m_refusal;
        return refused;
    }
    return spawnSandboxed(spec, nullptr);
}
