// The transfer guard against the fake server's hostile modes: a server that
// drips or stalls falls below the throughput floor, one that keeps a steady
// pace for too long meets the deadline, one that sends more than the cap is
// cut, the user's cancel stays a cancel, and a server that is only fast
// enough is left alone.
#include "install/transferguard.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

// The data tables below use both types as columns, and QTest::addColumn and QFETCH look a column's
// type up through Qt's meta-type system.
Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(TransferGuard::Stop)

using HostileServer::ShortGuard;

namespace {

// Runs the event loop until the reply finishes and returns false when the time-out passes first.
// It says nothing about success: an aborted reply counts as finished too.
bool finishTransfer(QNetworkReply *reply, int timeoutMs = TestSupport::kEventWaitMs)
{
    // A finished reply does not emit the signal again, so without this check the spy would wait
    // out the whole time-out and report a failure.
    if (reply->isFinished())
        return true;
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(timeoutMs);
}

} // namespace

// The server and the network manager are shared by the tests; init() drops the replies and resets
// the server in between. Tests that shorten the guard's timing do so through a local ShortGuard,
// so the change is tied to their own scope.
class TestTransferGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void hostileServersAreStopped_data();
    void hostileServersAreStopped();
    void burstThenSilenceFallsBelowTheFloor();
    void heldUpClientIsNotTakenForSlowServer();
    void rowsKeepTheirStopOnABusyMachine_data();
    void rowsKeepTheirStopOnABusyMachine();
    void cancelIsTheUsersAndStaysOne();
    void guardDiesWithItsReply();
    void deadlineScalesWithTheSize_data();
    void deadlineScalesWithTheSize();
    void messagesNameTheReason_data();
    void messagesNameTheReason();

private:
    // Sends a GET and attaches a guard before the event loop runs again, so the guard is in place
    // before the first data is handled. The limits are, in order, the deadline in milliseconds,
    // the byte cap and whether the throughput floor applies. The returned pointer is borrowed:
    // m_replies owns the reply, and the caller must not delete it.
    QNetworkReply *get(const QString &path, const TransferGuard::Limits &limits)
    {
        QNetworkRequest request(m_server.url(path));
        request.setSslConfiguration(m_server.clientSslConfiguration());
        // The library's own time-out stays out of the way: only the guard acts.
        request.setTransferTimeout(60000);
        QNetworkReply *reply = m_network.get(request);
        m_replies.emplace_back(reply);
        TransferGuard::attach(reply, limits);
        return reply;
    }

    FakePlatformServer m_server;
    QNetworkAccessManager m_network;
    // Declared after m_network so that it is destroyed first. The manager is the parent of its
    // replies, and if it went first it would delete them and leave these pointers to delete them a
    // second time.
    std::vector<std::unique_ptr<QNetworkReply>> m_replies;
};

void TestTransferGuard::initTestCase()
{
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    // A proxy configured on the machine must not come between the client and the local server.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

void TestTransferGuard::init()
{
    // QTest calls init() before each data row as well, so replies left over from the previous row
    // are deleted here, before the server forgets that row's responses.
    m_replies.clear();
    m_server.resetForTest();
}

// A cap of -1 means no cap, which is why the first row may deliver its full 64 KiB. Stop::None
// marks the rows the guard must leave alone.
void TestTransferGuard::hostileServersAreStopped_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<TransferGuard::Stop>("stop");

    const QByteArray body(64 * 1024, 'b');
    using Stop = TransferGuard::Stop;
    QTest::newRow("fast") << ScriptedResponse::bytes(body) << qint64(-1) << Stop::None;
    // The cap is inclusive: 65536 bytes against a cap of 65536 pass, while the row with a cap of
    // 65535 is stopped.
    QTest::newRow("fast, at the cap") << ScriptedResponse::bytes(body) << qint64(body.size()) << Stop::None;
    // Each byte restarts the library's time-out: this is what it misses.
    QTest::newRow("drip") << HostileServer::drip(body) << qint64(-1) << Stop::TooSlow;
    QTest::newRow("stall") << HostileServer::stall(body) << qint64(-1) << Stop::TooSlow;
    // Stalling after 0 bytes covers a reply whose body never begins, so the floor has to apply
    // without a first byte having arrived.
    QTest::newRow("headers, then nothing")
        << ScriptedResponse::bytes(body).withStallAfter(0) << qint64(-1) << Stop::TooSlow;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(body) << qint64(-1)
                                              << Stop::DeadlineExpired;
    QTest::newRow("announced over the cap") << ScriptedResponse::bytes(body) << qint64(body.size() - 1)
                                            << Stop::TooLarge;
    // One copy of the 64 KiB body would stay far below this 4 MiB cap, so the stop depends on the
    // server going on well beyond it.
    QTest::newRow("endless, unannounced") << HostileServer::endless(body) << qint64(4 * 1024 * 1024)
                                          << Stop::TooLarge;
    // The number still fits a qint64, whose maximum is about 9.22e18. The real body is only 64
    // KiB, so it is the declared length that has to trigger the stop.
    QTest::newRow("absurd announced length") << ScriptedResponse::bytes(body).withDeclaredLength(9000000000000000000LL)
                                             << qint64(TransferGuard::MaximumDownloadSize) << Stop::TooLarge;
}

void TestTransferGuard::hostileServersAreStopped()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(qint64, cap);
    QFETCH(TransferGuard::Stop, stop);

    // The object needs a name: a temporary would be destroyed at the end of this statement, before
    // the transfer starts. It is told which stop the row expects.
    const ShortGuard shortGuard(stop);
    m_server.setResponse("GET", QStringLiteral("/file"), response);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = get(QStringLiteral("/file"), {60000, cap, true});
    QVERIFY(finishTransfer(reply));
    QCOMPARE(TransferGuard::stopOf(reply), stop);
    // An untouched transfer delivers the whole body, and errorText() falls back to the reply's own
    // text because the guard has no reason to give.
    if (stop == TransferGuard::Stop::None) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll().size(), 64 * 1024);
        QCOMPARE(TransferGuard::errorText(reply), reply->errorString());
        return;
    }
    // Qt reports an aborted reply with this code whoever aborted it, so the code alone cannot tell
    // a guard's stop from a user's cancel. That takes stopOf() and the userCancelled property.
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // The user did not cancel it, and the text says why it ended.
    QVERIFY(!reply->property("userCancelled").toBool());
    QVERIFY(TransferGuard::errorText(reply) != reply->errorString());
    if (stop == TransferGuard::Stop::TooSlow) {
        QCOMPARE(TransferGuard::errorText(reply), HostileServer::kTooSlowText);
    } else if (stop == TransferGuard::Stop::DeadlineExpired) {
        QCOMPARE(TransferGuard::errorText(reply), HostileServer::kDeadlineText);
        QVERIFY(reply->property("tarsennRequestDeadlineExpired").toBool());
        // The clock was started before the request, so it has run at least as long as the guard. A
        // smaller value would mean that the deadline came early.
        QVERIFY(clock.elapsed() >= ShortGuard::DeadlineMs);
    } else {
        QCOMPARE(TransferGuard::errorText(reply),
                 QStringLiteral("服务器返回的数据超过 %1 字节上限，已中止").arg(cap));
    }
}

void TestTransferGuard::burstThenSilenceFallsBelowTheFloor()
{
    // Plenty at first, then silence: the average since the start stays high,
    // but the last window holds nothing.
    const ShortGuard shortGuard;
    // Half of the 256 KiB arrives and the rest never does. Measured over the whole transfer that
    // is far above the floor, so only a check per window can catch it.
    m_server.setResponse("GET", QStringLiteral("/burst"),
                         ScriptedResponse::bytes(QByteArray(256 * 1024, 'b')).withStallAfter(128 * 1024));
    // A deadline of 0 and a cap of -1 switch both limits off, which leaves the floor as the only
    // reason to stop.
    QNetworkReply *reply = get(QStringLiteral("/burst"), {0, -1, true});
    QVERIFY(finishTransfer(reply));
    QCOMPARE(TransferGuard::stopOf(reply), TransferGuard::Stop::TooSlow);

    // Without the floor only the library's time-out would end it.
    m_server.setResponse("GET", QStringLiteral("/quiet"),
                         ScriptedResponse::bytes(QByteArray(4096, 'q')).withStallAfter(1024));
    QNetworkReply *unguarded = get(QStringLiteral("/quiet"), {0, -1, false});
    // Three windows are more than the floor needs to act, so a reply that is still open shows that
    // the flag turned the floor off.
    QTest::qWait(3 * ShortGuard::WindowMs);
    QVERIFY(!unguarded->isFinished());
    TransferGuard::cancel(unguarded);
    QVERIFY(finishTransfer(unguarded));
    QCOMPARE(TransferGuard::stopOf(unguarded), TransferGuard::Stop::Cancelled);
}

void TestTransferGuard::heldUpClientIsNotTakenForSlowServer()
{
    // 4 KiB every 50 ms is well above the floor. While this thread is held
    // up, nothing is read at all: that must not count against the server.
    const ShortGuard shortGuard;
    // 96 KiB in pieces of 4 KiB makes 24 pieces, so at 50 ms apart the transfer takes about 1.2
    // seconds and is still running when the thread is held up.
    m_server.setResponse("GET", QStringLiteral("/steady"),
                         ScriptedResponse::bytes(QByteArray(96 * 1024, 's')).withDrip(4096, 50));
    QNetworkReply *reply = get(QStringLiteral("/steady"), {0, -1, true});
    // The two waits differ on purpose. qWait() runs the event loop and lets the transfer get
    // going, while msleep() blocks the loop, so neither incoming data nor timers are handled until
    // it returns.
    QTest::qWait(150);
    QThread::msleep(3 * ShortGuard::WindowMs);
    QVERIFY(finishTransfer(reply));
    QCOMPARE(TransferGuard::stopOf(reply), TransferGuard::Stop::None);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll().size(), 96 * 1024);
}

void TestTransferGuard::rowsKeepTheirStopOnABusyMachine_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<TransferGuard::Stop>("stop");

    const QByteArray body(64 * 1024, 'b');
    QTest::newRow("stall") << HostileServer::stall(body) << TransferGuard::Stop::TooSlow;
    QTest::newRow("drip") << HostileServer::drip(body) << TransferGuard::Stop::TooSlow;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(body)
                                              << TransferGuard::Stop::DeadlineExpired;
}

void TestTransferGuard::rowsKeepTheirStopOnABusyMachine()
{
    // This thread held up past the window and the deadline alike, as a busy
    // machine does: the stop the row expects is still the one that comes.
    QFETCH(ScriptedResponse, response);
    QFETCH(TransferGuard::Stop, stop);

    const ShortGuard shortGuard(stop);
    m_server.setResponse("GET", QStringLiteral("/file"), response);
    QNetworkReply *reply = get(QStringLiteral("/file"), {60000, -1, true});
    // The request has to be with the server before the thread blocks; otherwise the sleep would
    // merely postpone the start of the transfer.
    QVERIFY(m_server.waitForRequests(1));
    QThread::msleep(ShortGuard::DeadlineMs + 2 * ShortGuard::WindowMs);
    QVERIFY(finishTransfer(reply));
    QCOMPARE(TransferGuard::stopOf(reply), stop);
}

void TestTransferGuard::cancelIsTheUsersAndStaysOne()
{
    const ShortGuard shortGuard;
    m_server.setResponse("GET", QStringLiteral("/slow"), HostileServer::drip(QByteArray(64 * 1024, 'c')));
    QNetworkReply *reply = get(QStringLiteral("/slow"), {60000, -1, true});
    // Makes sure that the cancel meets a transfer in progress and not one that is still
    // connecting.
    QVERIFY(m_server.waitForRequests(1));
    TransferGuard::cancel(reply);
    // Checked without running the event loop: cancel() has to finish the reply before it returns.
    QVERIFY(reply->isFinished());
    QCOMPARE(TransferGuard::stopOf(reply), TransferGuard::Stop::Cancelled);
    QVERIFY(reply->property("userCancelled").toBool());
    QCOMPARE(TransferGuard::errorText(reply), reply->errorString());
    // Past the window and the deadline nothing else is claimed.
    QTest::qWait(ShortGuard::DeadlineMs + 200);
    // Asked a second time because a late tick or expiry must not replace the reason that was
    // recorded first.
    QCOMPARE(TransferGuard::stopOf(reply), TransferGuard::Stop::Cancelled);

    // A reply without a guard is cancelled the same way.
    m_server.setResponse("GET", QStringLiteral("/plain"), HostileServer::stall(QByteArray(4096, 'p')));
    // Built by hand because get() would attach a guard. The reply still goes into m_replies so
    // that it has an owner.
    QNetworkRequest request(m_server.url(QStringLiteral("/plain")));
    request.setSslConfiguration(m_server.clientSslConfiguration());
    QNetworkReply *plain = m_network.get(request);
    m_replies.emplace_back(plain);
    TransferGuard::cancel(plain);
    QVERIFY(finishTransfer(plain));
    QVERIFY(plain->property("userCancelled").toBool());
    // Without a guard there is no stop to read, so None comes back even though the reply was
    // cancelled; the property on the reply is what records it.
    QCOMPARE(TransferGuard::stopOf(plain), TransferGuard::Stop::None);
}

void TestTransferGuard::guardDiesWithItsReply()
{
    const ShortGuard shortGuard;
    m_server.setResponse("GET", QStringLiteral("/hang"), HostileServer::stall(QByteArray(4096, 'h')));
    QNetworkRequest request(m_server.url(QStringLiteral("/hang")));
    request.setSslConfiguration(m_server.clientSslConfiguration());
    // Not handed to m_replies, because this test deletes the reply itself and a second owner would
    // delete it again.
    QNetworkReply *reply = m_network.get(request);
    QPointer<TransferGuard> guard = TransferGuard::attach(reply, {300, 10, true});
    QVERIFY(guard);
    reply->abort();
    delete reply;
    // The QPointer turns null when its object is destroyed. Checking it right after the delete
    // requires the guard to go together with the reply, not in a later pass of the event loop.
    QVERIFY(!guard);
    // A tick or an expiry after the deletion would touch freed memory.
    QTest::qWait(2 * ShortGuard::WindowMs);
}

// The rows describe a base of 120 seconds plus the time the size takes at 16 KiB per second, with
// a ceiling of 48 hours. Zero and negative sizes get the base alone.
void TestTransferGuard::deadlineScalesWithTheSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("deadlineMs");
    QTest::newRow("nothing") << qint64(0) << qint64(120000);
    QTest::newRow("negative") << qint64(-5) << qint64(120000);
    // 1 MiB at 16 KiB per second takes 64 seconds; 1 GiB is 1024 times that, 65536 seconds.
    QTest::newRow("one MiB") << qint64(1024 * 1024) << qint64(120000 + 64000);
    QTest::newRow("one GiB") << qint64(1024 * 1024 * 1024) << qint64(120000 + 65536000);
    QTest::newRow("the largest download") << TransferGuard::MaximumDownloadSize << qint64(48LL * 3600 * 1000);
    // Multiplying this size by 1000 to get milliseconds would overflow a qint64, so the ceiling
    // has to hold without such a product.
    QTest::newRow("absurd") << qint64(9000000000000000000LL) << qint64(48LL * 3600 * 1000);
}

void TestTransferGuard::deadlineScalesWithTheSize()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, deadlineMs);
    QCOMPARE(TransferGuard::downloadDeadlineMs(bytes), deadlineMs);
}

void TestTransferGuard::messagesNameTheReason_data()
{
    QTest::addColumn<TransferGuard::Stop>("stop");
    QTest::addColumn<qint64>("deadlineMs");
    QTest::addColumn<QString>("text");
    using Stop = TransferGuard::Stop;
    // Both numbers in this text come from the timing, not from the limits, so the row's deadline
    // of 0 plays no part.
    QTest::newRow("too slow") << Stop::TooSlow << qint64(0)
                              << QStringLiteral("服务器传输过慢：连续 60 秒收到的数据不足 16 KB，已中止");
    QTest::newRow("platform call") << Stop::DeadlineExpired << qint64(16000)
                                   << QStringLiteral("传输超过 16 秒仍未完成，已中止");
    // 152000 ms is 2 minutes and 32 seconds; minutes are rounded up, so the text says 3. The
    // 16-second row above stays in seconds.
    QTest::newRow("one chunk") << Stop::DeadlineExpired << qint64(152000)
                               << QStringLiteral("传输超过 3 分钟仍未完成，已中止");
    // 1 TiB hits the 48-hour ceiling, and 48 times 60 gives the 2880 minutes in the text.
    QTest::newRow("largest download") << Stop::DeadlineExpired << TransferGuard::downloadDeadlineMs(1LL << 40)
                                      << QStringLiteral("传输超过 2880 分钟仍未完成，已中止");
    QTest::newRow("not stopped") << Stop::None << qint64(16000) << QString();
}

void TestTransferGuard::messagesNameTheReason()
{
    QFETCH(TransferGuard::Stop, stop);
    QFETCH(qint64, deadlineMs);
    QFETCH(QString, text);
    // The real timing: a test that forgot to restore it shows here too.
    const TransferGuard::Timing timing = TransferGuard::timing();
    QCOMPARE(timing.windowMs, 60000);
    QCOMPARE(timing.floorBytes, qint64(16 * 1024));
    QCOMPARE(timing.deadlineOverrideMs, qint64(0));
    QCOMPARE(TransferGuard::messageFor(stop, {deadlineMs, -1, true}, timing), text);
}

// The moc file is included after this line because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestTransferGuard)
#include "tst_transferguard.moc"
