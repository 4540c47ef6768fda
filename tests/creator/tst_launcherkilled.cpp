// A launcher killed while the program it started in the converter's sandbox
// runs takes that program with it, whoever runs the launcher. Run as root,
// the launcher gives the program the outside "nobody", and taking those ids
// clears the parent-death signal the start set before; run as the player, the
// program keeps the player's ids. So this test runs as whoever starts it and
// starts the stand-in launcher both as itself and, from root, as the player.
#include "tests/support/asplayer.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Ended: gone, or a zombie nobody has reaped yet (its new parent reaps it in
// its own time).
bool programEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && text.mid(end + 1).trimmed().startsWith('Z');
}

} // namespace

class TestLauncherKilled : public QObject
{
    Q_OBJECT

private slots:
    void sandboxedProgramEndsWithItsLauncher_data();
    void sandboxedProgramEndsWithItsLauncher();
};

void TestLauncherKilled::sandboxedProgramEndsWithItsLauncher_data()
{
    QTest::addColumn<bool>("asPlayer");
    QTest::newRow("launcher run by this user") << false;
    QTest::newRow("launcher run by the player") << true;
}

void TestLauncherKilled::sandboxedProgramEndsWithItsLauncher()
{
    QFETCH(bool, asPlayer);
    if (asPlayer && !TestSupport::becomesPlayer())
        QSKIP("this user is the player: the row above runs as it");
    TARSENN_REQUIRE_SANDBOX();
    static TestSupport::PlayerArea player;
    QString keeper = QStringLiteral(SANDBOX_KEEPER_PATH);
    QString probe = QStringLiteral(SANDBOX_PROBE_PATH);
    if (asPlayer) {
        QVERIFY2(player.isValid(), qPrintable(player.errorString()));
        QString error;
        keeper = player.copyOf(keeper, &error);
        QVERIFY2(!keeper.isEmpty(), qPrintable(error));
        probe = player.copyOf(probe, &error);
        QVERIFY2(!probe.isEmpty(), qPrintable(error));
    }

    // The program reads its standard input, a pipe whose other end only this
    // test holds: nothing but the launcher's going can end it.
    int input[2] = { -1, -1 };
    QCOMPARE(::pipe2(input, O_CLOEXEC), 0);
    const auto closeInput = qScopeGuard([&input] {
        for (const int fd : input)
            ::close(fd);
    });
    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The sandboxed program's runtime copy goes into a temporary folder that
    // is removed afterwards: the killed launcher leaves it behind.
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    launcher.setProcessEnvironment(environment);
    if (asPlayer)
        player.prepare(launcher);
    const std::function<void()> asWhom = launcher.childProcessModifier();
    launcher.setChildProcessModifier([readEnd = input[0], asWhom] {
        ::dup2(readEnd, 0);
        if (asWhom)
            asWhom();
    });
    launcher.start(keeper, { probe });
    QVERIFY(launcher.waitForStarted(TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&launcher] { return launcher.canReadLine() || launcher.state() != QProcess::Running; },
                            TestSupport::kEventWaitMs));
    const qint64 pid = launcher.readLine().trimmed().toLongLong();
    QVERIFY2(pid > 0, "the sandboxed program did not start");
    QVERIFY(!programEnded(pid));

    QCOMPARE(::kill(pid_t(launcher.processId()), SIGKILL), 0);
    QVERIFY(launcher.waitForFinished(TestSupport::kEventWaitMs));
    QVERIFY2(QTest::qWaitFor([pid] { return programEnded(pid); }, TestSupport::kEventWaitMs),
             "the sandboxed program outlived its launcher");
}

QTEST_GUILESS_MAIN(TestLauncherKilled)
#include "tst_launcherkilled.moc"
