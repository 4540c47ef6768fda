#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class ConverterStandby;
class ProcessSandbox;
struct SealedRuntime;

// Outcome of one sandboxed converter run. At most one of cancelled, timedOut
// and outputTooLarge is set; then the run was killed (or, for an output past
// its cap when it ended, refused) and exited is false.
// Every launcher-side failure leaves started or exited false and fills error.
struct SandboxConversionResult
{
    bool started = false;
    bool exited = false;
    bool cancelled = false;
    bool timedOut = false;
    bool outputTooLarge = false;
    qint32 exitCode = -1;
    int signal = 0;                  // the signal that ended the converter, or 0
    bool isolationRefused = false;   // the system could not isolate the converter
    QByteArray log;   // standard output and error together, the first 64 KiB
    QString error;
    QString profileName;     // name of the run's private runtime folder
    QString containerFolder; // that folder
    bool isolationVerified = false;
};

struct ConverterRunLimits
{
    qint64 outputCapBytes = 64ll * 1024 * 1024; // a larger output is killed
    qint64 wallTimeMs = 120000;                 // a longer run is killed
    int pollMs = 100;
    int killWaitMs = 5000;
};

// "\"<program>\" --input-handle <input> --output-handle <output>".
QString converterCommandLine(const QString &program, qint64 inputHandle, qint64 outputHandle);

// While the converter runs, one slice at a time keeps the watch loop
// responsive; once it has exited, everything left in the pipe is read, so the
// log's first bytes are kept whatever the timing was.
enum class ConverterLogDrain { Slice, ToEnd };

// Drains what the log pipe holds now into log (kept to 64 KiB; the rest is
// read and dropped). A slice reads at most 32 KiB and spends about 5 ms once
// data has arrived; ToEnd reads until the pipe is empty or closed. False only
// on a read failure other than a closed pipe.
bool readConverterLog(int pipeFd, QByteArray &log, QString &error,
                      ConverterLogDrain drain = ConverterLogDrain::Slice);

// Runs the converter once on inputPath, writing the GLB to outputPath (a new
// file; it stays on disk, the caller removes its folder). The converter and
// its library are copied into a private runtime folder, checked, sealed and
// started in the sandbox with the input and output passed by descriptor
// number. stillValid is asked once per poll cycle; the run is killed when it
// answers false, when the output passes its cap, or after the wall time.
// With a standby keeper, a standby ready for the same sealed copy takes the
// job instead (the wall time then counts from the hand-over), and the next
// standby starts once the conversion has ended. Blocks the calling thread.
SandboxConversionResult convertFbxInSandbox(const QString &converterPath, const QString &inputPath,
                                            const QString &outputPath, const std::function<bool()> &stillValid,
                                            ProcessSandbox &sandbox, const ConverterRunLimits &limits = {},
                                            ConverterStandby *standby = nullptr);

// Does a launcher's one-time work for its first conversion ahead of it, so
// that the player's first import does not wait for it: proves the library's
// digest once (or finds the proof recorded for this very file) and makes the
// sealed runtime copy, or takes over the one an earlier launcher left. The
// copy is only kept: each conversion checks it again, as it checks a copy it
// made itself, and makes a new one when anything of it changed since. False,
// with error, when the converter is missing or its library is not the pinned
// one; a conversion then fails with the same reason.
bool prepareConverterRuntime(const QString &converterPath, QString *error = nullptr, SealedRuntime *prepared = nullptr);

// The same in the Linux sandbox, with the launcher's standby when one is
// kept (ConverterStandby::shared()).
SandboxConversionResult convertFbxInSandbox(const QString &converterPath, const QString &inputPath,
                                            const QString &outputPath, const std::function<bool()> &stillValid);
