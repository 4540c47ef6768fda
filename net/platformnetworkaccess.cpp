#include "net/platformnetworkaccess.h"

#include <QMetaMethod>
#include <QNetworkReply>

namespace {

// A request attribute of the launcher's own, past the range Qt keeps.
constexpr auto kKeepPastSessionEnd = QNetworkRequest::Attribute(QNetworkRequest::User + 43);

PlatformNetworkAccess::ReplySource &replySource()
{
    static PlatformNetworkAccess::ReplySource source;
    return source;
}

// Takes every handler off the reply, then ends it. Only the signals of
// QIODevice and QNetworkReply are cleared: those are what feature code
// connects to, while Qt drives the transfer itself through signals of the
// reply's own implementation class, which abort() still needs.
void dropReply(QNetworkReply *reply)
{
    const QMetaObject &meta = QNetworkReply::staticMetaObject;
    for (int index = QObject::staticMetaObject.methodCount(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        if (method.methodType() == QMetaMethod::Signal)
            QObject::disconnect(reply, method, nullptr, QMetaMethod());
    }
    reply->abort();
    reply->deleteLater();
}

} // namespace

void SessionReplies::setOpenTest(std::function<bool()> isOpen)
{
    m_isOpen = std::move(isOpen);
}

bool SessionReplies::isOpen() const
{
    return m_isOpen && m_isOpen();
}

void SessionReplies::adopt(QNetworkReply *reply)
{
    // Finished and deleted replies need no watching any more.
    m_replies.removeIf([](const QPointer<QNetworkReply> &held) { return !held || held->isFinished(); });
    m_replies.append(reply);
}

void SessionReplies::end()
{
    ++m_endedSessions;
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished())
            dropReply(reply);
    }
}

PlatformNetworkAccess::PlatformNetworkAccess(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void PlatformNetworkAccess::keepPastSessionEnd(QNetworkRequest &request)
{
    request.setAttribute(kKeepPastSessionEnd, true);
}

bool PlatformNetworkAccess::keepsPastSessionEnd(const QNetworkRequest &request)
{
    return request.attribute(kKeepPastSessionEnd).toBool();
}

void PlatformNetworkAccess::setReplySourceForTesting(ReplySource source)
{
    replySource() = std::move(source);
}

QNetworkReply *PlatformNetworkAccess::createRequest(Operation operation, const QNetworkRequest &request,
                                                    QIODevice *outgoingData)
{
    QNetworkReply *reply = nullptr;
    if (const ReplySource &source = replySource())
        reply = source(operation, request, outgoingData);
    if (reply)
        reply->setParent(this);
    else
        reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    if (m_sessionReplies && !keepsPastSessionEnd(request) && m_sessionReplies->isOpen())
        m_sessionReplies->adopt(reply);
    return reply;
}
