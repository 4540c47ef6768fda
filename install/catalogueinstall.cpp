#include "install/catalogueinstall.h"

#include "install/archiveinstaller.h"
#include "install/installtarget.h"
#include "platform/pathsafety.h"
#include "platform/replacejournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool writeVersionMarker(const QString &applicationFolder, const QString &englishName, const QString &version)
{
    const QString path = QDir(applicationFolder).filePath(QStringLiteral("versions/%1_versions.dll").arg(englishName));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile marker(path);
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = version.toUtf8();
    return marker.write(bytes) == bytes.size() && marker.commit();
}

// Removes the staging folder however the install ended.
struct StagingGuard
{
    QString path;
    ~StagingGuard()
    {
        if (!path.isEmpty())
            removeTreeIfPresent(path);
    }
};

bool isPlainApplicationFile(const QFileInfo &info)
{
    return info.isFile() && !info.isSymLink();
}

// The folder is this application's earlier copy, whole or damaged: its
// program or its version marker at the top, or, with both gone, a file the
// new package names at the same place.
bool isCatalogueApplicationCopy(const QString &folder, const QString &englishName, const QString &staged)
{
    const QDir dir(folder);
    for (const QString &name : {englishName + QStringLiteral(".exe"),
                                QStringLiteral("versions/%1_versions.dll").arg(englishName)}) {
        if (isPlainApplicationFile(QFileInfo(dir.filePath(name))))
            return true;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            continue;
        if (isPlainApplicationFile(QFileInfo(QDir(staged).filePath(dir.relativeFilePath(it.filePath())))))
            return true;
    }
    return false;
}

// Carries everything of the installed copy that the new one does not name
// into the new one, the way an extraction in place keeps it: files, links and
// the like as second hard links (a copy where the file system has none), so
// the installed copy stays whole until the swap; folders are made anew. An
// entry both hold keeps the new one. A folder of the old copy where the new
// one has a file, or the other way round, ends the install with the message
// an extraction in place would give.
InstallResult keepUnnamedEntries(const QString &from, const QString &to, const QString &entryPrefix, int depth = 0)
{
    constexpr int kMaxDepth = 256;
    if (depth > kMaxDepth)
        return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString entryPath = entryPrefix + name;
        const QByteArray source = QFile::encodeName(entry.absoluteFilePath());
        const QByteArray destination = QFile::encodeName(QDir(to).filePath(name));
        struct stat old {};
        if (::lstat(source.constData(), &old) != 0)
            continue; // gone meanwhile: nothing to keep
        struct stat present {};
        const bool taken = ::lstat(destination.constData(), &present) == 0;
        if (S_ISDIR(old.st_mode)) {
            if (taken && !S_ISDIR(present.st_mode))
                return InstallResult::failure(QStringLiteral("无法写入解压文件：%1").arg(entryPath));
            if (!taken && ::mkdir(destination.constData(), old.st_mode & 07777) != 0)
                return InstallResult::failure(QStringLiteral("无法创建解压目录：%1").arg(entryPath));
            const InstallResult inner = keepUnnamedEntries(entry.absoluteFilePath(), QDir(to).filePath(name),
                                                           entryPath + QLatin1Char('/'), depth + 1);
            if (!inner.success)
                return inner;
            continue;
        }
        if (taken) {
            if (S_ISDIR(present.st_mode))
                return InstallResult::failure(QStringLiteral("无法创建解压目录：%1").arg(entryPath));
            continue; // the new copy's own file replaces it
        }
        // linkat without following: a link is kept as the link it is.
        if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), 0) == 0)
            continue;
        bool carried = false;
        if (S_ISREG(old.st_mode)) {
            carried = QFile::copy(entry.absoluteFilePath(), QDir(to).filePath(name));
        } else if (S_ISLNK(old.st_mode)) {
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlink(source.constData(), target.data(), size_t(target.size()));
            carried = length >= 0 && length < target.size()
                && ::symlink(target.left(length).constData(), destination.constData()) == 0;
        }
        if (!carried)
            return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
    }
    return InstallResult::ok();
}

} // namespace

InstallResult installCatalogueApplication(const QString &archivePath, const QString &tableFolder,
                                          const QString &englishName, const QString &version)
{
    if (!QDir().mkpath(tableFolder))
        return InstallResult::failure(QStringLiteral("无法创建应用安装目录，请检查目录权限"));
    const QString target = QDir(tableFolder).filePath(englishName);
    if (!isPathInsideRoot(target, tableFolder) || QFileInfo(target).isSymLink())
        return InstallResult::failure(QStringLiteral("应用目录位置不安全，已取消安装"));

    StagingGuard staging{QDir(tableFolder).filePath(uniqueName(QStringLiteral(".installing-")))};
    const InstallResult extracted = installArchive(archivePath, staging.path);
    if (!extracted.success)
        return extracted;

    const QString staged = QDir(staging.path).filePath(englishName);
    const QFileInfo program(QDir(staged).filePath(englishName + QStringLiteral(".exe")));
    if (QFileInfo(staged).isSymLink() || !program.isFile() || program.isSymLink())
        return InstallResult::failure(QStringLiteral("未找到 %1.exe，资源包目录结构不正确").arg(englishName));
    if (!writeVersionMarker(staged, englishName, version))
        return InstallResult::failure(QStringLiteral("版本文件写入失败"));

    // Only this application's earlier copy gives way, and what it holds
    // beyond the package (the player's saves and settings) goes into the new
    // copy: an update replaces what the archive names and keeps the rest.
    const InstallTarget present = classifyInstallTarget(target, [&](const QString &folder) {
        return isCatalogueApplicationCopy(folder, englishName, staged);
    });
    if (!installMayReplace(present))
        return InstallResult::failure(foreignInstallTargetMessage(target));
    if (present == InstallTarget::Same) {
        const InstallResult kept = keepUnnamedEntries(target, staged, englishName + QLatin1Char('/'));
        if (!kept.success)
            return kept;
    }

    // The new copy and the old one trade places in one step, so that a kill
    // finds the application folder old or new, never missing; the old copy
    // then goes with the staging folder.
    if (present != InstallTarget::Absent) {
        switch (exchangePaths(staged, target)) {
        case PathExchange::Exchanged:
            ReplaceJournal::reached(ReplaceJournal::Step::MovedIn, 1);
            return InstallResult::ok();
        case PathExchange::Failed:
            return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
        case PathExchange::Unsupported:
            break;
        }
    }

    // Without such a swap the old folder steps aside first and comes back if
    // the new one cannot take its place.
    QString backup;
    if (present != InstallTarget::Absent) {
        backup = QDir(tableFolder).filePath(uniqueName(QStringLiteral(".backup-")));
        if (!QDir().rename(target, backup))
            return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
        ReplaceJournal::reached(ReplaceJournal::Step::MovedAside, 1);
    }
    if (!QDir().rename(staged, target)) {
        if (!backup.isEmpty())
            QDir().rename(backup, target);
        return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
    }
    ReplaceJournal::reached(ReplaceJournal::Step::MovedIn, backup.isEmpty() ? 1 : 2);
    if (!backup.isEmpty())
        removeTreeIfPresent(backup);
    return InstallResult::ok();
}

InstallResult uninstallApplicationFolder(const QString &folder, const QString &root)
{
    const QString rootForm = cleanAbsolutePath(root);
    const QString folderForm = cleanAbsolutePath(folder);
    if (rootForm.isEmpty() || !QFileInfo(rootForm).isDir())
        return InstallResult::failure(QStringLiteral("启动器应用管理目录不存在"));
    if (folderForm.isEmpty() || folderForm == rootForm || !isPathLexicallyInsideRoot(folderForm, rootForm))
        return InstallResult::failure(QStringLiteral("拒绝删除启动器应用管理目录之外的路径"));

    const QStringList parts = QDir(rootForm).relativeFilePath(folderForm).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts.contains(QStringLiteral("..")))
        return InstallResult::failure(QStringLiteral("应用目录层级无效，已取消卸载"));

    const QFileInfo info(folderForm);
    if (!info.isDir())
        return InstallResult::failure(QStringLiteral("本地应用目录不存在"));
    if (info.isSymLink())
        return InstallResult::failure(QStringLiteral("应用目录是符号链接，已取消卸载"));

    const QString canonicalRoot = QFileInfo(rootForm).canonicalFilePath();
    const QString canonicalFolder = info.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty()
        || !isPathLexicallyInsideRoot(canonicalFolder, canonicalRoot)
        // The table folder between them must not be a link either.
        || !isPathInsideRoot(folderForm, rootForm))
        return InstallResult::failure(QStringLiteral("应用目录实际位置不安全，已取消卸载"));

    // Links inside the folder go themselves, never their targets.
    if (removeTreeWithoutFollowingLinks(folderForm) != TreeRemoval::Removed)
        return InstallResult::failure(QStringLiteral("无法删除应用文件夹，请确认应用及其文件未被占用"));
    return InstallResult::ok();
}
