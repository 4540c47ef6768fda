#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QNetworkReply;
class QObject;

// Holds a platform reply's body in memory up to a fixed cap. The reply is
// aborted as soon as its declared length or the bytes that arrived would pass
// the cap, so no more than the cap (plus the reply's own read buffer, which
// callers keep at cap + 1) is ever held.
struct CappedReplyBuffer
{
    static constexpr qint64 Cap = 1048576;

    QByteArray body;
    bool tooLarge = false; // the body would have passed the cap
    bool timedOut = false; // the overall deadline fired first

    // Appends what the reply has available, or marks the body too large and
    // aborts the reply when it would not fit. A body of exactly Cap bytes fits.
    void readAvailable(QNetworkReply *reply);
    // Aborts at the headers when Content-Length already announces too much.
    void checkDeclaredLength(QNetworkReply *reply);
};

// Connects the buffer to the reply's ready-read and meta-data signals and
// starts a single-shot deadline owned by the reply that marks the buffer
// timed out and aborts the reply. The deadline counts from now and does not
// restart on progress. Handlers run with context as their context object.
void attachCappedReader(QNetworkReply *reply, const std::shared_ptr<CappedReplyBuffer> &buffer,
                        const QObject *context, int deadlineMs);
