/*
 * Checks how a JSON object becomes a package descriptor (address, SHA-256, size, error) and how
 * that descriptor then judges a downloaded file. The data-driven tests come in pairs: a _data
 * function fills a table and Qt Test runs the test of the same name once for each row. The url,
 * digest and size rows go through parsePackageDescriptor, which reads the address first, then the
 * digest, then the size, and stops at the first error. The verify rows set the fields by hand, so
 * they depend on no parsing. Error texts are compared word for word, so a changed message must be
 * changed here too.
 */
#include "install/packagedescriptor.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTest>

namespace {

// 32 bytes written as 64 lower-case hex digits, the form the parser is expected to return. The
// digest rows derive their upper-case, short and long variants from it.
const QByteArray SampleDigestHex = QByteArrayLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Turns a row's JSON text into an object. A typo in a row ends the whole run through qFatal,
// because an unreadable text would otherwise become an empty object and look like an answer
// without fields.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return document.object();
}

} // namespace

class TestPackageDescriptor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a table with its test by name alone: url_data() belongs to url(). Renaming one
    // without the other leaves the test without its rows.
    void url_data();
    void url();
    void digest_data();
    void digest();
    void size_data();
    void size();
    void laterFieldsNotReadAfterError();
    void verify_data();
    void verify();
    void verifyClearsPreviousError();
    void defaultDescriptor();
};

void TestPackageDescriptor::url_data()
{
    // Column names and types must match the QFETCH lines in url(); a mismatch shows only when the
    // test runs, not when it is compiled.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expectedUrl");
    QTest::addColumn<bool>("expectError");

    // The fallback has a deep path of its own, so the rows can tell whether a value replaces that
    // path or is appended to it.
    const QString fallback = QStringLiteral("https://cdn.example.cn/OSTREL/root/application/App.zip");
    QTest::newRow("first key") << QByteArray(R"({"resource_url":"https://a.example/p.zip"})") << fallback
                               << "https://a.example/p.zip" << false;
    // The string "null" counts as no address, so the search goes on to the next key and finds
    // zipUrl.
    QTest::newRow("placeholder skipped")
        << QByteArray(R"({"resource_url":"null","zipUrl":"https://z.example/z.zip"})") << fallback
        << "https://z.example/z.zip" << false;
    // Placeholders are recognised after trimming and in any case: " FALSE ", "Undefined" and "0"
    // are passed over, and so are the number 5 and the nested object. The search ends at
    // package_url, whose surrounding blanks are removed.
    QTest::newRow("placeholders of any case and non-strings skipped")
        << QByteArray(R"({"resource_url":" FALSE ","资源链接":"Undefined","resourceURL":"0","download_url":5,)"
                      R"("downloadUrl":{"u":1},"package_url":"  https://p.example/x.zip  "})")
        << fallback << "https://p.example/x.zip" << false;
    // zipUrl is written first, yet packageUrl is taken: the position in the JSON text does not
    // count, and QJsonObject does not keep it.
    QTest::newRow("key order wins") << QByteArray(R"({"zipUrl":"https://z.example/1","packageUrl":"https://p.example/2"})")
                                    << fallback << "https://p.example/2" << false;
    QTest::newRow("no url uses fallback") << QByteArray("{}") << fallback << fallback << false;
    // A value with a leading slash keeps the fallback's scheme and host but none of its path, and
    // its own query survives.
    QTest::newRow("path resolves against fallback")
        << QByteArray(R"({"package_url":"/files/game.zip?x=1"})") << fallback
        << "https://cdn.example.cn/files/game.zip?x=1" << false;
    // After two slashes comes a host, so only the https scheme is taken from the fallback.
    QTest::newRow("network path keeps own host")
        << QByteArray(R"({"package_url":"//mirror.example/game.zip"})") << fallback
        << "https://mirror.example/game.zip" << false;
    // Ordinary URL resolution would give .../root/application/files/game.zip here; the parser is
    // expected to refuse the value instead of resolving it.
    QTest::newRow("relative without slash refused")
        << QByteArray(R"({"package_url":"files/game.zip"})") << fallback << QString() << true;
    QTest::newRow("http refused") << QByteArray(R"({"package_url":"http://a.example/p.zip"})") << fallback
                                  << QString() << true;
    // QUrl lower-cases the scheme when it parses, so the result equals the lower-case address.
    QTest::newRow("HTTPS in capitals accepted") << QByteArray(R"({"package_url":"HTTPS://a.example/p.zip"})")
                                                << fallback << "https://a.example/p.zip" << false;
    // Three slashes leave the host empty, and the right scheme alone is not enough.
    QTest::newRow("no host refused") << QByteArray(R"({"package_url":"https:///p.zip"})") << fallback << QString()
                                     << true;
    // An empty fallback has no scheme or host to lend, so a bare path cannot become an HTTPS
    // address.
    QTest::newRow("path with empty fallback refused") << QByteArray(R"({"package_url":"/p.zip"})") << QString()
                                                      << QString() << true;
    QTest::newRow("no url and empty fallback refused") << QByteArray("{}") << QString() << QString() << true;
    QTest::newRow("ftp refused") << QByteArray(R"({"zip_url":"ftp://a.example/p.zip"})") << fallback << QString()
                                 << true;
}

void TestPackageDescriptor::url()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fallback);
    QFETCH(QString, expectedUrl);
    QFETCH(bool, expectError);

    const PackageDescriptor d = parsePackageDescriptor(object(json.constData()), QUrl(fallback));
    if (expectError) {
        // One text covers each refused address, whether the scheme, the host, the relative form or
        // a missing value is the cause.
        QCOMPARE(d.error, QStringLiteral("服务器返回的应用包地址无效或不是 HTTPS"));
        QVERIFY(!d.isValid());
        QVERIFY(d.sha256.isEmpty());
        QCOMPARE(d.size, 0);
    } else {
        QCOMPARE(d.error, QString());
        QCOMPARE(d.url, QUrl(expectedUrl));
        QVERIFY(d.isValid());
    }
}

void TestPackageDescriptor::digest_data()
{
    // The key is a column of its own because the digest is accepted under several spellings, and
    // the rows use three of them.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("expectError");

    const QString hex = QString::fromLatin1(SampleDigestHex);
    QTest::newRow("plain") << "package_sha256" << hex << SampleDigestHex << false;
    QTest::newRow("upper case lowered") << "package_sha256" << hex.toUpper() << SampleDigestHex << false;
    // The prefix is matched in any case and removed before the digits are lowered and counted.
    QTest::newRow("SHA256: prefix in capitals") << "PackageSha256" << QStringLiteral("SHA256:") + hex.toUpper()
                                                << SampleDigestHex << false;
    QTest::newRow("sha256= prefix") << "包SHA256" << QStringLiteral("sha256=") + hex << SampleDigestHex << false;
    // A malformed digest must be an error and not count as missing, since a descriptor without a
    // digest accepts any content in verify().
    QTest::newRow("63 digits") << "package_sha256" << hex.left(63) << QByteArray() << true;
    QTest::newRow("65 digits") << "package_sha256" << hex + u'0' << QByteArray() << true;
    // 63 digits and a 'g' make the right length of 64, so only the check of the characters can
    // refuse this value.
    QTest::newRow("not hex") << "package_sha256" << hex.left(63) + u'g' << QByteArray() << true;
    // Only one prefix is removed. What stays is "sha256:" and 64 digits, 71 characters, which is
    // no digest.
    QTest::newRow("two prefixes") << "package_sha256" << QStringLiteral("sha256:sha256:") + hex << QByteArray()
                                  << true;
    QTest::newRow("blank means none") << "package_sha256" << "  " << QByteArray() << false;
    QTest::newRow("placeholder means none") << "package_sha256" << "null" << QByteArray() << false;
}

void TestPackageDescriptor::digest()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QFETCH(bool, expectError);

    // The absolute HTTPS address gets parsing past its first step without a fallback, and the size
    // of 10 shows whether parsing went on after the digest.
    QJsonObject o{{QStringLiteral("package_url"), QStringLiteral("https://a.example/p.zip")},
                  {field, value},
                  {QStringLiteral("package_size"), 10}};
    const PackageDescriptor d = parsePackageDescriptor(o, QUrl());
    if (expectError) {
        QCOMPARE(d.error, QStringLiteral("服务器返回的应用包 SHA-256 格式无效"));
        QCOMPARE(d.size, 0); // parsing stopped before the size
    } else {
        QCOMPARE(d.error, QString());
        QCOMPARE(d.sha256, expected);
        QCOMPARE(d.size, 10);
    }
}

void TestPackageDescriptor::size_data()
{
    QTest::addColumn<QByteArray>("sizeFields");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("error");

    // Two texts keep a value that is no usable size apart from a proper number that is too big.
    const QString invalid = QStringLiteral("服务器返回的应用包大小无效");
    // The size caps the download: one beyond any real package would lift it.
    const QString tooLarge = QStringLiteral("服务器返回的应用包大小超出上限");
    QTest::newRow("number") << QByteArray(R"("package_size":1024)") << qint64(1024) << QString();
    // A blank string and a JSON null count as absent, so the next spelling of the key is read.
    QTest::newRow("blank string passed over")
        << QByteArray(R"("package_size":"  ","PackageSize":"1024")") << qint64(1024) << QString();
    QTest::newRow("null passed over") << QByteArray(R"("package_size":null,"包大小":7)") << qint64(7) << QString();
    // A value that is present but bad ends the search with an error; the good 1024 under the later
    // spelling does not rescue it.
    QTest::newRow("string -1 fails despite later valid")
        << QByteArray(R"("package_size":"-1","PackageSize":"1024")") << qint64(0) << invalid;
    QTest::newRow("true fails despite later valid")
        << QByteArray(R"("package_size":true,"PackageSize":1024)") << qint64(0) << invalid;
    QTest::newRow("array fails") << QByteArray(R"("package_size":[1])") << qint64(0) << invalid;
    QTest::newRow("negative number fails") << QByteArray(R"("package_size":-5)") << qint64(0) << invalid;
    // A JSON number with a fraction gives size 0 without an error, while the same kind of value as
    // a string, "12.5" below, is refused.
    QTest::newRow("fraction gives 0") << QByteArray(R"("package_size":12.5)") << qint64(0) << QString();
    // 64 × 1024³ is 68719476736, and the limit itself is still accepted; the next row adds one
    // byte and fails.
    QTest::newRow("64 GiB exactly") << QByteArray(R"("package_size":68719476736)") << qint64(68719476736LL)
                                    << QString();
    QTest::newRow("64 GiB and a byte") << QByteArray(R"("package_size":68719476737)") << qint64(0) << tooLarge;
    QTest::newRow("9e18") << QByteArray(R"("package_size":9e18)") << qint64(0) << tooLarge;
    // 1e300 fits no 64-bit integer, unlike the 9e18 above, yet both must end in the same message.
    QTest::newRow("out of range") << QByteArray(R"("package_size":1e300)") << qint64(0) << tooLarge;
    // This is 2^53 + 1, which a double cannot hold exactly. It must still be reported as too large
    // and not as malformed.
    QTest::newRow("large whole number")
        << QByteArray(R"("package_size":9007199254740993)") << qint64(0) << tooLarge;
    QTest::newRow("string with blanks") << QByteArray(R"("package_size":" 42 ")") << qint64(42) << QString();
    QTest::newRow("string not a number") << QByteArray(R"("package_size":"12 MB")") << qint64(0) << invalid;
    QTest::newRow("string fraction") << QByteArray(R"("package_size":"12.5")") << qint64(0) << invalid;
    QTest::newRow("string over 64 GiB") << QByteArray(R"("package_size":"9000000000000000000")") << qint64(0)
                                        << tooLarge;
    // 20 digits overflow 64 bits, so a plain integer conversion fails just as it does for "12 MB";
    // the two must nevertheless get different messages.
    QTest::newRow("string beyond 64 bits")
        << QByteArray(R"("package_size":"99999999999999999999")") << qint64(0) << tooLarge;
    // An explicit 0 and a missing field give the same result, which verify() takes as a size not
    // known.
    QTest::newRow("zero") << QByteArray(R"("package_size":0)") << qint64(0) << QString();
    QTest::newRow("no size") << QByteArray(R"("other":1)") << qint64(0) << QString();
}

void TestPackageDescriptor::size()
{
    QFETCH(QByteArray, sizeFields);
    QFETCH(qint64, expected);
    QFETCH(QString, error);

    const QByteArray json = R"({"package_url":"https://a.example/p.zip",)" + sizeFields + "}";
    const PackageDescriptor d = parsePackageDescriptor(object(json.constData()), QUrl());
    QCOMPARE(d.error, error);
    QCOMPARE(d.size, expected);
}

void TestPackageDescriptor::laterFieldsNotReadAfterError()
{
    // The digest and the size are both good and only the http address is bad, so empty fields
    // afterwards prove that parsing stopped there.
    const QJsonObject o{{QStringLiteral("package_url"), QStringLiteral("http://a.example/p.zip")},
                        {QStringLiteral("package_sha256"), QString::fromLatin1(SampleDigestHex)},
                        {QStringLiteral("package_size"), 10}};
    const PackageDescriptor d = parsePackageDescriptor(o, QUrl());
    QVERIFY(!d.error.isEmpty());
    QVERIFY(d.sha256.isEmpty());
    QCOMPARE(d.size, 0);
}

void TestPackageDescriptor::verify_data()
{
    QTest::addColumn<QByteArray>("expectedHex");
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<QString>("descriptorError");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("actualSize");
    // An empty message stands for success; verify() derives the expected return value from it.
    QTest::addColumn<QString>("message");

    const QByteArray content = "package bytes";
    // The real digest of the content, so the matching rows pass through an actual comparison.
    const QByteArray good = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    const QString sizeMessage = QStringLiteral("应用包大小校验失败：预期 %1 字节，实际 %2 字节");
    const QString hashMessage = QStringLiteral("应用包 SHA-256 校验失败，下载文件可能不完整或已被篡改");

    QTest::newRow("match") << good << qint64(content.size()) << QString() << content << qint64(content.size())
                           << QString();
    // The size is an argument separate from the content, so a length can be claimed without
    // changing the hash: 13 bytes expected, 14 reported.
    QTest::newRow("one byte longer") << good << qint64(content.size()) << QString() << content
                                     << qint64(content.size() + 1)
                                     << sizeMessage.arg(content.size()).arg(content.size() + 1);
    // Both the size and the digest are wrong here. The size message is expected, which fixes the
    // order of the two checks.
    QTest::newRow("size before hash") << QByteArray(64, 'a') << qint64(10) << QString() << content << qint64(11)
                                      << sizeMessage.arg(10).arg(11);
    QTest::newRow("wrong hash") << QByteArray(64, 'a') << qint64(content.size()) << QString() << content
                                << qint64(content.size()) << hashMessage;
    // Size 0 switches the length check off, but the digest is still compared.
    QTest::newRow("size 0 accepts any length") << good << qint64(0) << QString() << content << qint64(99999)
                                               << QString();
    QTest::newRow("no digest accepts any content") << QByteArray() << qint64(0) << QString() << QByteArray("x")
                                                   << qint64(1) << QString();
    // The size is wrong as well (1 against 5), but an error left by parsing is handed on before
    // anything is compared.
    QTest::newRow("descriptor error first") << good << qint64(1) << QStringLiteral("服务器返回的应用包大小无效")
                                            << content << qint64(5) << QStringLiteral("服务器返回的应用包大小无效");
}

void TestPackageDescriptor::verify()
{
    QFETCH(QByteArray, expectedHex);
    QFETCH(qint64, expectedSize);
    QFETCH(QString, descriptorError);
    QFETCH(QByteArray, content);
    QFETCH(qint64, actualSize);
    QFETCH(QString, message);

    PackageDescriptor d;
    d.url = QUrl(QStringLiteral("https://a.example/p.zip"));
    d.sha256 = expectedHex;
    d.size = expectedSize;
    d.error = descriptorError;
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);

    // The old text shows that verify() writes the string in either case: the message on failure,
    // an empty text on success.
    QString text = QStringLiteral("stale");
    QCOMPARE(d.verify(digest, actualSize, &text), message.isEmpty());
    QCOMPARE(text, message);
    // The message pointer may be left out, and the verdict must be the same without it.
    QCOMPARE(d.verify(digest, actualSize), message.isEmpty());
}

void TestPackageDescriptor::verifyClearsPreviousError()
{
    // A failed hash computation yields no digest, which must never pass.
    PackageDescriptor d;
    d.sha256 = SampleDigestHex;
    QString text;
    // With size 0 the length check lets this through, so the failure can come only from comparing
    // the empty digest with the expected one.
    QVERIFY(!d.verify(QByteArray(), 0, &text));
    QVERIFY(!text.isEmpty());

    // Upper-case digests from a release are accepted once parsed.
    const QByteArray content = "abc";
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    const QJsonObject o{{QStringLiteral("package_url"), QStringLiteral("https://a.example/p.zip")},
                        {QStringLiteral("package_sha256"), QString::fromLatin1(digest.toHex().toUpper())},
                        {QStringLiteral("package_size"), 3}};
    const PackageDescriptor parsed = parsePackageDescriptor(o, QUrl());
    // text still holds the message of the failed call above, so its being empty afterwards shows
    // that a success clears it.
    QVERIFY(parsed.verify(digest, 3, &text));
    QVERIFY(text.isEmpty());
}

void TestPackageDescriptor::defaultDescriptor()
{
    const PackageDescriptor d;
    QVERIFY(d.url.isEmpty());
    QVERIFY(d.sha256.isEmpty());
    QCOMPARE(d.size, 0);
    QVERIFY(d.error.isEmpty());
    QVERIFY(!d.isValid());
    // verify() does not ask whether there is an address: without an error, a size or a digest it
    // has nothing to compare and says yes. A caller has to check isValid() separately.
    QVERIFY(d.verify(QByteArray("anything"), 123));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPackageDescriptor)
#include "tst_packagedescriptor.moc"
