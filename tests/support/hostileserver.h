#pragma once

#include "install/transferguard.h"
#include "tests/support/fakeplatformserver.h"

// The fake platform server's hostile modes, for the tests of every transfer
// path: each path's test takes these replies as the rows of one table and
// names what its user must see for each.
namespace HostileServer {

// Shortens the transfer guard for the life of the object: a window of
// 400 ms with a floor of 1 KiB, and every deadline 1.2 s, so a test of a
// slow server takes about a second instead of minutes. Restores the
// previous timing when it goes.
//
// A row that expects one of the two timed stops names it: only that one is
// shortened, the other is put far beyond any wait of a test. Timers run
// late on a busy machine, so with both short either could come first.
class ShortGuard
{
public:
    // Both short: for rows that expect neither timed stop.
    explicit ShortGuard(qint64 deadlineMs = DeadlineMs)
        : ShortGuard(WindowMs, deadlineMs)
    {
    }

    // TooSlow: only the window is short. DeadlineExpired: only the
    // deadline is. Any other stop: both, as above.
    explicit ShortGuard(TransferGuard::Stop expected, qint64 deadlineMs = DeadlineMs)
        : ShortGuard(expected == TransferGuard::Stop::DeadlineExpired ? FarMs : WindowMs,
                     expected == TransferGuard::Stop::TooSlow ? FarMs : deadlineMs)
    {
    }

    // Neither stop within any wait of a test: for rows that an error or the
    // body's own end must end, which a late timer may not overtake.
    struct NoTimedStop
    {
    };
    explicit ShortGuard(NoTimedStop)
        : ShortGuard(FarMs, FarMs)
    {
    }

    ~ShortGuard() { TransferGuard::setTiming(m_previous); }
    ShortGuard(const ShortGuard &) = delete;
    ShortGuard &operator=(const ShortGuard &) = delete;

    static constexpr int WindowMs = 400;
    static constexpr qint64 FloorBytes = 1024;
    static constexpr qint64 DeadlineMs = 1200;
    // Ten minutes: no test waits that long for anything.
    static constexpr int FarMs = 10 * 60 * 1000;

private:
    ShortGuard(int windowMs, qint64 deadlineMs)
        : m_previous(TransferGuard::timing())
    {
        TransferGuard::Timing timing;
        timing.windowMs = windowMs;
        timing.floorBytes = FloorBytes;
        timing.deadlineOverrideMs = deadlineMs;
        TransferGuard::setTiming(timing);
    }

    TransferGuard::Timing m_previous;
};

// What the guard says for each reason under ShortGuard; paths put them into
// their own messages.
inline const QString kTooSlowText = QStringLiteral("服务器传输过慢：连续 1 秒收到的数据不足 1 KB，已中止");
inline const QString kDeadlineText = QStringLiteral("传输超过 1 秒仍未完成，已中止");

// The timed stop a row's expected text names: TooSlow for kTooSlowText,
// DeadlineExpired for kDeadlineText, else None.
inline TransferGuard::Stop stopNamedIn(const QString &text)
{
    if (text.contains(kTooSlowText))
        return TransferGuard::Stop::TooSlow;
    if (text.contains(kDeadlineText))
        return TransferGuard::Stop::DeadlineExpired;
    return TransferGuard::Stop::None;
}

// Bodies given to these should be at least 16 KiB, so that no mode ends
// by running out of body before the guard acts.

// 16 bytes every 100 ms: far below the floor, yet every byte restarts the
// network library's inactivity time-out.
inline ScriptedResponse drip(const QByteArray &body, const QByteArray &contentType = "application/octet-stream")
{
    return ScriptedResponse::bytes(body, contentType).withDrip(16, 100);
}

// 512 bytes, then nothing on a connection that stays open.
inline ScriptedResponse stall(const QByteArray &body, const QByteArray &contentType = "application/octet-stream")
{
    return ScriptedResponse::bytes(body, contentType).withStallAfter(512);
}

// 10 KB a second, well above the floor, so only the deadline ends it.
inline ScriptedResponse pastDeadline(const QByteArray &body,
                                     const QByteArray &contentType = "application/octet-stream")
{
    return ScriptedResponse::bytes(body, contentType).withDrip(1024, 100);
}

// The body over and over, with no length and no end.
inline ScriptedResponse endless(const QByteArray &body, const QByteArray &contentType = "application/octet-stream")
{
    return ScriptedResponse::bytes(body, contentType).withoutContentLength().withRepeatedBody(-1);
}

} // namespace HostileServer
