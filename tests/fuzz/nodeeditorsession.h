/*
 * Starts a NodeEditorLocalServer for a fuzz target and opens its internals to that target. start()
 * takes the folder and digest from buildFolderDigest(), adds a fresh grant() and hands all three
 * to the server; from then on the target drives it through the probe's static functions. A target
 * that only needs the queue file can skip start(), but then sets the user scope through the probe
 * before it loads or saves. withTimes() belongs before parsing or sealing, since it works on the
 * raw text.
 */
#pragma once

// A running node editor server for the fuzz targets: a tiny verified web
// build in the scratch folder, a grant with a remote broker, and access to
// the state that has no public face.

#include "fuzztarget.h"

#include "platform/sha256.h"
#include "servers/nodeeditorlocalserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

// Keeps no state of its own: each function works on the server passed in, so one target can hold
// two servers side by side.
struct NodeEditorLocalServerProbe
{
    using S = NodeEditorLocalServer;
    static void dispatch(S &s, QWebSocket *socket, const QString &text) { s.dispatchText(socket, text); }
    static void upstream(S &s, const QString &text) { s.handleUpstreamMessage(text); }
    static void disconnected(S &s, QWebSocket *socket) { s.handlePeerDisconnected(socket); }
    static void setUpstream(S &s, QWebSocket *socket) { s.m_upstreamSocket = socket; }
    static bool hasUpstream(const S &s) { return !s.m_upstreamSocket.isNull(); }
    // Can be null, as can game(), so callers test the pointer before they dispatch to it.
    static QWebSocket *editor(const S &s) { return s.m_editorSocket.data(); }
    static QWebSocket *game(const S &s) { return s.m_gameSocket.data(); }
    static QString editorTicket(const S &s) { return s.m_editorTicket; }
    static QString gameTicket(const S &s) { return s.m_gameTicket; }
    static QString editorResume(const S &s) { return s.m_editorResumeToken; }
    static QString gameResume(const S &s) { return s.m_gameResumeToken; }
    static quint64 gameGeneration(const S &s) { return s.m_gameGeneration; }
    static quint64 contextGeneration(const S &s) { return s.m_contextGeneration; }
    static QString missionKey(const S &s) { return s.m_missionKey; }
    static QString sceneName(const S &s) { return s.m_sceneName; }
    static int slotIndex(const S &s) { return s.m_slotIndex; }
    // Returned by value, so a target can keep the queue as first loaded and compare it with what a
    // second server reads back.
    static QHash<QString, QJsonObject> offlineQueue(const S &s) { return s.m_offlineQueue; }
    static QHash<QString, QJsonObject> platformCommands(const S &s) { return s.m_platformCommands; }
    static void load(S &s) { s.loadOfflineQueue(); }
    static bool save(S &s, QString *error) { return s.saveOfflineQueue(error); }
    static void setUserScope(S &s, const QString &scope) { s.m_userScope = scope; }
};

namespace NodeEditorFuzz {

// One shared value, because a second server finds the queue the first one saved only under the
// same scope.
inline const QString &userScope()
{
    static const QString scope = QStringLiteral("fuzz-user");
    return scope;
}

// The web build the server verifies at start, written once; returns the
// manifest's digest.
inline QByteArray buildFolderDigest(QString *folder)
{
    static QString path;
    static QByteArray digest;
    // An empty path marks the first call. Later calls return the stored path and digest without
    // touching the disk, so the folder must stay as written for the life of the process.
    if (path.isEmpty()) {
        path = FuzzSupport::scratchFolder() + QStringLiteral("/xdg/node-editor-build");
        const QByteArray index = "<!DOCTYPE html><html><head><script>/*__CALDER_HOST_BOOTSTRAP__*/</script>"
                                 "</head><body>editor</body></html>";
        FuzzSupport::writeScratchFile(path + QStringLiteral("/index.html"), index);
        // Hash and size come from the same bytes that were written, so the page can be edited
        // without updating the manifest by hand.
        const QJsonObject files{{QStringLiteral("index.html"),
                                 QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(Sha256::hashHex(index))},
                                             {QStringLiteral("size"), index.size()}}}};
        const QByteArray manifest = QJsonDocument(QJsonObject{{QStringLiteral("product"), QStringLiteral("substation-node-editor")},
                                                              {QStringLiteral("protocol"), QLatin1String(NodeEditorLocalServer::kProtocol)},
                                                              {QStringLiteral("sourceMaps"), false},
                                                              {QStringLiteral("files"), files}})
                                        .toJson();
        FuzzSupport::writeScratchFile(path + QStringLiteral("/node-editor-manifest.json"), manifest);
        // Taken over the exact serialised bytes in the file; formatting the JSON differently for
        // either use would break the match.
        digest = Sha256::hashHex(manifest);
    }
    *folder = path;
    return digest;
}

inline NodeEditorGrant grant()
{
    NodeEditorGrant g;
    g.userScope = userScope();
    g.grant = QStringLiteral("full");
    // Counted from the moment of the call, so each server started gets a full hour however long
    // the fuzzer has been running.
    g.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    g.modes = {QStringLiteral("full")};
    g.remoteWsUrl = QUrl(QStringLiteral("wss://broker.example.com/node-editor/ws"));
    g.remoteTicket = QString(40, QLatin1Char('t'));
    g.remoteExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    return g;
}

inline bool start(NodeEditorLocalServer &server)
{
    QString folder;
    const QByteArray digest = buildFolderDigest(&folder);
    QString error;
    return server.start(folder, digest, grant(), &error);
}

// "@now", "@soon" (ten minutes on) and "@past" (two months ago) as ISO 8601
// UTC times, so that fixed seeds stay inside the server's time windows.
inline QByteArray withTimes(QByteArray text)
{
    // Read once, so all placeholders in a text agree: with "@now" at 12:00:00.000, "@soon" is
    // exactly 12:10:00.000.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    text.replace("@now", now.toString(Qt::ISODateWithMs).toUtf8());
    text.replace("@soon", now.addSecs(600).toString(Qt::ISODateWithMs).toUtf8());
    text.replace("@past", now.addDays(-60).toString(Qt::ISODateWithMs).toUtf8());
    return text;
}

} // namespace NodeEditorFuzz
