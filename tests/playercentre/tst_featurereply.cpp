// The shared reading of feature replies: the acceptance tests, the "code"
// reading and the two message fallbacks.
#include "controller/featurereply.h"

#include <QTest>

// Feeds table rows of status, network error flag and body to FeatureReply::fromParts and compares
// the reply's answers with the row. The first table pins down where the plain, the field-checking
// and the strict tests agree and where they part; the second covers the two ways of reading a
// message with a fallback. Both work on byte arrays alone, so no server or event loop takes part.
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
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("withItems"); // passes with "items" expected as an array
    QTest::addColumn<bool>("strict");

    // Shared by the rows that vary the status or the network flag, so a different verdict there
    // cannot come from the body.
    const QByteArray answer(R"({"code":0,"data":{"items":[]}})");
    QTest::newRow("answer") << 200 << false << answer << true << true << true;
    QTest::newRow("answer with 201") << 201 << false << answer << true << true << true;
    // The text "0" counts as success for passes() but not for passesStrict(). The withItems column
    // is false for another reason: this data object has no items at all.
    QTest::newRow("code as text 0") << 200 << false << QByteArray(R"({"code":"0","data":{}})") << true << false
                                    << false;
    QTest::newRow("no code") << 200 << false << QByteArray(R"({"data":{"items":[1]}})") << true << true << false;
    QTest::newRow("code as text 7") << 200 << false << QByteArray(R"({"code":"7","data":{}})") << false << false
                                    << false;
    // The strict test looks at the code and at data being an object, not at the fields inside. So
    // items as an object fails the field check while the strict test still passes.
    QTest::newRow("items not an array") << 200 << false << QByteArray(R"({"code":0,"data":{"items":{}}})") << true
                                        << false << true;
    // Whatever a gateway or a broken server hands out in place of an answer.
    QTest::newRow("error page with 200") << 200 << false << QByteArray("<html><body>Bad Gateway</body></html>")
                                         << false << false << false;
    QTest::newRow("empty body with 200") << 200 << false << QByteArray() << false << false << false;
    QTest::newRow("empty object") << 200 << false << QByteArray("{}") << false << false << false;
    QTest::newRow("a JSON array") << 200 << false << QByteArray(R"([{"code":0,"data":{}}])") << false << false
                                  << false;
    QTest::newRow("data not an object") << 200 << false << QByteArray(R"({"code":0,"data":[]})") << false << false
                                        << false;
    QTest::newRow("the answer with 302") << 302 << false << answer << false << false << false;
    QTest::newRow("the answer with 500") << 500 << false << answer << false << false << false;
    QTest::newRow("network error") << 0 << true << answer << false << false << false;
}

void tst_FeatureReply::acceptance()
{
    QFETCH(int, status);
    QFETCH(bool, networkError);
    QFETCH(QByteArray, body);
    const FeatureReply reply = FeatureReply::fromParts(status, networkError, body);
    QTEST(reply.passes(), "passes");
    // The argument names a field of data together with the JSON type it must have; a missing field
    // fails like one of the wrong type.
    QTEST(reply.passes({{QLatin1StringView("items"), QJsonValue::Array}}), "withItems");
    QTEST(reply.passesStrict(), "strict");
}

void tst_FeatureReply::messages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("nonEmpty");
    QTest::addColumn<QString>("string");
    QTest::newRow("message") << QByteArray(R"({"message":"维护中"})") << "维护中" << "维护中";
    // This row separates the two readings: nonEmptyMessage() replaces an empty text, while
    // stringMessage() keeps it because it is still a string.
    QTest::newRow("empty message") << QByteArray(R"({"message":""})") << "fallback" << "";
    QTest::newRow("number message") << QByteArray(R"({"message":5})") << "fallback" << "fallback";
    QTest::newRow("no message") << QByteArray("{}") << "fallback" << "fallback";
    QTest::newRow("platform error") << QByteArray(R"({"code":7,"message":"余额不足"})") << "余额不足" << "余额不足";
    QTest::newRow("error with a word for a code")
        << QByteArray(R"({"code":"rest_forbidden","message":"无权访问"})") << "无权访问" << "无权访问";
    // A refused reply that calls itself a success: its "ok" is no reason.
    QTest::newRow("success code") << QByteArray(R"({"code":0,"message":"ok"})") << "fallback" << "fallback";
    QTest::newRow("success code as text") << QByteArray(R"({"code":"0","message":"ok"})") << "fallback"
                                          << "fallback";
}

void tst_FeatureReply::messages()
{
    QFETCH(QByteArray, body);
    // Status 500 makes each row a refused reply, so the body alone decides between the server's
    // message and the fallback.
    const FeatureReply reply = FeatureReply::fromParts(500, false, body);
    QTEST(reply.nonEmptyMessage(QStringLiteral("fallback")), "nonEmpty");
    QTEST(reply.stringMessage(QStringLiteral("fallback")), "string");
}

QTEST_APPLESS_MAIN(tst_FeatureReply)
#include "tst_featurereply.moc"
