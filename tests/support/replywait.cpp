/*
 * Runs the event loop until a network reply ends, turning a timeout into a test failure.
 */
#include "tests/support/replywait.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

bool waitForReply(QNetworkReply *reply, int milliseconds)
{
    // A finished reply does not signal again, so waiting would time out.
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (finished.wait(milliseconds) || reply->isFinished())
        return true;
    const QString message = QStringLiteral("no reply from %1 within %2 ms")
                                .arg(reply->url().toDisplayString())
                                .arg(milliseconds);
    // This records the failure but does not leave the test function, so callers must check the
    // result.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    reply->abort();
    return false;
}

} // namespace TestSupport
