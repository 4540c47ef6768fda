// The node editor bridge's messages: hellos, editor and game messages, the
// remote broker's messages and the platform's offline command batches, fed
// to a running server one line at a time. Each line starts with one letter
// that says where it comes from:
//   h  a hello (or anything) on a new bridge connection
//   e  a message of the connected editor     g  a message of the connected game
//   u  a message of the remote broker        p  a platform command batch (array)
//   d  the controller delivers the offline patch for the current context
//   x  the game disconnects   y  the editor disconnects
//   r  the game's session is replaced        R  the editor's session is replaced
// In h lines "@editor-ticket", "@game-ticket", "@editor-resume" and
// "@game-resume" stand for the server's current secrets; in every line
// "@now", "@soon" and "@past" for times.
#include "nodeeditorsession.h"

#include "servers/nodeeditorvalidators.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QStandardPaths>

namespace {

using Probe = NodeEditorLocalServerProbe;

void checkValidators(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    QJsonObject sanitised;
    QString reason;
    if (NodeEditorLocalServer::validateDeviceCommand(message, &sanitised, &reason)) {
        // The rebuilt command passes again unchanged.
        QJsonObject again;
        FUZZ_CHECK(NodeEditorLocalServer::validateDeviceCommand(sanitised, &again, &reason));
        FUZZ_CHECK(again == sanitised);
        FUZZ_CHECK(!NodeEditorLocalServer::commandIdOf(sanitised).isEmpty());
    }
    for (const QString &role : {QStringLiteral("editor"), QStringLiteral("game")})
        NodeEditorLocalServer::validateLayoutSnapshotMessage(message, role, &reason);
    NodeEditorLocalServer::validateGameMessage(message, &reason);
    NodeEditorLocalServer::commandContextKey(message);
    NodeEditorLocalServer::commandTimeMs(message);
    for (const char *key : {"createdAt", "expiresAt", "queuedAt"}) {
        const QDateTime time = parseJsonTime(message.value(QLatin1String(key)));
        FUZZ_CHECK(!time.isValid() || time.timeSpec() == Qt::UTC || time.offsetFromUtc() == 0);
    }
    isCanonicalBase64(message.value(QLatin1String("data")).toString());
}

QByteArray withSecrets(QByteArray text, const NodeEditorLocalServer &server)
{
    text.replace("@editor-ticket", Probe::editorTicket(server).toUtf8());
    text.replace("@game-ticket", Probe::gameTicket(server).toUtf8());
    text.replace("@editor-resume", Probe::editorResume(server).toUtf8());
    text.replace("@game-resume", Probe::gameResume(server).toUtf8());
    return text;
}

void runLine(NodeEditorLocalServer &server, char channel, const QByteArray &text)
{
    switch (channel) {
    case 'h': {
        auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &server);
        Probe::dispatch(server, socket, QString::fromUtf8(withSecrets(text, server)));
        break;
    }
    case 'e':
        if (QWebSocket *editor = Probe::editor(server))
            Probe::dispatch(server, editor, QString::fromUtf8(text));
        break;
    case 'g':
        if (QWebSocket *game = Probe::game(server))
            Probe::dispatch(server, game, QString::fromUtf8(text));
        break;
    case 'u':
        if (!Probe::hasUpstream(server))
            Probe::setUpstream(server, new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &server));
        Probe::upstream(server, QString::fromUtf8(text));
        break;
    case 'p': {
        QString error;
        const bool accepted = server.acceptPlatformOfflineCommands(
            Probe::gameGeneration(server), Probe::contextGeneration(server), Probe::missionKey(server),
            Probe::sceneName(server), Probe::slotIndex(server), QJsonDocument::fromJson(text).array(), &error);
        FUZZ_CHECK(accepted || !error.isEmpty());
        break;
    }
    case 'd':
        server.deliverOfflinePatchIfCurrent(Probe::gameGeneration(server), Probe::contextGeneration(server),
                                            Probe::missionKey(server), Probe::sceneName(server),
                                            Probe::slotIndex(server));
        break;
    case 'x':
        if (QWebSocket *game = Probe::game(server))
            Probe::disconnected(server, game);
        break;
    case 'y':
        if (QWebSocket *editor = Probe::editor(server))
            Probe::disconnected(server, editor);
        break;
    case 'r':
        server.replaceGameSession();
        break;
    case 'R':
        server.replaceEditorSession();
        break;
    default:
        break;
    }
}

void fuzzNodeEditorMessages(const QByteArray &input)
{
    // Each input starts from an empty offline queue.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NodeEditor"))
        .removeRecursively();
    {
        NodeEditorLocalServer server;
        FUZZ_CHECK(NodeEditorFuzz::start(server));
        int lines = 0;
        for (const QByteArray &line : input.split('\n')) {
            if (line.isEmpty() || ++lines > 64)
                continue;
            const QByteArray text = NodeEditorFuzz::withTimes(line.mid(1));
            checkValidators(text);
            runLine(server, line.at(0), text);
            FUZZ_CHECK(server.pendingOfflineCommandCount() >= 0);
            FUZZ_CHECK(Probe::offlineQueue(server).size() <= NodeEditorLocalServer::kMaxOfflineCommands);
        }
        server.stop();
    }
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TARSENN_FUZZ_TARGET("nodeeditormessages", fuzzNodeEditorMessages)
