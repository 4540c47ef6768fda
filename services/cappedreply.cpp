/*
 * Collects a network reply's body in memory under a size cap and an overall deadline.
 * attachCappedReader ties the reply's signals to a shared buffer; crossing either limit sets a
 * flag and aborts the reply, so the flags tell these aborts from other network errors.
 */
#include "services/cappedreply.h"

#include <QNetworkReply>
#include <QTimer>

void CappedReplyBuffer::readAvailable(QNetworkReply *reply)
{
    if (tooLarge)
        return;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    // With 1048000 bytes held, 576 more still fit and 577 abort the reply.
    if (available > Cap - body.size()) {
        // Set before abort(), which emits finished(), so handlers of that signal already see the
        // reason.
        tooLarge = true;
        reply->abort();
        return;
    }
    body.append(reply->read(available));
}

void CappedReplyBuffer::checkDeclaredLength(QNetworkReply *reply)
{
    if (tooLarge)
        return;
    const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!header.isValid())
        return;
    bool ok = false;
    const qint64 declared = header.toLongLong(&ok);
    if (ok && declared > Cap) {
        tooLarge = true;
        reply->abort();
    }
}

void attachCappedReader(QNetworkReply *reply, const std::shared_ptr<CappedReplyBuffer> &buffer,
                        const QObject *context, int deadlineMs)
{
    // The one byte beyond the cap lets an oversized body show itself.
    reply->setReadBufferSize(CappedReplyBuffer::Cap + 1);
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, buffer] { buffer->readAvailable(reply); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context,
                     [reply, buffer] { buffer->checkDeclaredLength(reply); });
    auto *deadline = new QTimer(reply);
    deadline->setObjectName(QStringLiteral("replyDeadline"));
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, context, [reply, buffer] {
        if (reply->isFinished())
            return;
        buffer->timedOut = true;
        reply->abort();
    });
    deadline->start(deadlineMs);
}
