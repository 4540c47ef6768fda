#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Running an untrusted helper program (the model converter) in isolation.
// The program gets nothing but the descriptors it is handed by number, a
// read-only view of its own folder and of the system libraries, and hard
// limits on CPU time, memory, file size, descriptors and threads.

struct SandboxLimits
{
    qint64 cpuSeconds = 60;
    qint64 memoryBytes = 512ll * 1024 * 1024;
    qint64 fileSizeBytes = 64ll * 1024 * 1024; // largest file the program may write
    int openFiles = 64;
    int threads = 1; // tasks the program may run at once, itself included
};

struct SandboxSpec
{
    QString program;              // absolute path inside runtimeFolder
    QStringList arguments;        // after the program name
    QString runtimeFolder;        // readable and executable; also the working folder
    QList<int> passedDescriptors; // stay open in the program under the same numbers
    // One of them: a standby's job channel, the one descriptor it may
    // receive on (-1: none).
    int jobChannel = -1;
    int standardInput = -1;       // descriptors for 0, 1 and 2
    int standardOutput = -1;
    int standardError = -1;
    QList<QPair<QByteArray, QByteArray>> environment; // the whole environment
    SandboxLimits limits;
};

// A started program. Ends it and reaps it when dropped while it still runs.
class SandboxedProcess
{
public:
    SandboxedProcess() = default;
    SandboxedProcess(pid_t pid, int pidFd);
    ~SandboxedProcess();
    SandboxedProcess(SandboxedProcess &&other) noexcept;
    SandboxedProcess &operator=(SandboxedProcess &&other) noexcept;
    SandboxedProcess(const SandboxedProcess &) = delete;
    SandboxedProcess &operator=(const SandboxedProcess &) = delete;

    bool isValid() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits up to timeoutMs for the program to end; true once it has ended
    // (exitCode() is then valid).
    bool waitForExit(int timeoutMs);
    bool hasExited() const { return m_exited; }
    // The exit status, or 128 plus the signal number for a program that a
    // signal ended (a CPU or file-size limit, a crash, a kill).
    int exitCode() const { return m_exitCode; }
    // The signal that ended the program, or 0 when it exited by itself.
    int terminatingSignal() const { return m_signal; }
    // Kills the program (SIGKILL) and waits up to waitMs for it to end.
    void kill(int waitMs);

private:
    void release();

    pid_t m_pid = -1;
    int m_pidFd = -1;
    bool m_exited = false;
    int m_exitCode = -1;
    int m_signal = 0;
};

struct SandboxStart
{
    bool started = false;
    QString error; // why the program could not be started in isolation
    SandboxedProcess process;
};

class ProcessSandbox
{
public:
    virtual ~ProcessSandbox() = default;
    // Starts spec.program; on any failure to isolate it, nothing runs.
    virtual SandboxStart start(const SandboxSpec &spec) = 0;
    // Where the program sees its runtime folder, for paths handed to it (its
    // working folder is that folder).
    virtual QString runtimeFolderInside(const QString &runtimeFolder) const { return runtimeFolder; }
};
