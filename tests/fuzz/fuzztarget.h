#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// One fuzz target: a function that reads any bytes and must neither crash,
// hang nor trip a sanitizer, whatever they hold.
using FuzzTargetFunction = void (*)(const QByteArray &input);

// Under libFuzzer each target is a program of its own with the standard entry
// point; in the normal build all targets share one replay program that feeds
// each of them its corpus.
#ifdef TARSENN_LIBFUZZER
#define TARSENN_FUZZ_TARGET(name, function)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                     \
    {                                                                                            \
        function(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))); \
        return 0;                                                                                \
    }
#else
struct FuzzTargetRegistration
{
    FuzzTargetRegistration(const char *name, FuzzTargetFunction function);
};
#define TARSENN_FUZZ_TARGET(name, function) \
    static const FuzzTargetRegistration fuzzTargetRegistration_##function(name, function);
#endif

// An invariant of a target's result; a broken one ends the process as a
// crash would, so both the fuzzer and the corpus replay report it.
#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : FuzzSupport::invariantBroken(#condition, __FILE__, __LINE__))

namespace FuzzSupport {

[[noreturn]] void invariantBroken(const char *condition, const char *file, int line);

// name -> function of every target in this program.
QList<QPair<QString, FuzzTargetFunction>> registeredTargets();

// A private folder for the targets that need files; it lives as long as the
// process. Empty when it cannot be made.
QString scratchFolder();

// Every path below root, relative to it and sorted, hidden entries included.
QStringList treeBelow(const QString &root);

// Writes bytes to a file below the scratch folder, replacing it.
bool writeScratchFile(const QString &path, const QByteArray &bytes);

// Removes everything below the scratch folder.
void clearScratchFolder();

// The input as archive entries: records split at the three bytes 00 FF 00,
// each a name line ending in "\n" followed by the entry's bytes. A record
// without a line break is an entry of that name with no bytes.
QList<QPair<QString, QByteArray>> archiveRecords(const QByteArray &input);

// Splits the input at the first line break: the line (without "\r") and the
// rest.
QPair<QByteArray, QByteArray> firstLine(const QByteArray &input);

// Points settings, application data and the data-protection key into the
// scratch folder; call once before the first target runs.
void initialise();

} // namespace FuzzSupport
