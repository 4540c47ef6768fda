// Reading the launcher's version history: which entry is newest, whether an
// update is offered or required, where the package lies, and every refusal.
#include "install/launcherupdateinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The running version for tests that do not set their own. Entries at 3.3.64 stand for its own
// record, 3.4.0 for something newer and 3.3.1 for something older, so changing it shifts the
// expected results of many rows.
const QString kRunning = QStringLiteral("3.3.64");

// Builds a record that is complete by default: an HTTPS address, a 64-character digest and no
// is_active key. A row then names just what it wants to differ.
QJsonObject entry(const QString &version, const QJsonObject &extra = {})
{
    QJsonObject e{{"version", version},
                  {"update_title", "Title " + version},
                  {"update_description", "Notes " + version},
                  {"update_time", "2025-07-01 09:30:00"},
                  {"download_url", "https://cdn.example.test/Tarsenn-" + version + ".zip"},
                  {"sha256", QString(64, QLatin1Char('a'))}};
    // Inserting an existing key replaces its value, so {"download_url", ""} blanks the default
    // address. A key cannot be removed this way; tests that need one missing build their object by
    // hand.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// A reply with the history as a JSON text, as the platform sends it.
QByteArray reply(const QJsonArray &documents, const QJsonObject &extra = {})
{
    // The history is serialised twice: first to compact JSON, then as a string value inside the
    // outer object, which escapes its quotes.
    QJsonObject root{{"success", true},
                     {"ApplicationUpdateNote",
                      QString::fromUtf8(QJsonDocument(QJsonObject{{"update_documents", documents}})
                                            .toJson(QJsonDocument::Compact))}};
    // These extras land beside "success" in the outer object, not in the history. The fallback
    // test adds its "Download" value here.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        root.insert(it.key(), it.value());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Sends an object exactly as given, without the defaults of reply(), so that a row can break the
// outer object itself.
QByteArray json(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so the two names must stay matched.
class tst_LauncherUpdateInfo : public QObject
{
    Q_OBJECT

private slots:
    void refusedReplies_data();
    void refusedReplies();
    void offeredUpdate_data();
    void offeredUpdate();
    void historyAsObjectOrText();
    void fallbackDownloadAddress_data();
    void fallbackDownloadAddress();
    void textsComeFromTheNewestEntry();
    void versionOrder_data();
    void versionOrder();
    void digestText_data();
    void digestText();
};

void tst_LauncherUpdateInfo::refusedReplies_data()
{
    // Column names must equal the names used in QFETCH and QTEST, and the values of a row must
    // follow in column order. A plain literal is stored as QString, which is why raw bodies are
    // wrapped in QByteArray.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "启动器更新接口返回的 JSON 无效";
    // Valid JSON, but its root is an array and not an object, so it is refused like unreadable
    // text.
    QTest::newRow("array") << QByteArray("[]") << "启动器更新接口返回的 JSON 无效";
    QTest::newRow("no success, server message")
        << json({{"success", false}, {"message", "令牌无效"}}) << "令牌无效";
    // The text "0" counts as failure, and the message 5 is not a string, so the built-in text is
    // expected in its place.
    QTest::newRow("no success, no message") << json({{"success", "0"}, {"message", 5}}) << "启动器更新接口返回失败";
    // A missing flag is a failure too, even though the server's message reads "ok".
    QTest::newRow("success missing") << json({{"message", "ok"}}) << "ok";
    QTest::newRow("history is a number") << json({{"success", true}, {"ApplicationUpdateNote", 3}})
                                         << "启动器版本历史格式无效";
    QTest::newRow("history text is not JSON") << json({{"success", true}, {"ApplicationUpdateNote", "{broken"}})
                                              << "启动器版本历史格式无效";
    // A history without a list and one with an empty list must give the same message.
    QTest::newRow("no documents") << json({{"success", true}, {"ApplicationUpdateNote", QJsonObject{}}})
                                  << "服务器未提供启动器版本记录";
    QTest::newRow("empty documents") << reply({}) << "服务器未提供启动器版本记录";
    // Three kinds of unusable record at once: a version without digits, a blank one under the
    // other key, and an element that is no object. The list is not empty, so the message differs
    // from the rows above.
    QTest::newRow("no version has digits")
        << reply({entry("beta"), QJsonObject{{"Version", "  "}}, "not an object"}) << "服务器版本记录中没有有效版本号";
    // The address of the newest entry decides. The HTTPS address of 3.3.64 must not stand in for
    // the plain HTTP one of 3.4.0.
    QTest::newRow("newer update over plain HTTP")
        << reply({entry("3.3.64"), entry("3.4.0", {{"download_url", "http://cdn.example.test/T.zip"}})})
        << "启动器更新包地址无效或不是 HTTPS";
    QTest::newRow("newer update without any address") << reply({entry("3.4.0", {{"download_url", ""}})})
                                                       << "启动器更新包地址无效或不是 HTTPS";
}

void tst_LauncherUpdateInfo::refusedReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // A starting value that no row expects, so a parser that leaves the message untouched fails
    // the test.
    QString actual = QStringLiteral("unset");
    const LauncherUpdateInfo info = parseLauncherUpdateReply(body, kRunning, &actual);
    QCOMPARE(actual, message);
    QVERIFY(!info.valid);
    QVERIFY(!info.available && !info.mandatory);
    // A refusal hands back nothing usable; even the running version that was passed in must be
    // absent.
    QVERIFY(info.latestVersion.isEmpty() && info.downloadUrl.isEmpty() && info.currentVersion.isEmpty());
}

void tst_LauncherUpdateInfo::offeredUpdate_data()
{
    QTest::addColumn<QJsonArray>("documents");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("latest");

    QTest::newRow("newer active version")
        << QJsonArray{entry("3.3.64"), entry("3.4.0")} << kRunning << true << false << "3.4.0";
    // An inactive newest entry is still reported as the latest version, but it is not offered.
    QTest::newRow("newest is inactive as the text 0")
        << QJsonArray{entry("3.3.64", {{"is_active", true}}), entry("3.4.0", {{"is_active", "0"}})} << kRunning
        << false << false << "3.4.0";
    // The flag of the running version's own record makes the update mandatory; the flag of the
    // newest one makes it available. The number 1 reads as active.
    QTest::newRow("running version withdrawn")
        << QJsonArray{entry("3.3.64", {{"is_active", false}}), entry("3.4.0", {{"is_active", 1}})} << kRunning
        << true << true << "3.4.0";
    QTest::newRow("the last entry of the running version counts")
        << QJsonArray{entry("3.3.64", {{"is_active", false}}), entry("3.3.64.0", {{"is_active", "true"}})} << kRunning
        << false << false << "3.3.64";
    QTest::newRow("an unreadable flag is no withdrawal")
        << QJsonArray{entry("3.3.64", {{"is_active", "maybe"}}), entry("3.4.0")} << kRunning << true << false
        << "3.4.0";
    // Compared as 3.5 against 3.4.9, where 5 beats 4 in the second part. The reported text keeps
    // its "v".
    QTest::newRow("v prefix counts as its number")
        << QJsonArray{entry("v3.5"), entry("3.4.9")} << kRunning << true << false << "v3.5";
    QTest::newRow("entry without digits is ignored")
        << QJsonArray{entry("next"), entry("3.3.64")} << kRunning << false << false << "3.3.64";
    QTest::newRow("same version with a trailing zero is no update")
        << QJsonArray{entry("3.3.64.0")} << kRunning << false << false << "3.3.64.0";
    QTest::newRow("older history only") << QJsonArray{entry("3.2.0"), entry("3.3.1")} << kRunning << false << false
                                        << "3.3.1";
    // With no number in "dev", the inactive 3.4.0 counts as its own record: mandatory because
    // withdrawn, yet not available because not newer.
    QTest::newRow("running version without a number equals every entry")
        << QJsonArray{entry("3.4.0", {{"is_active", false}})} << "dev" << false << true << "3.4.0";
    // 99999999999 exceeds 4294967295, the largest unsigned 32-bit value, and must still rank above
    // 64. The row also covers the alternative keys "Version" and "package_url".
    QTest::newRow("Version key and numeric parts beyond 32 bits")
        << QJsonArray{QJsonObject{{"Version", "3.3.99999999999"}, {"package_url", "https://cdn.example.test/x.zip"}}}
        << kRunning << true << false << "3.3.99999999999";
}

void tst_LauncherUpdateInfo::offeredUpdate()
{
    QFETCH(QJsonArray, documents);
    QFETCH(QString, running);
    QString message = QStringLiteral("unset");
    const LauncherUpdateInfo info = parseLauncherUpdateReply(reply(documents), running, &message);
    QVERIFY2(info.valid, qPrintable(message));
    // Success must clear the message, so "unset" may not survive.
    QCOMPARE(message, QString());
    QTEST(info.available, "available");
    QTEST(info.mandatory, "mandatory");
    QTEST(info.latestVersion, "latest");
    QCOMPARE(info.currentVersion, running);
}

void tst_LauncherUpdateInfo::historyAsObjectOrText()
{
    const QJsonObject history{{"update_documents", QJsonArray{entry("3.4.0")}}};
    const QByteArray asObject = json({{"success", "true"}, {"ApplicationUpdateNote", history}});
    const QByteArray asText = json({{"success", 1},
                                    {"ApplicationUpdateNote",
                                     QString::fromUtf8(QJsonDocument(history).toJson(QJsonDocument::Indented))}});
    // The message pointer is optional; null is passed here and the result alone is checked.
    const LauncherUpdateInfo a = parseLauncherUpdateReply(asObject, kRunning, nullptr);
    const LauncherUpdateInfo b = parseLauncherUpdateReply(asText, kRunning, nullptr);
    QVERIFY(a.valid && b.valid);
    QCOMPARE(a.latestVersion, b.latestVersion);
    QCOMPARE(a.downloadUrl, b.downloadUrl);
    QVERIFY(a.available && b.available);
}

void tst_LauncherUpdateInfo::fallbackDownloadAddress_data()
{
    QTest::addColumn<QJsonValue>("download");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");

    // Every accepted spelling of the host must end in this one HTTPS address with its fixed path.
    const QString fixed = QStringLiteral("https://dl.example.test/tarsenn/UpdateTarsenn/Tarsenn.zip");
    QTest::newRow("host only") << QJsonValue("dl.example.test") << fixed << true;
    // Blanks are trimmed, the scheme is matched in any letter case and replaced by https, and the
    // trailing slashes go.
    QTest::newRow("with scheme and slashes") << QJsonValue(" HTTP://dl.example.test/// ") << fixed << true;
    QTest::newRow("https scheme") << QJsonValue("https://dl.example.test") << fixed << true;
    // Once scheme and slashes are removed no host remains, so the reply is refused.
    QTest::newRow("nothing left") << QJsonValue("https:///") << QString() << false;
    QTest::newRow("not a string") << QJsonValue(42) << QString() << false;
}

void tst_LauncherUpdateInfo::fallbackDownloadAddress()
{
    QFETCH(QJsonValue, download);
    // The newest entry names no address of its own, and no digest either.
    const QJsonObject newest{{"version", "3.4.0"}};
    QString message;
    const LauncherUpdateInfo info =
        parseLauncherUpdateReply(reply({newest}, {{"Download", download}}), kRunning, &message);
    QTEST(info.valid, "valid");
    QTEST(info.downloadUrl, "url");
    // A missing digest does not refuse the reply; the field just stays empty.
    QCOMPARE(info.sha256, QString());
}

void tst_LauncherUpdateInfo::textsComeFromTheNewestEntry()
{
    // Each unusable first choice must give way to the next key: the blank update_title to title,
    // the numeric sha256 to package_sha256. The version loses its surrounding blanks.
    const QJsonObject newest{{"version", " 3.4.0 "},
                             {"update_title", "  "},
                             {"title", "新版本"},
                             {"description", "- 改进"},
                             {"published_at", "2025-07-01"},
                             {"package_sha256", "ABCDEF"},
                             {"package_url", "https://cdn.example.test/new.zip"},
                             {"sha256", 7}};
    const LauncherUpdateInfo info = parseLauncherUpdateReply(reply({entry("3.3.64"), newest}), kRunning, nullptr);
    QVERIFY(info.valid);
    QCOMPARE(info.latestVersion, QStringLiteral("3.4.0"));
    QCOMPARE(info.title, QStringLiteral("新版本"));
    QCOMPARE(info.description, QStringLiteral("- 改进"));
    QCOMPARE(info.publishedAt, QStringLiteral("2025-07-01"));
    QCOMPARE(info.sha256, QStringLiteral("ABCDEF")); // as sent; the download judges it
    QCOMPARE(info.downloadUrl, QStringLiteral("https://cdn.example.test/new.zip"));
}

void tst_LauncherUpdateInfo::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The sign of a compared with b: 1 when a is newer, 0 when equal, -1 when older.
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "3.3.64" << "3.3.64" << 0;
    QTest::newRow("trailing zeros") << "1.2" << "1.2.0.0" << 0;
    // Parts compare as numbers, 10 above 9, whereas text order would put "3.10" first.
    QTest::newRow("numeric, not text") << "3.10" << "3.9" << 1;
    QTest::newRow("leading zeros") << "3.010" << "3.10" << 0;
    QTest::newRow("longer is newer") << "3.3.64.1" << "3.3.64" << 1;
    // Twenty digits overflow even an unsigned 64-bit integer, and the two differ in the last digit
    // alone, so neither wrapping nor rounding would pass.
    QTest::newRow("huge part") << "1.99999999999999999999" << "1.99999999999999999998" << 1;
    QTest::newRow("older") << "2.9.9" << "3" << -1;
}

void tst_LauncherUpdateInfo::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareLauncherVersionNumbers(a, b), order);
    // Swapping the arguments must flip the sign, which covers the opposite case of every row.
    QCOMPARE(compareLauncherVersionNumbers(b, a), -order);
    // Independent of the row: the words before the number and the "-beta2" after it are dropped,
    // and the 2 does not become a part.
    QCOMPARE(launcherVersionNumber(QStringLiteral("Tarsenn v3.5-beta2")), QStringLiteral("3.5"));
}

void tst_LauncherUpdateInfo::digestText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("lower case") << QString(64, QLatin1Char('0')) << true;
    QTest::newRow("upper case, blanks around") << " " + QString(64, QLatin1Char('F')) + "\n" << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << false;
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
    // The length is right at 64, so the final "g" is the sole reason for refusal.
    QTest::newRow("not hexadecimal") << QString(63, QLatin1Char('a')) + "g" << false;
}

void tst_LauncherUpdateInfo::digestText()
{
    QFETCH(QString, text);
    QTEST(isSha256Text(text), "valid");
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_LauncherUpdateInfo)
#include "tst_launcherupdateinfo.moc"
