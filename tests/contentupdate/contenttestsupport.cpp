/*
 * Makes the data the content update tests work on: repeatable file bytes, trees written to and
 * read from disk, and content builds served over local http. A tree from gameTree() becomes a
 * build through makeBuild(), and addBuild() registers that build and returns the URL and hash an
 * update needs. The server then answers from the build folder unless a script for the relative
 * path changes the reply. Failures in writing a tree, building or starting the server end the
 * process with qFatal, while waitUntilSettled() and startLockHolder() report theirs as false or
 * null.
 */
#include "contenttestsupport.h"

#include "tests/support/eventwait.h"
#include "tools/contentbuild/contentbuild.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpHeaders>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>
#include <time.h>

namespace ContentTest {

namespace {

// QHttpServer writes headers and body separately; without TCP_NODELAY each
// response waits for the client's delayed ACK (about 40 ms).
class LowDelayTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Overriding incomingConnection() replaces the default queueing, so without this call the
        // http server would not get the socket.
        addPendingConnection(socket);
    }
};

} // namespace

QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    // The state must not be zero: the xorshift steps below would keep it zero and fill the file
    // with zero bytes. The added constant makes seed 0 start from 12345. The arithmetic wraps at
    // 32 bits, so seed 2 starts from 1013916571.
    quint32 state = seed * 2654435761u + 12345u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data[i] = char(state & 0xff);
    }
    return bytes;
}

void writeTree(const QString &dir, const Tree &tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = dir + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(it.value()) != it.value().size())
            qFatal("cannot write test file %s", qPrintable(path));
    }
}

Tree readTree(const QString &dir)
{
    Tree tree;
    if (!QFileInfo(dir).isDir())
        return tree;
    // Hidden entries are included so that dot files, such as the manifest marker in the game
    // folder, take part in comparisons. Folders add no entry, so empty ones go unnoticed.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(dir).relativeFilePath(info.absoluteFilePath());
        // Asked before isFile(), which follows links and would be true for a link to a file.
        if (info.isSymLink()) {
            tree.insert(relative, "<link>");
        } else if (info.isFile()) {
            QFile file(info.absoluteFilePath());
            file.open(QIODevice::ReadOnly);
            tree.insert(relative, file.readAll());
        }
    }
    return tree;
}

QString describeDifference(const Tree &actual, const Tree &expected)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("missing %1").arg(it.key());
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("differs %1").arg(it.key());
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines << QStringLiteral("extra %1").arg(it.key());
    }
    return lines.join(QLatin1String("; "));
}

bool waitUntilSettled(const QString &dir)
{
    const auto settled = [&dir] {
        // The clock is read before the files, so a file that changes during the scan gets a
        // negative age and counts as recent.
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st {};
            if (::lstat(QFile::encodeName(it.next()).constData(), &st) != 0)
                return false;
            // The change time is used because it also moves when a file's modification time is set
            // back.
            const qint64 changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            if (nowNs - changedNs <= GameContentUpdate::RecentChangeNs)
                return false;
        }
        return true;
    };
    return QTest::qWaitFor(settled, TestSupport::kEventWaitMs);
}

Tree gameTree(const QString &version, const Tree &extra)
{
    Tree tree = extra;
    // An executable in extra wins. The default one ends in the version, so those of 1.0 and 1.1
    // differ in content although both have 1003 bytes.
    if (!tree.contains(QStringLiteral("PowerKestrafen.exe")))
        tree.insert(QStringLiteral("PowerKestrafen.exe"), pattern(1000, 99) + version.toUtf8());
    tree.insert(QStringLiteral("versions/PowerKestrafen_versions.dll"), version.toUtf8());
    return tree;
}

Build makeBuild(const QString &root, const QString &name, const Tree &tree, const QString &version)
{
    // Use each name once per root: writeTree() removes nothing, so files of an earlier tree would
    // stay in the source folder.
    const QString source = root + QLatin1String("/src-") + name;
    const QString out = root + QLatin1String("/build-") + name;
    writeTree(source, tree);
    const ContentBuild::Result result = ContentBuild::build(source, out, version);
    if (!result.ok)
        qFatal("content build failed: %s", qPrintable(result.error));
    return {out, result.manifest, result.manifestSha256, result.version};
}

ContentServer::ContentServer()
    : m_tcp(new LowDelayTcpServer(this))
    , m_http(std::make_unique<QHttpServer>())
{
    m_http->setMissingHandler(this, [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
        handle(request.url().path(), responder);
    });
    // Port 0 lets the system choose a free port. bind() needs a server that is already listening,
    // hence the order.
    if (!m_tcp->listen(QHostAddress::LocalHost, 0) || !m_http->bind(m_tcp))
        qFatal("cannot start the content test server");
}

ContentServer::~ContentServer()
{
    // Held responders refer to connections of the http server, so they go before it.
    m_held.clear();
    m_http.reset();
}

QUrl ContentServer::origin() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_tcp->serverPort());
    return url;
}

GameContentSource ContentServer::addBuild(const Build &build)
{
    m_builds.insert(build.sha256, build.dir);
    GameContentSource source;
    // The final slash matters: a relative name resolved against this URL would otherwise replace
    // the hash instead of following it.
    source.baseUrl = origin().resolved(QUrl(QLatin1String(GameContentUpdate::ContentPath)
                                            + QString::fromLatin1(build.sha256) + QLatin1Char('/')));
    source.sha256 = build.sha256;
    return source;
}

void ContentServer::script(const QString &relativePath, const Script &script)
{
    // The key holds no build hash, so a script applies to that path in every build.
    m_scripts.insert(relativePath, script);
}

QStringList ContentServer::objectRequests() const
{
    QStringList objects;
    for (const QString &path : m_requests) {
        if (path.startsWith(QLatin1String("objects/")))
            objects << path.mid(8);
    }
    return objects;
}

void ContentServer::handle(const QString &path, QHttpServerResponder &responder)
{
    const QString prefix = QLatin1String(GameContentUpdate::ContentPath);
    if (!path.startsWith(prefix)) {
        m_requests << path;
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    const QString rest = path.mid(prefix.size());
    const QByteArray hash = rest.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QString relative = rest.section(QLatin1Char('/'), 1);
    m_requests << relative;
    if (onRequest)
        onRequest(relative);

    QByteArray body;
    int status = 200;
    if (m_builds.contains(hash)) {
        QFile file(m_builds.value(hash) + QLatin1Char('/') + relative);
        if (!relative.contains(QLatin1String("..")) && file.open(QIODevice::ReadOnly))
            body = file.readAll();
        else
            status = 404;
    } else {
        status = 404;
    }

    const auto scripted = m_scripts.constFind(relative);
    // Looked up after the build, so a script can also answer for an unknown hash or a missing
    // file; its status, 200 unless set, then replaces the 404.
    if (scripted != m_scripts.constEnd()) {
        const Script &s = scripted.value();
        if (s.hang) {
            responder.writeBeginChunked(QByteArrayLiteral("application/octet-stream"));
            responder.writeChunk(body.left(1000));
            // Keeping the responder leaves the chunked reply unfinished, so the client gets
            // neither more data nor an end.
            m_held.push_back(std::move(responder));
            return;
        }
        status = s.status;
        if (s.replaceBody)
            body = s.body;
        if (!s.location.isEmpty()) {
            QHttpHeaders headers;
            headers.append(QHttpHeaders::WellKnownHeader::Location, s.location);
            responder.write(body, headers, QHttpServerResponder::StatusCode(status));
            return;
        }
    }
    responder.write(body, QByteArrayLiteral("application/octet-stream"),
                    QHttpServerResponder::StatusCode(status));
}

QString childProgram()
{
    return QStringLiteral(CONTENT_CRASHCHILD);
}

std::unique_ptr<QProcess> startLockHolder(const QString &lockPath)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(childProgram(), {QStringLiteral("hold-lock"), lockPath});
    if (!process->waitForStarted(TestSupport::kEventWaitMs))
        return {};
    QByteArray seen;
    while (!seen.contains("locked\n")) {
        // If the lock is taken, the child exits without printing, the wait fails and the caller
        // gets null. Output can arrive in pieces, so it is gathered until the whole line is there.
        if (!process->waitForReadyRead(TestSupport::kEventWaitMs))
            return {};
        seen += process->readAllStandardOutput();
    }
    return process;
}

} // namespace ContentTest
