#pragma once

#include "tests/support/eventwait.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class QLocalSocket;

// The distribution's Chromium, headless, started by a test and driven over
// its DevTools pipe (file descriptors 3 and 4: no port is opened). Its
// profile is a new empty folder, and everything it would fetch from outside
// this computer goes to a proxy the test names (BrowserProxy), so it reaches
// nothing but the test's own servers.
class HeadlessChromium : public QObject
{
    Q_OBJECT

public:
    struct Event
    {
        QString method;
        QJsonObject params;
        QString sessionId;
    };

    HeadlessChromium();
    ~HeadlessChromium() override;

    // The browser program, or empty when it is not installed.
    static QString program();

    // proxy: "host:port" that every request to another computer goes to.
    bool start(const QString &proxy, QString *error);

    // Sends one DevTools command and waits for its answer; the event loop
    // runs meanwhile, so servers in the test's thread keep answering. On
    // failure the result is empty and error holds the browser's message.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {},
                     QString *error = nullptr, int timeoutMs = TestSupport::kEventWaitMs);

    // Every event seen so far, oldest first.
    const QList<Event> &events() const { return m_events; }
    // Runs the event loop until an event at or after index from matches, or
    // the time is up; returns its index or -1.
    qsizetype waitForEvent(qsizetype from, const std::function<bool(const Event &)> &matches, int timeoutMs);

    // What the browser printed on its standard error, for failure messages.
    QByteArray log() const { return m_log; }

private:
    void readMessages();

    QProcess m_process;
    QTemporaryDir m_profile;
    QLocalSocket *m_pipe = nullptr;
    QByteArray m_buffer;
    QByteArray m_log;
    int m_nextId = 1;
    QHash<int, QJsonObject> m_replies;
    QList<Event> m_events;
};

// One tab in a browser context of its own (its own cookies and storage),
// or a further tab in the same context.
class BrowserTab
{
public:
    // A new context with one blank tab; null on failure (error says why).
    static std::unique_ptr<BrowserTab> openInNewContext(HeadlessChromium &browser, QString *error);
    // Another blank tab in this tab's context.
    std::unique_ptr<BrowserTab> openSibling(QString *error);
    ~BrowserTab();

    // Loads the address as the player's browser does when the launcher opens
    // it: a navigation of the whole tab that no page started. Waits for the
    // load event; false (with the browser's error text) when the page
    // did not load.
    bool navigate(const QUrl &url, QString *error = nullptr);
    bool reload(QString *error = nullptr);

    // Runs an expression in the page (awaiting it when it is a promise) and
    // returns its value; an exception gives an undefined value and the text.
    QJsonValue evaluate(const QString &expression, QString *error = nullptr);
    // Waits until the expression is truthy.
    bool waitFor(const QString &expression, int timeoutMs = TestSupport::kEventWaitMs);

    // Real input events, as a player's mouse and keyboard send them.
    bool click(const QString &selector);
    bool typeInto(const QString &selector, const QString &text);
    bool pressKey(const QString &key, int keyCode);

    bool screenshot(const QString &path);

    // Console lines and uncaught exceptions of the page so far.
    QStringList consoleLines() const;

    QString sessionId() const { return m_sessionId; }

private:
    BrowserTab(HeadlessChromium &browser, QString contextId, bool ownsContext);
    bool attach(QString *error);

    HeadlessChromium &m_browser;
    QString m_contextId;
    bool m_ownsContext = false;
    QString m_targetId;
    QString m_sessionId;
};
