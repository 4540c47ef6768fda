#pragma once

#include "install/gamecontentupdate.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerResponder;
class QTcpServer;

namespace ContentTest {

// Relative path -> file bytes.
using Tree = QMap<QString, QByteArray>;

// Deterministic filler bytes; different seeds give different chunks.
QByteArray pattern(qint64 size, quint32 seed);

// Writes every file of the tree below dir (folders made as needed).
void writeTree(const QString &dir, const Tree &tree);

// Every regular file below dir, by relative path. Links, if any, are reported
// as "<link>" so that a comparison fails on them.
Tree readTree(const QString &dir);

// Human-readable difference for failure messages; empty when equal.
QString describeDifference(const Tree &actual, const Tree &expected);

// Waits until every file below dir changed longer ago than the update's
// window for recent changes (GameContentUpdate::RecentChangeNs), so that an
// update trusts the hashes its scan takes of them. False when that did not
// come about within the test's limit for events.
bool waitUntilSettled(const QString &dir);

// A game tree of the given version: executable, version file, and the extra files.
Tree gameTree(const QString &version, const Tree &extra);

// The manifest the content-build generator writes for a tree.
struct Build
{
    QString dir;          // manifest + objects/
    QByteArray manifest;
    QByteArray sha256;
    QString version;
};

// Writes the tree to <root>/src-<name> and its build to <root>/build-<name>.
Build makeBuild(const QString &root, const QString &name, const Tree &tree, const QString &version = {});

// Serves content builds over plain http on 127.0.0.1 (any free port) at
// /wp-json/tarsenn/v2/game-content/builds/<hash>/..., records every request
// and can be scripted per relative path ("manifest", "objects/<hash>").
class ContentServer : public QObject
{
public:
    struct Script
    {
        int status = 200;
        QByteArray body;         // replaces the served bytes when set
        bool replaceBody = false;
        QByteArray location;     // sent as Location (a redirect)
        bool hang = false;       // send headers and a little data, then nothing
    };

    ContentServer();
    ~ContentServer() override;

    QUrl origin() const;
    GameContentSource addBuild(const Build &build);
    void script(const QString &relativePath, const Script &script);

    QStringList requests() const { return m_requests; } // relative paths, in order
    int count(const QString &relativePath) const { return int(m_requests.count(relativePath)); }
    QStringList objectRequests() const;
    void clearRequests() { m_requests.clear(); }
    // Called on the server's thread when a request arrives.
    std::function<void(const QString &relativePath)> onRequest;

private:
    void handle(const QString &path, QHttpServerResponder &responder);

    QTcpServer *m_tcp = nullptr; // owned by m_http once bound
    std::unique_ptr<QHttpServer> m_http;
    QHash<QByteArray, QString> m_builds; // hash -> folder
    QHash<QString, Script> m_scripts;
    QStringList m_requests;
    std::vector<QHttpServerResponder> m_held;
};

// The child helper program (for lock holders and crash runs).
QString childProgram();

// Starts the child holding update.lock at path; returns once it holds it.
std::unique_ptr<QProcess> startLockHolder(const QString &lockPath);

} // namespace ContentTest
