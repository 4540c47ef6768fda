/*
 * Checks the record that lets a player data reset resume its local cleanup after a restart, and
 * the reading of the server's answer to a reset. The record tests save, read, match and clear
 * through a SettingsFile on an ini file in a temporary folder that init renews for each test. A
 * record belongs to a single user id, and matching it takes that id as well as both stage flags.
 * The reply tests need no file: they pass a status, network flags and a body to
 * readPlayerDataResetReply and compare the fields it returns.
 */
#include "controller/playerdataresetrecord.h"
#include "platform/settingsfile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class PlayerDataResetRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saveReadAndMatch();
    void saveNeedsAnId();
    void secondUserReplacesTheFirst();
    void clearOnlyForItsUser();
    void unwritableSettingsFailToSave();
    void matchRules_data();
    void matchRules();
    void reply_data();
    void reply();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The file does not exist until a test writes to it, which is what allows one test to put a
    // folder at this path instead.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("launcher.ini")); }
};

void PlayerDataResetRecordTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void PlayerDataResetRecordTest::saveReadAndMatch()
{
    {
        // Saved in an inner scope so that this object is gone before the next one opens the file,
        // and the values have to come from disk.
        SettingsFile settings(iniPath());
        QVERIFY(savePlayerDataResetRecovery(settings, QStringLiteral(" 42 ")));
    }
    // A fresh settings object, as after a restart.
    SettingsFile settings(iniPath());
    const PlayerDataResetRecovery record = readPlayerDataResetRecovery(settings);
    // The caller passes only an id. Saving sets both flags itself, so a stored record means that
    // the server has finished and the local files are still to be removed.
    QVERIFY(record.serverComplete);
    QVERIFY(record.localCleanupPending);
    QCOMPARE(record.userId, QStringLiteral("42"));
    QVERIFY(matchesPlayerDataResetRecovery(record, QStringLiteral("42")));
    // Ids are compared whole: 421 begins with 42 but is another player, whose files must not be
    // cleaned up on the strength of this record.
    QVERIFY(!matchesPlayerDataResetRecovery(record, QStringLiteral("421")));
}

void PlayerDataResetRecordTest::saveNeedsAnId()
{
    SettingsFile settings(iniPath());
    QVERIFY(!savePlayerDataResetRecovery(settings, QStringLiteral("  ")));
    // Reads the file through a separate QSettings, to show that a refused save leaves no
    // half-written record such as flags without an id.
    QVERIFY(QSettings(iniPath(), QSettings::IniFormat).allKeys().isEmpty());
}

// There is room for one record only. Saving for user 2 overwrites the one for user 1, whose
// pending local cleanup is then no longer remembered.
void PlayerDataResetRecordTest::secondUserReplacesTheFirst()
{
    SettingsFile settings(iniPath());
    QVERIFY(savePlayerDataResetRecovery(settings, QStringLiteral("1")));
    QVERIFY(savePlayerDataResetRecovery(settings, QStringLiteral("2")));
    const PlayerDataResetRecovery record = readPlayerDataResetRecovery(settings);
    QVERIFY(!matchesPlayerDataResetRecovery(record, QStringLiteral("1")));
    QVERIFY(matchesPlayerDataResetRecovery(record, QStringLiteral("2")));
}

void PlayerDataResetRecordTest::clearOnlyForItsUser()
{
    SettingsFile settings(iniPath());
    settings.setValue(QStringLiteral("appearance/theme"), QStringLiteral("phase"));
    QVERIFY(savePlayerDataResetRecovery(settings, QStringLiteral("7")));
    // Clearing for a different id returns false and leaves the record in place, so finishing one
    // player's cleanup cannot drop another's.
    QVERIFY(!clearPlayerDataResetRecovery(settings, QStringLiteral("8")));
    QVERIFY(matchesPlayerDataResetRecovery(readPlayerDataResetRecovery(settings), QStringLiteral("7")));
    QVERIFY(clearPlayerDataResetRecovery(settings, QStringLiteral("7")));

    QSettings reread(iniPath(), QSettings::IniFormat);
    // The key has to be gone, not just blank. The unrelated theme value shows that clearing
    // touches nothing but the record.
    QVERIFY(!reread.contains(QStringLiteral("playerDataResetRecovery/userId")));
    QCOMPARE(reread.value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("phase"));
}

void PlayerDataResetRecordTest::unwritableSettingsFailToSave()
{
    // The settings file cannot be written where a folder stands in its way.
    QVERIFY(QDir().mkpath(iniPath()));
    SettingsFile settings(iniPath());
    // The id is valid here, so the false result can come only from the failed write. A caller
    // learns from it that the record will not survive a restart.
    QVERIFY(!savePlayerDataResetRecovery(settings, QStringLiteral("42")));
}

// Each row after the first breaks a single condition, so a failing row names the rule that was
// lost. Blanks around the asked id are ignored, but upper and lower case are kept apart.
void PlayerDataResetRecordTest::matchRules_data()
{
    QTest::addColumn<bool>("serverComplete");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("matches");
    QTest::newRow("match") << true << true << QStringLiteral("5") << QStringLiteral(" 5 ") << true;
    QTest::newRow("server stage not complete") << false << true << QStringLiteral("5") << QStringLiteral("5")
                                               << false;
    QTest::newRow("nothing pending") << true << false << QStringLiteral("5") << QStringLiteral("5") << false;
    // The two ids are equal and both flags are set, yet this must not match, or a record without
    // an owner would fit a player whose id is unknown.
    QTest::newRow("empty id") << true << true << QString() << QString() << false;
    QTest::newRow("other case is another id") << true << true << QStringLiteral("abc") << QStringLiteral("ABC")
                                              << false;
}

void PlayerDataResetRecordTest::matchRules()
{
    QFETCH(bool, serverComplete);
    QFETCH(bool, pending);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    // Aggregate initialization goes by position, and the id sits between the two flags. Swapping
    // the flags would still compile.
    const PlayerDataResetRecovery record{serverComplete, stored, pending};
    QTEST(matchesPlayerDataResetRecovery(record, asked), "matches");
}

// A reply is accepted only when the network call succeeded, code is present and 0, and data is an
// object. Optional fields of the wrong type do not reject it: they fall back to a default text or
// to empty.
void PlayerDataResetRecordTest::reply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("networkOk");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("firstWarning");
    QTest::addColumn<bool>("partial");

    QTest::newRow("complete") << 200 << true << false
                              << QByteArray(R"({"code":0,"message":"done","data":{"summary":" 3 saves ","partial":false}})")
                              << true << QStringLiteral("done") << QStringLiteral("3 saves") << QString() << false;
    QTest::newRow("message a number") << 200 << true << false << QByteArray(R"({"code":0,"message":5,"data":{}})")
                                      << true << QStringLiteral("游戏数据已永久清除") << QString() << QString()
                                      << false;
    // The partial flag may arrive as a boolean, as text or as a number. Text is trimmed and
    // compared without regard to case, so " TRUE " counts as true.
    QTest::newRow("partial as padded text") << 200 << true << false
                                            << QByteArray(R"({"code":0,"data":{"partial":" TRUE "}})") << true
                                            << QStringLiteral("游戏数据已永久清除") << QString() << QString() << true;
    QTest::newRow("partial as one") << 200 << true << false << QByteArray(R"({"code":0,"data":{"partial":1}})")
                                    << true << QStringLiteral("游戏数据已永久清除") << QString() << QString() << true;
    // Blank entries and the number 7 are skipped, which makes "W" the first warning. It marks the
    // reply as partial although the body has no partial field.
    QTest::newRow("warnings make it partial")
        << 200 << true << false << QByteArray(R"({"code":0,"data":{"cleanupWarnings":["","  ",7,"W"]}})") << true
        << QStringLiteral("游戏数据已永久清除") << QString() << QStringLiteral("W") << true;
    // A missing code must not be read as 0, or any body with a data object would pass as a
    // confirmed reset.
    QTest::newRow("code missing") << 200 << true << false << QByteArray(R"({"data":{}})") << false
                                  << QStringLiteral("服务器没有确认游戏数据清除完成")
                                  << QString() << QString() << false;
    QTest::newRow("code not zero with message") << 200 << true << false
                                                << QByteArray(R"({"code":3,"message":"nope","data":{}})") << false
                                                << QStringLiteral("nope") << QString() << QString() << false;
    QTest::newRow("data not object") << 200 << true << false << QByteArray(R"({"code":0,"data":[]})") << false
                                     << QStringLiteral("服务器没有确认游戏数据清除完成") << QString() << QString() << false;
    QTest::newRow("server error") << 500 << false << false << QByteArray("<html>") << false
                                  << QStringLiteral("error text") << QString() << QString() << false;
    // A timeout has its own message, which wins over the error text passed in. The server may have
    // finished the reset anyway, so the player is told not to retry at once.
    QTest::newRow("timed out") << 0 << false << true << QByteArray() << false
                               << QStringLiteral("服务器清除超时，无法确认是否完成；请勿立即重试，先刷新资料或联系管理员核查")
                               << QString() << QString() << false;
}

void PlayerDataResetRecordTest::reply()
{
    QFETCH(int, status);
    QFETCH(bool, networkOk);
    QFETCH(bool, timedOut);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    // Without a network error there is no error text to show.
    const QString errorText = networkOk ? QString() : QStringLiteral("error text");
    // All inputs are plain values, so every outcome, including a timeout, can be tested without a
    // network.
    const PlayerDataResetServerReply reply = readPlayerDataResetReply(status, networkOk, timedOut, errorText, body);
    QCOMPARE(reply.accepted, accepted);
    QTEST(reply.message, "message");
    QTEST(reply.summary, "summary");
    QTEST(reply.firstWarning, "firstWarning");
    QTEST(reply.partial, "partial");
}

QTEST_GUILESS_MAIN(PlayerDataResetRecordTest)
#include "tst_playerdataresetrecord.moc"
