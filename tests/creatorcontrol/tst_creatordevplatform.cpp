// The creator features against the development server: the demo account is
// an approved creator who can build and submit a package through a build
// session; the applicant's application is pending.
#include "../controller/controllertestsupport.h"
#include "creatorcontroltestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QJsonArray>
#include <QTest>

// Drives a real LauncherController through sign-in, workspace, package build and upload against
// the server that DevPlatformFixture starts. The fixture lives for the whole class and supplies
// the address-dependent setup, the demo credentials and a sample model folder. Each test clears
// the settings, builds its own controller and goes through signIn(), which returns once the
// creator status has arrived; the checks after it depend on that status.
class tst_CreatorDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoCreatorBuildsAndSubmits();
    void applicantIsPending();

private:
    void signIn(LauncherController &c, const QString &username, const QString &password);

    DevPlatformFixture m_fixture;
};

void tst_CreatorDevPlatform::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

// Waits in two stages, as login() and the creator status that follows it both finish in the event
// loop. The first wait also ends on an error text, so a refused login fails at once with its
// message instead of running into the timeout.
void tst_CreatorDevPlatform::signIn(LauncherController &c, const QString &username, const QString &password)
{
    c.login(username, password, false, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));
    // The sign-in asks for the creator status itself.
    QVERIFY(QTest::qWaitFor([&c] { return !c.creatorAccessChecking() && !c.workshopCreatorStatus().isEmpty(); }, TestSupport::kEventWaitMs));
}

void tst_CreatorDevPlatform::demoCreatorBuildsAndSubmits()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    signIn(c, m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword());
    QVERIFY2(c.creatorStudioVisible(), qPrintable(c.workshopCreatorStatus()));
    QCOMPARE(CreatorControlProbe::prefix(c), QStringLiteral("com.demo."));
    QVERIFY(c.workshopCanUpload());
    QVERIFY(!c.creatorCategoryCatalog().isEmpty());

    QVERIFY2(c.createCreatorWorkspace("com.demo.breaker", "演示断路器", "开发服务器上的演示项目", "1.0.0", "CircuitBreaker",
                                      "CircuitBreaker"),
             qPrintable(c.creatorWorkspaceError()));
    CreatorControlFixtures::importPreviewedModel(c, m_fixture.filePath(QStringLiteral("models")));
    c.buildCreatorSourcePackage();
    // Checked without a wait: the build has to be finished when the call returns. Only the
    // submission below needs the event loop.
    QVERIFY2(c.creatorPackageReady(), qPrintable(c.creatorPackageSummary()));
    c.submitCreatorSourcePackage();
    QVERIFY(QTest::qWaitFor([&c] { return !c.workshopBusy(); }, TestSupport::kEventWaitMs));
    // Only the fixed start of the status is compared, because the rest of the review version
    // varies.
    QVERIFY2(c.creatorStudioStatus().startsWith(QStringLiteral("审核版本 r-")), qPrintable(c.creatorStudioStatus()));
    QCOMPARE(c.workshopProgress(), 100);
}

// A pending application does not block the sign-in itself: signIn() must succeed, while the studio
// stays hidden and the application can be read but not edited.
void tst_CreatorDevPlatform::applicantIsPending()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    signIn(c, QStringLiteral("applicant"), QStringLiteral("applicant1234"));
    QVERIFY(!c.creatorStudioVisible());
    QCOMPARE(c.workshopCreatorStatus(), QStringLiteral("⏳ 创作者申请审核中，通过后可上传 Mod"));
    auto *service = qobject_cast<CreatorApplicationService *>(c.creatorApplication());
    QVERIFY(service->ready());
    QVERIFY(!service->editable());
    QCOMPARE(service->status(), QStringLiteral("pending"));
    QCOMPARE(service->application().value("penName").toString(), QStringLiteral("Applicant"));
}

QTEST_MAIN(tst_CreatorDevPlatform)
#include "tst_creatordevplatform.moc"
