// The development server's Lumvex routes, driven by the launcher's controller:
// the listing pages through, and its sample package downloads and installs.
#include "platform/fakehardwareprobe.h"
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestDevLumvexRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        DevSeed seed = DevSeed::builtIn(&error);
        QVERIFY2(seed.isValid(), qPrintable(error));
        m_platform = std::make_unique<DevPlatform>(std::move(seed), QString());
        QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));
        const QString ca = m_dir.filePath("ca.pem");
        QVERIFY(LocalTls::processBundle().writeCaFile(ca, &error));
        qputenv("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
        qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(ca));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        ControllerTest::isolateSettings(m_settings);
        ControllerTest::disableAutomaticUpdateCheck();
        HardwareProbe::setInstance(&m_probe);
        PackagedInstall::setOverride(true);
    }

    void listsPagesAndInstallsTheSamplePackage()
    {
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, 20000));
        QCOMPARE(c.lumvexCloudResources().size(), 3);
        QCOMPARE(c.lumvexCloudCategories().size(), 4);

        c.lumvexResourcePrimaryAction(101);
        QVERIFY(c.lumvexBusy());
        QVERIFY(QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, 20000));
        QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
        QCOMPARE(c.lumvexLocalApplications().size(), 1);
        const QVariantMap installed = c.lumvexLocalApplications().value(0).toMap();
        QCOMPARE(installed.value("category").toString(), QStringLiteral("Training/Substation"));
        QVERIFY(installed.value("bundleValid").toBool());
        QCOMPARE(c.lumvexCloudResources().value(0).toMap().value("actionText").toString(), QStringLiteral("已存在"));

        // The listing-only resources have no package on this server.
        c.lumvexResourcePrimaryAction(102);
        QVERIFY(QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, 20000));
        QVERIFY(c.lumvexStatus().startsWith(QStringLiteral("Lumvex 下载失败：")));
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    std::unique_ptr<DevPlatform> m_platform;
};

QTEST_MAIN(TestDevLumvexRoutes)
#include "tst_devlumvexroutes.moc"
