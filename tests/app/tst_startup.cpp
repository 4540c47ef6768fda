/*
 * Checks what the launcher decides as it starts: which mode its arguments choose, where settings
 * and language are kept, which platform and image addresses it accepts, and whether an interrupted
 * update is undone first. The decisions are tested by direct calls, several of them driven by data
 * tables, and two tests start the built program to see its exit code or its output. The update
 * tests leave a folder half replaced, by throwing out of a commit or by writing the files
 * themselves, and then ask for recovery. Application identity, the settings variable and the
 * commit's step hook belong to the whole process, so a test that changes one must not leave a
 * later test depending on it.
 */
#include "app/imageaddress.h"
#include "net/platformorigin.h"
#include "app/startup.h"
#include "services/languageservice.h"
#include "platform/launcherupdatejournal.h"
#include "platform/replacejournal.h"
#include "tests/support/eventwait.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void firewallSwitch_data();
    void firewallSwitch();
    void platformToolsMode_data();
    void platformToolsMode();
    void handoff_data();
    void handoff();
    void smokeSettingsFolder_data();
    void smokeSettingsFolder();
    void settingsFilesPerMode();
    void creatorToolsSpeakThePlayersLanguage();
    void firewallModeCreatesNoSettings();
    void platformOrigin_data();
    void platformOrigin();
    void extraRootsOnlyForTheOrigin();
    void interruptedLauncherUpdateIsUndoneAtStart();
    void lockOfAKilledUpdaterIsTakenOver();
    void updateStillHeldKeepsTheLauncherFromRunning();
    void heldLockWithNothingPendingDoesNotWait();
    void launcherThatCannotBeMadeWholeDoesNotRun();
    void programSaysWhyItDoesNotRun();
    void imageAddresses_data();
    void imageAddresses();
};

void StartupTest::firewallSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expected");
    QTest::newRow("alone") << QStringList{"Tarsenn", "--configure-firewall"} << true;
    QTest::newRow("among others") << QStringList{"Tarsenn", "--platform-tools", "--configure-firewall", "/x/game"}
                                  << true;
    // The switch counts from the second argument on; in first place it is the name the program was
    // started by.
    QTest::newRow("program name only") << QStringList{"--configure-firewall"} << false;
    QTest::newRow("other case") << QStringList{"Tarsenn", "--Configure-Firewall"} << false;
    // The whole argument must match, so a form with a value attached is not the switch.
    QTest::newRow("with value") << QStringList{"Tarsenn", "--configure-firewall=1"} << false;
    QTest::newRow("none") << QStringList{"Tarsenn"} << false;
}

void StartupTest::firewallSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, expected);
    // The byte arrays own the text that argv points into, so they must stay alive and unchanged
    // until the call returns.
    QList<QByteArray> storage;
    for (const QString &a : arguments)
        storage.append(a.toUtf8());
    QList<const char *> argv;
    for (const QByteArray &a : storage)
        argv.append(a.constData());
    // No null pointer ends this argv, unlike the one main receives, so the function has to stop at
    // the count it is given.
    QCOMPARE(Startup::hasFirewallSwitch(int(argv.size()), argv.constData()), expected);
}

void StartupTest::platformToolsMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("expected");
    QTest::newRow("switch") << QStringList{"/opt/Tarsenn", "--platform-tools"} << "/opt/Tarsenn" << true;
    // The switch is matched by case while the program name is not: the row with
    // calderwickcreatortools.exe below is accepted.
    QTest::newRow("switch in other case") << QStringList{"/opt/Tarsenn", "--Platform-Tools"} << "/opt/Tarsenn"
                                          << false;
    // The arguments hold no switch in this row, so the program's own name is enough to choose the
    // mode.
    QTest::newRow("tools program name") << QStringList{"x"} << "/opt/CalderwickCreatorTools" << true;
    QTest::newRow("tools name other case with suffix")
        << QStringList{"x"} << "C:/Games/calderwickcreatortools.exe" << true;
    // Cutting at the last dot instead would leave CalderwickCreatorTools.v2, which is not the
    // tools' name.
    QTest::newRow("base name stops at first dot") << QStringList{"x"} << "/opt/CalderwickCreatorTools.v2.exe"
                                                  << true;
    QTest::newRow("longer name") << QStringList{"x"} << "/opt/CalderwickCreatorToolsX" << false;
    QTest::newRow("launcher") << QStringList{"/opt/Tarsenn", "--handoff=abc"} << "/opt/Tarsenn" << false;
}

void StartupTest::platformToolsMode()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, program);
    QFETCH(bool, expected);
    QCOMPARE(Startup::isPlatformToolsMode(arguments, program), expected);
}

void StartupTest::handoff_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{"Tarsenn", "--platform-tools"} << QString();
    QTest::newRow("one") << QStringList{"Tarsenn", "--handoff=abc"} << "abc";
    QTest::newRow("last wins") << QStringList{"Tarsenn", "--handoff=first", "--x", "--handoff=second"} << "second";
    // A later empty value still replaces an earlier one. The result then equals that of a start
    // with no handoff at all, so callers cannot tell the two apart.
    QTest::newRow("empty text") << QStringList{"Tarsenn", "--handoff=first", "--handoff="} << QString();
    // Everything after the prefix is passed on as it came, including the outer blanks and the
    // second equals sign.
    QTest::newRow("kept unchanged") << QStringList{"Tarsenn", "--handoff= a=b "} << " a=b ";
    QTest::newRow("prefix is case-sensitive") << QStringList{"Tarsenn", "--Handoff=abc"} << QString();
}

void StartupTest::handoff()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(Startup::handoffText(arguments), expected);
}

void StartupTest::smokeSettingsFolder_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset") << QByteArray() << QString();
    // Blank text has to count as unset; taken as a path, it would name a folder made of spaces.
    QTest::newRow("spaces only") << QByteArray("   \t ") << QString();
    // The outer blanks go first, then the path is cleaned: the double slash becomes one, b/..
    // cancels out and the last slash is dropped, which leaves /tmp/a/c.
    QTest::newRow("trimmed and cleaned") << QByteArray("  /tmp/a//b/../c/ ") << "/tmp/a/c";
}

void StartupTest::smokeSettingsFolder()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    QCOMPARE(Startup::smokeSettingsFolder(raw), expected);
}

void StartupTest::settingsFilesPerMode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blanks and the extra slash show that the variable's value is tidied before use;
    // otherwise the file name compared below would not match.
    qputenv(Startup::kSettingsDirVariable, (QStringLiteral("  ") + dir.path() + QStringLiteral("/ ")).toLocal8Bit());

    // Both modes run in one process, so the second pass also proves that the identity and the
    // settings file can be switched after they were set once.
    for (const bool tools : {false, true}) {
        Startup::applyApplicationIdentity(tools);
        Startup::applySettingsFormatAndLocation();
        // A QSettings made without arguments takes its organization, application name and format
        // from the process-wide defaults, so both calls above must come before it.
        QSettings settings;
        settings.setValue(QStringLiteral("appearance/theme"), QStringLiteral("phase"));
        // Writes the value out now; the file must exist while the settings object is still alive.
        settings.sync();
        const QString app = tools ? QStringLiteral("CalderwickCreatorTools") : QStringLiteral("KestrafenLauncher");
        QCOMPARE(settings.fileName(), dir.path() + QStringLiteral("/Ostrel/") + app + QStringLiteral(".ini"));
        QVERIFY(QFile::exists(settings.fileName()));
        QCOMPARE(QCoreApplication::applicationName(), app);
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Ostrel"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("3.3.64"));
    }
    // The loop ended in tools mode, so the tools' display name is in force here until the identity
    // is changed back.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kestrafen创作工具"));
    Startup::applyApplicationIdentity(false);
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Tarsenn启动程序"));
    qunsetenv(Startup::kSettingsDirVariable);
}

void StartupTest::creatorToolsSpeakThePlayersLanguage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv(Startup::kSettingsDirVariable, dir.path().toLocal8Bit());
    const QString launcherIni = dir.path() + QStringLiteral("/Ostrel/KestrafenLauncher.ini");
    const QString toolsIni = dir.path() + QStringLiteral("/Ostrel/CalderwickCreatorTools.ini");
    // What an earlier run of the creator tools left in their own settings.
    {
        // Path and format are given outright, so this write does not depend on the identity set at
        // the moment. Leaving the block destroys the object, which writes the file.
        QSettings tools(toolsIni, QSettings::IniFormat);
        tools.setValue(QStringLiteral("preferences/language"), QStringLiteral("zh-CN"));
    }

    // The player picks English in the launcher.
    Startup::applyApplicationIdentity(false);
    Startup::applySettingsFormatAndLocation();
    {
        // Each stage builds a new service after switching identity, as a separate run of the
        // program would, so the language has to come from stored settings and not from an object's
        // memory.
        LanguageService language;
        QVERIFY2(language.setLanguage(QStringLiteral("en-US")), qPrintable(language.lastError()));
    }

    // The creator tools open in it, and a choice made there is the launcher's too.
    Startup::applyApplicationIdentity(true);
    Startup::applySettingsFormatAndLocation();
    {
        LanguageService language;
        // The tools' own file still says zh-CN, so reading en-US here shows that the launcher's
        // choice takes precedence over it.
        QCOMPARE(language.language(), QStringLiteral("en-US"));
        // The Chinese source text is the key of the lookup; an English answer shows that the texts
        // follow the language and not just its code.
        QCOMPARE(language.text(QStringLiteral("玩家")), QStringLiteral("Player"));
        QVERIFY2(language.setLanguage(QStringLiteral("ru-RU")), qPrintable(language.lastError()));
    }
    Startup::applyApplicationIdentity(false);
    Startup::applySettingsFormatAndLocation();
    {
        LanguageService language;
        QCOMPARE(language.language(), QStringLiteral("ru-RU"));
    }
    // Reading the launcher's file by its path shows that the choice made in the tools was stored
    // there, whichever identity is active.
    QCOMPARE(QSettings(launcherIni, QSettings::IniFormat).value(QStringLiteral("preferences/language")).toString(),
             QStringLiteral("ru-RU"));
    qunsetenv(Startup::kSettingsDirVariable);
}

void StartupTest::firewallModeCreatesNoSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, configuration, data, settings and working folder all point into the temporary folder,
    // so a file written to one of these places turns up in the search below.
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QString::fromLatin1(Startup::kSettingsDirVariable), dir.path() + QStringLiteral("/settings"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    // Both switches are given, so this also shows that the firewall mode wins over the tools mode.
    process.start(QStringLiteral(TARSENN_BIN_DIR "/Tarsenn"),
                  {QStringLiteral("--platform-tools"), QStringLiteral("--configure-firewall")});
    QVERIFY(process.waitForFinished(TestSupport::kEventWaitMs));
    // An exit code has meaning only after a normal exit, so a crash has to be ruled out first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // No program named after the switch: nothing acceptable.
    QCOMPARE(process.exitCode(), 2);

    // Hidden entries are included because settings folders on Unix often start with a dot; a plain
    // listing would miss them.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList created;
    while (it.hasNext())
        created << it.next();
    QVERIFY2(created.isEmpty(), qPrintable(created.join(QLatin1Char(','))));
}

void StartupTest::platformOrigin_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<QString>("expected");
    QTest::newRow("build setting") << "https://platform.example.cn" << QByteArray() << "https://platform.example.cn";
    // The override replaces the build setting, and the blanks around it are dropped.
    QTest::newRow("override") << "https://platform.example.cn" << QByteArray(" https://127.0.0.1:8443 ")
                              << "https://127.0.0.1:8443";
    QTest::newRow("http on loopback") << "https://platform.example.cn" << QByteArray("http://127.0.0.1:9000/")
                                      << "http://127.0.0.1:9000";
    QTest::newRow("http on localhost") << "https://p.example.cn" << QByteArray("http://localhost:9000")
                                       << "http://localhost:9000";
    // A refused override does not fall back to the build setting, good as that is: the origin as a
    // whole becomes invalid.
    QTest::newRow("http elsewhere refused") << "https://p.example.cn" << QByteArray("http://example.com")
                                            << QString();
    // The host must be compared whole. A test of how it begins would take this outside host for
    // the local machine and let plain http through.
    QTest::newRow("http loopback lookalike refused")
        << "https://p.example.cn" << QByteArray("http://127.0.0.1.example.com") << QString();
    QTest::newRow("path refused") << "https://p.example.cn" << QByteArray("https://example.com/wp") << QString();
    QTest::newRow("ftp refused") << "https://p.example.cn" << QByteArray("ftp://127.0.0.1") << QString();
}

void StartupTest::platformOrigin()
{
    QFETCH(QString, build);
    QFETCH(QByteArray, override);
    QFETCH(QString, expected);
    const PlatformOrigin origin = PlatformOrigin::fromValues(build, override, {});
    // An empty expected value stands for a refusal, so one column covers both outcomes.
    QCOMPARE(origin.isValid(), !expected.isEmpty());
    if (expected.isEmpty()) {
        QVERIFY(!origin.errorText().isEmpty());
        // A refused origin also hands out no usable address, so a caller that skips the validity
        // check cannot build a request from it.
        QVERIFY(!origin.url(QStringLiteral("/wp-json/")).isValid());
        return;
    }
    QCOMPARE(origin.origin().toString(), expected);
    // The path and its query must pass through unchanged; the question mark may not be encoded as
    // part of the path.
    QCOMPARE(origin.url(QStringLiteral("/wp-json/tarsenn/api/user_login?x=1")).toString(),
             expected + QStringLiteral("/wp-json/tarsenn/api/user_login?x=1"));
}

void StartupTest::extraRootsOnlyForTheOrigin()
{
    QTemporaryDir dir;
    const QString pemPath = dir.filePath(QStringLiteral("ca.pem"));
    QProcess openssl;
    // Makes a self-signed certificate for this run. The key is left unencrypted with -nodes,
    // because a passphrase prompt would keep openssl waiting.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                   dir.filePath(QStringLiteral("key.pem")), "-out", pemPath, "-days", "2", "-subj", "/CN=tarsenn-test"});
    QVERIFY(openssl.waitForFinished(TestSupport::kEventWaitMs));
    QCOMPARE(openssl.exitCode(), 0);

    const PlatformOrigin origin = PlatformOrigin::fromValues(QStringLiteral("https://p.example.cn"),
                                                             "https://127.0.0.1:8443", pemPath.toLocal8Bit());
    QCOMPARE(origin.extraRoots().size(), 1);
    // The number of default roots depends on the machine, so it is measured here and the checks
    // below count from it.
    const int defaultCount = int(QSslConfiguration::defaultConfiguration().caCertificates().size());

    QNetworkRequest same(QUrl(QStringLiteral("https://127.0.0.1:8443/wp-json/")));
    origin.prepare(same);
    // The extra root is added to the defaults and does not replace them: with 140 default roots,
    // this request would carry 141.
    QCOMPARE(same.sslConfiguration().caCertificates().size(), defaultCount + 1);

    for (const char *other : {"https://127.0.0.1:9443/", "https://example.com/", "http://127.0.0.1:8443/"}) {
        QNetworkRequest request{QUrl(QString::fromLatin1(other))};
        origin.prepare(request);
        QCOMPARE(request.sslConfiguration().caCertificates().size(), defaultCount);
    }
}

void StartupTest::interruptedLauncherUpdateIsUndoneAtStart()
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/app";
    // Hidden entries are listed and the names sorted, so that a leftover lock or work file shows
    // up and the comparison does not depend on the folder's order.
    auto entries = [](const QString &folder) {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(program + "/Tarsenn", "old launcher"));
    QVERIFY(write(program + "/lib/core.so", "old core"));
    // Nothing to do: not even a lock file is made.
    QVERIFY(Startup::recoverInterruptedLauncherUpdate(program));
    QCOMPARE(entries(program), (QStringList{"Tarsenn", "lib"}));

    // An updater that died after replacing the program but not the library.
    const ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(program);
    // The new files wait in the staging folder, under the same relative paths they are to have in
    // the program folder.
    QVERIFY(write(journal.staging + "/Tarsenn", "new launcher"));
    QVERIFY(write(journal.staging + "/lib/core.so", "new core"));
    QVERIFY(write(journal.staging + "/plugins/new.so", "new plugin"));
    // A type of its own, so the catch below takes the simulated death and no other exception is
    // mistaken for it.
    struct Died
    {
    };
    // Throwing from the hook leaves the commit in the middle of its work, with the files as a
    // killed process would leave them. The count is 2 once Tarsenn is in place and the library has
    // not yet been replaced.
    ReplaceJournal::setStepHook([](ReplaceJournal::Step step, int count) {
        if (step == ReplaceJournal::Step::MovedIn && count == 2)
            throw Died{};
    });
    try {
        // The second value is true for the two files the folder already holds and false for the
        // plugin, which has no old version to bring back.
        ReplaceJournal::commit(journal, {{"Tarsenn", true, true}, {"lib/core.so", true, true}, {"plugins/new.so", false, true}},
                               LauncherUpdateJournal::journalOptions());
        QFAIL("the commit was not stopped");
    } catch (const Died &) {
    }
    // The hook is not tied to this journal, so it is cleared before recovery and the later tests
    // move files.
    ReplaceJournal::setStepHook({});
    // The marker text keeps a missing file apart from an empty one, and a failed comparison then
    // shows which it was.
    auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    QCOMPARE(read(program + "/Tarsenn"), QByteArray("new launcher"));

    QVERIFY(Startup::recoverInterruptedLauncherUpdate(program));
    QCOMPARE(read(program + "/Tarsenn"), QByteArray("old launcher"));
    QCOMPARE(read(program + "/lib/core.so"), QByteArray("old core"));
    // The listing equals the one taken before the update, so neither a plugins folder nor a lock
    // file may stay behind.
    QCOMPARE(entries(program), (QStringList{"Tarsenn", "lib"}));
}

namespace {

// A program folder whose update was stopped after the program file was
// replaced: a record is pending.
struct HalfUpdated
{
    // The order of these three members matters: each is initialised from the one before it. The
    // temporary folder is deleted together with the object, along with what the test put inside
    // it.
    QTemporaryDir dir;
    QString program = dir.path() + "/app";
    ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(program);

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // count: 2 after the program, 4 after the library too.
    bool stopAfterProgram(int count = 2)
    {
        // The old files go into the program folder and the new ones into staging; the first write
        // that fails ends the setup, and the caller's check reports it.
        if (!write(program + "/Tarsenn", "old launcher") || !write(program + "/lib/core.so", "old core")
            || !write(journal.staging + "/Tarsenn", "new launcher") || !write(journal.staging + "/lib/core.so", "new core"))
            return false;
        struct Died
        {
        };
        ReplaceJournal::setStepHook([count](ReplaceJournal::Step step, int moves) {
            if (step == ReplaceJournal::Step::MovedIn && moves == count)
                throw Died{};
        });
        // Tells a commit that was stopped from one that ran to its end because the hook's step and
        // count did not occur.
        bool died = false;
        try {
            ReplaceJournal::commit(journal, {{"Tarsenn", true, true}, {"lib/core.so", true, true}},
                                   LauncherUpdateJournal::journalOptions());
        } catch (const Died &) {
            died = true;
        }
        ReplaceJournal::setStepHook({});
        // The setup counts as done only if the hook fired, the new program is in place and the
        // record is still there. Without the record, recovery would find nothing to undo and the
        // tests would prove nothing.
        return died && read(program + "/Tarsenn") == "new launcher" && ReplaceJournal::isPending(journal);
    }
};

} // namespace

void StartupTest::lockOfAKilledUpdaterIsTakenOver()
{
    // An updater killed while it created its lock file left the file empty,
    // with nobody's name in it. The start waits until the file is old enough
    // to be taken over, and then rolls back.
    HalfUpdated h;
    QVERIFY(h.stopAfterProgram());
    // Recovery finds this lock file in its way, but no owner in it whose process could be looked
    // up.
    QVERIFY(HalfUpdated::write(LauncherUpdateJournal::lockPath(h.program), QByteArray()));
    QString problem;
    // The ten seconds are an upper limit. They must exceed the age at which an ownerless lock file
    // may be taken over, or the start would give up before it gets its chance.
    QVERIFY(Startup::recoverInterruptedLauncherUpdate(h.program, &problem, std::chrono::milliseconds(10000)));
    QVERIFY(problem.isEmpty());
    QCOMPARE(HalfUpdated::read(h.program + "/Tarsenn"), QByteArray("old launcher"));
    QVERIFY(!ReplaceJournal::isPending(h.journal));
}

void StartupTest::updateStillHeldKeepsTheLauncherFromRunning()
{
    // Another process holds the folder while a record is pending: the start
    // waits, then says so, and the half-replaced folder is left alone.
    HalfUpdated h;
    QVERIFY(h.stopAfterProgram());
    // A second lock object in this process plays the other one; it holds the folder until release
    // is called.
    ReplaceJournal::Lock holder(LauncherUpdateJournal::lockPath(h.program));
    QVERIFY(holder.tryAcquire());
    QElapsedTimer clock;
    clock.start();
    QString problem;
    QVERIFY(!Startup::recoverInterruptedLauncherUpdate(h.program, &problem, std::chrono::milliseconds(600)));
    // The start was allowed 600 milliseconds. Requiring 500 leaves room for coarse timers and
    // still rules out that it gave up at once.
    QVERIFY(clock.elapsed() >= 500);
    QCOMPARE(problem, QStringLiteral("启动器更新仍在进行中，请稍后再启动启动器"));
    QCOMPARE(HalfUpdated::read(h.program + "/Tarsenn"), QByteArray("new launcher"));
    // The record must survive the refusal, because the next start needs it to find what to put
    // back.
    QVERIFY(ReplaceJournal::isPending(h.journal));

    // Once the holder is done, the next start recovers.
    holder.release();
    QVERIFY(Startup::recoverInterruptedLauncherUpdate(h.program, &problem, std::chrono::milliseconds(600)));
    QCOMPARE(HalfUpdated::read(h.program + "/Tarsenn"), QByteArray("old launcher"));
}

void StartupTest::heldLockWithNothingPendingDoesNotWait()
{
    // Held, but nothing is half replaced: the folder is whole, the start goes on.
    HalfUpdated h;
    // Just the program is written and no commit is begun, so there is no record.
    QVERIFY(HalfUpdated::write(h.program + "/Tarsenn", "launcher"));
    ReplaceJournal::Lock holder(LauncherUpdateJournal::lockPath(h.program));
    QVERIFY(holder.tryAcquire());
    // The holder keeps its lock for the whole test: a start that waited for
    // it would never go on.
    QString problem;
    // With a limit of a day, waiting for the lock would hang the test. It passes because the lock
    // does not matter as long as no record is pending.
    QVERIFY(Startup::recoverInterruptedLauncherUpdate(h.program, &problem, std::chrono::hours(24)));
    QVERIFY(problem.isEmpty());
}

void StartupTest::launcherThatCannotBeMadeWholeDoesNotRun()
{
    // While the updater was down, another program swapped the library folder
    // for a link: the old library cannot go back. The start refuses to run
    // from the half-replaced folder, says so, and writes nothing through the
    // link.
    HalfUpdated h;
    QVERIFY(h.stopAfterProgram());
    // This file has the name of the library to be restored, so a write that followed the link
    // would land on it.
    QVERIFY(HalfUpdated::write(h.dir.path() + "/elsewhere/core.so", "not ours"));
    QVERIFY(QDir().rename(h.program + "/lib", h.dir.path() + "/lib-moved-away"));
    QVERIFY(QFile::link(h.dir.path() + "/elsewhere", h.program + "/lib"));
    // The library was not moved yet, but the program was: it goes back.
    QString problem;
    // The commit stopped at count 2, before the library's turn, so undoing it does not have to
    // touch the lib folder and the link does no harm.
    QVERIFY(Startup::recoverInterruptedLauncherUpdate(h.program, &problem, std::chrono::milliseconds(600)));
    QCOMPARE(HalfUpdated::read(h.program + "/Tarsenn"), QByteArray("old launcher"));

    // Killed after the library moved too: the old one cannot go back.
    HalfUpdated g;
    // At count 4 the library has been replaced as well, so undoing the update means putting a file
    // back under lib, which is about to become a link.
    QVERIFY(g.stopAfterProgram(4));
    QVERIFY(HalfUpdated::write(g.dir.path() + "/elsewhere/core.so", "not ours"));
    QVERIFY(QDir().rename(g.program + "/lib", g.dir.path() + "/lib-moved-away"));
    QVERIFY(QFile::link(g.dir.path() + "/elsewhere", g.program + "/lib"));

    QVERIFY(!Startup::recoverInterruptedLauncherUpdate(g.program, &problem, std::chrono::milliseconds(600)));
    // Just the beginning is compared, because the detail that follows depends on what went wrong.
    QVERIFY2(problem.startsWith(QStringLiteral("启动器上次的更新未能撤销，启动器文件不完整：")), qPrintable(problem));
    QCOMPARE(HalfUpdated::read(g.dir.path() + "/elsewhere/core.so"), QByteArray("not ours"));
    // The unchanged content alone would not show a second file, such as a temporary copy, made
    // beside it; the listing does.
    QCOMPARE(QDir(g.dir.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"core.so"});
    // The update still counts as unfinished, so a later start does not take the folder for a whole
    // one.
    QVERIFY(ReplaceJournal::isPending(g.journal));
}

void StartupTest::programSaysWhyItDoesNotRun()
{
    // The real program in a folder whose update is pending while another
    // process holds the folder: it waits, says why in a window of its own,
    // and leaves the half-replaced folder alone.
    HalfUpdated h;
    // The pending state is written by hand here because the program file must be the real
    // executable, not the short text that stopAfterProgram puts in its place.
    QVERIFY(HalfUpdated::write(h.program + "/lib/core.so", "new core"));
    QVERIFY(HalfUpdated::write(h.journal.backup + "/lib/core.so", "old core"));
    // The record names one file that existed before the update; its old version is the one in the
    // backup folder above.
    QVERIFY(HalfUpdated::write(h.journal.record, R"([{"path":"lib/core.so","existed":true}])"));
    QVERIFY(QFile::copy(QStringLiteral(TARSENN_BIN_DIR "/Tarsenn"), h.program + "/Tarsenn"));
    // The copy must be executable by its owner, or it could not be started below.
    QVERIFY(QFile::setPermissions(h.program + "/Tarsenn", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ReplaceJournal::Lock holder(LauncherUpdateJournal::lockPath(h.program));
    QVERIFY(holder.tryAcquire());

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The window is drawn without a display, so the test also runs on a machine that has none.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), h.dir.path() + "/home");
    env.insert(QString::fromLatin1(Startup::kSettingsDirVariable), h.dir.path() + "/settings");
    process.setProcessEnvironment(env);
    // Messages from standard output and standard error arrive in one stream, so the search below
    // need not know which of them carries the text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(h.program + "/Tarsenn");
    QVERIFY(process.waitForStarted(TestSupport::kEventWaitMs));
    QByteArray output;
    // The output is gathered across reads because the message may arrive in pieces. The minute is
    // a limit for slow machines; the wait ends as soon as the text is there.
    QVERIFY(QTest::qWaitFor([&] {
        output += process.readAll();
        return output.contains("locked by another process while an update is pending");
    }, 60000));
    QVERIFY(clock.elapsed() >= 4000); // it waited for the holder first
    // Half a second more gives the program time to exit if it were going to, and collects what it
    // prints while the window loads.
    QTest::qWait(500);
    output += process.readAll();
    QCOMPARE(process.state(), QProcess::Running); // showing why, until closed
    // The program would stay open until someone closes its window, so the test ends it.
    process.kill();
    process.waitForFinished(TestSupport::kEventWaitMs);
    QCOMPARE(HalfUpdated::read(h.program + "/lib/core.so"), QByteArray("new core"));
    QVERIFY(ReplaceJournal::isPending(h.journal));
    // The window loaded cleanly, and nothing of the launcher's own.
    QVERIFY2(!output.contains("qml") && !output.contains("QML"), output.constData());
}

void StartupTest::imageAddresses_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: the placeholder shows

    const QString maker = QStringLiteral("https://p.example.cn");
    const QString local = QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("https anywhere") << maker << "https://cdn.example/a.png" << "https://cdn.example/a.png";
    QTest::newRow("https, blanks around") << maker << "  https://cdn.example/a.png " << "https://cdn.example/a.png";
    QTest::newRow("http elsewhere") << maker << "http://cdn.example/a.png" << "";
    // Having the origin's host is not enough: this origin is https, and plain http is refused even
    // there.
    QTest::newRow("http from the maker's host") << maker << "http://p.example.cn/a.png" << "";
    // Plain http is accepted when scheme, host and port all equal those of a loopback origin; the
    // next two rows change the port and then the host, and both are refused.
    QTest::newRow("http from a loopback origin") << local << "http://127.0.0.1:8080/img/a.png"
                                                 << "http://127.0.0.1:8080/img/a.png";
    QTest::newRow("http, loopback, other port") << local << "http://127.0.0.1:9090/a.png" << "";
    QTest::newRow("http, other loopback host") << local << "http://localhost:8080/a.png" << "";
    QTest::newRow("http loopback, maker origin") << maker << "http://127.0.0.1/a.png" << "";
    QTest::newRow("file") << maker << "file:///etc/passwd" << "";
    QTest::newRow("file with a host") << maker << "file://server/share/a.png" << "";
    QTest::newRow("smb") << maker << "smb://server/share/a.png" << "";
    QTest::newRow("qrc") << maker << "qrc:/qt/qml/KestrafenLauncher/a.png" << "";
    QTest::newRow("resource path") << maker << ":/a.png" << "";
    QTest::newRow("data") << maker << "data:image/png;base64,AAAA" << "";
    QTest::newRow("relative") << maker << "img/a.png" << "";
    QTest::newRow("no host") << maker << "https:///a.png" << "";
    // An address carrying a user name and password is refused although its scheme and host would
    // pass.
    QTest::newRow("credentials") << maker << "https://user:pw@cdn.example/a.png" << "";
    QTest::newRow("empty") << maker << "" << "";
    // No platform sends an address longer than 4,096 characters.
    const QString head = QStringLiteral("https://cdn.example/");
    // The head has 20 characters and the ending 4, so 4,072 letters fill the address to exactly
    // 4,096.
    const QString longest = head + QString(4096 - head.size() - 4, QLatin1Char('a')) + QStringLiteral(".png");
    QTest::newRow("at the length cap") << maker << longest << longest;
    // One more letter makes 4,097, the shortest length that is refused.
    QTest::newRow("past the length cap") << maker << QString(longest).insert(head.size(), QLatin1Char('a')) << "";
    // The blanks bring the raw text to 4,099 characters, yet it passes: they are removed before
    // the length is measured.
    QTest::newRow("at the cap with blanks around") << maker << QStringLiteral("  ") + longest + QStringLiteral(" ")
                                                   << longest;
}

void StartupTest::imageAddresses()
{
    QFETCH(QString, origin);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // With no override given, the origin comes from the build setting, which may itself be plain
    // http on loopback.
    const PlatformOrigin platform = PlatformOrigin::fromValues(origin, {}, {});
    QVERIFY(platform.isValid());
    QCOMPARE(remoteImageAddress(value, platform), expected);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
