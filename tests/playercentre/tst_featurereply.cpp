// The shared reading of feature replies: the four acceptance tests, the
// "code" reading and the two message fallbacks.
#include "controller/featurereply.h"

#include <QTest>

class tst_FeatureReply : public QObject
{
    Q_OBJECT

private slots:
    void acceptance_data();
    void acceptance();
    void messages_data();
    void messages();
};

void tst_FeatureReply::acceptance_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("networkError");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("statusTest");
    QTest::addColumn<bool>("transport");
    QTest::addColumn<bool>("strict");

    QTest::newRow("empty object") << 200 << false << QByteArray("{}") << true << true << true << false;
    QTest::newRow("not JSON") << 200 << false << QByteArray("<html>") << false << true << true << false;
    QTest::newRow("code as text 0") << 200 << false << QByteArray(R"({"code":"0","data":{}})") << true << true
                                    << true << false;
    QTest::newRow("code as text 7") << 200 << false << QByteArray(R"({"code":"7","data":{}})") << false << false
                                    << false << false;
    QTest::newRow("strict") << 200 << false << QByteArray(R"({"code":0,"data":{}})") << true << true << true << true;
    QTest::newRow("data not an object") << 200 << false << QByteArray(R"({"code":0,"data":[]})") << true << true
                                        << true << false;
    QTest::newRow("HTTP 500") << 500 << false << QByteArray(R"({"code":0,"data":{}})") << false << false << true
                              << false;
    QTest::newRow("network error") << 0 << true << QByteArray() << false << false << false << false;
}

void tst_FeatureReply::acceptance()
{
    QFETCH(int, status);
    QFETCH(bool, networkError);
    QFETCH(QByteArray, body);
    const FeatureReply reply = FeatureReply::fromParts(status, networkError, body);
    QTEST(reply.passesComplete(), "complete");
    QTEST(reply.passesStatus(), "statusTest");
    QTEST(reply.passesTransport(), "transport");
    QTEST(reply.passesStrict(), "strict");
}

void tst_FeatureReply::messages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("nonEmpty");
    QTest::addColumn<QString>("string");
    QTest::newRow("message") << QByteArray(R"({"message":"维护中"})") << "维护中" << "维护中";
    QTest::newRow("empty message") << QByteArray(R"({"message":""})") << "fallback" << "";
    QTest::newRow("number message") << QByteArray(R"({"message":5})") << "fallback" << "fallback";
    QTest::newRow("no message") << QByteArray("{}") << "fallback" << "fallback";
}

void tst_FeatureReply::messages()
{
    QFETCH(QByteArray, body);
    const FeatureReply reply = FeatureReply::fromParts(500, false, body);
    QTEST(reply.nonEmptyMessage(QStringLiteral("fallback")), "nonEmpty");
    QTEST(reply.stringMessage(QStringLiteral("fallback")), "string");
}

QTEST_APPLESS_MAIN(tst_FeatureReply)
#include "tst_featurereply.moc"
