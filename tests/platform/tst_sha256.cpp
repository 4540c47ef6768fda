/*
 * Checks the SHA-256 code against fixed digests, against its own one-shot result and against the
 * sha256sum program. The fixed vectors anchor the static hash functions. The incremental,
 * repeated-read and reset cases then use those functions as their reference, so a failing vector
 * makes their results meaningless too. File hashing is compared with the outside tool, and its
 * failures are checked through the empty optional and the error text.
 */
#include "platform/sha256.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class Sha256Test : public QObject
{
    Q_OBJECT

private slots:
    void knownVectors_data();
    void knownVectors();
    void incrementalMatchesOneShot_data();
    void incrementalMatchesOneShot();
    void resultDoesNotEndTheHash();
    void resetStartsOver();
    void fileMatchesSha256sum();
    void fileErrors();
};

void Sha256Test::knownVectors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    // FIPS 180-2 examples.
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("448 bits") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                              << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    QTest::newRow("million a") << QByteArray(1000000, 'a')
                               << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void Sha256Test::knownVectors()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    QCOMPARE(Sha256::hashHex(input), digest);
    // The raw form is half as long as the hex one: 64 hex digits decode to 32 bytes.
    QCOMPARE(Sha256::hash(input), QByteArray::fromHex(digest));
    QCOMPARE(Sha256::hash(input).size(), Sha256::DigestSize);
}

void Sha256Test::incrementalMatchesOneShot_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("one byte") << 1;
    QTest::newRow("63 bytes, across block edges") << 63;
    QTest::newRow("64 bytes") << 64;
    // 1048576 is more than the 100000 bytes of input, so the loop runs once and its slice is cut
    // to the data's size.
    QTest::newRow("whole at once") << (1 << 20);
}

void Sha256Test::incrementalMatchesOneShot()
{
    QFETCH(int, chunk);
    QByteArray data(100000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char &c : data)
        c = char(rng.bounded(256));
    Sha256 h;
    // The cap keeps the last slice inside the data, which sliced() requires. With 63-byte chunks,
    // 1587 full pieces cover 99981 bytes and the last one holds 19.
    for (qsizetype i = 0; i < data.size(); i += chunk)
        h.addData(QByteArrayView(data).sliced(i, qMin<qsizetype>(chunk, data.size() - i)));
    QVERIFY(h.isValid());
    QCOMPARE(h.result(), Sha256::hash(data));
    QCOMPARE(h.hexResult(), Sha256::hashHex(data));
    QCOMPARE(h.hexResult(), h.hexResult().toLower());
}

void Sha256Test::resultDoesNotEndTheHash()
{
    Sha256 h;
    h.addData("ab");
    QCOMPARE(h.hexResult(), Sha256::hashHex("ab"));
    // Reading twice must give the same digest: the final padding may not leak into the running
    // state, or the "c" added next would not yield the digest of "abc".
    QCOMPARE(h.hexResult(), Sha256::hashHex("ab"));
    h.addData("c");
    QCOMPARE(h.hexResult(), Sha256::hashHex("abc"));

    // The move has to carry the running state along; h is not used after it.
    Sha256 moved = std::move(h);
    QCOMPARE(moved.hexResult(), Sha256::hashHex("abc"));
}

void Sha256Test::resetStartsOver()
{
    Sha256 h;
    h.addData("something else");
    // If earlier input survived this, the digest would be that of "something elseabc".
    h.reset();
    h.addData("abc");
    QCOMPARE(h.hexResult(), Sha256::hashHex("abc"));
}

void Sha256Test::fileMatchesSha256sum()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (tool.isEmpty())
        QSKIP("sha256sum is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Several file blocks plus a ragged tail.
    const qsizetype size = 2 * Sha256::FileBlockSize + 12345;
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(11);
    // Fills whole 32-bit words, so up to three bytes at the end keep what the memory held. Both
    // sides hash the file as written, so their value does not matter.
    rng.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    const QString path = dir.filePath("package.zip");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), size);
    // Closing flushes QFile's buffer, so the tool started next sees the whole file.
    f.close();

    QProcess p;
    p.start(tool, { path });
    QVERIFY(p.waitForFinished(60000));
    // The tool prints the 64 hex digits first and the file name after them. The size check below
    // catches a run that printed nothing.
    const QByteArray expected = p.readAllStandardOutput().left(64);
    QCOMPARE(expected.size(), 64);

    QString error;
    const std::optional<QByteArray> digest = Sha256::hashFile(path, nullptr, &error);
    QVERIFY2(digest.has_value(), qPrintable(error));
    QCOMPARE(digest->toHex(), expected);
}

void Sha256Test::fileErrors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY(!Sha256::hashFile(dir.filePath("missing"), nullptr, &error).has_value());
    QVERIFY(!error.isEmpty());

    const QString path = dir.filePath("data");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1024, 'z'));
    f.close();
    // Set before the call, so the cancellation does not depend on timing.
    std::atomic_bool cancel { true };
    QVERIFY(!Sha256::hashFile(path, &cancel, &error).has_value());
    // The string still held the missing file's message before this call, so the match also shows
    // that it was replaced.
    QCOMPARE(error, QStringLiteral("cancelled"));
    cancel = false;
    QCOMPARE(Sha256::hashFile(path, &cancel)->toHex(), Sha256::hashHex(QByteArray(1024, 'z')));
}

QTEST_GUILESS_MAIN(Sha256Test)
#include "tst_sha256.moc"
