#include "platform/fakeshell.h"
#include "platform/packagedinstall.h"
#include "platform/programenvironment.h"
#include "platform/systemshell.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class ShellTest : public QObject
{
    Q_OBJECT

private slots:
    void fakeRecordsCallsInOrder();
    void fakeAnswersAsScripted();
    void fakeIsInstalledProcessWide();
    void systemShellStartsDetachedProcess();
    void systemShellRefusesUnsafePrograms();
    void systemShellRefusesWhatCannotOpen();
    void systemShellReportsWhetherTheUrlWasTaken_data();
    void systemShellReportsWhetherTheUrlWasTaken();
    void startedProgramsGetTheUsersEnvironmentWithoutTheLaunchersOwn();
    void packagedInstallIsFalseUnlessOverridden();
};

void ShellTest::fakeRecordsCallsInOrder()
{
    FakeShell shell;
    QVERIFY(shell.openUrl(QUrl(QStringLiteral("https://example.com/calderwick/"))));
    QVERIFY(shell.openFolder(QStringLiteral("/data/Lumvex")));
    DetachedProcess p;
    p.program = QStringLiteral("/tmp/x/TarsennUpdater");
    p.arguments = QStringList { "--wait-pid", "12", "--source", "/a" };
    p.workingDirectory = QStringLiteral("/tmp/x");
    QProcessEnvironment env;
    env.insert(QStringLiteral("A"), QStringLiteral("1"));
    p.environment = env;
    qint64 pid = 0;
    QVERIFY(shell.startDetached(p, &pid));
    // The fake starts nothing and reports this fixed number as the pid.
    QCOMPARE(pid, qint64(4242));

    const QList<FakeShell::Call> calls = shell.calls();
    // Checked before the indexing below: a failed QCOMPARE returns, so calls[2] is not read from a
    // shorter list.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].kind, FakeShell::Kind::OpenUrl);
    QCOMPARE(calls[0].url, QUrl(QStringLiteral("https://example.com/calderwick/")));
    QCOMPARE(calls[1].kind, FakeShell::Kind::OpenFolder);
    QCOMPARE(calls[1].path, QStringLiteral("/data/Lumvex"));
    QCOMPARE(calls[2].kind, FakeShell::Kind::StartDetached);
    QCOMPARE(calls[2].process, p);
    QCOMPARE(shell.calls(FakeShell::Kind::OpenFolder).size(), 1);
    shell.clear();
    QVERIFY(shell.calls().isEmpty());
}

void ShellTest::fakeAnswersAsScripted()
{
    FakeShell shell;
    // One scripted answer serves different kinds of call: both startDetached and openUrl below are
    // refused by it.
    shell.setResult(false, QStringLiteral("no such program"));
    QString error;
    QVERIFY(!shell.startDetached(DetachedProcess { QStringLiteral("/x"), {}, {}, {} }, nullptr, &error));
    QCOMPARE(error, QStringLiteral("no such program"));
    QVERIFY(!shell.openUrl(QUrl(QStringLiteral("https://a.b"))));
    QCOMPARE(shell.calls().size(), 2);  // refused calls are recorded too
}

void ShellTest::fakeIsInstalledProcessWide()
{
    {
        // Installs the fake for the length of this block. When it is destroyed, Shell::instance()
        // has to be the real shell again, which the cast below checks.
        ScopedFakeShell scoped;
        Shell::instance().openUrl(QUrl(QStringLiteral("https://example.com")));
        QCOMPARE(scoped.shell.calls().size(), 1);
    }
    QVERIFY(dynamic_cast<SystemShell *>(&Shell::instance()));
}

void ShellTest::systemShellStartsDetachedProcess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out.txt");
    DetachedProcess p;
    p.program = QStringLiteral("/bin/sh");
    // With sh -c, the first argument after the command becomes $0, so "arg zero" shows that an
    // argument with a space arrives in one piece. Writing to out.tmp and renaming it means that
    // out.txt, once it exists, is complete.
    p.arguments = QStringList { "-c", "printf '%s|%s|%s' \"$TARSENN_TEST_VALUE\" \"$(pwd)\" \"$0\" > out.tmp && mv out.tmp out.txt", "arg zero" };
    p.workingDirectory = dir.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARSENN_TEST_VALUE"), QStringLiteral("from the launcher"));
    p.environment = env;
    qint64 pid = 0;
    QString error;
    QVERIFY2(SystemShell().startDetached(p, &pid, &error), qPrintable(error));
    QVERIFY(pid > 0);
    // The process is detached and cannot be waited for, so the test polls for its file. The
    // expected text joins the variable, the working directory and $0 with bars.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), TestSupport::kEventWaitMs);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("from the launcher|%1|arg zero").arg(dir.path()));
}

void ShellTest::systemShellRefusesUnsafePrograms()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString open = dir.filePath("open");
    QVERIFY(QDir().mkdir(open));
    // An explicit chmod, since the mode mkdir gives is cut by the umask. The program itself is
    // writable by its owner only, so the refusal must come from the folder: whoever can write
    // there could swap the file.
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString program = open + "/tool";
    QVERIFY(QFile::copy(QStringLiteral("/bin/true"), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString error;
    QVERIFY(!SystemShell().startDetached(DetachedProcess { program, {}, {}, {} }, nullptr, &error));
    // The text ties the refusal to the folder's mode; a program that merely failed to start would
    // also return false.
    QVERIFY(error.contains("every user"));

    // Three more refusals: a full path with no file, a bare name that no search finds, and an
    // empty program.
    QVERIFY(!SystemShell().startDetached(DetachedProcess { dir.filePath("missing"), {}, {}, {} }, nullptr, &error));
    QVERIFY(!SystemShell().startDetached(DetachedProcess { QStringLiteral("no-such-program-anywhere"), {}, {}, {} },
                                         nullptr, &error));
    QVERIFY(!SystemShell().startDetached(DetachedProcess {}, nullptr, &error));
}

void ShellTest::systemShellRefusesWhatCannotOpen()
{
    // Nothing here may reach a real browser or file manager.
    SystemShell shell;
    QVERIFY(!shell.openUrl(QUrl()));
    // QUrl reads this as a relative path, so unlike the one above it is not empty, but it has no
    // scheme to choose an opener by.
    QVERIFY(!shell.openUrl(QUrl(QStringLiteral("no scheme"))));
    QVERIFY(!shell.openFolder(QString()));
    QVERIFY(!shell.openFolder(QStringLiteral("/no/such/folder/anywhere")));
    QVERIFY(!shell.openFolder(QStringLiteral("/bin/sh")));  // a file, not a folder
}

void ShellTest::systemShellReportsWhetherTheUrlWasTaken_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("taken");
    // The script saves its first argument next to itself, so the test can compare the address it
    // was given. Exit status 0 counts as taken; the other rows end with 3, with 4 or by a signal
    // and must all be reported as refused.
    QTest::newRow("browser opened") << QStringLiteral("printf '%s' \"$1\" > \"$(dirname \"$0\")/seen\"; exit 0") << true;
    QTest::newRow("no browser") << QStringLiteral("exit 3") << false;
    QTest::newRow("browser failed") << QStringLiteral("exit 4") << false;
    // $$ is the script's own pid, so it dies by a signal and leaves no exit status of its own.
    QTest::newRow("opener killed") << QStringLiteral("kill -9 $$") << false;
}

void ShellTest::systemShellReportsWhetherTheUrlWasTaken()
{
    QFETCH(QString, opener);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\n" + opener + "\n").toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // The temporary folder comes first, so its xdg-open wins over an installed one and no real
    // browser opens. The system folders stay for dirname, which the script calls.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
    const QUrl url(QStringLiteral("https://example.com/calderwick-account/?tab=earnings"));
    const bool result = SystemShell().openUrl(url);
    // Restored before the comparison, because a failed QCOMPARE returns and would leave the
    // changed PATH to the cases that follow.
    qputenv("PATH", oldPath);
    QCOMPARE(result, taken);
    if (taken) {
        // Read without polling: openUrl can report the script's exit status only after it has
        // ended, so the file is already written.
        QFile seen(dir.filePath("seen"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(seen.readAll()), url.toString(QUrl::FullyEncoded));
    }
}

// A variable the launcher sets for itself stays in the launcher; one the user
// set, and a later change of one, reach the programs it starts: an opener and
// a detached program given no environment of its own.
void ShellTest::startedProgramsGetTheUsersEnvironmentWithoutTheLaunchersOwn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nenv > \"$(dirname \"$0\")/opener\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray path = QFile::encodeName(dir.path()) + ":/usr/bin:/bin";
    qputenv("PATH", path);
    // The variable is set in this process as well, as the check for "1" further down confirms;
    // only the programs started must not see it.
    ProgramEnvironment::setOwn("TARSENN_TEST_OWN_TUNING", "1");
    // Set after setOwn, so it reaches the programs only if their environment is not frozen at that
    // call.
    qputenv("TARSENN_TEST_USER_VARIABLE", "kept");
    const bool taken = SystemShell().openUrl(QUrl(QStringLiteral("https://example.com/")));
    // The environment field is left unset, which is the case under test: the program then gets the
    // user's environment.
    DetachedProcess detached;
    detached.program = QStringLiteral("/bin/sh");
    detached.arguments = QStringList { "-c", "env > detached.tmp && mv detached.tmp detached" };
    detached.workingDirectory = dir.path();
    QString error;
    const bool started = SystemShell().startDetached(detached, nullptr, &error);
    qputenv("PATH", oldPath);
    // Starting programs must not strip the variable from the launcher itself, so it is read after
    // both starts and before it is unset.
    QCOMPARE(qgetenv("TARSENN_TEST_OWN_TUNING"), QByteArray("1"));
    qunsetenv("TARSENN_TEST_OWN_TUNING");
    qunsetenv("TARSENN_TEST_USER_VARIABLE");
    QVERIFY(taken);
    QVERIFY2(started, qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("detached")), TestSupport::kEventWaitMs);

    for (const char *name : { "opener", "detached" }) {
        QFile seen(dir.filePath(QString::fromLatin1(name)));
        QVERIFY2(seen.open(QIODevice::ReadOnly), name);
        const QList<QByteArray> lines = seen.readAll().split('\n');
        QVERIFY2(lines.contains("TARSENN_TEST_USER_VARIABLE=kept"), name);
        QVERIFY2(lines.contains("PATH=" + path), name);
        // The "=" limits the match to this exact name. Each line is checked, so the variable may
        // not appear with another value either.
        for (const QByteArray &line : lines)
            QVERIFY2(!line.startsWith("TARSENN_TEST_OWN_TUNING="), name);
    }
}

void ShellTest::packagedInstallIsFalseUnlessOverridden()
{
    QVERIFY(!PackagedInstall::isPackaged());
    PackagedInstall::setOverride(true);
    QVERIFY(PackagedInstall::isPackaged());
    PackagedInstall::setOverride(false);
    QVERIFY(!PackagedInstall::isPackaged());
    // An empty optional drops the override, so the answer comes from detection again and no forced
    // value outlives this case.
    PackagedInstall::setOverride(std::nullopt);
    QVERIFY(!PackagedInstall::isPackaged());
}

// Runs on a QCoreApplication, so the cases need no display.
QTEST_GUILESS_MAIN(ShellTest)
#include "tst_shell.moc"
