// The offline command queue: its sealed file per user, the refusal of files
// that were tampered with or belong to someone else, atomic replacement that
// keeps the previous state on failure, and its limits.
#include "controller/sessionprotection.h"
#include "nodeeditortestsupport.h"

#include <QTest>

using namespace NodeEditorTest;
using Probe = NodeEditorLocalServerProbe;

// Drives the offline queue of NodeEditorLocalServer through enqueue, save and load, and compares
// what it holds in memory, what lies on disk and what offlineQueueChanged reports. A test sets the
// user scope first, because the path of the queue file depends on it, then queues commands or
// writes a sealed document by hand, and often loads the file in a second server object that plays
// a later session. The tests share one temporary folder with the sealing keys, while init removes
// the queue files, so no test builds on the queue of another.
class tst_NodeEditorOfflineQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileIsSealedAndReadBack();
    void refusedFiles_data();
    void refusedFiles();
    void failedSaveKeepsPreviousState_data();
    void failedSaveKeepsPreviousState();
    void newerCommandReplacesItsKey();
    void queueLimit();
    void liveSlotHasNoPlace();
    void loadDropsCommandsOutOfTime_data();
    void loadDropsCommandsOutOfTime();
    void loadKeepsTheFirst256();
    void emptyQueueIsSaved();
    void interruptedSaveFallsBackToPrevious();

private:
    // Writes a file the way the queue does, with the given document.
    void writeQueueFile(NodeEditorLocalServer &server, const QJsonObject &document);
    // Gives the unsealed document, or an empty object when the file is absent, so a caller that
    // expects zero entries must also check that the array is there.
    QJsonObject readQueueFile(NodeEditorLocalServer &server);

    // Holds the key folders and the blocker file of the sealing test; it lives as long as the test
    // object, so keys made by one test are still there for the next.
    QTemporaryDir m_dir;
};

// Qt Test runs this once before the tests, and a failed check here keeps them from running at all,
// so nothing goes on without the temporary folder.
void tst_NodeEditorOfflineQueue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolate(m_dir);
}

// Runs before each test and each data row. Both the key folder and the queue folder are put back
// here rather than at the end of a test, since a failed QVERIFY leaves a test early.
void tst_NodeEditorOfflineQueue::init()
{
    // The "sealing fails" row ends with the key folder pointing below a plain file; without this
    // line the rows after it could not seal anything.
    DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NodeEditor");
    QDir(folder).removeRecursively();
    // The "folder cannot be made" row leaves a plain file under this name, which removeRecursively
    // does not touch because it is no folder. In the usual case the path is already gone and the
    // failed removal is ignored.
    QFile::remove(folder);
}

// Needs the user scope set on the server, since that decides the path. Content the queue itself
// would not write, such as another schema number, can be sealed this way, so a test gets past the
// seal and reaches the checks on the document.
void tst_NodeEditorOfflineQueue::writeQueueFile(NodeEditorLocalServer &server, const QJsonObject &document)
{
    const QString path = server.offlineQueueFilePath();
    // init has removed the queue folder, so a test that writes a file before any enqueue needs it
    // made here.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(protectSessionData(toCompactJson(document)));
}

// Unseals with the key folder set at the time of the call. Text that does not parse as a JSON
// object also ends as an empty object, because QJsonDocument gives one for a null document.
QJsonObject tst_NodeEditorOfflineQueue::readQueueFile(NodeEditorLocalServer &server)
{
    QFile file(server.offlineQueueFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(unprotectSessionData(file.readAll())).object();
}

void tst_NodeEditorOfflineQueue::fileIsSealedAndReadBack()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    QJsonObject input = command(QStringLiteral("c1"));
    // A number put in on purpose: the stored command must have lost createdAt and carry a queuedAt
    // text instead, which is checked further down.
    input.insert(QStringLiteral("createdAt"), 1700000000);
    input.insert(QStringLiteral("saveId"), QStringLiteral("save-secret-value"));
    // The queue takes commands in the form the bridge's check gives them.
    QVERIFY(NodeEditorLocalServer::validateDeviceCommand(input, &input, nullptr));
    QString error;
    QVERIFY2(Probe::enqueue(server, input, &error), qPrintable(error));

    const QString path = server.offlineQueueFilePath();
    // The name is the SHA-256 of the user scope in hexadecimal plus ".bin", so each user gets a
    // separate file and the plain user ID does not appear in the folder listing.
    QCOMPARE(QFileInfo(path).fileName(),
             QString::fromLatin1(Sha256::hashHex(QByteArrayLiteral("1001"))) + QStringLiteral(".bin"));
    QVERIFY(path.contains(QStringLiteral("/NodeEditor/offline/")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Base64 text of a sealed blob: nothing of the command shows through.
    QVERIFY(!stored.contains("save-secret-value"));
    QVERIFY(!QByteArray::fromBase64(stored).contains("save-secret-value"));
    // fromBase64 skips characters outside the alphabet, so decoding alone proves little. Getting
    // the same bytes back after encoding again shows that the file holds nothing but the Base64
    // text, without line breaks or a trailing newline.
    QCOMPARE(QByteArray::fromBase64(stored).toBase64(), stored);
    // Masks out two bits, reading by the group and by others, and expects neither; the owner's
    // bits do not matter here.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    const QJsonObject document = readQueueFile(server);
    QCOMPARE(document.value(QStringLiteral("schema")).toInt(), 1);
    QCOMPARE(document.value(QStringLiteral("userScope")).toString(), QStringLiteral("1001"));
    const QJsonObject queued = document.value(QStringLiteral("commands")).toArray().at(0).toObject();
    QVERIFY(!queued.contains(QStringLiteral("createdAt")));
    // The closing Z marks the time as UTC, so its age does not depend on the time zone of the
    // machine that reads it.
    QVERIFY(queued.value(QStringLiteral("queuedAt")).toString().endsWith(QLatin1Char('Z')));

    // A later session of the same user reads it back.
    NodeEditorLocalServer next;
    Probe::setUserScope(next, QStringLiteral("1001"));
    // The spy has to exist before the load, as the signal is expected from that call.
    QSignalSpy changed(&next, &NodeEditorLocalServer::offlineQueueChanged);
    Probe::load(next);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    // The key joins five parts with bars and leaves out the command ID. Comparing the whole object
    // shows that the load changes no field, queuedAt included.
    QCOMPARE(Probe::offlineQueue(next).value(QStringLiteral("m1|s1|2|QF-1|switch.position")), queued);
}

// Each row names one kind of damage, applied by refusedFiles to a file that a real enqueue wrote.
// The expected outcome is the same for the five rows, so no column for it is needed.
void tst_NodeEditorOfflineQueue::refusedFiles_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("one byte changed") << QStringLiteral("tamper");
    QTest::newRow("another user's file") << QStringLiteral("user");
    QTest::newRow("later schema") << QStringLiteral("schema");
    QTest::newRow("sealed with another key") << QStringLiteral("key");
    QTest::newRow("not Base64") << QStringLiteral("garbage");
}

void tst_NodeEditorOfflineQueue::refusedFiles()
{
    QFETCH(QString, damage);
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    // Starts from a file the queue wrote itself, so the damage that follows is the one reason left
    // for a refusal.
    QVERIFY(Probe::enqueue(server, command(QStringLiteral("c1")), nullptr));
    const QString path = server.offlineQueueFilePath();

    QJsonObject document = readQueueFile(server);
    if (damage == QLatin1String("user")) {
        // The file keeps the name belonging to 1001 while its content says 1002, so the scope
        // inside the sealed document has to be compared, not just the file name.
        document.insert(QStringLiteral("userScope"), QStringLiteral("1002"));
        writeQueueFile(server, document);
    } else if (damage == QLatin1String("schema")) {
        document.insert(QStringLiteral("schema"), 2);
        writeQueueFile(server, document);
    } else if (damage == QLatin1String("key")) {
        // Seals the unchanged document with a key from a second folder and then switches back, so
        // that the load below tries the usual key on it.
        DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("other-keys")));
        writeQueueFile(server, document);
        DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("keys")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == QLatin1String("tamper")) {
            QByteArray raw = QByteArray::fromBase64(bytes);
            // Flips the lowest bit of the middle byte, so 0x41 would become 0x40. Length and
            // Base64 form stay valid, which leaves the seal itself to notice the change.
            raw[raw.size() / 2] = char(raw.at(raw.size() / 2) ^ 0x01);
            bytes = raw.toBase64();
        } else {
            bytes = "not a queue";
        }
        // After readAll the position is at the old end. Shrinking the file makes Qt move it back
        // to 0, so the write leaves no gap of zero bytes in front.
        file.resize(0);
        file.write(bytes);
    }
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // Taken after the damage and before the load, as the reference for the check that loading does
    // not rewrite a refused file.
    const QByteArray onDisk = before.readAll();
    before.close();

    NodeEditorLocalServer next;
    Probe::setUserScope(next, QStringLiteral("1001"));
    QSignalSpy changed(&next, &NodeEditorLocalServer::offlineQueueChanged);
    Probe::load(next);
    QVERIFY(Probe::offlineQueue(next).isEmpty());
    // A refused file still gives one signal, with count 0, so a listener hears of the empty queue
    // as it would of a filled one.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 0);
    // The load leaves the file alone; only the next save replaces it.
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), onDisk);
}

// Pairs a way to make saving fail with the exact text the caller must get; each text belongs to a
// different step of the save, so a failure at the wrong step does not pass.
void tst_NodeEditorOfflineQueue::failedSaveKeepsPreviousState_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("sealing fails") << QStringLiteral("seal") << QStringLiteral("无法加密离线控制队列");
    QTest::newRow("previous version cannot be kept") << QStringLiteral("previous")
                                                     << QStringLiteral("无法保留离线控制队列的上一版本");
    QTest::newRow("folder cannot be made") << QStringLiteral("folder") << QStringLiteral("无法创建离线控制队列目录");
}

// Records queue and file, makes the save fail, and expects both as they were, with no signal and
// no temporary file left. In the folder row nothing can be queued beforehand, so the recorded
// state is an empty queue and no file.
void tst_NodeEditorOfflineQueue::failedSaveKeepsPreviousState()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    const QString path = server.offlineQueueFilePath();
    if (failure == QLatin1String("folder")) {
        // A plain file stands where the queue folders belong.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(QDir().mkpath(base));
        QFile blocker(base + QStringLiteral("/NodeEditor"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(Probe::enqueue(server, command(QStringLiteral("c1")), nullptr));
    }
    const QHash<QString, QJsonObject> before = Probe::offlineQueue(server);
    QFile file(path);
    QByteArray onDisk;
    // Stays empty when there is no file to open, and that emptiness selects the branch after the
    // failed enqueue.
    if (file.open(QIODevice::ReadOnly))
        onDisk = file.readAll();
    file.close();

    if (failure == QLatin1String("seal")) {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // No folder can be made below a plain file, so no key can be stored or read there. The
        // first command was sealed before this switch.
        DataProtection::setDefaultKeyFolder(m_dir.filePath(QStringLiteral("blocker/keys")));
    } else if (failure == QLatin1String("previous")) {
        // A folder with content where the previous version would go.
        QVERIFY(QDir().mkpath(path + QStringLiteral(".previous/inside")));
    }

    QSignalSpy changed(&server, &NodeEditorLocalServer::offlineQueueChanged);
    QString error;
    // The same key as the queued command, which must come back.
    QVERIFY(!Probe::enqueue(server, command(QStringLiteral("c2")), &error));
    QCOMPARE(error, message);
    // Compares the whole queue, so it is not enough to take c2 out again; c1, which it displaced
    // under the same key, has to be back with its fields unchanged.
    QCOMPARE(Probe::offlineQueue(server), before);
    QCOMPARE(changed.size(), 0);
    if (onDisk.isEmpty()) {
        QVERIFY(!QFileInfo(path).isFile());
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), onDisk);
        file.close();
    }
    // The temporary names start with a dot, which counts as hidden on Unix, so without
    // QDir::Hidden the list would be empty whatever was left behind.
    const QStringList leftovers = QDir(QFileInfo(path).absolutePath())
                                      .entryList(QStringList{QStringLiteral(".node-editor-offline-*")},
                                                 QDir::Files | QDir::Hidden);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u',')));
}

// The two commands differ in ID and value but agree in the parts that make the key, so the second
// takes the place of the first in memory and in the file, and the pending count stays 1.
void tst_NodeEditorOfflineQueue::newerCommandReplacesItsKey()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    QVERIFY(Probe::enqueue(server, command(QStringLiteral("c1"), QStringLiteral("QF-1"), QStringLiteral("switch.position"),
                                           QStringLiteral("open")),
                           nullptr));
    QVERIFY(Probe::enqueue(server, command(QStringLiteral("c2"), QStringLiteral("QF-1"), QStringLiteral("switch.position"),
                                           QStringLiteral("close")),
                           nullptr));
    QCOMPARE(Probe::offlineQueue(server).size(), 1);
    const QJsonArray stored = readQueueFile(server).value(QStringLiteral("commands")).toArray();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value(QStringLiteral("commandId")).toString(), QStringLiteral("c2"));
    QCOMPARE(server.pendingOfflineCommandCount(), 1);
}

void tst_NodeEditorOfflineQueue::queueLimit()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Fills the queue in memory with D0 to D255, 256 different keys, so that a single save is
    // needed. Going past enqueue means queuedAt has to be set by hand.
    for (int i = 0; i < 256; ++i) {
        QJsonObject queued = command(QStringLiteral("c%1").arg(i), QStringLiteral("D%1").arg(i));
        queued.insert(QStringLiteral("queuedAt"), now);
        Probe::insertQueued(server, NodeEditorLocalServer::commandContextKey(queued), queued);
    }
    QVERIFY(Probe::save(server, nullptr));
    QFile file(server.offlineQueueFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();

    QString error;
    // D-new would be the 257th key. The refusal must come with the file byte for byte as it was.
    QVERIFY(!Probe::enqueue(server, command(QStringLiteral("new"), QStringLiteral("D-new")), &error));
    QCOMPARE(error, QStringLiteral("离线控制队列已达 256 条上限，请先进入游戏应用已保存命令"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), onDisk);
    file.close();

    // A command for one of the queued keys still replaces it.
    QVERIFY(Probe::enqueue(server, command(QStringLiteral("again"), QStringLiteral("D7")), &error));
    QCOMPARE(Probe::offlineQueue(server).size(), 256);
    QCOMPARE(Probe::offlineQueue(server).value(QStringLiteral("m1|s1|2|D7|switch.position"))
                 .value(QStringLiteral("commandId")).toString(),
             QStringLiteral("again"));
}

// The same command without the last argument is accepted in newerCommandReplacesItsKey, so the -1
// alone causes the refusal.
void tst_NodeEditorOfflineQueue::liveSlotHasNoPlace()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    QString error;
    QVERIFY(!Probe::enqueue(server, command(QStringLiteral("c1"), QStringLiteral("QF-1"), QStringLiteral("switch.position"),
                                            QStringLiteral("open"), -1),
                            &error));
    QCOMPARE(error, QStringLiteral("离线命令缺少稳定设备 ID 或 capability"));
    // init removed the folder, so a file found here could only come from the refused call.
    QVERIFY(!QFileInfo::exists(server.offlineQueueFilePath()));
}

void tst_NodeEditorOfflineQueue::loadDropsCommandsOutOfTime_data()
{
    QTest::addColumn<qint64>("offsetSecs"); // queuedAt relative to now
    QTest::addColumn<bool>("kept");
    // A margin keeps the border rows clear of the moment the load reads the clock.
    QTest::newRow("30 days and 1 s old") << qint64(-2592001) << false;
    // 30 days are 30 x 86400 = 2592000 s. This command is 2591995 s old when written, which leaves
    // 5 s for the load to happen before it would cross the border. The row above needs no margin,
    // as time only makes it older.
    QTest::newRow("just under 30 days old") << qint64(-2592000 + 5) << true;
    // Written 306 s ahead, it is still more than 300 s ahead if up to 5 s pass before the load.
    // The row below starts at 295 s and only comes nearer to the present.
    QTest::newRow("301 s ahead") << qint64(301 + 5) << false;
    QTest::newRow("just under 300 s ahead") << qint64(300 - 5) << true;
}

void tst_NodeEditorOfflineQueue::loadDropsCommandsOutOfTime()
{
    QFETCH(qint64, offsetSecs);
    QFETCH(bool, kept);
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    // A command that is kept in each row, so a count of 1 means that just the other one was
    // dropped and not that the whole file was refused.
    QJsonObject fresh = command(QStringLiteral("fresh"), QStringLiteral("A"));
    fresh.insert(QStringLiteral("queuedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QJsonObject probe = command(QStringLiteral("probe"), QStringLiteral("B"));
    probe.insert(QStringLiteral("queuedAt"),
                 QDateTime::currentDateTimeUtc().addSecs(offsetSecs).toString(Qt::ISODateWithMs));
    writeQueueFile(server, QJsonObject{{QStringLiteral("schema"), 1},
                                       {QStringLiteral("userScope"), QStringLiteral("1001")},
                                       {QStringLiteral("commands"), QJsonArray{fresh, probe}}});

    Probe::load(server);
    QCOMPARE(Probe::offlineQueue(server).size(), kept ? 2 : 1);
    // A dropped command is gone from the file too.
    QCOMPARE(readQueueFile(server).value(QStringLiteral("commands")).toArray().size(), kept ? 2 : 1);
}

void tst_NodeEditorOfflineQueue::loadKeepsTheFirst256()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QJsonArray commands;
    for (int i = 0; i < 300; ++i) {
        // Pads the number to three digits, so 7 gives D007 and 255 gives D255.
        QJsonObject queued = command(QStringLiteral("c%1").arg(i), QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')));
        queued.insert(QStringLiteral("queuedAt"), now);
        commands.append(queued);
    }
    writeQueueFile(server, QJsonObject{{QStringLiteral("schema"), 1},
                                       {QStringLiteral("userScope"), QStringLiteral("1001")},
                                       {QStringLiteral("commands"), commands}});
    Probe::load(server);
    const QHash<QString, QJsonObject> queue = Probe::offlineQueue(server);
    QCOMPARE(queue.size(), 256);
    // Positions count from 0, so D255 is the 256th command and the last one kept, and D256 is the
    // first one left out. An over-long file is cut and not refused.
    QVERIFY(queue.contains(QStringLiteral("m1|s1|2|D255|switch.position")));
    QVERIFY(!queue.contains(QStringLiteral("m1|s1|2|D256|switch.position")));
}

void tst_NodeEditorOfflineQueue::emptyQueueIsSaved()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    QVERIFY(Probe::save(server, nullptr));
    const QJsonObject document = readQueueFile(server);
    // A missing file would also give a size of 0 below; only the array itself proves that an empty
    // queue was written.
    QVERIFY(document.value(QStringLiteral("commands")).isArray());
    QCOMPARE(document.value(QStringLiteral("commands")).toArray().size(), 0);
}

void tst_NodeEditorOfflineQueue::interruptedSaveFallsBackToPrevious()
{
    NodeEditorLocalServer server;
    Probe::setUserScope(server, QStringLiteral("1001"));
    QVERIFY(Probe::enqueue(server, command(QStringLiteral("c1")), nullptr));
    // A save cut short between its renames: only the previous version is there.
    const QString path = server.offlineQueueFilePath();
    // Moves the file away from its own name, so the load finds nothing there and must turn to the
    // previous version, which is complete and sealed with the same key.
    QVERIFY(QFile::rename(path, path + QStringLiteral(".previous")));

    NodeEditorLocalServer next;
    Probe::setUserScope(next, QStringLiteral("1001"));
    Probe::load(next);
    QCOMPARE(Probe::offlineQueue(next).size(), 1);
}

// Creates a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_NodeEditorOfflineQueue)
#include "tst_nodeeditorofflinequeue.moc"
