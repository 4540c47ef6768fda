// The release record: every check of the parser with its message, the
// package rules, and the version comparison that decides whether to update.
#include "install/gamerelease.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Sixty-four lower-case hex digits, the text length of a SHA-256. The refusal rows cut it to 63,
// and the accepted rows feed it in capitals to see it come back in this form.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Starts from a data object the parser accepts, so a row differs from it only in the fields it
// names. Removal runs before the changes: a key given in both lists ends up present with its new
// value.
QJsonObject data(const QJsonObject &changes = {}, const QStringList &removed = {})
{
    QJsonObject d{{"releaseId", 12},
                  {"channel", "stable"},
                  {"version", "1.4.2"},
                  {"updateNotes", "notes"},
                  {"packageUrl", "https://cdn.example.test/PowerKestrafen.zip"},
                  {"packageSha256", kDigest},
                  {"packageSize", 1024}};
    for (const QString &key : removed)
        d.remove(key);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Wraps a data object in the reply's envelope. Rows that break the envelope itself take the
// default and then edit the copy.
QJsonObject body(const QJsonObject &d = data())
{
    return QJsonObject{{"success", true}, {"code", 0}, {"data", d}};
}

} // namespace

class GameReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void acceptedFields_data();
    void acceptedFields();
    void packageKeysFallBack();
    void isVersionNewer_data();
    void isVersionNewer();
    void channelLabels();
};

void GameReleaseTest::refusals_data()
{
    // The column holds the whole reply, not just data, because the first rows break success, code
    // or data itself.
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("error");

    const QString code = QStringLiteral("游戏发布响应状态码无效");
    const QString releaseId = QStringLiteral("游戏发布响应缺少 releaseId");
    const QString version = QStringLiteral("游戏发布版本必须是 2 至 4 段纯数字点分格式");
    const QString package = QStringLiteral("游戏发布包必须提供 SHA-256 和正数文件大小");

    QJsonObject noSuccess = body();
    // Only the JSON boolean true counts as success. This reply carries no message, so the general
    // text is expected.
    noSuccess.insert("success", "true");
    QTest::newRow("success as text") << noSuccess << "服务器未返回可用的游戏发布版本";
    // The server's own message is shown with its blanks trimmed. The reply has neither code nor
    // data, so a refused success is reported ahead of those checks.
    QTest::newRow("server message") << QJsonObject{{"success", false}, {"message", "  维护中  "}} << "维护中";
    QJsonObject stringCode = body();
    // The code has to be the number 0; the same digit as text is refused.
    stringCode.insert("code", "0");
    QTest::newRow("code as the string 0") << stringCode << code;
    QJsonObject noCode = body();
    noCode.remove("code");
    QTest::newRow("no code") << noCode << code;
    QJsonObject otherCode = body();
    otherCode.insert("code", 1);
    QTest::newRow("code 1") << otherCode << code;
    QTest::newRow("data not an object") << QJsonObject{{"success", true}, {"code", 0}, {"data", "x"}}
                                        << "游戏发布响应缺少 data 对象";

    // An id is a positive whole number without leading zeros. The largest signed 64-bit value is
    // 9223372036854775807, so the row with ...808 is one too many.
    QTest::newRow("release id 007") << body(data({{"releaseId", "007"}})) << releaseId;
    QTest::newRow("release id 0") << body(data({{"releaseId", 0}})) << releaseId;
    QTest::newRow("release id fraction") << body(data({{"releaseId", 1.5}})) << releaseId;
    QTest::newRow("release id past 64 bits") << body(data({{"releaseId", "9223372036854775808"}})) << releaseId;
    // The second spelling is not a rescue for a bad value: "x" is present, so release_id 5 is not
    // used. Compare the accepted row where releaseId is null.
    QTest::newRow("unusable releaseId hides release_id")
        << body(data({{"releaseId", "x"}, {"release_id", 5}})) << releaseId;
    QTest::newRow("no release id") << body(data({}, {"releaseId"})) << releaseId;

    QTest::newRow("channel beta") << body(data({{"channel", "beta"}})) << "游戏发布通道无效";
    QTest::newRow("channel missing") << body(data({}, {"channel"})) << "游戏发布通道无效";

    // One part and five parts lie just outside the range of two to four. The v prefix is refused
    // here although isVersionNewer accepts it.
    QTest::newRow("version one part") << body(data({{"version", "1"}})) << version;
    QTest::newRow("version five parts") << body(data({{"version", "1.2.3.4.5"}})) << version;
    QTest::newRow("version with v") << body(data({{"version", "v1.2"}})) << version;

    // A missing digest, a missing size and a size of 0 share one message. Values that are present
    // but malformed, such as 63 digits or "-1", get messages of their own further down.
    QTest::newRow("no digest") << body(data({}, {"packageSha256"})) << package;
    QTest::newRow("size 0") << body(data({{"packageSize", 0}})) << package;
    QTest::newRow("no size") << body(data({}, {"packageSize"})) << package;
    QTest::newRow("plain http package") << body(data({{"packageUrl", "http://cdn.example.test/p.zip"}}))
                                        << "服务器返回的应用包地址无效或不是 HTTPS";
    QTest::newRow("relative package path") << body(data({{"packageUrl", "/p.zip"}}))
                                           << "服务器返回的应用包地址无效或不是 HTTPS";
    QTest::newRow("digest 63 digits") << body(data({{"packageSha256", kDigest.left(63)}}))
                                      << "服务器返回的应用包 SHA-256 格式无效";
    QTest::newRow("negative size text") << body(data({{"packageSize", "-1"}})) << "服务器返回的应用包大小无效";
}

// Compares the exact message, so a row refused by a different check than the one it names fails
// too.
void GameReleaseTest::refusals()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    const GameRelease release = parseGameRelease(reply);
    QCOMPARE(release.error, error);
    QVERIFY(!release.isValid());
}

void GameReleaseTest::acceptedFields_data()
{
    QTest::addColumn<QJsonObject>("data");
    // The id is kept as text, so the number 12 in the reply is expected as "12".
    QTest::addColumn<QString>("releaseId");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QByteArray>("digest");
    // QtTest wants each streamed value to have its column's type, hence qint64(1024) rather than a
    // plain 1024. String literals are turned into QString.
    QTest::addColumn<qint64>("size");

    const QByteArray digest = kDigest.toLatin1();
    QTest::newRow("plain") << data() << "12" << "stable" << "1.4.2" << "notes" << digest << qint64(1024);
    QTest::newRow("release id text with blanks")
        << data({{"releaseId", " 12 "}}) << "12" << "stable" << "1.4.2" << "notes" << digest << qint64(1024);
    // A null releaseId counts as absent, which lets release_id supply 77.
    QTest::newRow("release_id when releaseId is null")
        << data({{"releaseId", QJsonValue::Null}, {"release_id", 77}}) << "77" << "stable" << "1.4.2" << "notes"
        << digest << qint64(1024);
    // The channel is trimmed and lowered before it is checked, so " Early " is stored as "early".
    QTest::newRow("channel Early with blanks")
        << data({{"channel", " Early "}}) << "12" << "early" << "1.4.2" << "notes" << digest << qint64(1024);
    QTest::newRow("four-part version")
        << data({{"version", "1.4.2.7"}}) << "12" << "stable" << "1.4.2.7" << "notes" << digest << qint64(1024);
    // An updateNotes of blanks only gives way to notes. With neither text the notes are empty and
    // the release stays valid.
    QTest::newRow("notes from notes when updateNotes is blank")
        << data({{"updateNotes", "  "}, {"notes", "older notes"}}) << "12" << "stable" << "1.4.2" << "older notes"
        << digest << qint64(1024);
    QTest::newRow("no notes at all") << data({}, {"updateNotes"}) << "12" << "stable" << "1.4.2" << "" << digest
                                     << qint64(1024);
    // The prefix is dropped whatever its case and the digits are lowered, so the expected digest
    // equals that of the plain row.
    QTest::newRow("digest with sha256: prefix in capitals")
        << data({{"packageSha256", "SHA256:" + kDigest.toUpper()}}) << "12" << "stable" << "1.4.2" << "notes"
        << digest << qint64(1024);
    QTest::newRow("size as text") << data({{"packageSize", "2048"}}) << "12" << "stable" << "1.4.2" << "notes"
                                  << digest << qint64(2048);
}

void GameReleaseTest::acceptedFields()
{
    // This local hides the helper function data() inside the test, and body() is handed the row's
    // object.
    QFETCH(QJsonObject, data);
    const GameRelease release = parseGameRelease(body(data));
    // Checked first so that a refused row prints the parser's message instead of a mismatch of
    // empty fields.
    QVERIFY2(release.isValid(), qPrintable(release.error));
    QTEST(release.releaseId, "releaseId");
    QTEST(release.channel, "channel");
    QTEST(release.version, "version");
    QTEST(release.updateNotes, "notes");
    QTEST(release.package.sha256, "digest");
    QTEST(release.package.size, "size");
    QCOMPARE(release.package.url, QUrl("https://cdn.example.test/PowerKestrafen.zip"));
}

void GameReleaseTest::packageKeysFallBack()
{
    // The snake-case keys and the short "hash"/"size" stand in for the
    // camel-case ones.
    const GameRelease release = parseGameRelease(body(data(
        {{"package_url", "https://cdn.example.test/b.zip"}, {"hash", kDigest}, {"size", 9}},
        {"packageUrl", "packageSha256", "packageSize"})));
    // data() drops the three camel-case keys before it inserts the substitutes, so the values can
    // only come from package_url, hash and size.
    QVERIFY2(release.isValid(), qPrintable(release.error));
    QCOMPARE(release.package.url, QUrl("https://cdn.example.test/b.zip"));
    QCOMPARE(release.package.size, 9);
}

void GameReleaseTest::isVersionNewer_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("newer");
    QTest::newRow("higher patch") << "1.4.3" << "1.4.2" << true;
    QTest::newRow("lower patch") << "1.4.1" << "1.4.2" << false;
    QTest::newRow("equal") << "1.4.2" << "1.4.2" << false;
    // Missing parts count as 0: 1.4 and 1.4.0 are equal, so neither order of the two is newer.
    QTest::newRow("trailing zero part") << "1.4" << "1.4.0" << false;
    QTest::newRow("installed has extra zero") << "1.4.0" << "1.4" << false;
    // Parts compare as numbers, 10 against 9. Compared as text, "1.10" would sort before "1.9" and
    // the update would be missed.
    QTest::newRow("numbers, not text") << "1.10" << "1.9" << true;
    QTest::newRow("v prefix and blanks") << " v2.0 " << "V1.9.9" << true;
    // The x becomes 0, which leaves 1.0 against 1.0 and so not newer.
    QTest::newRow("non-numeric part counts as 0") << "1.x" << "1.0" << false;
    QTest::newRow("longer and greater") << "1.4.2.1" << "1.4.2" << true;
}

void GameReleaseTest::isVersionNewer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The leading :: is needed because the unqualified name would find this test slot, which takes
    // no arguments.
    QTEST(::isVersionNewer(first, second), "newer");
}

void GameReleaseTest::channelLabels()
{
    QCOMPARE(releaseChannelLabel("early"), QStringLiteral("提前体验版"));
    QCOMPARE(releaseChannelLabel("stable"), QStringLiteral("正式版"));
    // Labels match the exact lower-case channel, the form the parser stores; another spelling
    // gives an empty label.
    QCOMPARE(releaseChannelLabel("Stable"), QString());
}

// Runs under a QCoreApplication without a display. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(GameReleaseTest)
#include "tst_gamerelease.moc"
