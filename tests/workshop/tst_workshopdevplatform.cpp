// The workshop against the development server, end to end: the demo player
// lists the seed catalogue, installs a free mod, buys a paid one from the
// player's one gold wallet (the one every store charges, not the account's
// voucher balance), is told to recharge for one too dear, and uploads a
// package.
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "workshoptestsupport.h"

#include <QTest>

// Both tests talk to the one server that initTestCase() starts, so a wallet changed by the first
// stays changed for the second. Each test clears the settings, makes its own controller and signs
// in. Its actions only start work: waitIdle() runs the event loop until it is finished, after
// which the controller and, for gold, the server's own wallet are compared.
class tst_WorkshopDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoPlayerListsBuysAndInstalls();
    void creatorUploadReachesTheReviewQueue();

private:
    void signIn(LauncherController &c);
    // The busy flag, the download and the install task are asked separately, so the wait does not
    // end while one of them is still running. False means that the time ran out.
    bool waitIdle(LauncherController &c)
    {
        return QTest::qWaitFor(
            [&c] {
                return !c.workshopBusy() && !LauncherControllerProbe::workshopDownloadInFlight(c)
                    && !LauncherControllerProbe::workshopInstallRunning(c);
            },
            TestSupport::kEventWaitMs);
    }
    // An id that is not listed gives an empty map, whose values read as false or empty text, so
    // the comparisons that expect content fail.
    QVariantMap item(const LauncherController &c, int id)
    {
        for (const QVariant &value : c.workshopItems()) {
            if (value.toMap().value(QStringLiteral("id")).toInt() == id)
                return value.toMap();
        }
        return {};
    }

    DevPlatformFixture m_fixture;
};

void tst_WorkshopDevPlatform::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    PackagedInstall::setOverride(true);
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_WorkshopDevPlatform::signIn(LauncherController &c)
{
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    // Also ends on an error text, so a refused login fails at once with its reason instead of
    // using up the whole wait.
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));
}

void tst_WorkshopDevPlatform::demoPlayerListsBuysAndInstalls()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    QVERIFY(WorkshopTest::installGame(c));

    c.openWorkshop();
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), QStringLiteral("共 13 项 · 已安装 0 个"));
    QCOMPARE(c.workshopOutcome(), QString());
    // The button text tells a paid mod from a free one before anything is bought.
    QCOMPARE(item(c, 2103).value("primaryText").toString(), QStringLiteral("购买并安装"));

    c.installWorkshopMod(2101, QStringLiteral("0"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), QStringLiteral("共 13 项 · 已安装 1 个"));
    // The refresh after the install replaced the status, not the outcome.
    QCOMPARE(c.workshopOutcome(), QStringLiteral("已安装 标准变电站设备包 v1.4.2"));
    QCOMPARE(c.workshopOutcomeFailed(), false);
    QVERIFY(item(c, 2101).value("installed").toBool());
    QCOMPARE(item(c, 2101).value("localVersion").toString(), QStringLiteral("1.4.2"));
    QCOMPARE(item(c, 2101).value("hasUpdate").toBool(), false);

    // The wallets are keyed by user id while the seed names the demo player by user name, so the
    // id has to be looked up first.
    QString demoId;
    for (const DevAccount &account : m_fixture.seed().accounts()) {
        if (account.username == m_fixture.seed().demoUsername())
            demoId = account.userId;
    }
    QVERIFY(!demoId.isEmpty());
    const qint64 goldBefore = m_fixture.platform().goldWallets().value(demoId);
    // The later figures rest on this start: 800 - 30 = 770.
    QCOMPARE(goldBefore, qint64(800));
    const QString vouchersBefore = c.balance();

    // The list reload after the install soon replaces this status, so it is caught from the signal
    // while it shows.
    QString installedText;
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        if (c.workshopStatus().startsWith(QStringLiteral("已安装")))
            installedText = c.workshopStatus();
    });
    c.installWorkshopMod(2103, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QCOMPARE(installedText, QStringLiteral("已安装 智能电表与集中器 v1.10.0（已扣 30 金币）"));
    QCOMPARE(c.workshopOutcome(), installedText);
    QVERIFY(item(c, 2103).value("installed").toBool());

    QCOMPARE(m_fixture.platform().goldWallets().value(demoId), goldBefore - 30);
    // Gold and vouchers are separate balances; the purchase may touch only the first.
    QCOMPARE(c.balance(), vouchersBefore);
    // The purchase refreshed the gold balance the launcher shows.
    QVERIFY(QTest::qWaitFor([&c] { return c.rechargeGoldBalance() == QStringLiteral("770"); }, TestSupport::kEventWaitMs));

    // With 70 gold left the storage station, at 120, is too dear.
    m_fixture.platform().goldWallets()[demoId] = 70;
    c.installWorkshopMod(2106, QStringLiteral("120"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), QStringLiteral("金币不足，可点击充值后重试"));
    QVERIFY(c.workshopNeedsRecharge());
    QCOMPARE(c.workshopOutcome(), QStringLiteral("金币不足，可点击充值后重试"));
    QCOMPARE(c.workshopOutcomeFailed(), true);

    // A list load is no action: the refusal stays the outcome.
    c.refreshWorkshop(QStringLiteral("installed"));
    QVERIFY(waitIdle(c));
    // The filter "installed" leaves 2101 and 2103. The refused 2106 must not be among them.
    QCOMPARE(c.workshopItems().size(), 2);
    QCOMPARE(c.workshopStatus(), QStringLiteral("共 2 项 · 已安装 2 个"));
    QCOMPARE(c.workshopOutcome(), QStringLiteral("金币不足，可点击充值后重试"));

    c.deleteWorkshopMod(item(c, 2101).value("localFolder").toString());
    QVERIFY(waitIdle(c));
    // The filter is still "installed", so the deleted mod drops out of the list: 2 - 1 = 1.
    QCOMPARE(c.workshopItems().size(), 1);
    QCOMPARE(c.workshopOutcome(), QStringLiteral("本地 Mod 已删除"));
    QCOMPARE(c.workshopOutcomeFailed(), false);
    c.logout();
}

void tst_WorkshopDevPlatform::creatorUploadReachesTheReviewQueue()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // The demo account is a certified creator in the seed.
    LauncherControllerProbe::setWorkshopCanUpload(c, true);
    const QString package = m_fixture.filePath(QStringLiteral("my-pack.kstfmod"));
    // Four signature bytes of a ZIP entry and 1024 bytes of filler: enough for the upload to be
    // accepted for review, though it is no complete archive.
    QVERIFY(WorkshopTest::writeFile(package, QByteArray("PK\x03\x04", 4) + QByteArray(1024, 'x')));

    // Statuses are collected as they appear, because a later one may have replaced the
    // confirmation by the time the workshop is idle.
    QStringList statuses;
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses.append(c.workshopStatus()); });
    c.uploadWorkshopMod(QUrl::fromLocalFile(package));
    QVERIFY(waitIdle(c));
    QVERIFY2(statuses.contains(QStringLiteral("已收到 my-pack.kstfmod，等待审核")), qPrintable(statuses.join(" | ")));
    QCOMPARE(c.workshopOutcome(), QStringLiteral("已收到 my-pack.kstfmod，等待审核"));
    QCOMPARE(c.workshopOutcomeFailed(), false);
    c.logout();
}

QTEST_MAIN(tst_WorkshopDevPlatform)
#include "tst_workshopdevplatform.moc"
