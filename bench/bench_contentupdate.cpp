// Content update benchmark: makes a game build (1 GiB by default) and a second
// build that differs from it in a share of its 1 MiB chunks (1 % by default),
// writes both content builds with the content-build generator, serves them
// from a local HTTP server on its own thread, and prints
//   - for the incremental update of an installed first build to the second:
//     bytes fetched against bytes changed (target: at most the changed chunks
//     plus the manifest), requests and time;
//   - for a full download of the second build into an empty folder from the
//     same server, through the same update code: bytes, requests and time.
// The updates go back and forth between the two builds (--runs of them, each
// way changing the same chunks, each started once the files the one before
// wrote have settled, as an installed game's have), the full download is
// repeated (--full-runs);
// each prints every run's time and the median. The last update each way and
// the last full download are checked file by file against the build they
// installed. The median update time against the median full download time
// ends with the goal (at most 5 %) and whether it was met; --threads caps the
// workers that hash the installed files (to show a machine with fewer cores).
//
//   bench_contentupdate [--dir FOLDER] [--size-mib N] [--files N]
//                       [--change-percent P] [--threads N] [--runs N]
//                       [--full-runs N] [--keep]

#include "install/gamecontentmanifest.h"
#include "install/gamecontentupdate.h"
#include "platform/sha256.h"
#include "tools/contentbuild/contentbuild.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 ChunkSize = GameContentUpdate::ChunkSize;

quint64 splitmix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Incompressible bytes of one chunk of one file; `variant` makes a changed chunk.
void fillChunk(char *out, qint64 length, int file, qint64 chunk, quint64 variant)
{
    const quint64 seed = (quint64(file) << 40) ^ (quint64(chunk) << 8) ^ variant;
    for (qint64 i = 0; i < length; i += 8) {
        const quint64 word = splitmix(seed * 0x100000001b3ULL + quint64(i / 8));
        std::memcpy(out + i, &word, size_t(std::min<qint64>(8, length - i)));
    }
}

struct Layout
{
    QList<qint64> fileSizes;          // the data files
    QSet<QPair<int, qint64>> changed; // (file, chunk) that differ in the second build
    qint64 changedBytes = 0;          // sum of the changed chunks' lengths
};

Layout makeLayout(qint64 totalBytes, int files, double changePercent)
{
    Layout layout;
    const qint64 each = totalBytes / files;
    for (int i = 0; i < files; ++i)
        layout.fileSizes << (i + 1 == files ? totalBytes - each * (files - 1) : each);

    QList<QPair<int, qint64>> chunks;
    for (int f = 0; f < files; ++f) {
        for (qint64 c = 0; c * ChunkSize < layout.fileSizes.at(f); ++c)
            chunks << qMakePair(f, c);
    }
    const qsizetype wanted = std::max<qsizetype>(1, qsizetype(chunks.size() * changePercent / 100.0 + 0.5));
    quint64 state = 42;
    while (layout.changed.size() < std::min(wanted, chunks.size())) {
        state = splitmix(state);
        const auto pick = chunks.at(qsizetype(state % quint64(chunks.size())));
        if (!layout.changed.contains(pick)) {
            layout.changed.insert(pick);
            const qint64 start = pick.second * ChunkSize;
            layout.changedBytes += std::min(ChunkSize, layout.fileSizes.at(pick.first) - start);
        }
    }
    return layout;
}

bool writeTree(const QString &dir, const Layout &layout, bool second, const QString &version)
{
    QDir().mkpath(dir + "/PowerKestrafen_Data");
    QDir().mkpath(dir + "/versions");
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (int f = 0; f < layout.fileSizes.size(); ++f) {
        QFile out(QStringLiteral("%1/PowerKestrafen_Data/data%2.bin").arg(dir).arg(f, 3, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly))
            return false;
        const qint64 size = layout.fileSizes.at(f);
        for (qint64 c = 0; c * ChunkSize < size; ++c) {
            const qint64 length = std::min(ChunkSize, size - c * ChunkSize);
            const bool differs = second && layout.changed.contains(qMakePair(f, c));
            fillChunk(buffer.data(), length, f, c, differs ? 0xabcdef : 0);
            if (out.write(buffer.constData(), length) != length)
                return false;
        }
    }
    QFile exe(dir + "/PowerKestrafen.exe");
    QFile versionFile(dir + "/versions/PowerKestrafen_versions.dll");
    return exe.open(QIODevice::WriteOnly) && exe.write("MZ game program") > 0 && versionFile.open(QIODevice::WriteOnly)
        && versionFile.write(version.toUtf8()) > 0;
}

// Serves "<ContentPath><hash>/<path>" from the build folders over plain HTTP
// with keep-alive, on its own thread so that serving and fetching do not share
// one event loop. Counts body bytes and requests.
class BuildServer : public QObject
{
public:
    std::atomic<qint64> bodyBytes{0};
    std::atomic<int> requests{0};

    explicit BuildServer(QHash<QByteArray, QString> builds) : m_builds(std::move(builds)) {}

    quint16 start()
    {
        moveToThread(&m_thread);
        m_thread.start();
        quint16 port = 0;
        QMetaObject::invokeMethod(this, [this, &port] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost, 0);
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection())
                    serve(socket);
            });
            port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
        return port;
    }

    void stop()
    {
        QThread *home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(this, [this, home] {
            delete m_server;
            m_server = nullptr;
            moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            pending->append(socket->readAll());
            qsizetype end;
            while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = pending->left(end);
                pending->remove(0, end + 4);
                answer(socket, head.left(head.indexOf("\r\n")));
            }
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &requestLine)
    {
        ++requests;
        const QList<QByteArray> parts = requestLine.split(' ');
        const QString path = parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
        const QString prefix = QLatin1String(GameContentUpdate::ContentPath);
        QByteArray body;
        bool found = false;
        if (parts.value(0) == "GET" && path.startsWith(prefix)) {
            const QString rest = path.mid(prefix.size());
            const QString folder = m_builds.value(rest.section('/', 0, 0).toLatin1());
            const QString relative = rest.section('/', 1);
            if (!folder.isEmpty() && !relative.contains(QLatin1String(".."))) {
                QFile file(folder + '/' + relative);
                if (file.open(QIODevice::ReadOnly)) {
                    body = file.readAll();
                    found = true;
                }
            }
        }
        const QByteArray status = found ? "200 OK" : "404 Not Found";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body);
        bodyBytes += body.size();
    }

    QHash<QByteArray, QString> m_builds;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
};

GameContentSource sourceFor(quint16 port, const ContentBuild::Result &build)
{
    GameContentSource source;
    source.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1%2%3/")
                              .arg(port)
                              .arg(QLatin1String(GameContentUpdate::ContentPath), QString::fromLatin1(build.manifestSha256)));
    source.sha256 = build.manifestSha256;
    return source;
}

// Relative path -> SHA-256 of every regular file (the content marker aside).
QHash<QString, QByteArray> treeDigests(const QString &dir)
{
    QHash<QString, QByteArray> digests;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(dir).relativeFilePath(path);
        if (relative != QLatin1String(GameContentUpdate::MarkerFileName))
            digests.insert(relative, Sha256::hashFile(path).value_or(QByteArray()));
    }
    return digests;
}

// The update's time against the full download's, at most.
constexpr double UpdateGoal = 0.05;

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString joined(const QList<qint64> &values)
{
    QStringList parts;
    for (const qint64 value : values)
        parts << QString::number(value);
    return parts.join(QLatin1String(", "));
}

QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / double(MiB), 'f', 2) + QStringLiteral(" MiB");
}

void line(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Bytes of the chunks that the second build has and the first has not: what
// an update has to fetch at the least (each distinct chunk once).
qint64 newChunkBytes(const ContentBuild::Result &first, const ContentBuild::Result &second)
{
    ContentManifest a;
    ContentManifest b;
    try {
        a = GameContentUpdate::parseContentManifest(first.manifest, first.manifestSha256, first.version);
        b = GameContentUpdate::parseContentManifest(second.manifest, second.manifestSha256, second.version);
    } catch (const GameContentError &error) {
        line(QStringLiteral("bench_contentupdate: %1").arg(error.message()));
        return -1;
    }
    QSet<QByteArray> counted;
    qint64 bytes = 0;
    for (const ContentFileEntry &file : b.files) {
        for (qsizetype i = 0; i < file.chunks.size(); ++i) {
            const QByteArray &hash = file.chunks.at(i);
            if (a.chunkLocations.contains(hash) || counted.contains(hash))
                continue;
            counted.insert(hash);
            bytes += std::min(ChunkSize, file.size - qint64(i) * ChunkSize);
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Incremental content update against a full download."));
    parser.addHelpOption();
    const QCommandLineOption dirOption("dir", "Work folder (default: a temporary folder).", "FOLDER");
    const QCommandLineOption sizeOption("size-mib", "Size of the game build in MiB (default 1024).", "N", "1024");
    const QCommandLineOption filesOption("files", "Number of data files (default 32).", "N", "32");
    const QCommandLineOption changeOption("change-percent", "Share of chunks that change (default 1).", "P", "1");
    const QCommandLineOption keepOption("keep", "Keep the work folder.");
    const QCommandLineOption threadsOption("threads", "Workers hashing installed files (default: one per core).",
                                           "N", "0");
    const QCommandLineOption runsOption("runs", "Incremental updates to time, back and forth (default 6).", "N", "6");
    const QCommandLineOption fullRunsOption("full-runs", "Full downloads to time (default 3).", "N", "3");
    parser.addOptions({dirOption, sizeOption, filesOption, changeOption, threadsOption, runsOption, fullRunsOption,
                       keepOption});
    parser.process(app);

    const qint64 totalBytes = parser.value(sizeOption).toLongLong() * MiB;
    const int files = std::max(1, parser.value(filesOption).toInt());
    const double percent = parser.value(changeOption).toDouble();
    const int threads = std::max(0, parser.value(threadsOption).toInt());
    const int cores = QThread::idealThreadCount();
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int fullRuns = std::max(1, parser.value(fullRunsOption).toInt());
    if (totalBytes <= 0 || percent <= 0 || percent > 100) {
        line(QStringLiteral("bench_contentupdate: invalid size or change share"));
        return 2;
    }

    std::unique_ptr<QTemporaryDir> temporary;
    QString work = parser.value(dirOption);
    if (work.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        temporary->setAutoRemove(!parser.isSet(keepOption));
        work = temporary->path();
    }
    QDir().mkpath(work);
    work = QDir(work).absolutePath();

    const Layout layout = makeLayout(totalBytes, files, percent);
    line(QStringLiteral("cores: %1, workers: %2").arg(cores).arg(threads > 0 ? std::min(threads, cores) : cores));
    line(QStringLiteral("build: %1 in %2 files, %3 of %4 chunks changed (%5)")
             .arg(mib(totalBytes))
             .arg(files)
             .arg(layout.changed.size())
             .arg((totalBytes + ChunkSize - 1) / ChunkSize)
             .arg(mib(layout.changedBytes)));

    QElapsedTimer clock;
    clock.start();
    const QString game = work + "/game/PowerKestrafen";
    const QString second = work + "/src-second";
    if (!writeTree(game, layout, false, "1.0.0") || !writeTree(second, layout, true, "1.1.0")) {
        line(QStringLiteral("bench_contentupdate: cannot write the trees in %1").arg(work));
        return 1;
    }
    const ContentBuild::Result buildA = ContentBuild::build(game, work + "/build-first", "1.0.0");
    const ContentBuild::Result buildB = ContentBuild::build(second, work + "/build-second", "1.1.0");
    if (!buildA.ok || !buildB.ok) {
        line(QStringLiteral("bench_contentupdate: content build failed: %1%2").arg(buildA.error, buildB.error));
        return 1;
    }
    // The installed first build carries its content marker, as after a full install.
    QFile marker(game + '/' + QLatin1String(GameContentUpdate::MarkerFileName));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(buildA.manifest) != buildA.manifest.size())
        return 1;
    marker.close();
    line(QStringLiteral("prepared in %1 s (manifest %2 bytes)").arg(clock.elapsed() / 1000.0, 0, 'f', 1).arg(buildB.manifest.size()));

    BuildServer server({{buildA.manifestSha256, work + "/build-first"}, {buildB.manifestSha256, work + "/build-second"}});
    const quint16 port = server.start();
    const GameContentSource sourceA = sourceFor(port, buildA);
    const GameContentSource sourceB = sourceFor(port, buildB);
    const std::atomic<bool> never{false};
    const QHash<QString, QByteArray> expectedB = treeDigests(second);
    const QHash<QString, QByteArray> expectedA = treeDigests(game);

    // Incremental updates of the installed build, back and forth between the
    // two builds (each way changes the same chunks), timed one by one.
    QList<qint64> updateTimes;
    qint64 updateBytes = 0;
    int updateRequests = 0;
    bool updateExact = true;
    for (int run = 0; run < runs; ++run) {
        const bool forward = run % 2 == 0;
        // A player's installed files were last written long before an
        // update; files the previous run wrote just now would be read back
        // whole after patching, a path no player's update takes.
        if (run > 0)
            QThread::msleep(2 * GameContentUpdate::RecentChangeNs / 1000000);
        clock.restart();
        const InstallResult update = forward
            ? GameContentUpdate::install(game, "1.1.0", sourceB, sourceA, never, {}, {}, {}, threads)
            : GameContentUpdate::install(game, "1.0.0", sourceA, sourceB, never, {}, {}, {}, threads);
        updateTimes << clock.elapsed();
        const qint64 bytes = server.bodyBytes.exchange(0);
        const int requests = server.requests.exchange(0);
        if (!update.success) {
            line(QStringLiteral("incremental update failed: %1").arg(update.message));
            server.stop();
            return 1;
        }
        if (run == 0) {
            updateBytes = bytes;
            updateRequests = requests;
        }
        // The last update each way is checked file by file.
        if (run >= runs - 2)
            updateExact = updateExact && treeDigests(game) == (forward ? expectedB : expectedA);
    }

    // Full downloads of the second build into an empty folder, same server.
    QList<qint64> fullTimes;
    qint64 fullBytes = 0;
    int fullRequests = 0;
    bool fullExact = true;
    for (int run = 0; run < fullRuns; ++run) {
        const QString fresh = work + "/fresh/PowerKestrafen";
        QDir(work + "/fresh").removeRecursively();
        QDir().mkpath(fresh);
        clock.restart();
        const InstallResult full = GameContentUpdate::install(fresh, "1.1.0", sourceB, {}, never, {}, {}, {}, threads);
        fullTimes << clock.elapsed();
        fullBytes = server.bodyBytes.exchange(0);
        fullRequests = server.requests.exchange(0);
        if (!full.success) {
            line(QStringLiteral("full download failed: %1").arg(full.message));
            server.stop();
            return 1;
        }
        if (run == fullRuns - 1)
            fullExact = treeDigests(fresh) == expectedB;
        QDir(work + "/fresh").removeRecursively();
    }
    server.stop();

    const qint64 updateMs = median(updateTimes);
    const qint64 fullMs = median(fullTimes);
    // The data chunks changed on purpose, and the version file besides.
    const qint64 changedBytes = newChunkBytes(buildA, buildB);
    const qint64 allowance = changedBytes + buildB.manifest.size();
    line(QString());
    line(QStringLiteral("incremental update: fetched %1 (%2 bytes) in %3 requests; %4 ms median of %5 (%6)")
             .arg(mib(updateBytes))
             .arg(updateBytes)
             .arg(updateRequests)
             .arg(updateMs)
             .arg(updateTimes.size())
             .arg(joined(updateTimes)));
    line(QStringLiteral("  changed chunks:   %1 (%2 bytes) + manifest %3 bytes = %4 bytes")
             .arg(mib(changedBytes))
             .arg(changedBytes)
             .arg(buildB.manifest.size())
             .arg(allowance));
    line(QStringLiteral("  fetched / changed: %1 ; target met: %2 ; tree matches: %3")
             .arg(double(updateBytes) / double(std::max<qint64>(1, changedBytes)), 0, 'f', 3)
             .arg(updateBytes <= allowance ? "yes" : "NO")
             .arg(updateExact ? "yes" : "NO"));
    line(QStringLiteral("full download:      fetched %1 (%2 bytes) in %3 requests; %4 ms median of %5 (%6) ; "
                        "tree matches: %7")
             .arg(mib(fullBytes))
             .arg(fullBytes)
             .arg(fullRequests)
             .arg(fullMs)
             .arg(fullTimes.size())
             .arg(joined(fullTimes))
             .arg(fullExact ? "yes" : "NO"));
    line(QStringLiteral("update / full:      bytes %1 %, time %2 %")
             .arg(100.0 * double(updateBytes) / double(std::max<qint64>(1, fullBytes)), 0, 'f', 2)
             .arg(100.0 * double(updateMs) / double(std::max<qint64>(1, fullMs)), 0, 'f', 1));
    {
        const double ratio = double(updateMs) / double(std::max<qint64>(1, fullMs));
        const bool met = ratio <= UpdateGoal;
        line(QStringLiteral("  goal update time / full download: %1, goal <= %2: %3")
                 .arg(ratio, 0, 'f', 3)
                 .arg(UpdateGoal, 0, 'f', 2)
                 .arg(met ? QStringLiteral("goal met")
                          : QStringLiteral("goal missed (%1 % off)").arg(100.0 * (ratio / UpdateGoal - 1.0), 0, 'f', 0)));
    }
    if (temporary && parser.isSet(keepOption))
        line(QStringLiteral("work folder kept: %1").arg(work));
    return updateBytes <= allowance && updateExact && fullExact ? 0 : 1;
}
