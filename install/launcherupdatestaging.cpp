/*
 * Covers the local side of a launcher update: naming its staging folder, finding the new launcher
 * in the payload and preparing the updater. The folder that findUpdatePayloadRoot returns is the
 * one payloadHoldsLauncher checks and updaterArguments passes as the source; the caller carries
 * these paths from call to call. prepareUpdaterCopy hashes the updater, copies it with
 * copyExclusively and hashes the copy, so the started program lies outside the launcher folder. On
 * failure it removes the folder it made.
 */
#include "install/launcherupdatestaging.h"

#include "platform/pathsafety.h"
#include "platform/privatetemp.h"
#include "platform/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LauncherUpdateStaging {
namespace {

bool isRegularFileNotLink(const QString &path)
{
    // isFile() follows links and is true for a link to a file, so the link test is needed as well.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// Writes the source into a new file that no one else can have opened.
bool copyExclusively(const QString &source, const QString &destination, QString *detail)
{
    // Opened before the destination is created, so an unreadable source leaves no empty file
    // behind.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (detail)
            *detail = in.errorString();
        return false;
    }
    const QByteArray target = QFile::encodeName(destination);
    // O_EXCL makes the call fail when the name exists, even as a dangling link. Mode 0700 gives
    // the owner alone access and keeps the copy executable, and O_CLOEXEC keeps the descriptor out
    // of started programs.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        if (detail)
            *detail = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile out;
    // On success `out` owns the descriptor and closes it on each return below; it is closed by
    // hand only when `out` did not take it.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(1024 * 1024);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        // A short write counts as a failure. The partial file stays here and goes when the caller
        // removes its folder.
        if (out.write(block) != block.size()) {
            if (detail)
                *detail = out.errorString();
            return false;
        }
    }
    // A read error only ends the loop, so without this test a truncated copy would pass as
    // complete.
    if (in.error() != QFileDevice::NoError) {
        if (detail)
            *detail = in.errorString();
        return false;
    }
    // flush() hands Qt's buffer to the system first; fsync alone would miss the bytes still held
    // there.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        if (detail)
            *detail = out.errorString();
        return false;
    }
    return true;
}

} // namespace

QString launcherUpdatesDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/Tarsenn");
    return QDir::cleanPath(base + QStringLiteral("/updates"));
}

QString stagingFolderName(const QString &version)
{
    QString name = version;
    // "3.5 beta/1" becomes "3.5_beta_1" before the UUID, so a separator in the version cannot add
    // a folder level. The UUID gives two attempts at one version different folders.
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'.' || u == u'-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    return name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString findUpdatePayloadRoot(const QString &payloadFolder, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !QFileInfo(payloadFolder).isDir())
        return {};
    const QString payload = QDir::cleanPath(QFileInfo(payloadFolder).absoluteFilePath());
    // A direct hit wins without a search, even when deeper folders hold the same name.
    if (isRegularFileNotLink(QDir(payload).filePath(trimmed)))
        return payload;

    // Collects folders, not files, so two spellings of the name in one folder still count as one
    // place.
    QSet<QString> folders;
    // Links are neither followed into nor counted as the program.
    QDirIterator it(payload, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file = it.nextFileInfo();
        // The System filter also lets sockets and devices through, which are no programs.
        if (file.isSymLink() || !file.isFile())
            continue;
        if (file.fileName().compare(trimmed, Qt::CaseInsensitive) == 0)
            folders.insert(QDir::cleanPath(file.absolutePath()));
    }
    return folders.size() == 1 ? *folders.constBegin() : QString();
}

bool payloadHoldsLauncher(const QString &root, const QString &name)
{
    if (root.isEmpty() || name.isEmpty())
        return false;
    const QFileInfo program(QDir(root).filePath(name));
    // The limit is inclusive: 65536 bytes pass and 65535 do not.
    return !program.isSymLink() && program.isFile() && program.size() >= MinimumLauncherProgramSize;
}

QStringList updaterArguments(qint64 launcherProcessId, const QString &payloadRoot, const QString &launcherFolder,
                             const QString &launcherProgram, const QString &stagingFolder)
{
    // Each option is followed by its value as a separate argument, so a path with spaces needs no
    // quoting here.
    return {QStringLiteral("--wait-pid"), QString::number(launcherProcessId),
            QStringLiteral("--source"),   QDir::fromNativeSeparators(payloadRoot),
            QStringLiteral("--target"),   QDir::fromNativeSeparators(launcherFolder),
            QStringLiteral("--restart"),  QDir::fromNativeSeparators(launcherProgram),
            QStringLiteral("--cleanup"),  QDir::fromNativeSeparators(stagingFolder)};
}

QString prepareUpdaterCopy(const QString &updaterProgram, UpdaterCopyError *error, QString *detail)
{
    // The single way out on failure. Removing the folder also removes a partial or differing copy
    // in it.
    const auto failWith = [&](UpdaterCopyError code, const QString &folder) {
        if (!folder.isEmpty())
            removeTreeIfPresent(folder);
        if (error)
            *error = code;
        return QString();
    };
    if (error)
        *error = UpdaterCopyError::None;

    const QString folder = PrivateTemp::createFolder(QStringLiteral("TarsennUpdater-"), detail);
    if (folder.isEmpty())
        return failWith(UpdaterCopyError::NoFolder, {});

    // Hashed before the copy is made, so a source that changes in between shows up as a difference
    // below.
    const std::optional<QByteArray> expected = Sha256::hashFile(updaterProgram, nullptr, detail);
    if (!expected)
        return failWith(UpdaterCopyError::CopyFailed, folder);
    const QString copy = QDir(folder).filePath(QFileInfo(updaterProgram).fileName());
    if (!copyExclusively(updaterProgram, copy, detail))
        return failWith(UpdaterCopyError::CopyFailed, folder);
    // The program that runs is exactly the one beside the launcher.
    const std::optional<QByteArray> copied = Sha256::hashFile(copy, nullptr, detail);
    if (!copied || *copied != *expected) {
        // When the copy could not be hashed, the detail given to hashFile is left as it is.
        if (detail && copied)
            *detail = QStringLiteral("the copy of the updater differs from its source");
        return failWith(UpdaterCopyError::CopyFailed, folder);
    }
    // From here on the folder belongs to the caller; nothing in this function removes it after a
    // success.
    return copy;
}

} // namespace LauncherUpdateStaging
