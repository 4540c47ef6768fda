// The development server's Lumvex routes, driven by the launcher's controller:
// the listing pages through, and its sample package downloads and installs.
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"

#include <QDir>
#include <QTest>

class TestDevLumvexRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
        PackagedInstall::setOverride(true);
        QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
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
    DevPlatformFixture m_fixture;
};

QTEST_MAIN(TestDevLumvexRoutes)
#include "tst_devlumvexroutes.moc"
