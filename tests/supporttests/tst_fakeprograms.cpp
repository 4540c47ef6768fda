/*
 * Starts a fake game and a fake updater as real child processes and checks the JSON record that
 * each one leaves on disk. A test prepares an environment, passes it to runProgram and compares
 * the returned Run with what the program was given. The test that looks at a game still running
 * drives QProcess itself, because runProgram returns only after the end. The programs are scripted
 * through environment variables, so inherited values are cleared before a test sets its own. Each
 * test keeps its files in its own temporary folder.
 */
#include "tests/support/eventwait.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A launch configuration text in the form the launcher writes: fixed key
// order, no space byte, every space inside a value escaped.
const QByteArray launchText =
    R"({"ChineseName":"Kestrafen","EnglishName":"PowerKestrafen","Appid":"7","Key":"TESTKEY_0123456789ABCDEF",)"
    R"("RootPath":"C:\\Program\u0020Files\\Tarsenn\\","DisplayName":"Ada\u0020Lane","Nickname":"Ada\u0020Lane",)"
    R"("UserId":"1024","Alreadyloggedin":true,"NodeEditorAccessModes":[],"NodeEditorEnabled":false})";

// Check recordError before the other fields. After a timeout they still hold these initial values,
// and NormalExit would then look like a real result.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QJsonObject record;
    // Empty on success. Otherwise it holds the timeout text from runProgram or the message from
    // reading the record file.
    QString recordError;
};

// Runs a program to its end and then reads its record, so the file is not read while the program
// is still writing it. recordPath only says where to look. The caller must make the program write
// there, through env or through the program's own default place.
Run runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
               const QString &workingDirectory, const QString &recordPath)
{
    Run run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.start();
    // This is also false when the program could not be started, so a wrong path ends in the same
    // error text as a hang.
    if (!process.waitForFinished(TestSupport::kEventWaitMs)) {
        process.kill();
        // The second wait lets the killed process end before QProcess is destroyed, which would
        // otherwise complain about a running child.
        process.waitForFinished(TestSupport::kEventWaitMs);
        run.recordError = QStringLiteral("program did not finish");
        return run;
    }
    // The exit code means something only together with NormalExit, so both values are kept and a
    // caller looks at the status first.
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.record = TestSupport::readJsonObjectFile(recordPath, &run.recordError);
    return run;
}

// Starts from the system environment, so the child still finds what it needs to run, such as its
// libraries. The variables that script the game are then removed: an exit code of 42 left over in
// the developer's shell would otherwise fail the "default" row, which expects 0.
QProcessEnvironment gameEnvironment(const QString &recordPath)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("OSTREL_APP_DATA"));
    env.remove(QStringLiteral("TARSENN_FAKE_GAME_EXPECT_KEY"));
    env.remove(QStringLiteral("TARSENN_FAKE_GAME_CRASH"));
    env.remove(QStringLiteral("TARSENN_FAKE_GAME_EXIT_CODE"));
    env.remove(QStringLiteral("TARSENN_FAKE_GAME_DELAY_MS"));
    env.insert(QStringLiteral("TARSENN_FAKE_GAME_RECORD"), recordPath);
    return env;
}

} // namespace

// Qt Test calls the private slots one after the other. gameExitsAsScripted runs once for each row
// that gameExitsAsScripted_data adds. The tests share no members, so they can be reordered or run
// alone.
class TestFakePrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gameRecordsItsLaunchData();
    void gameExitsAsScripted_data();
    void gameExitsAsScripted();
    void gameWritesItsRecordBeforeWaiting();
    void gameCopiedIntoAGameFolderRecordsBesideItself();
    void updaterRecordsItsArguments();
};

// Follows the launch text through each stage that the game records: the raw Base64 value, the
// decoded text, the parsed object and the order of the keys. A failure therefore shows at which
// stage the data changed.
void TestFakePrograms::gameRecordsItsLaunchData()
{
    QTemporaryDir temp;
    const QString recordPath = temp.filePath(QStringLiteral("game.json"));
    QProcessEnvironment env = gameEnvironment(recordPath);
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    env.insert(QStringLiteral("OSTREL_APP_DATA"), QString::fromLatin1(launchText.toBase64()));

    // The space in the second argument shows that it arrives as one argument and is not split into
    // two.
    const Run run = runProgram(TestSupport::fakeGamePath(), {QStringLiteral("--flag"), QStringLiteral("a b")}, env,
                               temp.path(), recordPath);
    QVERIFY2(run.recordError.isEmpty(), qPrintable(run.recordError));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    const QJsonObject &r = run.record;
    QCOMPARE(r.value(QStringLiteral("arguments")).toArray(),
             (QJsonArray{QStringLiteral("--flag"), QStringLiteral("a b")}));
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, and the child may report the resolved path.
    QCOMPARE(QDir(r.value(QStringLiteral("workingDirectory")).toString()).canonicalPath(),
             QDir(temp.path()).canonicalPath());
    QVERIFY(r.value(QStringLiteral("pid")).toInteger() > 0);
    QVERIFY(r.value(QStringLiteral("appDataPresent")).toBool());
    QCOMPARE(r.value(QStringLiteral("appDataRaw")).toString(), QString::fromLatin1(launchText.toBase64()));
    QCOMPARE(r.value(QStringLiteral("decodedText")).toString().toUtf8(), launchText);
    QCOMPARE(r.value(QStringLiteral("decodeError")).toString(), QString());

    const QJsonObject data = r.value(QStringLiteral("launchData")).toObject();
    QCOMPARE(data.value(QStringLiteral("DisplayName")).toString(), QStringLiteral("Ada Lane"));
    QCOMPARE(data.value(QStringLiteral("RootPath")).toString(), QStringLiteral("C:\\Program Files\\Tarsenn\\"));
    QCOMPARE(data.value(QStringLiteral("UserId")).toString(), QStringLiteral("1024"));
    // Comparing QJsonValue objects also checks the type: the string "true" would not pass.
    QCOMPARE(data.value(QStringLiteral("Alreadyloggedin")), QJsonValue(true));

    // QJsonObject sorts its keys, so the written order cannot be seen in launchData and needs this
    // separate array. The launch text has 11 keys, with Key fourth, at index 3. Adding a key to
    // launchText means changing these numbers.
    const QJsonArray order = r.value(QStringLiteral("keyOrder")).toArray();
    QCOMPARE(order.size(), 11);
    QCOMPARE(order.first().toString(), QStringLiteral("ChineseName"));
    QCOMPARE(order.at(3).toString(), QStringLiteral("Key"));
    QCOMPARE(order.last().toString(), QStringLiteral("NodeEditorEnabled"));
    // No expected key was set, so there is no verdict. A field absent from the record would be
    // undefined, not null, and would fail here.
    QVERIFY(r.value(QStringLiteral("keyAccepted")).isNull());
}

// Each row pairs the game's settings with the expected outcome. An empty appData, expectKey or
// exitCodeSetting means that the variable is not set at all.
void TestFakePrograms::gameExitsAsScripted_data()
{
    QTest::addColumn<QByteArray>("appData"); // "<launch>" for the valid text
    QTest::addColumn<QString>("expectKey");
    QTest::addColumn<QString>("exitCodeSetting");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QProcess::ExitStatus>("status");
    QTest::addColumn<QString>("decodeError");
    QTest::addColumn<QVariant>("keyAccepted"); // invalid: null in the record

    QTest::newRow("default") << QByteArray("<launch>") << QString() << QString() << false << 0
                             << QProcess::NormalExit << QString() << QVariant();
    QTest::newRow("exit code 42") << QByteArray("<launch>") << QString() << QStringLiteral("42") << false << 42
                                  << QProcess::NormalExit << QString() << QVariant();
    QTest::newRow("scripted rejection") << QByteArray("<launch>") << QString() << QStringLiteral("1") << false << 1
                                        << QProcess::NormalExit << QString() << QVariant();
    // The exit code 0 only fills the column here, since the test does not compare it after a
    // crash.
    QTest::newRow("crash") << QByteArray("<launch>") << QString() << QString() << true << 0 << QProcess::CrashExit
                           << QString() << QVariant();
    // A matching key leaves the scripted exit code 3 in force.
    QTest::newRow("expected key matches") << QByteArray("<launch>") << QStringLiteral("TESTKEY_0123456789ABCDEF")
                                          << QStringLiteral("3") << false << 3 << QProcess::NormalExit << QString()
                                          << QVariant(true);
    // The mismatch wins over the scripted code: the game ends with 1, not 3.
    QTest::newRow("expected key differs") << QByteArray("<launch>") << QStringLiteral("OTHERKEY")
                                          << QStringLiteral("3") << false << 1 << QProcess::NormalExit << QString()
                                          << QVariant(false);
    // Missing launch data is noted in the record but is no failure by itself, so the exit code
    // stays 0.
    QTest::newRow("no launch data") << QByteArray() << QString() << QString() << false << 0 << QProcess::NormalExit
                                    << QStringLiteral("no launch data") << QVariant();
    // Once a key is expected, missing data counts as a wrong key: exit code 1 and keyAccepted
    // false.
    QTest::newRow("no launch data but a key expected")
        << QByteArray() << QStringLiteral("TESTKEY_0123456789ABCDEF") << QString() << false << 1
        << QProcess::NormalExit << QStringLiteral("no launch data") << QVariant(false);
    // An asterisk is not in the Base64 alphabet, so decoding has to fail on this value.
    QTest::newRow("not base64") << QByteArray("***") << QString() << QString() << false << 0 << QProcess::NormalExit
                                << QStringLiteral("not Base64") << QVariant();
}

void TestFakePrograms::gameExitsAsScripted()
{
    QFETCH(QByteArray, appData);
    QFETCH(QString, expectKey);
    QFETCH(QString, exitCodeSetting);
    QFETCH(bool, crash);
    QFETCH(int, exitCode);
    QFETCH(QProcess::ExitStatus, status);
    QFETCH(QString, decodeError);
    QFETCH(QVariant, keyAccepted);

    QTemporaryDir temp;
    const QString recordPath = temp.filePath(QStringLiteral("game.json"));
    QProcessEnvironment env = gameEnvironment(recordPath);
    // The marker is swapped for the encoded launch text. Any other non-empty value goes in
    // unencoded, so that "***" reaches the game's decoder as it stands.
    if (appData == "<launch>")
        env.insert(QStringLiteral("OSTREL_APP_DATA"), QString::fromLatin1(launchText.toBase64()));
    else if (!appData.isEmpty())
        env.insert(QStringLiteral("OSTREL_APP_DATA"), QString::fromLatin1(appData));
    if (!expectKey.isEmpty())
        env.insert(QStringLiteral("TARSENN_FAKE_GAME_EXPECT_KEY"), expectKey);
    if (!exitCodeSetting.isEmpty())
        env.insert(QStringLiteral("TARSENN_FAKE_GAME_EXIT_CODE"), exitCodeSetting);
    if (crash)
        env.insert(QStringLiteral("TARSENN_FAKE_GAME_CRASH"), QStringLiteral("1"));

    const Run run = runProgram(TestSupport::fakeGamePath(), {}, env, temp.path(), recordPath);
    // This holds for the crash row too, so the game has to write its record before it crashes.
    QVERIFY2(run.recordError.isEmpty(), qPrintable(run.recordError));
    QCOMPARE(run.exitStatus, status);
    if (status == QProcess::NormalExit)
        QCOMPARE(run.exitCode, exitCode);
    // Only the beginning is compared, so the game may add details after the expected words.
    QVERIFY(run.record.value(QStringLiteral("decodeError")).toString().startsWith(decodeError));
    const QJsonValue accepted = run.record.value(QStringLiteral("keyAccepted"));
    // An invalid QVariant stands for the third state, null, which a plain bool column could not
    // express.
    if (keyAccepted.isValid())
        QCOMPARE(accepted, QJsonValue(keyAccepted.toBool()));
    else
        QVERIFY(accepted.isNull());
}

// Checks that a test can inspect the launch data of a game that is still running, without waiting
// for its exit.
void TestFakePrograms::gameWritesItsRecordBeforeWaiting()
{
    QTemporaryDir temp;
    const QString recordPath = temp.filePath(QStringLiteral("game.json"));
    QProcessEnvironment env = gameEnvironment(recordPath);
    env.insert(QStringLiteral("OSTREL_APP_DATA"), QString::fromLatin1(launchText.toBase64()));
    // The delay of 60 seconds keeps the game alive during the checks. The test kills it afterwards
    // and does not sit the time out.
    env.insert(QStringLiteral("TARSENN_FAKE_GAME_DELAY_MS"), QStringLiteral("60000"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(TestSupport::fakeGamePath(), {});
    QVERIFY(process.waitForStarted(TestSupport::kEventWaitMs));
    // While the "game runs", a test can already read what it received.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), TestSupport::kEventWaitMs);
    // Finding the file is not enough: a game that had already exited would have left one as well.
    QCOMPARE(process.state(), QProcess::Running);
    const QJsonObject record = TestSupport::readJsonObjectFile(recordPath);
    // The matching process id ties the record to this very child.
    QCOMPARE(record.value(QStringLiteral("pid")).toInteger(), process.processId());
    process.kill();
    QVERIFY(process.waitForFinished(TestSupport::kEventWaitMs));
}

// Without a record path in the environment, the game has to write fake-game-record.json into the
// folder it was copied to.
void TestFakePrograms::gameCopiedIntoAGameFolderRecordsBesideItself()
{
    QTemporaryDir temp;
    const QString exe = temp.filePath(QStringLiteral("SamplingPacket/application/PowerKestrafen/PowerKestrafen.exe"));
    QString error;
    QVERIFY2(TestSupport::installProgramCopy(TestSupport::fakeGamePath(), exe, &error), qPrintable(error));

    QProcessEnvironment env = gameEnvironment(QString());
    // gameEnvironment always inserts this variable, here with an empty path, so it has to be taken
    // out again to be truly unset.
    env.remove(QStringLiteral("TARSENN_FAKE_GAME_RECORD"));
    // A code other than 0 shows that the copy still obeys its script.
    env.insert(QStringLiteral("TARSENN_FAKE_GAME_EXIT_CODE"), QStringLiteral("5"));
    const QString folder = QFileInfo(exe).absolutePath();
    const Run run = runProgram(exe, {}, env, folder, QDir(folder).filePath(QStringLiteral("fake-game-record.json")));
    QVERIFY2(run.recordError.isEmpty(), qPrintable(run.recordError));
    QCOMPARE(run.exitCode, 5);
    QCOMPARE(QFileInfo(run.record.value(QStringLiteral("program")).toString()).fileName(),
             QStringLiteral("PowerKestrafen.exe"));
    QVERIFY(!run.record.value(QStringLiteral("appDataPresent")).toBool());
}

// Runs the updater twice: first with a full argument list to check the record, then with a
// scripted exit code.
void TestFakePrograms::updaterRecordsItsArguments()
{
    QTemporaryDir temp;
    const QString recordPath = temp.filePath(QStringLiteral("updater.json"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARSENN_FAKE_UPDATER_RECORD"), recordPath);
    env.remove(QStringLiteral("TARSENN_FAKE_UPDATER_EXIT_CODE"));
    // Options followed by a value are mixed with --skip-restart, which has none. The source path
    // contains a space and must stay in one piece.
    const QStringList arguments = {
        QStringLiteral("--wait-pid"), QStringLiteral("4242"),
        QStringLiteral("--source"), QStringLiteral("/tmp/stage/payload/Tarsenn 3.4"),
        QStringLiteral("--target"), QStringLiteral("/opt/Tarsenn"),
        QStringLiteral("--restart"), QStringLiteral("/opt/Tarsenn/Tarsenn.exe"),
        QStringLiteral("--cleanup"), QStringLiteral("/tmp/stage"),
        QStringLiteral("--skip-restart"),
    };
    const Run run = runProgram(TestSupport::fakeUpdaterPath(), arguments, env, temp.path(), recordPath);
    QVERIFY2(run.recordError.isEmpty(), qPrintable(run.recordError));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.record.value(QStringLiteral("arguments")).toArray(), QJsonArray::fromStringList(arguments));
    const QJsonObject options = run.record.value(QStringLiteral("options")).toObject();
    QCOMPARE(options.value(QStringLiteral("--wait-pid")).toString(), QStringLiteral("4242"));
    QCOMPARE(options.value(QStringLiteral("--source")).toString(), QStringLiteral("/tmp/stage/payload/Tarsenn 3.4"));
    QCOMPARE(options.value(QStringLiteral("--cleanup")).toString(), QStringLiteral("/tmp/stage"));
    // An option without a value is recorded as the boolean true, not as a string.
    QCOMPARE(options.value(QStringLiteral("--skip-restart")), QJsonValue(true));
    QCOMPARE(QDir(run.record.value(QStringLiteral("workingDirectory")).toString()).canonicalPath(),
             QDir(temp.path()).canonicalPath());

    env.insert(QStringLiteral("TARSENN_FAKE_UPDATER_EXIT_CODE"), QStringLiteral("4"));
    // Removes the first run's record, so the second run cannot be mistaken for it.
    QVERIFY(QFile::remove(recordPath));
    // A timeout would leave exitCode at -1, so this comparison fails in that case as well.
    QCOMPARE(runProgram(TestSupport::fakeUpdaterPath(), {}, env, temp.path(), recordPath).exitCode, 4);
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFakePrograms)
#include "tst_fakeprograms.moc"
