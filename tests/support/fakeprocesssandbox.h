#pragma once

#include "platform/processsandbox.h"

#include <QList>
#include <QString>

// For tests: starts the program without any isolation (or refuses to start,
// when told to), and records every request. The descriptors, environment and
// working folder are handed over as the real sandbox hands them.
class FakeProcessSandbox final : public ProcessSandbox
{
public:
    SandboxStart start(const SandboxSpec &spec) override;

    // When set, start() fails with this text and runs nothing, as when the
    // kernel refuses the isolation.
    void refuseWith(const QString &error) { m_refusal = error; }

    const QList<SandboxSpec> &requests() const { return m_requests; }

private:
    QString m_refusal;
    QList<SandboxSpec> m_requests;
};
