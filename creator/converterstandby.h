#pragma once

#include "platform/processsandbox.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct ConverterRuntimeCopy;
struct SealedRuntime;

// A converter started ahead of the player's next import: isolated, its
// self-check passed and its library loaded exactly as for a conversion, it
// waits on its job channel for one job (the model and the GLB, passed as
// descriptors) and exits after it. A conversion that finds one ready for the
// very runtime copy it checked hands it the job instead of starting a
// converter; one that finds none, or one that died or was started from
// another copy, starts a converter the usual way.
struct StandbyConverter
{
    SandboxedProcess process;
    int channel = -1; // the launcher's end of the job channel
    int log = -1;     // read end of its standard output and error, non-blocking
    std::shared_ptr<const ConverterRuntimeCopy> copy; // the copy it runs from, kept while it lives
    qint64 fileSizeLimit = 0;
    ~StandbyConverter();
};

class ConverterStandby
{
public:
    using SandboxFactory = std::function<std::unique_ptr<ProcessSandbox>()>;
    // Standbys start in the sandbox the factory makes (the Linux sandbox
    // without one).
    explicit ConverterStandby(SandboxFactory factory = {});
    ~ConverterStandby();
    ConverterStandby(const ConverterStandby &) = delete;
    ConverterStandby &operator=(const ConverterStandby &) = delete;

    // A project is open: keep one standby for this converter, starting it in
    // the background unless one is ready or on its way.
    void keepReady(const QString &converterPath);
    // No project is open any more: the standby ends, none starts again until
    // keepReady.
    void end();
    // A conversion ended: while a standby is wanted, the next one starts.
    void conversionEnded();
    // For good: the standby ends, a start under way is ended and waited for,
    // none starts again. The shared one stops when the application object
    // goes and stays stopped for the rest of the process. One thread at a
    // time.
    void stop();

    // Waits until a standby is ready (true) or none is on its way.
    bool waitUntilReady(int timeoutMs);
    // The ready standby's process id, or 0.
    qint64 readyProcessId() const;
    // Why the last standby did not become ready (empty when it did).
    QString lastFailure() const;

    // The ready standby, when it runs from exactly this runtime copy, with
    // this file-size limit, and is still alive and waiting; a standby still
    // starting is waited for up to waitMs. A standby that does not fit is
    // ended. Null when there is none to use.
    std::unique_ptr<StandbyConverter> take(const SealedRuntime &runtime, qint64 fileSizeLimit, int waitMs = 10000);

    // Ends the ready standby (a new one starts after the next conversion).
    void discardReady();
    // Ends the ready standby when it does not run from `proven`, the copy
    // just checked for this converter (the converter, its library or the
    // copy's proof changed), or when none could be proven (null).
    void discardIfStale(const QString &converterPath, const SealedRuntime *proven);

    // The launcher's own.
    static ConverterStandby &shared();

private:
    void run();
    void startLocked();

    SandboxFactory m_factory;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_keeper; // starts the standbys; lives as long as they may (they die with the thread that started them)
    QString m_converterPath;
    std::unique_ptr<StandbyConverter> m_ready;
    QString m_failure;
    quint64 m_generation = 0; // moves on whenever what is wanted changes
    bool m_wanted = false;
    bool m_startPending = false;
    bool m_starting = false;
    bool m_quit = false;
    int m_stopped = -1; // readable once stopped: wakes a start waiting for its standby
};

// Hands the job to a standby: the model to read and the GLB to write as
// descriptors, with the job layer of its system-call filter. Closes the
// launcher's end of the channel in every case. False, with error, when the
// standby could not take it (it is gone); then it has received nothing.
bool handJobToStandby(StandbyConverter &standby, int input, int output, QString &error);
