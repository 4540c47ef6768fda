#pragma once

#include "platform/sha256.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One package transfer into a ".part" file: every byte is hashed as it is
// written, so the check after the transfer needs no second read. The owner
// decides from the outcome whether the file is kept, and deletes it otherwise.
class PackageDownload : public QObject
{
    Q_OBJECT
public:
    static constexpr int TransferTimeoutMs = 30000;

    struct Outcome
    {
        bool transferred = false; // no network error, nothing left unwritten
        bool cancelled = false;   // cancel() ended it
        bool writeFailed = false; // the disk took fewer bytes than arrived
        bool oversized = false;   // more bytes arrived than the package has
        QString errorText;        // the guard's reason, else the transfer's own error text
        QByteArray digest;        // SHA-256 of every byte written
        qint64 fileSize = 0;      // size of the part file on disk
    };

    explicit PackageDownload(QObject *parent = nullptr);
    ~PackageDownload() override;

    // Opens a new, empty file at partPath. Whatever stands there goes first
    // (a file, a link as a link, a pipe, an empty folder); a folder that holds
    // something stays, and occupiedBy() names it for the player to remove.
    bool open(const QString &partPath);
    QString occupiedBy() const { return m_occupiedBy; }
    // Renames a checked part file to the archive's name, in place of whatever
    // stands there but a folder that holds something (*occupiedBy then names
    // it). The part file stays on failure.
    static bool placeArchive(const QString &partPath, const QString &archivePath, QString *occupiedBy);
    // Starts the GET; expectedSize (when positive) stops a body that runs past
    // it. The transfer guard ends a server that is too slow or takes too long.
    void start(QNetworkAccessManager &network, const QUrl &url, qint64 expectedSize);
    // Marks the transfer as cancelled by the user and aborts it.
    void cancel();

    bool isRunning() const { return m_reply != nullptr; }
    QString partPath() const { return m_part.fileName(); }
    const Outcome &outcome() const { return m_outcome; }

signals:
    void progress(qint64 received, qint64 total);
    // Emitted once, after the part file is closed.
    void finished();

private:
    void drain();
    void onFinished();

    QFile m_part;
    QString m_occupiedBy;
    Sha256 m_hash;
    QPointer<QNetworkReply> m_reply;
    qint64 m_expectedSize = 0;
    qint64 m_written = 0;
    bool m_cancelled = false;
    bool m_writeFailed = false;
    bool m_oversized = false;
    Outcome m_outcome;
};
