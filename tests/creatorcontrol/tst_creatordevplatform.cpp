// The creator features against the development server: the demo account is
// an approved creator who can build and submit a package through a build
// session; the applicant's application is pending.
#include "../controller/controllertestsupport.h"
#include "creatorcontroltestsupport.h"
#include "platform/dataprotection.h"
#include "platform/fakehardwareprobe.h"
#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include <QJsonArray>
#include <QTest>

class tst_CreatorDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoCreatorBuildsAndSubmits();
    void applicantIsPending();

private:
    void signIn(LauncherController &c, const QString &username, const QString &password);

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    std::unique_ptr<DevPlatform> m_platform;
};

void tst_CreatorDevPlatform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("USERPROFILE", m_dir.filePath(QStringLiteral("profile")).toUtf8());
    ControllerTest::isolateSettings(m_settings);
    DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
    HardwareProbe::setInstance(&m_probe);

    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    m_platform = std::make_unique<DevPlatform>(std::move(seed), m_dir.path());
    QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));
    const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(LocalTls::processBundle().writeCaFile(ca));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
    qputenv("TARSENN_PLATFORM_CA", ca.toUtf8());
}

void tst_CreatorDevPlatform::signIn(LauncherController &c, const QString &username, const QString &password)
{
    c.login(username, password, false, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, 20000));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));
    // The sign-in asks for the creator status itself.
    QVERIFY(QTest::qWaitFor([&c] { return !c.creatorAccessChecking() && !c.workshopCreatorStatus().isEmpty(); }, 20000));
}

void tst_CreatorDevPlatform::demoCreatorBuildsAndSubmits()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    signIn(c, m_platform->seed().demoUsername(), m_platform->seed().demoPassword());
    QVERIFY2(c.creatorStudioVisible(), qPrintable(c.workshopCreatorStatus()));
    QCOMPARE(CreatorControlProbe::prefix(c), QStringLiteral("com.demo."));
    QVERIFY(c.workshopCanUpload());
    QVERIFY(!c.creatorCategoryCatalog().isEmpty());

    QVERIFY2(c.createCreatorWorkspace("com.demo.breaker", "演示断路器", "开发服务器上的演示项目", "1.0.0", "CircuitBreaker",
                                      "CircuitBreaker"),
             qPrintable(c.creatorWorkspaceError()));
    CreatorControlFixtures::importPreviewedModel(c, m_dir.filePath(QStringLiteral("models")));
    c.buildCreatorSourcePackage();
    QVERIFY2(c.creatorPackageReady(), qPrintable(c.creatorPackageSummary()));
    c.submitCreatorSourcePackage();
    QVERIFY(QTest::qWaitFor([&c] { return !c.workshopBusy(); }, 20000));
    QVERIFY2(c.creatorStudioStatus().startsWith(QStringLiteral("审核版本 r-")), qPrintable(c.creatorStudioStatus()));
    QCOMPARE(c.workshopProgress(), 100);
}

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
