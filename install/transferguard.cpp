/*
 * Stops a transfer that runs too long, too slowly or too large, and leaves the reason where the
 * reply's handlers can read it. Timers and reply signals lead to the various checks, and these all
 * end in one halt step, which writes the reason onto the reply as dynamic properties and then
 * aborts it. The static readers work from those properties, not from the guard's members. The
 * process-wide timing sits behind a mutex and is copied into each guard when it is attached.
 */
#include "install/transferguard.h"

#include <QMutex>
#include <QNetworkReply>
#include <QVariant>

#include <limits>

namespace {

// halt stores the Stop value as an int under the first name and the finished message under the
// second; stopOf and errorText read them back.
const char kTransferGuardStopProperty[] = "tarsennTransferStop";
const char kTransferGuardStopTextProperty[] = "tarsennTransferStopText";
// The mark the request builders' own deadline sets; handlers that already
// ask for it then see the guard's deadline too.
const char kTransferGuardDeadlineProperty[] = "tarsennRequestDeadlineExpired";

constexpr qint64 kTransferGuardDeadlineBaseMs = 2 * 60 * 1000;
constexpr qint64 kTransferGuardBytesPerSecond = 16 * 1024;
constexpr qint64 kTransferGuardLongestMs = 48LL * 60 * 60 * 1000;

// Function-local statics are created on first use, so the lock and the timing exist even if
// another static object asks for them during start-up.
QMutex &transferTimingLock()
{
    static QMutex lock;
    return lock;
}

// Hands out a bare reference, so callers must hold transferTimingLock while they use it.
TransferGuard::Timing &transferTimingValue()
{
    static TransferGuard::Timing timing;
    return timing;
}

} // namespace

// Returns a copy made under the lock, so the caller can read it without holding anything.
TransferGuard::Timing TransferGuard::timing()
{
    QMutexLocker locker(&transferTimingLock());
    return transferTimingValue();
}

void TransferGuard::setTiming(const Timing &timing)
{
    QMutexLocker locker(&transferTimingLock());
    transferTimingValue() = timing;
}

qint64 TransferGuard::downloadDeadlineMs(qint64 bytes)
{
    // A negative size counts as zero and gets the bare two minutes.
    const qint64 size = qBound<qint64>(0, bytes, MaximumDownloadSize);
    // The division comes first, so only whole 16 KiB blocks add time: 1 MiB is 64 blocks, giving
    // 120000 + 64000 = 184000 ms, and anything under 16 KiB adds nothing. The full 64 GiB would
    // need 4194304 seconds and is cut to 48 hours.
    return qMin(kTransferGuardLongestMs, kTransferGuardDeadlineBaseMs + size / kTransferGuardBytesPerSecond * 1000);
}

// The reply owns the new guard, so the caller must not delete it. A null reply yields null.
TransferGuard *TransferGuard::attach(QNetworkReply *reply, const Limits &limits)
{
    if (!reply)
        return nullptr;
    return new TransferGuard(reply, limits);
}

// The timing is copied here, so a later setTiming affects new guards only.
TransferGuard::TransferGuard(QNetworkReply *reply, const Limits &limits)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
    , m_timing(timing())
{
    m_clock.start();
    // The override replaces an existing deadline; a transfer without one stays without one.
    if (m_timing.deadlineOverrideMs > 0 && m_limits.deadlineMs > 0)
        m_limits.deadlineMs = m_timing.deadlineOverrideMs;

    // The guard outlives the finished signal until the reply is deleted, so its timers have to be
    // stopped here.
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_deadline.stop();
        m_floorTick.stop();
    });
    // Headers arrive ahead of the body, so an oversized announcement can stop the transfer early.
    connect(reply, &QNetworkReply::metaDataChanged, this, &TransferGuard::checkAnnouncedLength);
    connect(reply, &QNetworkReply::downloadProgress, this, &TransferGuard::onProgress);

    if (m_limits.deadlineMs > 0) {
        m_deadline.setSingleShot(true);
        // A coarse timer may fire a little early; a deadline never does.
        m_deadline.setTimerType(Qt::PreciseTimer);
        connect(&m_deadline, &QTimer::timeout, this, [this] { halt(Stop::DeadlineExpired); });
        // QTimer takes an int of milliseconds, so longer deadlines are capped at about 24.8 days.
        m_deadline.start(int(qMin<qint64>(m_limits.deadlineMs, std::numeric_limits<int>::max())));
    }
    if (m_limits.throughputFloor && m_timing.windowMs > 0 && m_timing.floorBytes > 0) {
        // The starting sample lets the first window count from the moment of attaching, including
        // the wait for the first byte.
        m_samples.push_back({0, 0});
        connect(&m_floorTick, &QTimer::timeout, this, &TransferGuard::checkFloor);
        // Eight checks per window: every 7500 ms with the default minute. The 10 ms minimum keeps
        // very short windows from ticking without pause.
        m_floorTick.start(qMax(10, m_timing.windowMs / 8));
    }
    // A reply that had already finished will not send the signal again, so the timers just started
    // are stopped by hand.
    if (reply->isFinished()) {
        m_deadline.stop();
        m_floorTick.stop();
    }
}

void TransferGuard::halt(Stop reason)
{
    // The first reason wins. The test also covers calls that come back in through handlers run by
    // the abort below.
    if (m_stop != Stop::None || m_reply->isFinished())
        return;
    // Must be set before message() is called, since that builds its text from m_stop.
    m_stop = reason;
    m_deadline.stop();
    m_floorTick.stop();
    // Marked before the abort: the abort runs the finished handlers at once.
    m_reply->setProperty(kTransferGuardStopProperty, int(reason));
    m_reply->setProperty(kTransferGuardStopTextProperty, message());
    if (reason == Stop::Cancelled)
        m_reply->setProperty("userCancelled", true);
    if (reason == Stop::DeadlineExpired)
        m_reply->setProperty(kTransferGuardDeadlineProperty, true);
    // Comes last because handlers run inside this call and should find every mark in place.
    m_reply->abort();
}

void TransferGuard::checkAnnouncedLength()
{
    if (m_limits.maxBodyBytes < 0)
        return;
    // Stays false when the server sent no length; the cap is then enforced by onProgress. A length
    // equal to the cap is allowed.
    bool known = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_limits.maxBodyBytes)
        halt(Stop::TooLarge);
}

void TransferGuard::onProgress(qint64 received, qint64 total)
{
    // The count only grows, so checkFloor cannot see a negative amount between two samples.
    m_received = qMax(m_received, received);
    // Qt reports an unknown total as -1, which cannot exceed a cap of zero or more.
    if (m_limits.maxBodyBytes >= 0 && (received > m_limits.maxBodyBytes || total > m_limits.maxBodyBytes))
        halt(Stop::TooLarge);
}

void TransferGuard::checkFloor()
{
    const qint64 now = m_clock.elapsed();
    const int tick = m_floorTick.interval();
    // A tick far behind its time means this thread itself was held up, and
    // with it the reading of the socket: that says nothing of the server.
    if (now - m_lastTickMs > qMax<qint64>(2 * tick, m_timing.windowMs / 2)) {
        // With the default minute this happens after a gap of more than 30 seconds. Counting
        // restarts from the present, so a full window must pass again before the server is judged.
        m_samples.clear();
        m_samples.push_back({now, m_received});
        m_lastTickMs = now;
        return;
    }
    m_lastTickMs = now;
    m_samples.push_back({now, m_received});
    // Keep the newest sample that is at least a window old, and all after it.
    while (m_samples.size() > 1 && now - m_samples[1].atMs >= m_timing.windowMs)
        m_samples.pop_front();
    const Sample &start = m_samples.front();
    // The age test protects transfers younger than a window. By default, 16383 bytes over the
    // window stop the transfer and 16384 do not.
    if (now - start.atMs >= m_timing.windowMs && m_received - start.received < m_timing.floorBytes)
        halt(Stop::TooSlow);
}

QString TransferGuard::messageFor(Stop stop, const Limits &limits, const Timing &timing)
{
    switch (stop) {
    case Stop::None:
        return QString();
    case Stop::Cancelled:
        return QStringLiteral("传输已取消");
    case Stop::TooSlow:
        return QStringLiteral("服务器传输过慢：连续 %1 秒收到的数据不足 %2 KB，已中止")
            .arg(qMax<qint64>(1, (timing.windowMs + 500) / 1000))
            .arg(qMax<qint64>(1, timing.floorBytes / 1024));
    case Stop::DeadlineExpired: {
        // Rounded to the nearest second. Below 120 the text gives seconds; from there on minutes,
        // also rounded: 150 seconds becomes (150 + 30) / 60 = 3 minutes.
        const qint64 seconds = qMax<qint64>(1, (limits.deadlineMs + 500) / 1000);
        if (seconds < 120)
            return QStringLiteral("传输超过 %1 秒仍未完成，已中止").arg(seconds);
        return QStringLiteral("传输超过 %1 分钟仍未完成，已中止").arg((seconds + 30) / 60);
    }
    case Stop::TooLarge:
        return QStringLiteral("服务器返回的数据超过 %1 字节上限，已中止").arg(limits.maxBodyBytes);
    }
    return QString();
}

TransferGuard *TransferGuard::of(const QNetworkReply *reply)
{
    // Only direct children are searched, which is enough because the constructor makes the reply
    // the parent.
    return reply ? reply->findChild<TransferGuard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TransferGuard::Stop TransferGuard::stopOf(const QNetworkReply *reply)
{
    if (!reply)
        return Stop::None;
    const QVariant value = reply->property(kTransferGuardStopProperty);
    return value.isValid() ? Stop(value.toInt()) : Stop::None;
}

void TransferGuard::cancel(QNetworkReply *reply)
{
    if (!reply)
        return;
    // With a guard, halt decides: if the reply has finished or was already stopped for another
    // reason, that outcome stands and "userCancelled" is not set.
    if (TransferGuard *guard = of(reply)) {
        guard->halt(Stop::Cancelled);
        return;
    }
    // Without a guard the mark is set even on a finished reply, and before the abort so that
    // handlers see it.
    reply->setProperty("userCancelled", true);
    if (!reply->isFinished())
        reply->abort();
}

QString TransferGuard::errorText(const QNetworkReply *reply)
{
    if (!reply)
        return QString();
    const Stop stop = stopOf(reply);
    // The user's own cancel is left out, so it shows the reply's error text and not the guard's
    // message.
    if (stop != Stop::None && stop != Stop::Cancelled)
        return reply->property(kTransferGuardStopTextProperty).toString();
    return reply->errorString();
}
