// The store's judgement of replies and of the addresses a reply hands it:
// package addresses that could take the session elsewhere, checkout pages of
// another host and order numbers that would change the request path.
#include "services/dlcstorereply.h"

#include <QJsonDocument>
#include <QTest>

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once for
// each of its rows, so a new case usually needs only a new row. The functions under test are
// called with plain values: no server, session or event loop takes part.
class tst_DlcStoreReply : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void packageUrl_data();
    void packageUrl();
    void checkoutUrl_data();
    void checkoutUrl();
    void orderNumbers_data();
    void orderNumbers();
    void fingerprint();
};

void tst_DlcStoreReply::evaluate_data()
{
    // QFETCH in evaluate() finds a column by this name and expects this type, so both places have
    // to change together. The values of a row follow the order of these columns.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("networkError");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QString>("error");

    // The text expected wherever a failed reply brings no usable message. It is compared exactly,
    // so a change of wording in the service has to be made here too.
    const QString fallback = QStringLiteral("DLC 请求失败，请刷新重试；购买超时请查询订单");
    QTest::newRow("success") << 200 << QByteArray(R"({"code":0,"data":{"totalPages":2}})") << false << false << QString();
    // The data object is optional: code 0 alone makes a success, and success is expected as an
    // empty error text.
    QTest::newRow("success without data") << 200 << QByteArray(R"({"code":0})") << false << false << QString();
    QTest::newRow("code missing") << 200 << QByteArray(R"({"data":{}})") << false << false << fallback;
    // The code has to be a JSON number. The text "0" fails although it would convert to zero.
    QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"0","data":{}})") << false << false << fallback;
    QTest::newRow("code with message") << 200 << QByteArray(R"({"code":3,"message":"库存不足"})") << false << false
                                       << QStringLiteral("库存不足");
    // An empty error is what the success rows expect, so an empty message must give way to the
    // fallback and not be passed on.
    QTest::newRow("empty message") << 403 << QByteArray(R"({"code":403,"message":""})") << true << false << fallback;
    QTest::newRow("500") << 500 << QByteArray() << true << false << fallback;
    // This body would pass with status 200; the status alone turns it into a failure.
    QTest::newRow("redirect") << 302 << QByteArray(R"({"code":0,"data":{}})") << false << false << fallback;
    QTest::newRow("too large") << 200 << QByteArray(R"({"code":0,"data":{}})") << true << true << fallback;
    QTest::newRow("network error") << 200 << QByteArray(R"({"code":0,"data":{}})") << true << false << fallback;
}

void tst_DlcStoreReply::evaluate()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, networkError);
    QFETCH(bool, tooLarge);
    QFETCH(QString, error);
    const DlcStoreReply::Outcome outcome = DlcStoreReply::evaluate(status, body, networkError, tooLarge);
    QCOMPARE(outcome.error, error);
    // Only the body of the "success" row contains totalPages, so the data is checked for that row
    // alone.
    if (outcome.ok() && body.contains("totalPages"))
        QCOMPARE(outcome.data.value(QStringLiteral("totalPages")).toInt(), 2);
}

void tst_DlcStoreReply::packageUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    // The one accepted row: it shares scheme, host and port 8443 with the base in packageUrl() and
    // lies below its dlc/ folder.
    QTest::newRow("below dlc") << "https://platform.example:8443/wp-json/calder/v1/dlc/packages/a.zip" << true;
    QTest::newRow("http") << "http://platform.example:8443/wp-json/calder/v1/dlc/packages/a.zip" << false;
    QTest::newRow("other host") << "https://cdn.example:8443/wp-json/calder/v1/dlc/packages/a.zip" << false;
    QTest::newRow("other port") << "https://platform.example:9443/wp-json/calder/v1/dlc/packages/a.zip" << false;
    // Without a port, https means 443, which is not the base's 8443.
    QTest::newRow("default port") << "https://platform.example/wp-json/calder/v1/dlc/packages/a.zip" << false;
    QTest::newRow("user info") << "https://user:pw@platform.example:8443/wp-json/calder/v1/dlc/a.zip" << false;
    QTest::newRow("outside dlc") << "https://platform.example:8443/wp-json/calder/v1/mods/a.zip" << false;
    // "dlcx" begins with "dlc", so comparing the prefix without its closing slash would let this
    // one pass.
    QTest::newRow("dlc prefix only") << "https://platform.example:8443/wp-json/calder/v1/dlcx/a.zip" << false;
    QTest::newRow("case differs") << "https://platform.example:8443/wp-json/calder/v1/DLC/a.zip" << false;
    // The text begins with the right folder, but once the dots are resolved the path is
    // /wp-json/calder/tarsenn/api/x, outside dlc/.
    QTest::newRow("climbs out") << "https://platform.example:8443/wp-json/calder/v1/dlc/../../tarsenn/api/x" << false;
    // %2E and %2e both stand for a dot, so this is the same climb written in either case.
    QTest::newRow("climbs encoded") << "https://platform.example:8443/wp-json/calder/v1/dlc/%2E%2E/%2e%2e/x" << false;
    QTest::newRow("backslash") << "https://platform.example:8443/wp-json/calder/v1/dlc/..\\..\\x" << false;
    QTest::newRow("not a url") << "" << false;
}

void tst_DlcStoreReply::packageUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // The base carries a query of its own, which must not disturb the comparison. Tolerant parsing
    // lets odd spellings, such as the row with backslashes, reach the check as a QUrl.
    const QUrl base(QStringLiteral("https://platform.example:8443/wp-json/calder/v1/?launcherUserId=42"));
    QCOMPARE(DlcStoreReply::isAcceptablePackageUrl(QUrl(url, QUrl::TolerantMode), base), accepted);
}

void tst_DlcStoreReply::checkoutUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("platform page") << "https://platform.example/dlc-checkout/?order=1" << true;
    // Unlike a package address, a checkout page may use another port than the base: 9000 here and
    // the default 443 in the row above, against 8443.
    QTest::newRow("port is not compared") << "https://platform.example:9000/pay" << true;
    QTest::newRow("http") << "http://platform.example/dlc-checkout/" << false;
    QTest::newRow("other host") << "https://pay.example/dlc-checkout/" << false;
    QTest::newRow("user name") << "https://someone@platform.example/dlc-checkout/" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
}

void tst_DlcStoreReply::checkoutUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    const QUrl base(QStringLiteral("https://platform.example:8443/wp-json/calder/v1/"));
    QCOMPARE(DlcStoreReply::isAcceptableCheckoutUrl(QUrl(url, QUrl::TolerantMode), base), accepted);
}

void tst_DlcStoreReply::orderNumbers_data()
{
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "DLC2025041800012" << true;
    QTest::newRow("with dash and dot") << "ord-2025.04_18" << true;
    // A blank and a plus need care in a query but leave the path's structure alone, so they are
    // accepted.
    QTest::newRow("blank and plus") << "A 1+2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "../../user_delete" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("query") << "1?launcherUserId=7" << false;
    QTest::newRow("fragment") << "1#x" << false;
    // Refused as written, since "%2e%2e" decoded is the ".." of the row "dot dot".
    QTest::newRow("escape") << "%2e%2e" << false;
    QTest::newRow("newline") << "1\n2" << false;
}

void tst_DlcStoreReply::orderNumbers()
{
    QFETCH(QString, orderNo);
    QFETCH(bool, safe);
    QCOMPARE(DlcStoreReply::isSafeOrderNumber(orderNo), safe);
}

void tst_DlcStoreReply::fingerprint()
{
    QCOMPARE(DlcStoreReply::purchaseFingerprint(12, QStringLiteral("gold"), 680, QStringLiteral("abc")),
             QStringLiteral("12|gold|680|abc"));
    // 9007199254740991 is 2^53 - 1, so the amount must be written out in full, without rounding or
    // an exponent. The null text leaves an empty last field, but its bar stays.
    QCOMPARE(DlcStoreReply::purchaseFingerprint(3, QStringLiteral("alipay"), 9007199254740991LL, QString()),
             QStringLiteral("3|alipay|9007199254740991|"));
    // Placeholders inside a text are kept, so two different purchases never
    // share one fingerprint (and so one idempotency key).
    QCOMPARE(DlcStoreReply::purchaseFingerprint(7, QStringLiteral("x%3"), 5, QStringLiteral("h%1")),
             QStringLiteral("7|x%3|5|h%1"));
    // Filling "%1|%2|%3|%4" by one arg() call after another would put the 5 into the text "x%3" as
    // well, and both sides would read "7|x5|5|h".
    QVERIFY(DlcStoreReply::purchaseFingerprint(7, QStringLiteral("x%3"), 5, QStringLiteral("h"))
            != DlcStoreReply::purchaseFingerprint(7, QStringLiteral("x5"), 5, QStringLiteral("h")));
}

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DlcStoreReply)
#include "tst_dlcstorereply.moc"
