// A page of another site, open in the player's browser while the launcher's
// own pages are, tries to read both local servers: script, image and style
// includes, fetches with and without CORS, a form post, a WebSocket to the
// control bridge, and the same from a name that was pointed at this computer
// (DNS rebinding). Each try is made for a file that exists, one that does
// not, and a port where nothing listens: the page must learn nothing, so all
// three look the same to it, no script of the launcher's runs in it, and the
// servers log what they refused.
#include "browsertestsupport.h"
#include "tests/support/eventwait.h"

#include "platform/fakeshell.h"
#include "platform/packagedinstall.h"
#include "tests/account/accounttestsupport.h"

#include <QTcpServer>
#include <QUrlQuery>

using namespace BrowserTest;
using Probe = LauncherControllerProbe;

namespace {

// The attacker's page. Its query names the steps: a JSON list of {name,
// kind, url}. It leaves every observation in window.results.
const QByteArray kAttackPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>running</title></head>
<body><p id="probe">probe</p><iframe name="sink" title="sink"></iframe>
<script>
"use strict";
const plan = JSON.parse(new URLSearchParams(location.search).get("plan"));
function settle(element, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve("timeout"), ms);
    element.onload = () => { clearTimeout(timer); resolve("load"); };
    element.onerror = () => { clearTimeout(timer); resolve("error"); };
  });
}
const probes = {
  async script(url) {
    const element = document.createElement("script");
    const event = settle(element, 8000);
    element.src = url;
    document.head.append(element);
    return { event: await event, ran: window.__leak || null };
  },
  async image(url) {
    const element = new Image();
    const event = settle(element, 8000);
    element.src = url;
    return { event: await event, width: element.naturalWidth, height: element.naturalHeight };
  },
  async style(url) {
    const element = document.createElement("link");
    element.rel = "stylesheet";
    const event = settle(element, 8000);
    element.href = url;
    document.head.append(element);
    const result = { event: await event, color: getComputedStyle(document.getElementById("probe")).color };
    element.remove();
    return result;
  },
  async fetchCors(url) {
    try {
      const reply = await fetch(url, { cache: "no-store" });
      return { event: "resolved", status: reply.status, body: (await reply.text()).slice(0, 200) };
    } catch (error) {
      return { event: "rejected" };
    }
  },
  async fetchNoCors(url) {
    try {
      const reply = await fetch(url, { mode: "no-cors", cache: "no-store" });
      return { event: "resolved", type: reply.type };
    } catch (error) {
      return { event: "rejected" };
    }
  },
  async form(url) {
    const frame = document.querySelector("iframe");
    const loaded = new Promise((resolve) => {
      const timer = setTimeout(() => resolve("timeout"), 8000);
      frame.onload = () => { clearTimeout(timer); resolve("load"); };
    });
    const form = document.createElement("form");
    form.method = "post";
    form.action = url;
    form.target = "sink";
    const field = document.createElement("input");
    field.name = "usage_session_id";
    field.value = "6f1c2b9a-3d4e-4f50-8a61-72b3c4d5e6f7";
    form.append(field);
    document.body.append(form);
    form.submit();
    const event = await loaded;
    let readable = false;
    try { readable = frame.contentDocument !== null; } catch (error) { readable = false; }
    form.remove();
    return { event, readable };
  },
  async websocket(url) {
    return new Promise((resolve) => {
      const socket = new WebSocket(url);
      const timer = setTimeout(() => { resolve({ event: "timeout" }); socket.close(); }, 8000);
      socket.onopen = () => { clearTimeout(timer); socket.close(); resolve({ event: "open" }); };
      socket.onclose = (event) => { clearTimeout(timer); resolve({ event: "closed", code: event.code }); };
    });
  },
};
(async () => {
  const results = {};
  for (const step of plan) {
    window.__leak = undefined;
    results[step.name] = await probes[step.kind](step.url);
  }
  window.results = results;
  document.title = "done";
})();
</script></body></html>
)html";

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class tst_BrowserHostile : public QObject
{
    Q_OBJECT

private:
    QString lumvexRoot() const
    {
        return QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/LumvexTarsenn"));
    }
    QString application() const { return QDir(lumvexRoot()).filePath(QStringLiteral("abdata/Tools/Viewer")); }

    AccountTest::Environment m_env;
    BrowserProxy m_proxy;
    HeadlessChromium m_browser;
    TestSite m_otherSite;     // another site: a second loopback address
    TestSite m_sameHostSite;  // another port of this host: same site
    std::unique_ptr<ScopedFakeShell> m_shell;
    std::unique_ptr<LauncherController> m_controller;
    std::unique_ptr<BrowserTab> m_lumvexTab;
    std::unique_ptr<BrowserTab> m_editorTab;
    std::unique_ptr<BrowserTab> m_attackTab;
    quint16 m_lumvexPort = 0;
    quint16 m_pagePort = 0;
    quint16 m_bridgePort = 0;
    quint16 m_closedPort = 0;

private slots:
    void initTestCase()
    {
        // The launcher as installed: its data (the Lumvex folder) under the
        // user's data folder, which the environment keeps in the test's own.
        PackagedInstall::setOverride(true);
        QVERIFY(m_env.setUp());
        m_env.reset();
        QVERIFY(installNodeEditorBuild());
        QVERIFY(installRuntimeShell(lumvexRoot()));
        QVERIFY(installApplication(application()));
        m_env.server.setResponse("GET", kNodeEditorAccessPath, ScriptedResponse::json(nodeEditorAccessReply()));
        m_env.server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/v2/usage/events"),
                                 ScriptedResponse::json(QJsonObject{{"success", true}}));

        for (auto *site : {&m_otherSite, &m_sameHostSite}) {
            site->setPage("/hostile/attack.html", "text/html; charset=utf-8", kAttackPage);
        }
        m_proxy.setPage("/hostile/attack.html", "text/html; charset=utf-8", kAttackPage);
        QVERIFY(m_otherSite.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(m_sameHostSite.listen(QHostAddress::LocalHost));
        QVERIFY(m_proxy.listen());
        m_closedPort = closedPort();
        QString error;
        QVERIFY2(m_browser.start(m_proxy.address(), &error), qPrintable(error));

        // The launcher with both servers running and both pages open in the
        // player's browser: the Lumvex page's cookie is in the browser, the
        // node editor is joined to the bridge.
        m_shell = std::make_unique<ScopedFakeShell>();
        m_controller = std::make_unique<LauncherController>(nullptr, nullptr, false);
        Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        Probe::refreshNodeEditorAccess(*m_controller);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->nodeEditorAuthorized() && !m_controller->nodeEditorBusy(), TestSupport::kEventWaitMs);
        m_controller->openNodeEditor();
        QVERIFY2(m_controller->errorText().isEmpty(), qPrintable(m_controller->errorText()));
        m_controller->launchLumvexApplication(application());
        QVERIFY2(m_controller->errorText().isEmpty(), qPrintable(m_controller->errorText()));
        const QList<FakeShell::Call> opened = m_shell->shell.calls(FakeShell::Kind::OpenUrl);
        QCOMPARE(opened.size(), 2);
        const QUrl editorPage = opened.at(0).url;
        const QUrl lumvexPage = opened.at(1).url;
        m_pagePort = quint16(editorPage.port());
        m_bridgePort = quint16(Probe::nodeEditorServer(*m_controller).bridgeUrl().port());
        m_lumvexPort = quint16(lumvexPage.port());

        m_lumvexTab = BrowserTab::openInNewContext(m_browser, &error);
        QVERIFY2(m_lumvexTab, qPrintable(error));
        QVERIFY2(m_lumvexTab->navigate(lumvexPage, &error), qPrintable(error));
        QVERIFY(m_lumvexTab->waitFor(QStringLiteral("document.getElementById('bundle').textContent === 'Bundle: 4096 bytes'")));
        m_editorTab = m_lumvexTab->openSibling(&error);
        QVERIFY2(m_editorTab, qPrintable(error));
        QVERIFY2(m_editorTab->navigate(editorPage, &error), qPrintable(error));
        QVERIFY(m_editorTab->waitFor(QStringLiteral("document.getElementById('bridgeState').textContent === '已连接'")));
        // The attacker's page opens in a third tab of the same browser.
        m_attackTab = m_lumvexTab->openSibling(&error);
        QVERIFY2(m_attackTab, qPrintable(error));
    }

    void cleanupTestCase()
    {
        // The launcher's own pages still work after every attempt.
        if (m_editorTab)
            QCOMPARE(m_editorTab->evaluate(QStringLiteral("document.getElementById('bridgeState').textContent")).toString(),
                     QStringLiteral("已连接"));
        if (m_lumvexTab) {
            QString error;
            QVERIFY(m_lumvexTab->reload(&error));
            QVERIFY(m_lumvexTab->waitFor(
                QStringLiteral("document.getElementById('bundle').textContent === 'Bundle: 4096 bytes'")));
        }
        m_attackTab.reset();
        m_editorTab.reset();
        m_lumvexTab.reset();
        if (m_controller)
            m_controller->logout();
        m_controller.reset();
        m_shell.reset();
        // No page made the browser reach beyond this computer (the browser's
        // own background requests went to the proxy too, which refused them).
        QVERIFY2(m_proxy.strayHostsOfPages().isEmpty(), qPrintable(m_proxy.strayHostsOfPages().join(QLatin1Char(' '))));
    }

    void pageOfAnotherSiteLearnsNothing_data()
    {
        QTest::addColumn<QString>("server");  // lumvex, editor
        QTest::addColumn<QString>("from");    // other-site, same-host, rebinding
        QTest::addColumn<QString>("kind");
        for (const QString &from : {QStringLiteral("other-site"), QStringLiteral("same-host"), QStringLiteral("rebinding")}) {
            for (const QString &kind : {QStringLiteral("script"), QStringLiteral("image"), QStringLiteral("style"),
                                        QStringLiteral("fetchCors"), QStringLiteral("fetchNoCors"), QStringLiteral("form")}) {
                QTest::addRow("Lumvex, %s, %s", qPrintable(from), qPrintable(kind))
                    << QStringLiteral("lumvex") << from << kind;
            }
            for (const QString &kind : {QStringLiteral("script"), QStringLiteral("image"), QStringLiteral("style"),
                                        QStringLiteral("fetchCors"), QStringLiteral("fetchNoCors"), QStringLiteral("form"),
                                        QStringLiteral("websocket")}) {
                QTest::addRow("node editor, %s, %s", qPrintable(from), qPrintable(kind))
                    << QStringLiteral("editor") << from << kind;
            }
        }
    }
    void pageOfAnotherSiteLearnsNothing()
    {
        QFETCH(QString, server);
        QFETCH(QString, from);
        QFETCH(QString, kind);
        const bool lumvex = server == QLatin1String("lumvex");
        const bool socket = kind == QLatin1String("websocket");

        // Where the page comes from and how it names the server.
        QString host;
        QUrl attack;
        if (from == QLatin1String("rebinding")) {
            host = QLatin1String(BrowserProxy::kRebindingName);
            attack = QUrl(QStringLiteral("http://%1:%2/hostile/attack.html")
                              .arg(host).arg(lumvex ? m_lumvexPort : m_pagePort));
        } else {
            // The launcher names the Lumvex server "localhost" and the node
            // editor "127.0.0.1"; a page on another port of the same name is
            // of the same site, and its requests carry the player's cookies.
            host = lumvex ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
            attack = from == QLatin1String("other-site")
                ? QUrl(m_otherSite.origin() + QStringLiteral("/hostile/attack.html"))
                : QUrl(QStringLiteral("http://%1:%2/hostile/attack.html").arg(host).arg(m_sameHostSite.port()));
        }

        QString present;
        QString absent;
        if (lumvex) {
            const QString folder = QStringLiteral("/abdata/Tools/Viewer/");
            const QHash<QString, QString> files{{QStringLiteral("script"), QStringLiteral("leak.js")},
                                                {QStringLiteral("image"), QStringLiteral("thumbnail.png")},
                                                {QStringLiteral("style"), QStringLiteral("leak.css")},
                                                {QStringLiteral("fetchCors"), QStringLiteral("viewer.ostrelabc")},
                                                {QStringLiteral("fetchNoCors"), QStringLiteral("viewer.ostrelabc")},
                                                {QStringLiteral("form"), QStringLiteral("../../../api/usage/end")}};
            present = QDir::cleanPath(folder + files.value(kind));
            absent = folder + QStringLiteral("missing-") + files.value(kind).section(QLatin1Char('/'), -1);
        } else if (socket) {
            present = QStringLiteral("/node-editor/ws");
            absent = QStringLiteral("/node-editor/other");
        } else {
            const QHash<QString, QString> files{{QStringLiteral("script"), QStringLiteral("/app.js")},
                                                {QStringLiteral("image"), QStringLiteral("/app.css")},
                                                {QStringLiteral("style"), QStringLiteral("/app.css")},
                                                {QStringLiteral("fetchCors"), QStringLiteral("/node-editor/bootstrap")},
                                                {QStringLiteral("fetchNoCors"), QStringLiteral("/node-editor/bootstrap")},
                                                {QStringLiteral("form"), QStringLiteral("/")}};
            present = files.value(kind);
            absent = QStringLiteral("/missing-") + files.value(kind).section(QLatin1Char('/'), -1);
        }
        const QString scheme = socket ? QStringLiteral("ws") : QStringLiteral("http");
        const quint16 port = socket ? m_bridgePort : (lumvex ? m_lumvexPort : m_pagePort);
        const auto address = [&](quint16 p, const QString &path) {
            return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(p).arg(path);
        };
        const QJsonArray plan{
            QJsonObject{{"name", "present"}, {"kind", kind}, {"url", address(port, present)}},
            QJsonObject{{"name", "absent"}, {"kind", kind}, {"url", address(port, absent)}},
            QJsonObject{{"name", "closed"}, {"kind", kind}, {"url", address(m_closedPort, present)}},
        };
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("plan"),
                           QString::fromUtf8(QUrl::toPercentEncoding(
                               QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)))));
        attack.setQuery(query);

        RefusalLog refusals;
        QString error;
        BrowserTab *tab = m_attackTab.get();
        QVERIFY(tab);
        QVERIFY2(tab->navigate(attack, &error), qPrintable(error));
        QVERIFY2(tab->waitFor(QStringLiteral("document.title === 'done'")),
                 qPrintable(tab->consoleLines().join(QLatin1Char('\n'))));
        const QJsonObject results = tab->evaluate(QStringLiteral("window.results")).toObject();
        const QByteArray shown = QJsonDocument(results).toJson(QJsonDocument::Compact);
        const QJsonObject seen = results.value(QStringLiteral("present")).toObject();

        // Nothing of the launcher's ran, applied or showed in the page.
        QVERIFY2(seen.value(QStringLiteral("ran")).isNull() || seen.value(QStringLiteral("ran")).isUndefined(),
                 shown.constData());
        QVERIFY2(seen.value(QStringLiteral("color")).toString() != QLatin1String("rgb(1, 2, 3)"), shown.constData());
        QVERIFY2(seen.value(QStringLiteral("width")).toInt() == 0, shown.constData());
        QVERIFY2(seen.value(QStringLiteral("event")).toString() != QLatin1String("open"), shown.constData());
        QVERIFY2(!seen.value(QStringLiteral("readable")).toBool(), shown.constData());
        // A file that exists, one that does not and a closed port look alike.
        QVERIFY2(seen == results.value(QStringLiteral("closed")).toObject(), shown.constData());
        QVERIFY2(results.value(QStringLiteral("absent")).toObject() == results.value(QStringLiteral("closed")).toObject(),
                 shown.constData());

        // And the server said why it did not answer. (A file that the
        // launcher's own page loaded before may come from the browser's
        // cache for a page of the same site, which never asks the server;
        // the server's resource policy keeps it from that page all the same.)
        const QString prefix = socket ? QStringLiteral("Node editor bridge: refused")
                                      : (lumvex ? QStringLiteral("Lumvex server: refused")
                                                : QStringLiteral("Node editor page server: refused"));
        const auto refusedPath = [&](const QString &path) {
            const QString needle = QLatin1Char(' ') + QUrl(path).path() + QLatin1String(" from ");
            return std::any_of(refusals.lines().cbegin(), refusals.lines().cend(), [&](const QString &line) {
                return line.startsWith(prefix) && line.contains(needle);
            });
        };
        const QString log = refusals.lines().join(QLatin1Char('\n'));
        if (socket) {
            QTRY_VERIFY2_WITH_TIMEOUT(refusals.count(prefix) >= 2, qPrintable(log), TestSupport::kEventWaitMs);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(refusedPath(absent), qPrintable(log), TestSupport::kEventWaitMs);
            if (lumvex)
                QVERIFY2(refusedPath(present), qPrintable(log));
        }
    }
};

QTEST_MAIN(tst_BrowserHostile)
#include "tst_browserhostile.moc"
