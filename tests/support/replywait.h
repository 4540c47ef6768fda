#pragma once

#include "tests/support/eventwait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>


namespace TestSupport {

// Waits until the reply has finished. A reply that has not finished within
// the time fails the running test here, naming the address, and is aborted:
// a server that hangs must not show up later as a wrong status or an empty
// body in some other check.
bool waitForReply(QNetworkReply *reply, int milliseconds = kEventWaitMs);

// Requests made on the manager whose replies have not been handled yet. A
// reply is the manager's child until it is deleted, and once it reports
// itself finished, the handlers of its end have run.
inline int openReplies(const QNetworkAccessManager &manager)
{
    int open = 0;
    for (const QNetworkReply *reply : manager.findChildren<QNetworkReply *>())
        open += reply->isFinished() ? 0 : 1;
    return open;
}

// Waits until every reply to a request made on the manager has been handled,
// those that handlers asked for in turn included, however long a loaded
// machine takes.
inline bool waitForRepliesHandled(const QNetworkAccessManager &manager)
{
    return QTest::qWaitFor([&manager] { return openReplies(manager) == 0; }, kEventWaitMs);
}

} // namespace TestSupport
