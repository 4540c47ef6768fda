// The development server's Lumvex routes, driven by the launcher's controller:
// the listing pages through, and every resource listed downloads and installs.
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QTest>

// Checks the route from listing to installed application against a real development server: the
// fixture is started once in initTestCase, then one controller loads the listing, installs what it
// offers and reads back its own library. The test relies on the running fixture and has no
// scripted replies.
class TestDevLumvexRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Isolation comes first, then the packaged-install override, then the server. The
        // controller is built later, inside the test, so it starts with all three in place.
        QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
        PackagedInstall::setOverride(true);
        QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    }

    void listsPagesAndInstallsEveryResource()
    {
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, TestSupport::kEventWaitMs));
        QCOMPARE(c.lumvexCloudResources().size(), 3);
        // The controller puts an entry for all categories in front of the server's own, so 4 here
        // means three real categories.
        QCOMPARE(c.lumvexCloudCategories().size(), 4);

        // Every resource the server lists downloads and installs.
        const QVariantList listed = c.lumvexCloudResources();
        for (const QVariant &value : listed) {
            const QVariantMap resource = value.toMap();
            // The action returns at once and works in the background. The wait below is needed
            // before the next turn, because the controller ignores an action while it is busy.
            c.lumvexResourcePrimaryAction(resource.value("id").toInt());
            QVERIFY(c.lumvexBusy());
            QVERIFY(QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, TestSupport::kEventWaitMs));
            QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
            QVERIFY2(!c.lumvexStatusFailed(), qPrintable(c.lumvexStatus()));
            QCOMPARE(c.lumvexStatus(), QStringLiteral("%1 已安装，可以启动").arg(resource.value("assetName").toString()));
        }
        QCOMPARE(c.lumvexLocalApplications().size(), listed.size());
        QVariantMap installed;
        for (const QVariant &value : c.lumvexLocalApplications()) {
            // Resource 101 is found by its id, as the list's order is not fixed here. Without a
            // match the map stays empty and the category check below fails.
            if (value.toMap().value("resourceId").toInt() == 101)
                installed = value.toMap();
        }
        QCOMPARE(installed.value("category").toString(), QStringLiteral("Training/Substation"));
        QVERIFY(installed.value("bundleValid").toBool());
        for (const QVariant &value : c.lumvexCloudResources())
            QCOMPARE(value.toMap().value("actionText").toString(), QStringLiteral("已存在"));
    }

private:
    DevPlatformFixture m_fixture;
};

QTEST_MAIN(TestDevLumvexRoutes)
#include "tst_devlumvexroutes.moc"
