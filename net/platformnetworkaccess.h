#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

#include <functional>

class QNetworkReply;

// The replies that belong to the signed-in player's session. Every request
// made through a PlatformNetworkAccess while the session is open belongs to
// it; when the session ends, its replies still on their way are dropped in
// one place: no handler hears of them, and each is aborted and deleted. A
// reply that arrives after its session has ended can therefore change
// nothing, whichever feature sent it.
//
// Only the one function that ends a session (sign-out, take-over, ended by
// the server) calls end(); a refresh of the same player never does.
class SessionReplies
{
public:
    // Whether a session is open now; without a test nothing belongs to one.
    void setOpenTest(std::function<bool()> isOpen);
    bool isOpen() const;

    void adopt(QNetworkReply *reply);

    // Drops every reply of the session that has not finished. Counts the
    // sessions that ended, so a caller can tell one from the next.
    void end();
    quint64 endedSessions() const { return m_endedSessions; }

private:
    std::function<bool()> m_isOpen;
    QList<QPointer<QNetworkReply>> m_replies;
    quint64 m_endedSessions = 0;
};

// The network access of the controller and of every service that talks to
// the platform: a plain QNetworkAccessManager that hands each reply made
// during a session to that session's SessionReplies.
class PlatformNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit PlatformNetworkAccess(QObject *parent = nullptr);

    void setSessionReplies(SessionReplies *replies) { m_sessionReplies = replies; }

    // Marks a request whose reply is still wanted after the session it was
    // sent in has ended: transfers of packages, which their own cancel ends
    // and cleans up after, and calls of the launcher itself (its update, the
    // usage queue, the sign-out notice) that no session owns.
    static void keepPastSessionEnd(QNetworkRequest &request);
    static bool keepsPastSessionEnd(const QNetworkRequest &request);

    // Tests and fuzz targets answer every request of every instance in
    // process; nullptr from the source, or no source, sends it for real.
    using ReplySource =
        std::function<QNetworkReply *(QNetworkAccessManager::Operation, const QNetworkRequest &, QIODevice *body)>;
    static void setReplySourceForTesting(ReplySource source);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    SessionReplies *m_sessionReplies = nullptr;
};
