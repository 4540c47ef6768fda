// The pages the launcher opens in the player's browser, loaded in the
// distribution's Chromium as the launcher opens them and used through their
// own fields and buttons: the node editor joined to the control bridge with a
// game on the other side, and the Lumvex runtime shell and local-network page.
#include "browsertestsupport.h"
#include "tests/support/eventwait.h"

#include "platform/fakeshell.h"
#include "platform/packagedinstall.h"
#include "tests/account/accounttestsupport.h"

#include <QUrlQuery>

using namespace BrowserTest;
using Probe = LauncherControllerProbe;

class tst_BrowserPages : public QObject
{
    Q_OBJECT

private:
    QString lumvexRoot() const
    {
        return QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/LumvexTarsenn"));
    }
    QString application() const { return QDir(lumvexRoot()).filePath(QStringLiteral("abdata/Tools/Viewer")); }
    std::unique_ptr<BrowserTab> newTab()
    {
        QString error;
        auto tab = BrowserTab::openInNewContext(m_browser, &error);
        if (!tab)
            qWarning("no browser tab: %s", qPrintable(error));
        return tab;
    }
    QString text(BrowserTab &tab, const QString &id)
    {
        return tab.evaluate(QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
    }
    void installLumvex()
    {
        QDir(lumvexRoot()).removeRecursively();
        QVERIFY(installRuntimeShell(lumvexRoot()));
        QVERIFY(installApplication(application()));
        m_env.server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/v2/usage/events"),
                                 ScriptedResponse::json(QJsonObject{{"success", true}}));
    }

    AccountTest::Environment m_env;
    BrowserProxy m_proxy;
    HeadlessChromium m_browser;

private slots:
    void initTestCase()
    {
        // The launcher as installed: its data (the Lumvex folder) under the
        // user's data folder, which the environment keeps in the test's own.
        PackagedInstall::setOverride(true);
        QVERIFY(m_env.setUp());
        QVERIFY(installNodeEditorBuild());
        QVERIFY(m_proxy.listen());
        QString error;
        QVERIFY2(m_browser.start(m_proxy.address(), &error), qPrintable(error));
    }

    void init() { m_env.reset(); }

    void cleanupTestCase()
    {
        // The browser reached nothing outside this computer.
        // No page made the browser reach beyond this computer (the browser's
        // own background requests went to the proxy too, which refused them).
        QVERIFY2(m_proxy.strayHostsOfPages().isEmpty(), qPrintable(m_proxy.strayHostsOfPages().join(QLatin1Char(' '))));
    }

    void nodeEditorJoinsTheBridgeAndCommandsTheGame()
    {
        m_env.server.setResponse("GET", kNodeEditorAccessPath, ScriptedResponse::json(nodeEditorAccessReply()));
        ScopedFakeShell shell;
        LauncherController controller(nullptr, nullptr, false);
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
        Probe::refreshNodeEditorAccess(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller.nodeEditorAuthorized() && !controller.nodeEditorBusy(), TestSupport::kEventWaitMs);
        controller.openNodeEditor();
        QVERIFY2(controller.errorText().isEmpty(), qPrintable(controller.errorText()));
        const QUrl page = shell.shell.calls(FakeShell::Kind::OpenUrl).value(0).url;
        NodeEditorLocalServer &server = Probe::nodeEditorServer(controller);
        RefusalLog refusals;

        GamePeer game;
        QVERIFY(game.join(server.bridgeUrl(), server.gameTicket()));

        // The page as the launcher opens it joins with its one-time ticket.
        auto tab = newTab();
        QVERIFY(tab);
        QString error;
        QVERIFY2(tab->navigate(page, &error), qPrintable(error));
        QVERIFY2(tab->waitFor(QStringLiteral("document.getElementById('bridgeState').textContent === '已连接'"
                                             " && document.getElementById('gameState').textContent === '已连接'")),
                 qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));
        QVERIFY(game.waitForEditor(true));

        // A command from the form reaches the game.
        QVERIFY(tab->typeInto(QStringLiteral("#missionKey"), QStringLiteral("tutorial-01")));
        QVERIFY(tab->typeInto(QStringLiteral("#deviceId"), QStringLiteral("QF-205")));
        // From the device field the keyboard moves on to the operation and
        // picks the next one, as a player does.
        QVERIFY(tab->pressKey(QStringLiteral("Tab"), 9));
        QVERIFY(tab->pressKey(QStringLiteral("ArrowDown"), 40));
        QCOMPARE(tab->evaluate(QStringLiteral("document.getElementById('action').value")).toString(),
                 QStringLiteral("switch.position|close"));
        QVERIFY(tab->click(QStringLiteral("#commandForm button[type=submit]")));
        const auto command = game.waitFor(QStringLiteral("device.command"));
        QVERIFY2(command, qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));
        QCOMPARE(command->value(QStringLiteral("capability")).toString(), QStringLiteral("switch.position"));
        QCOMPARE(command->value(QStringLiteral("operation")).toString(), QStringLiteral("close"));
        QCOMPARE(command->value(QStringLiteral("missionKey")).toString(), QStringLiteral("tutorial-01"));
        QCOMPARE(command->value(QStringLiteral("sceneName")).toString(), QStringLiteral("substation-main"));
        QCOMPARE(command->value(QStringLiteral("target")).toObject().value(QStringLiteral("persistentDeviceIds")).toArray(),
                 QJsonArray{QStringLiteral("QF-205")});
        const QString commandId = command->value(QStringLiteral("commandId")).toString();
        QVERIFY(!commandId.isEmpty());

        // The game's answers appear in the page.
        game.send({{QStringLiteral("type"), QStringLiteral("command.accepted")}, {QStringLiteral("commandId"), commandId}});
        game.send({{QStringLiteral("type"), QStringLiteral("command.completed")}, {QStringLiteral("commandId"), commandId}});
        game.send({{QStringLiteral("type"), QStringLiteral("device.state.delta")},
                   {QStringLiteral("deviceId"), QStringLiteral("QF-205")},
                   {QStringLiteral("state"), QStringLiteral("closed")}});
        QVERIFY(tab->waitFor(QStringLiteral("document.getElementById('log').textContent.includes('命令完成 %1')"
                                            " && document.getElementById('log').textContent.includes('\"state\":\"closed\"')")
                                 .arg(commandId)));
        QVERIFY(tab->screenshot(QDir(screenshotDir()).filePath(QStringLiteral("12-node-editor-page.png"))));

        // A reload resumes with the token the page kept, not the spent ticket.
        QVERIFY(tab->reload(&error));
        QVERIFY2(tab->waitFor(QStringLiteral("document.getElementById('bridgeState').textContent === '已连接'")),
                 qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));
        QVERIFY(tab->waitFor(QStringLiteral("document.getElementById('gameState').textContent === '已连接'")));
        QVERIFY(game.waitForEditor(false));
        QVERIFY(game.waitForEditor(true));

        // A second tab gets the same start-up data, but the ticket in it is
        // spent: the bridge refuses it and the first tab stays joined.
        auto second = tab->openSibling(&error);
        QVERIFY2(second, qPrintable(error));
        QVERIFY2(second->navigate(page, &error), qPrintable(error));
        QVERIFY2(second->waitFor(QStringLiteral("document.getElementById('log').textContent"
                                                ".includes('1008 invalid or already claimed session')")),
                 qPrintable(second->consoleLines().join(QLatin1Char('\n'))));
        QVERIFY(second->waitFor(QStringLiteral("document.getElementById('bridgeState').textContent !== '已连接'")));
        QCOMPARE(text(*tab, QStringLiteral("bridgeState")), QStringLiteral("已连接"));
        // It does not keep knocking with the spent ticket.
        const QString refusedLog = text(*second, QStringLiteral("log"));
        QTest::qWait(2500);
        QCOMPARE(text(*second, QStringLiteral("log")), refusedLog);

        // The editor's own requests passed every check.
        QCOMPARE(refusals.lines(), QStringList());
        controller.logout();
    }

    void lumvexRuntimeShellLoadsTheApplication()
    {
        installLumvex();
        ScopedFakeShell shell;
        LauncherController controller(nullptr, nullptr, false);
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        RefusalLog refusals;
        controller.launchLumvexApplication(application());
        QVERIFY2(controller.errorText().isEmpty(), qPrintable(controller.errorText()));
        const QUrl opened = shell.shell.calls(FakeShell::Kind::OpenUrl).value(0).url;

        // The shell opened with the launcher's token proves it and loads the
        // application's bundle, which it asks for without the token: the
        // cookie the server set carries it.
        auto tab = newTab();
        QVERIFY(tab);
        QString error;
        QVERIFY2(tab->navigate(opened, &error), qPrintable(error));
        QVERIFY2(tab->waitFor(QStringLiteral("document.getElementById('state').textContent === '认证成功'"
                                             " && document.getElementById('bundle').textContent === 'Bundle: 4096 bytes'")),
                 qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));

        // The same address without the token shows the refusal and nothing else.
        QUrl bare = opened;
        QUrlQuery query(bare);
        query.removeAllQueryItems(QStringLiteral("auth_token"));
        bare.setQuery(query);
        auto stranger = newTab();
        QVERIFY(stranger);
        stranger->navigate(bare);
        QVERIFY(stranger->waitFor(QStringLiteral("document.body.innerText.includes('Lumvex 访问令牌无效或已过期')")));
        QVERIFY(!stranger->evaluate(QStringLiteral("document.getElementById('state') !== null")).toBool());
        QCOMPARE(refusals.lines(), QStringList());
        controller.logout();
    }

    void lumvexLanPageWorksFromAnotherDevice()
    {
        installLumvex();
        ScopedFakeShell shell;
        LauncherController controller(nullptr, nullptr, false);
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        RefusalLog refusals;
        controller.setLanEnabled(true);
        QVERIFY2(controller.lanRunning(), qPrintable(controller.errorText()));

        // Another device opens the share address: a second origin, here a
        // second address of this computer (the share address names the
        // network address, which tests never reach).
        QUrl share(controller.lanUrl());
        QVERIFY(!QUrlQuery(share).queryItemValue(QStringLiteral("auth_token")).isEmpty());
        share.setHost(QStringLiteral("127.0.0.2"));
        auto tab = newTab();
        QVERIFY(tab);
        QString error;
        QVERIFY2(tab->navigate(share, &error), qPrintable(error));
        QVERIFY(tab->waitFor(QStringLiteral("document.querySelector('.card h2')?.textContent === 'Viewer'"
                                            " && document.querySelector('.thumb img')?.naturalWidth === 48")));
        QVERIFY(tab->screenshot(QDir(screenshotDir()).filePath(QStringLiteral("12-lumvex-lan-page.png"))));

        // Its card opens the runtime shell with the application, on the
        // token the index page gave it.
        QVERIFY(tab->click(QStringLiteral(".card")));
        QVERIFY2(tab->waitFor(QStringLiteral("document.getElementById('state')?.textContent === '认证成功'"
                                             " && document.getElementById('bundle')?.textContent === 'Bundle: 4096 bytes'")),
                 qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));
        QCOMPARE(QUrl(tab->evaluate(QStringLiteral("location.href")).toString()).host(), QStringLiteral("127.0.0.2"));

        // A device without the token gets nothing: not the index page, not a
        // thumbnail, not the shell.
        QUrl bare = share;
        bare.setQuery(QString());
        auto stranger = newTab();
        QVERIFY(stranger);
        stranger->navigate(bare);
        QVERIFY(stranger->waitFor(QStringLiteral("document.body.innerText.includes('Lumvex 局域网访问令牌无效或已过期')")));
        QVERIFY(!stranger->evaluate(QStringLiteral("document.querySelector('.card') !== null")).toBool());
        const QString thumbnail = bare.resolved(QUrl(QStringLiteral("/abdata/Tools/Viewer/thumbnail.png"))).toString();
        QCOMPARE(stranger->evaluate(QStringLiteral("fetch('%1').then(r => r.status)").arg(thumbnail)).toInt(), 401);
        QCOMPARE(stranger->evaluate(QStringLiteral("fetch('/index.html').then(r => r.status)")).toInt(), 401);
        QCOMPARE(refusals.lines(), QStringList());
        controller.setLanEnabled(false);
        controller.logout();
    }
};

QTEST_MAIN(tst_BrowserPages)
#include "tst_browserpages.moc"
