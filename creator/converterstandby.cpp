/*
 * Keeps one converter process running ahead of need and gives it away for a single job. A keeper
 * thread waits for a start request, starts the process without holding the lock, waits for its
 * ready byte and publishes it in m_ready; a conversion then moves it out with take() and passes
 * its descriptors through handJobToStandby(). The flags, m_ready and m_generation are shared under
 * m_mutex, and m_changed tells both sides of a change. A start finishing under an older generation
 * is thrown away, so callers can cancel without waiting for it.
 */
#include "converterstandby.h"

#include "converterruntime.h"
#include "converterrun.h"

#include "converter/jobchannel.h"
#include "platform/descriptorpassing.h"
#include "platform/linuxprocesssandbox.h"
#include "platform/sandboxcalls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longest a standby may take to become ready; one that takes longer is ended.
constexpr int ReadyTimeoutMs = 10000;

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct Fd
{
    int fd = -1;
    ~Fd() { closeIfOpen(fd); }
    int release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

// Returns fd unchanged when it already is at or above floor, otherwise a duplicate there, with the
// original closed. With floor 3, fd 1 becomes 3 or the next free number, while fd 5 stays 5. A
// negative fd passes through, so callers check for failure once, on the result.
int raisedTo(int fd, int floor)
{
    if (fd < 0 || fd >= floor)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
    ::close(fd);
    return moved;
}

// Whether the standby still waits for its job: alive, and nothing on its
// channel (its end closes when it exits; it writes nothing after its ready
// byte).
bool stillWaiting(StandbyConverter &standby)
{
    // Poll reports a hang-up even though only POLLIN is asked for, so a result of 0 rules out both
    // a closed peer and unexpected data.
    pollfd channel{ standby.channel, POLLIN, 0 };
    return ::poll(&channel, 1, 0) == 0 && !standby.process.waitForExit(0);
}

// Starts one standby from the sealed copy of this converter and waits until
// it is ready for its job, or until `stopped` is readable. Null, with error,
// when it could not start, failed its self-check or was stopped.
std::unique_ptr<StandbyConverter> startStandby(const QString &converterPath, ProcessSandbox &sandbox, int stopped,
                                               QString &error)
{
    SealedRuntime runtime;
    if (!acquireSealedRuntime(converterPath, runtime, error))
        return {};
    const SandboxLimits limits;
    // A duplicate, because the original descriptor belongs to the runtime copy and must stay open
    // for later runs; the Fd here closes only its own.
    Fd library{ runtime.library >= 0 ? ::fcntl(runtime.library, F_DUPFD_CLOEXEC, 3) : -1 };
    Fd nullInput{ raisedTo(::open("/dev/null", O_RDONLY | O_CLOEXEC), 3) };
    int pipeFds[2];
    int channelFds[2];
    if (library.fd < 0 || nullInput.fd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = QStringLiteral("standby: %1").arg(formatSystemError(errno));
        return {};
    }
    Fd logRead{ pipeFds[0] };
    Fd logWrite{ raisedTo(pipeFds[1], 3) };
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channelFds) != 0) {
        error = QStringLiteral("standby: %1").arg(formatSystemError(errno));
        return {};
    }
    Fd ours{ channelFds[0] };
    // Past the converter's descriptor limit, like every descriptor it is
    // handed: nothing it opens shares the number.
    Fd theirs{ raisedTo(channelFds[1], limits.openFiles) };
    if (logWrite.fd < 0 || theirs.fd < 0) {
        error = QStringLiteral("standby: %1").arg(formatSystemError(errno));
        return {};
    }
    ::fcntl(logRead.fd, F_SETFL, ::fcntl(logRead.fd, F_GETFL) | O_NONBLOCK);

    SandboxSpec spec;
    spec.program = runtime.program;
    spec.arguments = { QStringLiteral("--job-handle"), QString::number(theirs.fd), QStringLiteral("--library-handle"),
                       QString::number(library.fd) };
    spec.runtimeFolder = runtime.folder;
    spec.passedDescriptors = { theirs.fd, library.fd };
    spec.jobChannel = theirs.fd;
    spec.standardInput = nullInput.fd;
    spec.standardOutput = logWrite.fd;
    spec.standardError = logWrite.fd;
    // The smaller of the two limits applies and is recorded in the standby, since take() refuses a
    // job whose limit differs.
    spec.limits.fileSizeBytes = qMin(spec.limits.fileSizeBytes, ConverterRunLimits{}.outputCapBytes);
    spec.environment = buildMinimalEnvironment(sandbox.runtimeFolderInside(runtime.folder), error);
    if (spec.environment.isEmpty())
        return {};
    SandboxStart start = sandbox.start(spec);
    if (!start.started) {
        error = QStringLiteral("standby: %1").arg(start.error);
        return {};
    }
    // From here the standby owns the process and our ends of the channel and log, so the failure
    // returns below clean up through its destructor.
    auto standby = std::make_unique<StandbyConverter>();
    standby->process = std::move(start.process);
    standby->channel = ours.release();
    standby->log = logRead.release();
    standby->copy = runtime.copy;
    standby->fileSizeLimit = spec.limits.fileSizeBytes;
    // Only the standby holds these now.
    closeIfOpen(theirs.fd);
    closeIfOpen(library.fd);
    // With the launcher's write end closed, reading the log can reach end of file once the process
    // is gone.
    closeIfOpen(logWrite.fd);

    // When the eventfd could not be created, stopped is -1; poll skips negative descriptors and
    // leaves their revents 0, so only the channel and the timeout count.
    pollfd waits[2] = { { standby->channel, POLLIN, 0 }, { stopped, POLLIN, 0 } };
    int rc;
    do {
        rc = ::poll(waits, 2, ReadyTimeoutMs);
    } while (rc < 0 && errno == EINTR);
    // A stop wins over a ready byte that arrived together with it. A closed channel (recv gives 0)
    // or any other byte counts as a failed start.
    char byte = 0;
    if (rc > 0 && waits[1].revents == 0 && ::recv(standby->channel, &byte, 1, MSG_DONTWAIT) == 1
        && byte == driftane::ReadyByte)
        return standby;
    // Ended before its log is read, because that read goes on to the end and a live process would
    // keep the write end open.
    standby->process.kill(5000);
    if (rc > 0 && waits[1].revents != 0) {
        error = QStringLiteral("standby: stopped");
        return {};
    }
    QByteArray log;
    QString ignored;
    readConverterLog(standby->log, log, ignored, ConverterLogDrain::ToEnd);
    error = rc == 0 ? QStringLiteral("standby: not ready in time")
                    : QStringLiteral("standby: ended before its job: %1").arg(QString::fromUtf8(log).trimmed());
    return {};
}

} // namespace

StandbyConverter::~StandbyConverter()
{
    closeIfOpen(channel);
    closeIfOpen(log);
    // The process ends with its object while it still runs.
}

// The eventfd is only polled and never read here, so after the one write in stop() it stays
// readable for every later start.
ConverterStandby::ConverterStandby(SandboxFactory factory)
    : m_factory(std::move(factory))
    , m_stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_factory)
        m_factory = [] { return std::make_unique<LinuxProcessSandbox>(); };
}

ConverterStandby::~ConverterStandby()
{
    stop();
    closeIfOpen(m_stopped);
}

// The order matters: the flags are set under the lock first, then the keeper is woken both from
// its condition wait and from its poll, and only then joined. Joining with the lock held would
// deadlock, as run() needs it to finish. A second call finds nothing left to join.
void ConverterStandby::stop()
{
    std::unique_ptr<StandbyConverter> ended;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_wanted = false;
        m_startPending = false;
        ++m_generation;
        ended = std::move(m_ready);
    }
    m_changed.notify_all();
    // A start under way stops waiting for its standby, which is ended.
    if (m_stopped >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopped, &one, sizeof one);
    }
    ended.reset();
    if (m_keeper.joinable() && m_keeper.get_id() != std::this_thread::get_id())
        m_keeper.join();
}

ConverterStandby &ConverterStandby::shared()
{
    static ConverterStandby standby;
    // A start under way uses statics that exit() destroys: the keeper is
    // joined first, with the application object.
    static const bool stopsWithTheApplication = [] {
        // Runs inside a static initializer, so the routine is registered once however often
        // shared() is called.
        qAddPostRoutine([] { shared().stop(); });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return standby;
}

// The caller holds m_mutex. This only records the request; run() picks it up, and repeated
// requests before that collapse into one start.
void ConverterStandby::startLocked()
{
    if (m_quit || !m_wanted || m_starting || m_ready)
        return;
    m_startPending = true;
    // One thread starts every standby and outlives each: the kernel ends a
    // standby when the thread that started it ends, as it ends it with the
    // launcher.
    if (!m_keeper.joinable())
        m_keeper = std::thread([this] { run(); });
    m_changed.notify_all();
}

void ConverterStandby::keepReady(const QString &converterPath)
{
    std::lock_guard lock(m_mutex);
    if (converterPath.isEmpty())
        return;
    // A new path, or the first call after end(), moves the generation on, so a start still under
    // way for the old state is not published. Repeating the same path keeps the ready standby.
    if (!m_wanted || converterPath != m_converterPath) {
        m_ready.reset();
        ++m_generation;
    }
    m_wanted = true;
    m_converterPath = converterPath;
    startLocked();
}

// Unlike stop(), this leaves the keeper thread alive and does not interrupt a start under way;
// run() drops its result because the generation moved on.
void ConverterStandby::end()
{
    std::unique_ptr<StandbyConverter> ended;
    {
        std::lock_guard lock(m_mutex);
        m_wanted = false;
        m_startPending = false;
        ++m_generation;
        ended = std::move(m_ready);
    }
    m_changed.notify_all();
    // Killed and reaped outside the lock.
    ended.reset();
}

void ConverterStandby::discardReady()
{
    // Declared outside the locked block so that the process is ended on return, after the mutex is
    // released. m_wanted stays set, which lets conversionEnded() start a successor.
    std::unique_ptr<StandbyConverter> ended;
    {
        std::lock_guard lock(m_mutex);
        ended = std::move(m_ready);
    }
    m_changed.notify_all();
}

void ConverterStandby::discardIfStale(const QString &converterPath, const SealedRuntime *proven)
{
    std::unique_ptr<StandbyConverter> ended;
    {
        std::lock_guard lock(m_mutex);
        // Copies are compared by pointer, so a fresh copy made from identical files still counts
        // as a different one.
        if (m_ready && (!proven || m_ready->copy != proven->copy || converterPath != m_converterPath))
            ended = std::move(m_ready);
    }
    m_changed.notify_all();
}

void ConverterStandby::conversionEnded()
{
    std::lock_guard lock(m_mutex);
    startLocked();
}

bool ConverterStandby::waitUntilReady(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The pending flag covers the time between a request and the keeper taking it up; without it
    // this would return too early. With nothing on its way the wait ends at once.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_ready || (!m_starting && !m_startPending) || m_quit; });
    return m_ready != nullptr;
}

qint64 ConverterStandby::readyProcessId() const
{
    std::lock_guard lock(m_mutex);
    return m_ready ? qint64(m_ready->process.pid()) : 0;
}

QString ConverterStandby::lastFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::unique_ptr<StandbyConverter> ConverterStandby::take(const SealedRuntime &runtime, qint64 fileSizeLimit, int waitMs)
{
    std::unique_ptr<StandbyConverter> standby;
    {
        std::unique_lock lock(m_mutex);
        if (!m_wanted)
            return {};
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [this] { return m_ready || (!m_starting && !m_startPending) || m_quit; });
        // Taken out under the lock, so two conversions cannot get the same standby. After a
        // timeout this is null and the start goes on for a later caller.
        standby = std::move(m_ready);
    }
    m_changed.notify_all();
    if (!standby)
        return {};
    // Another copy (the converter or its library changed, or its proof), a
    // job with other limits, or a standby that died: ended, never used.
    if (standby->copy != runtime.copy || standby->fileSizeLimit != fileSizeLimit || !stillWaiting(*standby))
        return {};
    return standby;
}

void ConverterStandby::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_startPending && m_wanted && !m_ready); });
        if (m_quit)
            return;
        // Both flags change under one lock, so a waiter never sees a moment with neither set while
        // a start is on its way.
        m_startPending = false;
        m_starting = true;
        const quint64 generation = m_generation;
        const QString converterPath = m_converterPath;
        // Starting may take seconds; unlocked, end(), stop() and the waiters can go on meanwhile.
        lock.unlock();
        QString error;
        std::unique_ptr<StandbyConverter> standby;
        {
            const std::unique_ptr<ProcessSandbox> sandbox = m_factory();
            standby = startStandby(converterPath, *sandbox, m_stopped, error);
        }
        lock.lock();
        m_starting = false;
        m_failure = error;
        std::unique_ptr<StandbyConverter> unwanted;
        // Wanted alone is not enough: if a start began at generation 3 and end() then keepReady()
        // followed, m_wanted is true again but the generation is 5, so the result is dropped.
        if (standby && generation == m_generation && m_wanted && !m_quit && !m_ready)
            m_ready = std::move(standby);
        else
            unwanted = std::move(standby);
        m_changed.notify_all();
        if (unwanted) {
            lock.unlock();
            unwanted.reset();
            lock.lock();
        }
    }
}

bool handJobToStandby(StandbyConverter &standby, int input, int output, QString &error)
{
    // Built on the first job and reused for the rest of the process, including an empty result,
    // which then fails every job.
    static const QByteArray layer = [] {
        QString ignored;
        return buildJobLayerFilter(&ignored);
    }();
    const auto closeChannel = qScopeGuard([&standby] { closeIfOpen(standby.channel); });
    if (layer.isEmpty()) {
        error = QStringLiteral("standby: no job layer");
        return false;
    }
    // Magic and filter travel in one message with both descriptors, input first. The socket keeps
    // message boundaries, so the job arrives whole or not at all.
    QByteArray payload(driftane::JobMagic, sizeof driftane::JobMagic);
    payload += layer;
    const int fds[driftane::JobDescriptors] = { input, output };
    const ssize_t n = sendWithDescriptors(standby.channel, payload.constData(), size_t(payload.size()), fds,
                                          driftane::JobDescriptors);
    if (n != ssize_t(payload.size())) {
        error = QStringLiteral("standby: %1").arg(formatSystemError(errno));
        return false;
    }
    return true;
}
