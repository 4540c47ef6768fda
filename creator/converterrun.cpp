#include "converterrun.h"

#include "converterlocation.h"
#include "converterruntime.h"
#include "converterstandby.h"

#include "platform/linuxprocesssandbox.h"
#include "platform/processsandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxInputBytes = 128ll * 1024 * 1024;
constexpr qsizetype LogCap = 65536;
constexpr qsizetype DrainCap = 32768;

class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

// Descriptors handed to the child keep numbers above the standard three.
int raised(int fd, int floor = 3)
{
    if (fd < 0 || fd >= floor)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
    ::close(fd);
    return moved;
}

// The input and output get numbers past the converter's descriptor limit:
// nothing it opens can share a number with them, and the sandbox maps as
// code only what the converter opened itself, never the model's bytes.
int raisedPastLimit(int fd)
{
    return raised(fd, SandboxLimits{}.openFiles);
}

} // namespace

QString converterCommandLine(const QString &program, qint64 inputHandle, qint64 outputHandle)
{
    // One substitution pass: a "%2" inside the path stays as it is.
    return QStringLiteral("\"%1\" --input-handle %2 --output-handle %3")
        .arg(program, QString::number(inputHandle), QString::number(outputHandle));
}

bool readConverterLog(int pipeFd, QByteArray &log, QString &error, ConverterLogDrain drain)
{
    // No pipe holds more than a mebibyte; with every writer gone, that much
    // reaches the end.
    const qsizetype cap = drain == ConverterLogDrain::Slice ? DrainCap : qsizetype(1) << 20;
    qsizetype total = 0;
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (total == 0 || drain == ConverterLogDrain::ToEnd || timer.elapsed() < 5) {
        const qsizetype want = qMin<qsizetype>(sizeof buffer, cap - total);
        const ssize_t n = ::read(pipeFd, buffer, size_t(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            error = QStringLiteral("无法读取 FBX 转换器日志：%1").arg(formatSystemError(errno));
            return false;
        }
        if (n == 0)
            return true; // every writer has closed
        total += n;
        const qsizetype room = LogCap - log.size();
        if (room > 0)
            log.append(buffer, qMin<qsizetype>(room, n));
        if (total >= cap)
            return true;
    }
    return true;
}

namespace {

// Watches a started converter until it ends, or kills it when its output
// passes the cap, when stillValid answers false or after the wall time,
// which counts from here.
void watchConversion(SandboxedProcess &process, int logRead, int output, const std::function<bool()> &stillValid,
                     const ConverterRunLimits &limits, SandboxConversionResult &result)
{
    QElapsedTimer clock;
    clock.start();

    const auto kill = [&] { process.kill(limits.killWaitMs); };
    // The output's size against its cap; false (with the result filled in)
    // when it is past it or cannot be read.
    const auto outputWithinCap = [&] {
        struct stat outputInfo{};
        if (::fstat(output, &outputInfo) != 0) {
            result.error = QStringLiteral("无法监控 FBX 转换输出大小：%1").arg(formatSystemError(errno));
            return false;
        }
        result.outputTooLarge = outputInfo.st_size > limits.outputCapBytes;
        return !result.outputTooLarge;
    };
    for (;;) {
        if (!readConverterLog(logRead, result.log, result.error)) {
            kill();
            return;
        }
        if (!outputWithinCap()) {
            kill();
            return;
        }
        if (stillValid && !stillValid()) {
            result.cancelled = true;
            kill();
            return;
        }
        if (clock.elapsed() > limits.wallTimeMs) {
            result.timedOut = true;
            kill();
            return;
        }
        // Wake for new log bytes as well as for the end of the process.
        pollfd logPoll{ logRead, POLLIN, 0 };
        ::poll(&logPoll, 1, 0);
        if (process.waitForExit((logPoll.revents & POLLIN) ? 0 : limits.pollMs)) {
            if (!readConverterLog(logRead, result.log, result.error, ConverterLogDrain::ToEnd))
                return;
            // It may have written past the cap since the last look, as a
            // converter outside this sandbox's file-size limit could.
            if (!outputWithinCap())
                return;
            // The output is a staging file, read back at once and removed
            // with its folder: what the converter wrote is already visible
            // here, and flushing it to disk would only wait for the disk.
            result.exitCode = process.exitCode();
            result.signal = process.terminatingSignal();
            result.exited = true;
            return;
        }
    }
}

} // namespace

SandboxConversionResult convertFbxInSandbox(const QString &converterPath, const QString &inputPath,
                                            const QString &outputPath, const std::function<bool()> &stillValid,
                                            ProcessSandbox &sandbox, const ConverterRunLimits &limits,
                                            ConverterStandby *standby)
{
    // Whatever happens to this conversion, the next standby starts after it.
    const auto next = qScopeGuard([standby] {
        if (standby)
            standby->conversionEnded();
    });
    SandboxConversionResult result;
    const QString libraryPath = QDir(QFileInfo(converterPath).absolutePath()).filePath(converterLibraryName());
    if (!isPlainFile(converterPath) || !isPlainFile(libraryPath)) {
        result.error = QStringLiteral("FBX 转换组件或固定版本 Assimp 运行库无效");
        return result;
    }

    Descriptor input(raisedPastLimit(::open(QFile::encodeName(inputPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)));
    if (!input.valid()) {
        result.error = QStringLiteral("无法打开 FBX 隔离输入句柄：%1").arg(formatSystemError(errno));
        return result;
    }
    struct stat inputInfo{};
    if (::fstat(input.get(), &inputInfo) != 0 || !S_ISREG(inputInfo.st_mode) || inputInfo.st_size < 1
        || inputInfo.st_size > MaxInputBytes) {
        result.error = QStringLiteral("FBX 输入必须是 1 字节到 128 MiB 的普通文件");
        return result;
    }
    Descriptor output(raisedPastLimit(::open(QFile::encodeName(outputPath).constData(),
                                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)));
    if (!output.valid()) {
        result.error = QStringLiteral("无法创建唯一的 GLB 隔离输出句柄：%1").arg(formatSystemError(errno));
        return result;
    }
    Descriptor nullInput(raised(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    if (!nullInput.valid()) {
        result.error = QStringLiteral("无法创建隔离标准输入：%1").arg(formatSystemError(errno));
        return result;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("无法创建隔离日志管道：%1").arg(formatSystemError(errno));
        return result;
    }
    Descriptor logRead(pipeFds[0]);
    Descriptor logWrite(raised(pipeFds[1]));
    ::fcntl(logRead.get(), F_SETFL, ::fcntl(logRead.get(), F_GETFL) | O_NONBLOCK);

    // The sealed copy of the converter and its library, kept between runs
    // and checked before each.
    SealedRuntime runtime;
    if (!acquireSealedRuntime(converterPath, runtime, result.error)) {
        // Nothing proven to run: a standby started earlier is not used either.
        if (standby)
            standby->discardReady();
        return result;
    }
    result.profileName = QFileInfo(runtime.folder).fileName();
    result.containerFolder = runtime.folder;

    const qint64 fileSizeLimit = qMin(SandboxLimits{}.fileSizeBytes, limits.outputCapBytes);
    // A standby started ahead from this very copy takes the job; the wall
    // time counts from the hand-over. Without one (or when it is gone), the
    // converter starts as usual.
    if (std::unique_ptr<StandbyConverter> ready = standby ? standby->take(runtime, fileSizeLimit) : nullptr) {
        QString handError;
        if (handJobToStandby(*ready, input.get(), output.get(), handError)) {
            result.started = true;
            result.isolationVerified = true;
            input.reset();
            watchConversion(ready->process, ready->log, output.get(), stillValid, limits, result);
            return result;
        }
    }

    // The converter loads the library through this descriptor, so what it
    // loads is the file whose digest was proven, not whatever the name
    // leads to by then.
    Descriptor library(runtime.library >= 0 ? ::fcntl(runtime.library, F_DUPFD_CLOEXEC, 3) : -1);
    if (!library.valid()) {
        result.error = QStringLiteral("无法打开 FBX 转换组件的 Assimp 运行库：%1").arg(formatSystemError(errno));
        return result;
    }

    SandboxSpec spec;
    spec.program = runtime.program;
    spec.arguments = { QStringLiteral("--input-handle"), QString::number(input.get()),
                       QStringLiteral("--output-handle"), QString::number(output.get()),
                       QStringLiteral("--library-handle"), QString::number(library.get()) };
    spec.runtimeFolder = runtime.folder;
    spec.passedDescriptors = { input.get(), output.get(), library.get() };
    spec.standardInput = nullInput.get();
    spec.standardOutput = logWrite.get();
    spec.standardError = logWrite.get();
    // The kernel holds the output to the cap: no write goes past it.
    spec.limits.fileSizeBytes = fileSizeLimit;
    spec.environment = buildMinimalEnvironment(sandbox.runtimeFolderInside(runtime.folder), result.error);
    if (spec.environment.isEmpty())
        return result;

    SandboxStart start = sandbox.start(spec);
    if (!start.started) {
        result.error = QStringLiteral("无法在 AppContainer 中启动 FBX 转换器：%1").arg(start.error);
        result.isolationRefused = true;
        return result;
    }
    result.started = true;
    result.isolationVerified = true;

    // Only the child holds these now; the output stays open for watching.
    logWrite.reset();
    nullInput.reset();
    input.reset();
    library.reset();
    watchConversion(start.process, logRead.get(), output.get(), stillValid, limits, result);
    return result;
}

bool prepareConverterRuntime(const QString &converterPath, QString *error, SealedRuntime *prepared)
{
    QString reason;
    SealedRuntime runtime;
    const bool ok = !converterPath.isEmpty() && acquireSealedRuntime(converterPath, runtime, reason);
    if (!ok && error)
        *error = converterPath.isEmpty() ? QStringLiteral("未安装 Creator FBX 转换组件，请修复或重新安装启动器") : reason;
    if (ok && prepared)
        *prepared = runtime;
    return ok;
}

SandboxConversionResult convertFbxInSandbox(const QString &converterPath, const QString &inputPath,
                                            const QString &outputPath, const std::function<bool()> &stillValid)
{
    LinuxProcessSandbox sandbox;
    return convertFbxInSandbox(converterPath, inputPath, outputPath, stillValid, sandbox, {},
                               &ConverterStandby::shared());
}
