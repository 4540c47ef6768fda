// The launch data text, byte for byte, and the rule that reads an early exit
// with code 1 as rejected launch data.
#include "install/gameexit.h"
#include "install/launchconfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Starting point for the tests of the game text. The description, root path and display name each
// hold a space, so they exercise the space rule without further setup. Whatever is not set here
// shows up in the expected text as an empty string, an empty array or false. gameTextIsByteExact
// spells out the whole result, so a value changed here must be changed there as well.
GameLaunchConfiguration sampleGame()
{
    GameLaunchConfiguration c;
    c.appId = QStringLiteral("7");
    c.version = QStringLiteral("1.4.2");
    c.description = QStringLiteral("变电站 模拟");
    c.key = QStringLiteral("KEY_1");
    c.rootPath = QStringLiteral("C:\\Program Files\\Tarsenn\\");
    c.appTarsennName = QStringLiteral("Tarsenn.exe");
    c.username = QStringLiteral("ada");
    c.userId = QStringLiteral("1024");
    c.displayName = QStringLiteral("Ada Lane");
    c.balance = QStringLiteral("12.5");
    c.logo = QStringLiteral("OstrelTarsenn");
    c.alreadyLoggedIn = true;
    c.userAvatarUrl = QStringLiteral("https://a.example/x.png");
    c.spaceUrl = QStringLiteral("https://platform.example");
    c.spaceToken = QStringLiteral("tok");
    c.modsRootPath = QStringLiteral("D:\\Games\\Mods");
    return c;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Renaming one of a pair cuts the link. The class sits
// in a .cpp file with Q_OBJECT, which is why the generated .moc is included at the end.
class GameLaunchRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void gameTextIsByteExact();
    void gameTextTail_data();
    void gameTextTail();
    void escapesAndSpaces_data();
    void escapesAndSpaces();
    void everyValueArrivesAsWritten();
    void appTextWritesTheUserIdAsNumber();
    void earlyExit_data();
    void earlyExit();
};

void GameLaunchRulesTest::gameTextIsByteExact()
{
    const QByteArray expected = QByteArrayLiteral(
        R"({"ChineseName":"Kestrafen","EnglishName":"PowerKestrafen","Appid":"7","Version":"1.4.2",)"
        "\"Description\":\"\xE5\x8F\x98\xE7\x94\xB5\xE7\xAB\x99\\u0020\xE6\xA8\xA1\xE6\x8B\x9F\","
        R"("IsEnabled":true,"Key":"KEY_1","RootPath":"C:\\Program\u0020Files\\Tarsenn\\","CategoryTable":"application",)"
        R"("AppTarsennName":"Tarsenn.exe","Username":"ada","UserId":"1024","Password":"",)"
        R"("DisplayName":"Ada\u0020Lane","Nickname":"Ada\u0020Lane","Balance":"12.5","Logo":"OstrelTarsenn",)"
        R"("Alreadyloggedin":true,"UserAvatarUrl":"https://a.example/x.png","UserAvatarCachePath":"",)"
        R"("SpaceUrl":"https://platform.example","SpaceToken":"tok","ModsRootPath":"D:\\Games\\Mods",)"
        R"("NodeEditorBridgeUrl":"","NodeEditorBridgeTicket":"","NodeEditorAccessGrant":"",)"
        R"("NodeEditorAccessExpiresAt":"","NodeEditorAccessModes":[],"NodeEditorEnabled":false})");
    const QByteArray text = gameLaunchConfigurationText(sampleGame());
    QCOMPARE(text, expected);
    // Guards the expected text too: a typing slip copied into both sides could match byte for byte
    // and still not parse.
    QVERIFY(QJsonDocument::fromJson(text).isObject());
}

void GameLaunchRulesTest::gameTextTail_data()
{
    QTest::addColumn<QString>("modId");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<QString>("creatorId");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("no local test")
        << "" << "" << "" << QByteArray(R"("NodeEditorAccessModes":[],"NodeEditorEnabled":false})");
    // With all three values present, NodeEditorEnabled is no longer last: three more keys follow
    // it before the closing brace.
    QTest::newRow("current local test")
        << "cr_7_lamp" << "ab12" << "7"
        << QByteArray(R"("NodeEditorEnabled":false,"CreatorLocalTestModId":"cr_7_lamp",)"
                      R"("CreatorLocalTestSha256":"ab12","CreatorLocalTestCreatorId":"7"})");
    // The three values go together. Here the id and the creator are set but the hash is empty, and
    // the tail is the same as with no local test at all.
    QTest::newRow("one value missing writes none")
        << "cr_7_lamp" << "" << "7" << QByteArray(R"("NodeEditorAccessModes":[],"NodeEditorEnabled":false})");
}

void GameLaunchRulesTest::gameTextTail()
{
    QFETCH(QString, modId);
    QFETCH(QString, sha);
    QFETCH(QString, creatorId);
    QFETCH(QByteArray, tail);
    GameLaunchConfiguration c = sampleGame();
    c.creatorLocalTestModId = modId;
    c.creatorLocalTestSha256 = sha;
    c.creatorLocalTestCreatorId = creatorId;
    const QByteArray text = gameLaunchConfigurationText(c);
    // The tail includes the closing brace, so a key added after the expected ones fails the row.
    // On failure the full text is printed.
    QVERIFY2(text.endsWith(tail), text.constData());
}

void GameLaunchRulesTest::escapesAndSpaces_data()
{
    // The expected columns hold the key and the quoted value, so the closing quote also shows that
    // nothing trails the value.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QByteArray>("expectedDescription");
    QTest::addColumn<QByteArray>("expectedName");
    QTest::newRow("line feed and carriage return")
        << "a\r\nb" << "X" << QByteArray(R"("Description":"a\r\nb")") << QByteArray(R"("DisplayName":"X")");
    QTest::newRow("quote and backslash") << "say \"hi\"\\" << "X" << QByteArray(R"("Description":"say\u0020\"hi\"\\")")
                                         << QByteArray(R"("DisplayName":"X")");
    QTest::newRow("tab stays escaped") << "a\tb" << "X" << QByteArray(R"("Description":"a\tb")")
                                       << QByteArray(R"("DisplayName":"X")");
    QTest::newRow("two spaces in the name") << "d" << "A  B" << QByteArray(R"("Description":"d")")
                                            << QByteArray(R"("DisplayName":"A\u0020\u0020B")");
    QTest::newRow("spaces in the description")
        << " two  words " << "X" << QByteArray(R"("Description":"\u0020two\u0020\u0020words\u0020")")
        << QByteArray(R"("DisplayName":"X")");
}

void GameLaunchRulesTest::escapesAndSpaces()
{
    QFETCH(QString, description);
    QFETCH(QString, displayName);
    GameLaunchConfiguration c = sampleGame();
    c.description = description;
    c.displayName = displayName;
    const QByteArray text = gameLaunchConfigurationText(c);
    QFETCH(QByteArray, expectedDescription);
    QFETCH(QByteArray, expectedName);
    QVERIFY2(text.contains(expectedDescription), text.constData());
    QVERIFY2(text.contains(expectedName), text.constData());
    // Covers the whole text, not just the two fields: a space after a colon or comma, as in
    // indented JSON, would fail here as well. An escaped carriage return passes the next check
    // because it is a backslash and a letter.
    QVERIFY(!text.contains(' '));
    QVERIFY(!text.contains('\r'));
    QVERIFY(text.endsWith('}'));
    // The text stays valid JSON and gives the values back as they were.
    const QJsonObject parsed = QJsonDocument::fromJson(text).object();
    // Nickname is filled from displayName too, so this reads back the copy whose bytes were not
    // compared above.
    QCOMPARE(parsed.value("Nickname").toString(), displayName);
    QCOMPARE(parsed.value("Description").toString(), description);
}

// A program reads back exactly what the launcher put in: a folder or a text
// with spaces keeps them, though the text itself holds no space byte.
void GameLaunchRulesTest::everyValueArrivesAsWritten()
{
    GameLaunchConfiguration game = sampleGame();
    game.rootPath = QStringLiteral("C:\\Program Files\\Tarsenn\\");
    game.modsRootPath = QStringLiteral("D:\\My Games\\Power Kestrafen\\Mods");
    game.description = QStringLiteral("变电站 模拟 经营");
    game.balance = QStringLiteral("1 024.50");
    game.logo = QStringLiteral("Ostrel Tarsenn");
    game.appTarsennName = QStringLiteral("Tarsenn Launcher.exe");
    // Strings inside an array need the same space escape as plain values.
    game.nodeEditorAccessModes = {QStringLiteral("read only"), QStringLiteral("full")};
    const QByteArray gameText = gameLaunchConfigurationText(game);
    // Needed beside the read-back below, which would succeed with unescaped spaces too.
    QVERIFY2(!gameText.contains(' '), gameText.constData());
    const QJsonObject g = QJsonDocument::fromJson(gameText).object();
    QCOMPARE(g.value("RootPath").toString(), game.rootPath);
    QCOMPARE(g.value("ModsRootPath").toString(), game.modsRootPath);
    QCOMPARE(g.value("Description").toString(), game.description);
    QCOMPARE(g.value("Balance").toString(), game.balance);
    QCOMPARE(g.value("Logo").toString(), game.logo);
    QCOMPARE(g.value("AppTarsennName").toString(), game.appTarsennName);
    QCOMPARE(g.value("NodeEditorAccessModes").toArray(),
             QJsonArray::fromStringList(game.nodeEditorAccessModes));

    // The app text has its own function, so the space rule and the read-back are checked again for
    // it.
    AppLaunchConfiguration app;
    app.chineseName = QStringLiteral("电网 实验室");
    app.englishName = QStringLiteral("Grid Lab");
    app.description = QStringLiteral("A lab with spaces");
    app.rootPath = QStringLiteral("C:\\Program Files\\Tarsenn\\");
    app.categoryTable = QStringLiteral("my apps");
    app.balance = QStringLiteral("3 000");
    app.logo = QStringLiteral("Ostrel Tarsenn");
    app.userAvatarCachePath = QStringLiteral("C:\\Users\\Ada Lane\\avatar.png");
    const QByteArray appText = appLaunchConfigurationText(app);
    QVERIFY2(!appText.contains(' '), appText.constData());
    const QJsonObject a = QJsonDocument::fromJson(appText).object();
    QCOMPARE(a.value("ChineseName").toString(), app.chineseName);
    QCOMPARE(a.value("EnglishName").toString(), app.englishName);
    QCOMPARE(a.value("Description").toString(), app.description);
    QCOMPARE(a.value("RootPath").toString(), app.rootPath);
    QCOMPARE(a.value("CategoryTable").toString(), app.categoryTable);
    QCOMPARE(a.value("Balance").toString(), app.balance);
    QCOMPARE(a.value("Logo").toString(), app.logo);
    QCOMPARE(a.value("UserAvatarCachePath").toString(), app.userAvatarCachePath);
}

// Here UserId is a bare 1024, while the game text quotes it as "1024".
void GameLaunchRulesTest::appTextWritesTheUserIdAsNumber()
{
    AppLaunchConfiguration c;
    c.chineseName = QStringLiteral("电网 实验室");
    c.englishName = QStringLiteral("GridLab");
    c.userId = 1024;
    c.displayName = QStringLiteral("Ada Lane");
    c.key = QStringLiteral("KEY_1");
    const QByteArray text = appLaunchConfigurationText(c);
    QVERIFY2(text.startsWith(QByteArrayLiteral("{\"ChineseName\":\"\xE7\x94\xB5\xE7\xBD\x91\\u0020\xE5\xAE\x9E\xE9\xAA\x8C\xE5\xAE\xA4\",")),
             text.constData());
    QVERIFY2(text.contains(R"("UserId":1024,"Password":"","DisplayName":"Ada\u0020Lane","Nickname":"Ada\u0020Lane")"),
             text.constData());
    // Unset values are still written, as empty strings, and SpaceToken closes the object: the mods
    // and node editor keys of the game text do not follow.
    QVERIFY2(text.endsWith(R"("SpaceUrl":"","SpaceToken":""})"), text.constData());
}

void GameLaunchRulesTest::earlyExit_data()
{
    // The enums travel as int and the status is cast back in earlyExit. The elapsed times are
    // wrapped in qint64 because a row value must have exactly the type of its column.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("kind");
    const int rejected = int(GameExitKind::LaunchDataRejected);
    const int crashed = int(GameExitKind::Crashed);
    const int exited = int(GameExitKind::Exited);
    QTest::newRow("code 1 at once") << int(QProcess::NormalExit) << 1 << qint64(0) << rejected;
    // This row and the next fix the limit: 9999 ms still counts as early, 10000 ms no longer does.
    QTest::newRow("code 1 after 9999 ms") << int(QProcess::NormalExit) << 1 << qint64(9999) << rejected;
    QTest::newRow("code 1 after 10000 ms") << int(QProcess::NormalExit) << 1 << qint64(10000) << exited;
    // A negative time means the start is unknown. A bare test for less than 10000 would take -1 as
    // early and report rejected launch data.
    QTest::newRow("code 1 without a start time") << int(QProcess::NormalExit) << 1 << qint64(-1) << exited;
    QTest::newRow("code 0 at once") << int(QProcess::NormalExit) << 0 << qint64(5) << exited;
    QTest::newRow("code 2 at once") << int(QProcess::NormalExit) << 2 << qint64(5) << exited;
    // The crash status outranks code and time: 1 after 5 ms would be a rejection had the process
    // ended normally.
    QTest::newRow("crash with code 1 early") << int(QProcess::CrashExit) << 1 << qint64(5) << crashed;
    QTest::newRow("crash late") << int(QProcess::CrashExit) << 6 << qint64(60000) << crashed;
}

void GameLaunchRulesTest::earlyExit()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, kind);
    QCOMPARE(int(classifyGameExit(QProcess::ExitStatus(status), code, elapsedMs)), kind);
}

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(GameLaunchRulesTest)
#include "tst_gamelaunchrules.moc"
