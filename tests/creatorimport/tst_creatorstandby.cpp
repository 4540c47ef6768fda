// The standby converter as the launcher keeps it: only while a project is
// open on the shown creator page, used by the model import once, the next
// one started after it, ended when the project closes or the page is left.

#include "importfixtures.h"
#include "tests/support/asplayer.h"
#include "tests/support/eventwait.h"
#include "tests/support/sealedfile.h"

#include "creator/converterlocation.h"
#include "creator/converterruntime.h"
#include "creator/converterstandby.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/linuxprocesssandbox.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/creatorcontrol/creatorcontroltestsupport.h"

#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

using namespace ImportFixtures;

namespace {

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

qint64 standbyPid()
{
    return ConverterStandby::shared().readyProcessId();
}

// No standby is ready or on its way: none was asked for. One that was asked
// for becomes ready (or fails) first, however long that takes.
bool noStandbyWanted()
{
    return !ConverterStandby::shared().waitUntilReady(TestSupport::kEventWaitMs) && standbyPid() == 0;
}


} // namespace

class TestCreatorStandby : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString openWorkspace(LauncherController &c)
    {
        CreatorControlProbe::signIn(c, QStringLiteral("42"), QStringLiteral("token"));
        CreatorControlProbe::grantCreator(c, CreatorId, QStringLiteral("abcd"));
        if (!c.createCreatorWorkspace(QStringLiteral("com.abcd.s%1").arg(++m_counter), QStringLiteral("路灯断路器"),
                                      QStringLiteral("说明"), QStringLiteral("1.0.0"), QStringLiteral("CircuitBreaker"),
                                      QStringLiteral("CircuitBreaker")))
            qWarning("workspace refused: %s", qPrintable(c.creatorWorkspaceError()));
        return c.creatorWorkspacePath();
    }

    QString fbxFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("model%1.fbx").arg(++m_counter));
        writeBytes(path, FbxFixture::makeFbx({ 1, 2 }));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        QVERIFY(m_dir.isValid());
        ControllerTest::isolateSettings(m_settings);
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        TARSENN_REQUIRE_SANDBOX();
    }

    void standbyLivesWithTheOpenProjectOnItsPage()
    {
        LauncherController c(nullptr, nullptr, false);
        // A project opened while the page is not shown starts none, also
        // once its converter is prepared.
        QVERIFY(!openWorkspace(c).isEmpty());
        QVERIFY(LauncherControllerProbe::waitForCreatorConverterPrepared(c));
        QVERIFY(noStandbyWanted());
        c.closeCreatorWorkspace();

        c.setCreatorPageActive(true);
        QVERIFY(!openWorkspace(c).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, TestSupport::kEventWaitMs);
        const qint64 first = standbyPid();

        // The import hands its model to the standby; the next one starts.
        c.importCreatorModel(QUrl::fromLocalFile(fbxFile()));
        QTRY_VERIFY_WITH_TIMEOUT(!c.creatorImportBusy(), 60000);
        QVERIFY2(c.creatorModelReady(), qPrintable(c.creatorImportError()));
        QVERIFY(processGone(first));
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0 && standbyPid() != first, TestSupport::kEventWaitMs);

        // Closing the project ends it.
        const qint64 second = standbyPid();
        c.closeCreatorWorkspace();
        QCOMPARE(standbyPid(), 0);
        QVERIFY(processGone(second));

        // Leaving the page ends it too, and coming back with the project
        // still open starts one again.
        QVERIFY(!openWorkspace(c).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, TestSupport::kEventWaitMs);
        const qint64 third = standbyPid();
        c.setCreatorPageActive(false);
        QCOMPARE(standbyPid(), 0);
        QVERIFY(processGone(third));
        c.setCreatorPageActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, TestSupport::kEventWaitMs);
        const qint64 fourth = standbyPid();
        c.closeCreatorWorkspace();
        QVERIFY(processGone(fourth));
        // Nothing the page's last preparation hands over starts another.
        QVERIFY(LauncherControllerProbe::waitForCreatorConverterPrepared(c));
        QVERIFY(noStandbyWanted());
    }

    void staleStandbyIsEndedWhenThePageShowsTheProject()
    {
        // A standby waits, ready, while its sealed copy's library changes
        // under it (another program of the player's). Showing the page with
        // the project proves the converter again: the standby of the copy
        // that no longer holds ends, and one from a good copy takes its place.
        LauncherController c(nullptr, nullptr, false);
        QVERIFY(!openWorkspace(c).isEmpty());
        QVERIFY(LauncherControllerProbe::waitForCreatorConverterPrepared(c));
        const QString converter = locateConverter();
        QVERIFY(!converter.isEmpty());
        ConverterStandby::shared().keepReady(converter);
        QVERIFY2(ConverterStandby::shared().waitUntilReady(TestSupport::kEventWaitMs),
                 qPrintable(ConverterStandby::shared().lastFailure()));
        const qint64 stale = standbyPid();
        {
            SealedRuntime runtime;
            QString error;
            QVERIFY2(acquireSealedRuntime(converter, runtime, error), qPrintable(error));
            QVERIFY(TestSupport::flipByteKeepingMode(QFile::encodeName(QDir(runtime.folder).filePath(converterLibraryName()))));
        }
        c.setCreatorPageActive(true);
        QVERIFY(LauncherControllerProbe::waitForCreatorConverterPrepared(c));
        QVERIFY(processGone(stale));
        QVERIFY2(ConverterStandby::shared().waitUntilReady(TestSupport::kEventWaitMs),
                 qPrintable(ConverterStandby::shared().lastFailure()));
        QVERIFY(standbyPid() != stale);
        c.setCreatorPageActive(false);
        c.closeCreatorWorkspace();
        QCOMPARE(standbyPid(), 0);
    }
};

// The standby is started as a player starts it: as a user who is not root,
// with a group id of its own; the converter and the device templates lie
// beside the program, where the launcher finds them.
TARSENN_GUILESS_TEST_AS_PLAYER(TestCreatorStandby, converterProgramName(), converterLibraryName(),
                               QStringLiteral("creator-device-templates"))
#include "tst_creatorstandby.moc"
