/*
 * Gives the fuzz targets what they share: registration, failure reporting, a scratch folder and
 * the splitting of input into lines and archive entries. In the replay build, registrations fill
 * the target table during static initialisation and registeredTargets hands out a copy; under
 * libFuzzer that table stays empty. The scratch folder is created on first use and shared by the
 * whole process. initialise must run before the first target: LLVMFuzzerInitialize calls it under
 * libFuzzer, and the replay program has to call it itself.
 */
#include "fuzztarget.h"

#include "platform/dataprotection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A function-local static, because registrations run from static objects in other source files,
// whose order of construction against a global table here would not be fixed.
QList<QPair<QString, FuzzTargetFunction>> &fuzzTargetTable()
{
    static QList<QPair<QString, FuzzTargetFunction>> table;
    return table;
}

QTemporaryDir &fuzzScratchDirectory()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarsenn-fuzz-XXXXXX"));
    return folder;
}

} // namespace

#ifndef TARSENN_LIBFUZZER
FuzzTargetRegistration::FuzzTargetRegistration(const char *name, FuzzTargetFunction function)
{
    fuzzTargetTable().append({QString::fromLatin1(name), function});
}
#endif

namespace FuzzSupport {

void invariantBroken(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "fuzz invariant broken: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

QList<QPair<QString, FuzzTargetFunction>> registeredTargets()
{
    return fuzzTargetTable();
}

QStringList treeBelow(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

QString scratchFolder()
{
    QTemporaryDir &folder = fuzzScratchDirectory();
    return folder.isValid() ? folder.path() : QString();
}

bool writeScratchFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

void clearScratchFolder()
{
    const QString root = scratchFolder();
    // QDir takes an empty path as the current directory, so going on would delete the files there.
    if (root.isEmpty())
        return;
    const QDir folder(root);
    // The data-protection key and the XDG folders stay; everything the
    // targets made goes.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String("keys") || entry.fileName() == QLatin1String("xdg"))
            continue;
        // A link to a folder is removed as a link; removeRecursively would empty the folder it
        // points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QList<QPair<QString, QByteArray>> archiveRecords(const QByteArray &input)
{
    // The length is given because the first byte is zero, and a plain C string would end there.
    static const QByteArray separator("\x00\xff\x00", 3);
    QList<QPair<QString, QByteArray>> records;
    qsizetype start = 0;
    // The <= lets empty input give one record, with an empty name and no bytes, and a trailing
    // separator give a last empty one. Without a separator end is the input's size, so start
    // passes it and the loop ends.
    while (start <= input.size()) {
        qsizetype end = input.indexOf(separator, start);
        if (end < 0)
            end = input.size();
        const QByteArray record = input.mid(start, end - start);
        const qsizetype newline = record.indexOf('\n');
        if (newline < 0)
            records.append({QString::fromUtf8(record), QByteArray()});
        else
            records.append({QString::fromUtf8(record.left(newline)), record.mid(newline + 1)});
        start = end + separator.size();
    }
    return records;
}

QPair<QByteArray, QByteArray> firstLine(const QByteArray &input)
{
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return {input, QByteArray()};
    QByteArray line = input.left(newline);
    if (line.endsWith('\r'))
        line.chop(1);
    return {line, input.mid(newline + 1)};
}

// Keeps everything a target stores (settings, application data, the data
// protection key) inside the scratch folder. Runs before the first target.
void initialise()
{
    const QString root = scratchFolder();
    const QString xdg = root + QStringLiteral("/xdg");
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(xdg + QStringLiteral("/cache")));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncherFuzz"));
    // clearScratchFolder spares keys and xdg by name, so a folder renamed here must be renamed
    // there as well.
    DataProtection::setDefaultKeyFolder(root + QStringLiteral("/keys"));
}

} // namespace FuzzSupport

#ifdef TARSENN_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static. Only the program name is passed, which keeps libFuzzer's own flags out of Qt.
    static int applicationArgc = 1;
    static char *applicationArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends; libFuzzer leaves through exit().
    static QCoreApplication *application = new QCoreApplication(applicationArgc, applicationArgv);
    (void)application;
    FuzzSupport::initialise();
    return 0;
}
#endif
