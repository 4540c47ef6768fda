/*
 * Checks how a raw account-server answer becomes a reply with a JSON object, two parse flags and a
 * diagnostic code, and how that reply turns into the text a player reads. Body, HTTP status,
 * network error number and content type go straight into parseAccountReply, so nothing here needs
 * a server. accountErrorMessage then gets the same status and error together with the reply,
 * because some texts quote its code. The table-driven tests fetch columns by the names and types
 * their _data partners add, so both sides must change together. No state is shared between tests.
 */
#include "controller/accountreply.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

class TestAccountReply : public QObject
{
    Q_OBJECT

private slots:
    void normalisesBodies_data();
    void normalisesBodies();
    void diagnosticCode_data();
    void diagnosticCode();
    void diagnosticDigestCoversEveryInput();
    void messages_data();
    void messages();
    void schannelWording_data();
    void schannelWording();
};

void TestAccountReply::normalisesBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("recovered");
    QTest::addColumn<QByteArray>("expectedJson"); // compact; empty for {}

    const QByteArray object = R"({"success":false,"message":"密码错误"})";
    QTest::newRow("clean object") << object << true << false << object;
    // A byte-order mark may stand behind blanks and have more blanks after it. Dropping these does
    // not count as a salvage, so recovered stays false.
    QTest::newRow("byte-order mark and blank lines")
        << QByteArray("\r\n\xEF\xBB\xBF\n\n" + object + "\n") << true << false << object;
    QTest::newRow("mark after leading blanks")
        << QByteArray("  \xEF\xBB\xBF  " + object) << true << false << object;
    // Text in front of the object is cut away, and recovered tells the caller that the body was
    // not clean JSON.
    QTest::newRow("PHP warnings before the object")
        << QByteArray("<br />\n<b>Warning</b>: Undefined index in /var/www/x.php on line 3<br />\n" + object + "\n")
        << true << true << object;
    // Salvage wants a message member too: with success alone the same kind of body gives neither
    // flag and an empty object.
    QTest::newRow("warnings before an object without message")
        << QByteArray("Warning: deprecated\n{\"success\":false}\n") << false << false << QByteArray();
    // Only leading noise is forgiven. The object here is complete and has both members, yet text
    // behind it makes the whole body unusable.
    QTest::newRow("object followed by text")
        << QByteArray(object + "\n<!-- cached -->") << false << false << QByteArray();
    QTest::newRow("noise on both sides")
        << QByteArray("notice " + object + " trailing") << false << false << QByteArray();
    // The braces of "{id}" must not be taken for the start of an object.
    QTest::newRow("gateway HTML page")
        << QByteArray("<html><head><title>403 Forbidden</title></head><body>blocked {id}</body></html>")
        << false << false << QByteArray();
    QTest::newRow("empty body") << QByteArray() << false << false << QByteArray();
    QTest::newRow("array, not object") << QByteArray("[1,2]") << false << false << QByteArray();
    QTest::newRow("broken JSON") << QByteArray(R"({"success":true,)") << false << false << QByteArray();
    // The two members only have to be present, their values may be null. Blanks, tabs and line
    // ends after the object are allowed, unlike other text.
    QTest::newRow("salvage with null members")
        << QByteArray("x{\"success\":null,\"message\":null}  \t\r\n") << true << true
        << QByteArray(R"({"message":null,"success":null})");
    // Both member names can be found, but the cut-out part fails to parse, so recovered must stay
    // false as well.
    QTest::newRow("salvaged part is not JSON")
        << QByteArray("x{\"success\":1,\"message\":}") << false << false << QByteArray();
}

void TestAccountReply::normalisesBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, parsed);
    QFETCH(bool, recovered);
    QFETCH(QByteArray, expectedJson);
    const AccountReply reply = parseAccountReply(body, 200, 0, "application/json");
    QCOMPARE(reply.parsed, parsed);
    QCOMPARE(reply.recovered, recovered);
    // Comparing objects rather than bytes leaves member order and spacing out of it. An empty
    // expectation means an empty object, so a failed parse must not leave partial members behind.
    const QJsonObject expected = expectedJson.isEmpty() ? QJsonObject()
                                                        : QJsonDocument::fromJson(expectedJson).object();
    QCOMPARE(reply.json, expected);
    // The code is made for every body, for good answers and empty ones too.
    QVERIFY(!reply.diagnosticCode.isEmpty());
}

void TestAccountReply::diagnosticCode_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("ok") << 200 << 0 << "A200-00-";
    QTest::newRow("no answer, host not found") << 0 << 3 << "A000-03-";
    // A negative status shows as 000 in the prefix, while the digest is still taken over the text
    // "-1".
    QTest::newRow("negative status") << -1 << 99 << "A000-99-";
    // Two digits are the least width of the error part: 3 becomes 03, but 101 keeps all three
    // digits.
    QTest::newRow("proxy error") << 0 << 101 << "A000-101-";
    QTest::newRow("forbidden") << 403 << 201 << "A403-201-";
    QTest::newRow("short status") << 7 << 5 << "A007-05-";
}

void TestAccountReply::diagnosticCode()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(QString, prefix);
    // The outer blanks and the mixed-case type are deliberate: the digest would differ if the body
    // were trimmed or the type kept its capitals.
    const QByteArray body = " <html>x</html> ";
    const QByteArray contentType = "Text/HTML; Charset=UTF-8";
    const AccountReply reply = parseAccountReply(body, status, error, contentType);
    QVERIFY2(reply.diagnosticCode.startsWith(prefix), qPrintable(reply.diagnosticCode));
    const QString digest = reply.diagnosticCode.mid(prefix.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{10}$")).match(digest).hasMatch(), qPrintable(digest));

    // Key: status|error|lower-case content type|raw body, untrimmed.
    const QByteArray key = QByteArray::number(status) + '|' + QByteArray::number(error) + '|'
        + contentType.toLower() + '|' + body;
    // SHA-256 gives 64 hex digits, of which the code keeps the first ten in capitals.
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(10).toUpper());
    QCOMPARE(digest, expected);
}

void TestAccountReply::diagnosticDigestCoversEveryInput()
{
    // Status and error stay at 500 and 401 in the comparisons with this value, so the prefix is
    // equal and a difference can come only from the digest.
    const QString base = parseAccountReply("body", 500, 401, "text/plain").diagnosticCode;
    QCOMPARE(parseAccountReply("body", 500, 401, "TEXT/PLAIN").diagnosticCode, base); // case of the type ignored
    QVERIFY(parseAccountReply("body ", 500, 401, "text/plain").diagnosticCode != base); // body taken raw
    QVERIFY(parseAccountReply("body", 500, 401, "text/html").diagnosticCode != base);
    QVERIFY(parseAccountReply("", 0, 0, "").diagnosticCode.startsWith(QLatin1String("A000-00-")));
}

void TestAccountReply::messages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // "%code" stands for the diagnostic code

    const QByteArray json = R"({"success":false})";
    const QByteArray html = "<html>denied</html>";
    QTest::newRow("403 gateway page") << 403 << 201 << "Forbidden" << html
                                      << "请求被服务器安全策略拦截（HTTP 403），请关闭代理或加速器、切换网络后重试";
    // Status, error and content type equal those of the gateway page row. Only the body differs,
    // and a JSON body leads to the general text instead of the hint about proxies.
    QTest::newRow("403 with JSON") << 403 << 201 << "Forbidden" << json << "账号服务器请求失败（HTTP 403）";
    QTest::newRow("429") << 429 << 299 << "" << json << "操作过于频繁，请稍后再试（HTTP 429）";
    QTest::newRow("502") << 502 << 401 << "" << html << "账号服务器暂时不可用（HTTP 502），请稍后重试";
    QTest::newRow("503") << 503 << 401 << "" << json << "账号服务器暂时不可用（HTTP 503），请稍后重试";
    QTest::newRow("504") << 504 << 401 << "" << json << "账号服务器暂时不可用（HTTP 504），请稍后重试";
    QTest::newRow("500") << 500 << 401 << "" << json << "账号服务器请求失败（HTTP 500）";
    QTest::newRow("404") << 404 << 203 << "" << html << "账号服务器请求失败（HTTP 404）";
    QTest::newRow("200 without success or message") << 200 << 0 << "" << json
                                                     << "服务器响应格式异常（诊断码 %code），请稍后重试";
    QTest::newRow("no answer, no error") << 0 << 0 << "" << QByteArray() << "服务器响应格式异常（诊断码 %code），请稍后重试";
    // Any HTTP status means the server answered, so network error 7 and its text are not shown.
    QTest::newRow("302 with an HTTP answer and an error")
        << 302 << 7 << "redirect refused" << QByteArray() << "服务器响应格式异常（诊断码 %code），请稍后重试";
    // From here on the status is 0 and the error number picks the text; the numbers are
    // QNetworkReply::NetworkError values.
    QTest::newRow("host not found") << 0 << 3 << "Host not found" << QByteArray()
                                    << "无法解析账号服务器地址，请检查 DNS、代理或网络连接";
    QTest::newRow("connection time-out") << 0 << 4 << "timed out" << QByteArray()
                                         << "连接账号服务器超时，请检查网络或更换网络后重试";
    QTest::newRow("TLS handshake") << 0 << 6 << "SSL handshake failed" << QByteArray()
                                   << "HTTPS 安全连接失败，请检查系统日期时间、防火墙或杀毒软件";
    QTest::newRow("proxy refused") << 0 << 101 << "x" << QByteArray() << "代理服务器连接失败，请检查系统代理或加速器设置";
    QTest::newRow("proxy auth") << 0 << 105 << "x" << QByteArray() << "代理服务器连接失败，请检查系统代理或加速器设置";
    QTest::newRow("other code, empty text") << 0 << 99 << "" << QByteArray()
                                            << "无法连接账号服务器，请检查网络、防火墙或代理设置";
    // The "%1" in the error text must come out unchanged, which guards against a later arg() call
    // filling it in.
    QTest::newRow("other code, with text") << 0 << 2 << "Connection closed %1" << QByteArray()
                                           << "无法连接账号服务器：Connection closed %1";
    // Error 3 alone would give the DNS text. The wording is looked at first, and capitals and
    // outer blanks do not hide it.
    QTest::newRow("schannel wins over the code")
        << 0 << 3 << "  The CREDENTIALS were not recognized " << QByteArray()
        << "Windows HTTPS 组件初始化失败（不是账号密码错误）。请安装 Windows 更新、关闭 HTTPS 过滤/代理后重试（诊断码 %code）";
    QTest::newRow("schannel wording ignored with an HTTP answer")
        << 500 << 401 << "credentials were not recognized" << json << "账号服务器请求失败（HTTP 500）";
}

void TestAccountReply::messages()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(QString, errorText);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const AccountReply reply = parseAccountReply(body, status, error, "application/json");
    // The code is a digest over the body and so is known only after the parse; the rows carry a
    // placeholder for it.
    expected.replace(QLatin1String("%code"), reply.diagnosticCode);
    QCOMPARE(accountErrorMessage(status, error, errorText, reply), expected);
}

void TestAccountReply::schannelWording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("english plural") << "The credentials were not recognized" << true;
    QTest::newRow("english singular, capitals") << "THE CREDENTIAL WAS NOT RECOGNIZED." << true;
    QTest::newRow("chinese 凭据") << "提供给包的凭据未被识别" << true;
    QTest::newRow("chinese 凭证") << "凭证未被识别" << true;
    // A genuine certificate problem must not be reported as a failed Windows component.
    QTest::newRow("other TLS error") << "The certificate chain was issued by an untrusted authority" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAccountReply::schannelWording()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(isSchannelCredentialFailure(text), matches);
}

QTEST_GUILESS_MAIN(TestAccountReply)
#include "tst_accountreply.moc"
