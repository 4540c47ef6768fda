// The workshop's storage figures: what the installed mods take and what the
// Mods folder's volume has left, both read from the disk.
#include "controller/installedmods.h"
#include "controller/launchercontroller.h"
#include "platform/shell.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Bytes of the files of every installed mod. Links are neither followed nor
// counted: what they point to is not the mod's.
qint64 workshopInstalledModBytes(const QString &modsFolder)
{
    qint64 total = 0;
    for (const InstalledMod &mod : scanInstalledMods(modsFolder)) {
        if (QFileInfo(mod.localFolder).isSymLink())
            continue;
        QDirIterator files(mod.localFolder,
                           QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            total += files.fileInfo().size();
        }
    }
    return total;
}

// Free bytes of the volume of the nearest existing folder on the way to path;
// -1 when none can be read.
qint64 workshopFreeBytesFor(const QString &path)
{
    QString folder = QDir::cleanPath(path);
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return -1;
        folder = parent;
    }
    if (folder.isEmpty())
        return -1;
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

} // namespace

void LauncherController::refreshWorkshopStorage()
{
    const QString folder = modsDirectory();
    const quint64 generation = ++m_workshopStorageGeneration;
    m_workshopFreeBytes = workshopFreeBytesFor(folder);
    if (!QFileInfo(folder).isDir()) {
        m_workshopModsBytes = 0;
        emit workshopChanged();
        return;
    }
    auto *watcher = new QFutureWatcher<qint64>(this);
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_workshopStorageGeneration)
            return;
        m_workshopModsBytes = watcher->result();
        emit workshopChanged();
    });
    watcher->setFuture(QtConcurrent::run(workshopInstalledModBytes, folder));
    emit workshopChanged();
}

void LauncherController::openWorkshopModsFolder()
{
    const QString folder = modsDirectory();
    // A game without mods yet has no Mods folder: make it, but only inside a
    // game data folder that is already there.
    if (!QFileInfo(folder).isDir() && QFileInfo(gameDataDirectory()).isDir() && !QFileInfo(folder).isSymLink())
        QDir(gameDataDirectory()).mkdir(QStringLiteral("Mods"));
    if (!QFileInfo(folder).isDir())
        m_workshopModsFolderError = QStringLiteral("游戏 Mods 目录不存在，请先安装游戏");
    else if (!Shell::instance().openFolder(folder))
        m_workshopModsFolderError = QStringLiteral("无法打开游戏 Mods 目录");
    else
        m_workshopModsFolderError.clear();
    emit workshopChanged();
}
