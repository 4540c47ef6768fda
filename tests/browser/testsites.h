#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// Pages the test serves as other web sites: fixed bodies by path (the query
// plays no part), one request per connection. Keeps the head of every
// request it got, so a test can see what the browser sent.
class TestSite : public QObject
{
    Q_OBJECT

public:
    bool listen(const QHostAddress &address, quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const;
    void setPage(const QByteArray &path, const QByteArray &contentType, const QByteArray &body);
    QList<QByteArray> requestHeads() const { return m_heads; }

    // Answers a head with the page for its path (404 without one).
    static QByteArray answer(const QHash<QByteArray, QPair<QByteArray, QByteArray>> &pages, const QByteArray &path);

private:
    QTcpServer m_server;
    QHash<QByteArray, QPair<QByteArray, QByteArray>> m_pages;
    QList<QByteArray> m_heads;
};

// The browser's proxy for every address not on this computer, so the browser
// reaches nothing outside the test. The name "rebind.test" stands for a web
// site whose name an attacker pointed at this computer (DNS rebinding): its
// pages under "/hostile/" come from the attacker (this proxy), and every other
// request for it, WebSocket tunnels included, goes on to 127.0.0.1 at the same
// port, byte for byte, Host header and all. Any other name is refused and
// recorded.
class BrowserProxy : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kRebindingName = "rebind.test";

    bool listen();
    QString address() const;
    void setPage(const QByteArray &path, const QByteArray &contentType, const QByteArray &body);
    // Names the browser tried to reach that are not the rebinding name.
    QStringList strayHosts() const { return m_strayHosts; }
    // The same, less the browser's own services that it asks for by itself
    // (all refused here all the same): what a page made it ask for.
    QStringList strayHostsOfPages() const;

private:
    void handleHead(QTcpSocket *client, const QByteArray &head, const QByteArray &rest);
    void tunnel(QTcpSocket *client, quint16 port, const QByteArray &firstBytes, const QByteArray &connectAnswer);

    QTcpServer m_server;
    QHash<QByteArray, QPair<QByteArray, QByteArray>> m_pages;
    QStringList m_strayHosts;
};
