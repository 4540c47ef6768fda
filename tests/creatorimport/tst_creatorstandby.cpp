// The standby converter as the launcher keeps it: only while a project is
// open on the shown creator page, used by the model import once, the next
// one started after it, ended when the project closes or the page is left.

#include "importfixtures.h"

#include "creator/converterstandby.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/linuxprocesssandbox.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/creatorcontrol/creatorcontroltestsupport.h"

#include <QSignalSpy>

#include <cerrno>
#include <csignal>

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
        QString missing;
        if (!LinuxProcessSandbox::isAvailable(&missing))
            QSKIP(qPrintable(QStringLiteral("the kernel forbids the converter sandbox here: %1").arg(missing)));
    }

    void standbyLivesWithTheOpenProjectOnItsPage()
    {
        LauncherController c(nullptr, nullptr, false);
        // A project opened while the page is not shown starts none.
        QVERIFY(!openWorkspace(c).isEmpty());
        QTest::qWait(300);
        QCOMPARE(standbyPid(), 0);
        c.closeCreatorWorkspace();

        c.setCreatorPageActive(true);
        QVERIFY(!openWorkspace(c).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, 20000);
        const qint64 first = standbyPid();

        // The import hands its model to the standby; the next one starts.
        c.importCreatorModel(QUrl::fromLocalFile(fbxFile()));
        QTRY_VERIFY_WITH_TIMEOUT(!c.creatorImportBusy(), 60000);
        QVERIFY2(c.creatorModelReady(), qPrintable(c.creatorImportError()));
        QVERIFY(processGone(first));
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0 && standbyPid() != first, 20000);

        // Closing the project ends it.
        const qint64 second = standbyPid();
        c.closeCreatorWorkspace();
        QCOMPARE(standbyPid(), 0);
        QVERIFY(processGone(second));

        // Leaving the page ends it too, and coming back with the project
        // still open starts one again.
        QVERIFY(!openWorkspace(c).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, 20000);
        const qint64 third = standbyPid();
        c.setCreatorPageActive(false);
        QCOMPARE(standbyPid(), 0);
        QVERIFY(processGone(third));
        c.setCreatorPageActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(standbyPid() > 0, 20000);
        const qint64 fourth = standbyPid();
        c.closeCreatorWorkspace();
        QVERIFY(processGone(fourth));
        QTest::qWait(300);
        QCOMPARE(standbyPid(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCreatorStandby)
#include "tst_creatorstandby.moc"
