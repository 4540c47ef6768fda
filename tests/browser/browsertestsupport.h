/*
 * Gives the browser tests their surroundings: a canned platform answer, files put where the
 * programs under test look for them, a WebSocket client that plays the game, and a catcher for log
 * lines. The install functions return false at the first file that fails, so a test has to check
 * the result before it goes on. GamePeer stores messages as they arrive and its wait functions run
 * the event loop, which lets servers in the same thread answer meanwhile.
 */
#pragma once

#include "headlesschromium.h"
#include "tests/support/eventwait.h"
#include "testsites.h"

#include "tests/controller/controllertestsupport.h"
#include "tests/lumvex/lumvextestsupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace BrowserTest {

inline const QString kNodeEditorAccessPath = QStringLiteral("/wp-json/calder/v1/node-editor/access");
// GamePeer::send() stamps this on each message, so callers do not put it in themselves.
inline const char *const kProtocol = "calder-control.v1";

// The platform's answer that grants the signed-in account the node editor.
inline QJsonObject nodeEditorAccessReply()
{
    // The expiry is computed at each call, 3600 seconds ahead in Unix seconds, so a reply kept for
    // longer than an hour would carry a lapsed grant.
    const QJsonObject access{{QStringLiteral("schemaVersion"), 1},
                             {QStringLiteral("enabled"), true},
                             {QStringLiteral("allowed"), true},
                             {QStringLiteral("grant"), QStringLiteral("full")},
                             {QStringLiteral("modes"), QJsonArray{QStringLiteral("full")}},
                             {QStringLiteral("matchedModes"), QJsonArray{QStringLiteral("full")}},
                             {QStringLiteral("expiresAt"), double(QDateTime::currentSecsSinceEpoch() + 3600)}};
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("nodeEditorAccess"), access}}}};
}

// Puts the bundled node editor build beside the test program, where the
// launcher looks for it.
inline bool installNodeEditorBuild()
{
    const QString target = QCoreApplication::applicationDirPath() + QStringLiteral("/node-editor-dist");
    // The old copy goes first: QFile::copy does not overwrite an existing file, and files dropped
    // from a newer build would otherwise stay.
    QDir(target).removeRecursively();
    const QDir source(QStringLiteral(TARSENN_NODE_EDITOR_DIST));
    // Without its manifest the build counts as absent. The old copy is gone by then, so no stale
    // editor is tested by mistake.
    if (!source.exists(QStringLiteral("node-editor-manifest.json")))
        return false;
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // The relative path keeps the subfolders: assets/a.js ends up in
        // node-editor-dist/assets/a.js. The folder is made first because QFile::copy does not
        // create it.
        const QString copy = target + QLatin1Char('/') + source.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(file, copy))
            return false;
    }
    return true;
}

// The development stand-in of the Lumvex runtime shell, as the development
// build puts it beside the launcher.
inline bool installRuntimeShell(const QString &root)
{
    const QDir source(QStringLiteral(TARSENN_LUMVEX_SHELL_SOURCE));
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    // Iterating over a missing folder yields no files and no error, so this flag is what turns a
    // wrong source path into a failure.
    bool any = false;
    while (files.hasNext()) {
        const QString file = files.next();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)
            || !LumvexTest::writeFile(QDir(root).filePath(source.relativeFilePath(file)), in.readAll()))
            return false;
        any = true;
    }
    return any;
}

// An installed application with, besides its bundle, files that show a
// page of another site reading them: a script that marks the page it runs
// in, a style sheet that colours it, and a thumbnail with a size.
inline bool installApplication(const QString &folder)
{
    QImage thumbnail(48, 30, QImage::Format_RGB32);
    thumbnail.fill(QColor(0x22, 0xd3, 0xc5));
    // The chain stops at the first failed write and leaves the files written before it. The image
    // format follows from the .png suffix.
    return LumvexTest::writeApplication(folder, QStringLiteral("viewer.ostrelabc"), 4096)
        && LumvexTest::writeFile(QDir(folder).filePath(QStringLiteral("leak.js")),
                                 "window.__leak = 'application code ran';\n")
        && LumvexTest::writeFile(QDir(folder).filePath(QStringLiteral("leak.css")), "#probe{color:rgb(1, 2, 3)}\n")
        && thumbnail.save(QDir(folder).filePath(QStringLiteral("thumbnail.png")));
}

inline QString screenshotDir()
{
    // An unset and an empty variable are treated alike. The folder is created at each call, which
    // changes nothing once it exists.
    const QString configured = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR");
    const QString dir = configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                             : configured;
    QDir().mkpath(dir);
    return dir;
}

// The game as a peer of the bridge: joins with its one-time ticket and keeps
// every message it gets.
class GamePeer
{
public:
    // True only once the bridge has acknowledged the hello; an open connection alone is not
    // enough. Call it once for each peer, since a second call would connect the collector again
    // and store each message twice.
    bool join(const QUrl &bridge, const QString &ticket)
    {
        // Connected before the socket opens, so no early message is missed. Text that is not a
        // JSON object is stored as an empty object, which no wait for a named type will find.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString &text) { m_messages.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        m_socket.open(bridge);
        if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, TestSupport::kEventWaitMs))
            return false;
        send({{QStringLiteral("type"), QStringLiteral("hello")},
              {QStringLiteral("role"), QStringLiteral("game")},
              {QStringLiteral("ticket"), ticket},
              {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("device.command")}}});
        return waitFor(QStringLiteral("hello.ack")).has_value();
    }
    // Takes the message by value, so adding the protocol leaves the caller's object alone.
    void send(QJsonObject message)
    {
        message.insert(QStringLiteral("protocol"), QLatin1String(kProtocol));
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    // Waits for the notice that the editor joined (or left).
    bool waitForEditor(bool connected)
    {
        // Notices about another role or the opposite state are taken out and dropped on the way.
        // Each round has the full timeout again, so the wait ends in false only after that long
        // without any such notice.
        while (const auto notice = waitFor(QStringLiteral("broker.peer"))) {
            if (notice->value(QStringLiteral("role")).toString() == QLatin1String("editor")
                && notice->value(QStringLiteral("connected")).toBool() == connected)
                return true;
        }
        return false;
    }
    // The first message of the type not taken yet.
    std::optional<QJsonObject> waitFor(const QString &type, int timeoutMs = TestSupport::kEventWaitMs)
    {
        // A message that arrived before the call counts too. The match is removed, so a second
        // wait for the same type needs a second message, while messages of other types stay in
        // order for later waits.
        std::optional<QJsonObject> found;
        (void)QTest::qWaitFor([&] {
            for (qsizetype i = 0; i < m_messages.size(); ++i) {
                if (m_messages.at(i).value(QStringLiteral("type")).toString() == type) {
                    found = m_messages.takeAt(i);
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        return found;
    }

private:
    QWebSocket m_socket;
    // Messages not taken yet, in order of arrival.
    QList<QJsonObject> m_messages;
};

// Collects the local servers' log lines about refused requests.
class RefusalLog
{
public:
    // The handler finds its object through a static pointer, so only one log may exist at a time.
    // The pointer is set before the handler is installed, so that the first line already has a
    // place to go.
    RefusalLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&RefusalLog::handle);
    }
    ~RefusalLog()
    {
        // The previous handler is put back before the pointer is cleared, the reverse of the
        // constructor.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const { return m_lines; }
    qsizetype count(const QString &prefix) const
    {
        return std::count_if(m_lines.cbegin(), m_lines.cend(),
                             [&prefix](const QString &line) { return line.startsWith(prefix); });
    }

private:
    // Static because Qt takes a plain function as handler. Lines of the servers' category are kept
    // and not printed; the rest goes on to the handler that was there before.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current && QByteArrayView(context.category) == "tarsenn.localservers")
            s_current->m_lines.append(text);
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    static inline RefusalLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace BrowserTest
