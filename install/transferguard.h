#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QNetworkReply;

// Watches one network transfer for the reasons to give up on it that the
// network library's inactivity time-out misses: a server that sends a byte
// now and then (the time-out restarts on every byte), one that never ends,
// one that sends more than the body may hold, and the user's cancel.
//
// A guard is a child of its reply and dies with it. The first reason to stop
// is kept on the reply and the reply is aborted, so the finished handler can
// tell a slow server from a cancel or a broken connection.
class TransferGuard : public QObject
{
    Q_OBJECT
public:
    enum class Stop { None, Cancelled, TooSlow, DeadlineExpired, TooLarge };

    struct Limits
    {
        qint64 deadlineMs = 0;    // the whole transfer, counted from attach; 0: none
        qint64 maxBodyBytes = -1; // announced or received beyond this stops it; < 0: none
        bool throughputFloor = true;
    };

    // The floor: stop when fewer than floorBytes arrived in any window of
    // windowMs. Process-wide so that tests can run it in a second instead of
    // a minute; deadlineOverrideMs > 0 replaces every deadline likewise.
    struct Timing
    {
        int windowMs = 60000;
        qint64 floorBytes = 16 * 1024;
        qint64 deadlineOverrideMs = 0;
    };
    static Timing timing();
    static void setTiming(const Timing &timing);

    // No announced size may lift a body cap beyond this.
    static constexpr qint64 MaximumDownloadSize = 64LL * 1024 * 1024 * 1024;

    // A download of this many bytes (or of its cap, when the size is not
    // known) gets two minutes plus a second per 16 KiB, at most 48 hours:
    // far slower lines than a player would wait for still finish.
    static qint64 downloadDeadlineMs(qint64 bytes);

    static TransferGuard *attach(QNetworkReply *reply, const Limits &limits);
    // The guard attached to the reply; null when there is none.
    static TransferGuard *of(const QNetworkReply *reply);

    // The reason a guard stopped the reply; None when it did not.
    static Stop stopOf(const QNetworkReply *reply);
    // The user's cancel: marks the reply "userCancelled" and aborts it.
    static void cancel(QNetworkReply *reply);
    // The guard's reason in the user's words when a guard other than the
    // user stopped the reply, else the reply's own error text.
    static QString errorText(const QNetworkReply *reply);

    Stop stop() const { return m_stop; }
    const Limits &limits() const { return m_limits; }
    QString message() const { return messageFor(m_stop, m_limits, m_timing); }
    // The text for a reason under these limits and this timing.
    static QString messageFor(Stop stop, const Limits &limits, const Timing &timing);

private:
    TransferGuard(QNetworkReply *reply, const Limits &limits);

    void halt(Stop reason);
    void checkAnnouncedLength();
    void onProgress(qint64 received, qint64 total);
    void checkFloor();

    struct Sample
    {
        qint64 atMs;
        qint64 received;
    };

    QNetworkReply *m_reply;
    Limits m_limits;
    Timing m_timing;
    Stop m_stop = Stop::None;
    qint64 m_received = 0;
    qint64 m_lastTickMs = 0;
    QElapsedTimer m_clock;
    QTimer m_deadline;
    QTimer m_floorTick;
    std::deque<Sample> m_samples;
};
