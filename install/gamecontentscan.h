#pragma once

// The installed side of the incremental update, spread over the processors:
// every chunk of every installed file is hashed at its own place on a bounded
// worker pool (one task per file, or per range of chunks of a large file),
// and a file that differs gets its part file in the staging folder with the
// chunks that are still right copied in (each read and hashed again as it is
// copied), unless only a small share of it changes: then the part file holds
// just the changed chunks and the commit patches the installed file in place. The update's own thread meanwhile takes the files in manifest
// order and fetches what is missing.

#include "install/gamecontentmanifest.h"

#include <QBitArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class GameContentScan
{
public:
    // What the scan found out about one target file.
    struct Scanned
    {
        bool existed = false;  // the game folder holds an entry at the path
        bool matches = false;  // the installed file equals the entry chunk for chunk
        QBitArray same;        // chunk i of the installed file, at its own place, is chunk i
        QFileDevice::Permissions permissions;
        int partFd = -1;       // staging: the open part file of a file that differs
        // Staging: the installed file is patched in place, since only a small
        // share of it changes; its part file (of the new size) holds only the
        // chunks that are not `same`, and nothing is copied into it.
        bool patch = false;
        // The installed file as hashed, to see at the commit that nobody
        // wrote to it since (a patch keeps the chunks it found right). Its
        // change time moves with every write, cut or time change, and no
        // program can set it back.
        quint64 inode = 0;
        qint64 installedSize = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
    };

    // stagingDirectory empty: hash only (a verification), nothing is written.
    // workers: tasks at once, 0 for one per processor, at most
    // QThread::idealThreadCount().
    GameContentScan(const QString &gameDirectory, const QList<ContentFileEntry> &files,
                    const std::atomic<bool> &cancelled, int workers, const QString &stagingDirectory = {});
    // Stops the workers and waits for them; part files are closed.
    ~GameContentScan();
    GameContentScan(const GameContentScan &) = delete;
    GameContentScan &operator=(const GameContentScan &) = delete;

    // Queues every file. Call once.
    void start();

    // The part file of file index in the staging folder (made now unless the
    // scan made it), for chunks that are written before the file is hashed:
    // the scan keeps what lies there and writes only the chunks it finds
    // right. Raises when the file cannot be made.
    int partFile(qsizetype index);

    // Waits until file index is hashed (and, when staging, its part file
    // made). Raises the file's failure as GameContentError, or the cancel.
    const Scanned &scanned(qsizetype index);

    // Waits until the still-right chunks of file index are in its part file.
    // Returns the chunks that changed on disk since they were hashed (to be
    // fetched like the others). Raises the copy's failure.
    QList<qsizetype> copied(qsizetype index);

    // Hands the part file over: flushed to disk, closed and renamed to
    // target on a worker; finished() waits for it.
    void finish(qsizetype index, const QString &target);
    // Waits until file index is in place; raises the failure.
    void finished(qsizetype index);

    // The part file's folder below the staging folder.
    static constexpr char PartsFolder[] = ".tarsenn-parts";

    // Whether a file is patched in place rather than copied whole, from the
    // bytes a patch writes (the new chunks) and saves (the old bytes it
    // overwrites or cuts off) and the file's new size.
    static bool patchesInPlace(qint64 written, qint64 saved, qint64 size);

private:
    struct State;
    std::unique_ptr<State> d;
};

namespace GameContentCheck {

// Multi-file verification of an installed build: hashes every chunk of every
// file of the manifest (on several processors) and returns the indexes, in
// manifest order, of the files that are missing or differ. Raises
// GameContentError for an unreadable file or a cancel.
QList<qsizetype> changedFiles(const QString &gameDirectory, const ContentManifest &manifest,
                              const std::atomic<bool> &cancelled, int workers = 0);

} // namespace GameContentCheck
