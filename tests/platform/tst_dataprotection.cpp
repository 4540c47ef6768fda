/*
 * Seals byte strings with DataProtection and checks what unsealing gives back when the blob is
 * intact, altered, cut short, or opened under another key or entropy. init() hands each test
 * function and data row a new temporary directory, and keyFolder() names a folder in it that does
 * not exist yet, so the first protect() has to create both folder and key. Order matters in many
 * tests: they seal something first, so that a key exists, then change the blob, the key file or
 * the entropy and compare the error code.
 */
#include "platform/dataprotection.h"

#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Offsets of the blob layout, as documented in the header.
constexpr int MagicAt = 0;
// The magic takes bytes 0 to 3, so the version is the single byte after it.
constexpr int VersionAt = 4;
// The key id is eight bytes long, 5 to 12.
constexpr int KeyIdAt = 5;
// The nonce is twelve bytes long, 13 to 24.
constexpr int NonceAt = 13;
// The cipher text is as long as the plain text and a 16-byte tag follows it, so sealing nothing
// still gives 25 + 0 + 16 = 41 bytes.
constexpr int CipherAt = 25;

mode_t modeOf(const QString &path)
{
    // Zeroed so that a failed lstat() yields mode 0, which matches neither a regular file nor
    // 0600. lstat() also reports a symbolic link as itself, not as its target.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

} // namespace

class DataProtectionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void sealedBytesHideThePlainText();
    void keyFileIsPrivate();
    void tamperedBlobsAreRefused_data();
    void tamperedBlobsAreRefused();
    void truncatedBlobsAreRefused();
    void foreignAndMalformedBlobsAreRefused();
    void otherKeyIsRefused();
    void otherEntropyIsRefused();
    void unsealingNeverCreatesAKey();
    void exposedKeyIsReplacedAndOldBlobsAreLost();
    void linkedKeyFileIsRefused();
    void sealingFailsClosedWithoutKeyFolder();
    void sealingFailsClosedWhenTheKeyCannotBeWritten();
    void concurrentFirstUseAgreesOnOneKey();
    void entropyIsTheBuildSetting();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString keyFolder() const { return m_dir->filePath("appdata"); }
};

void DataProtectionTest::init()
{
    // The assignment destroys the previous directory object, which deletes its files, so no key
    // survives from one test or row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void DataProtectionTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    // An empty result is also what a refusal returns, so this row depends on ok() to tell success
    // from failure.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("session json") << QByteArray(R"({"username":"ann","launcherSessionToken":"tok-123"})");
    // The length is given because the constructor would otherwise stop at the first zero byte and
    // make an empty array.
    QTest::newRow("binary with zero bytes") << QByteArray("\0\1\2\0\xff", 5);
    QTest::newRow("one MiB") << QByteArray(1024 * 1024, 'k');
}

void DataProtectionTest::roundTrip()
{
    QFETCH(QByteArray, plain);
    const DataProtection dp(keyFolder());
    const DataProtectionResult sealed = dp.protect(plain);
    QVERIFY2(sealed.ok(), qPrintable(DataProtection::errorText(sealed.error)));
    QCOMPARE(sealed.data.size(), CipherAt + plain.size() + 16);
    const DataProtectionResult opened = dp.unprotect(sealed.data);
    QVERIFY2(opened.ok(), qPrintable(DataProtection::errorText(opened.error)));
    QCOMPARE(opened.data, plain);
    // A second object on the same folder shares the key.
    QCOMPARE(DataProtection(keyFolder()).unprotect(sealed.data).data, plain);
}

void DataProtectionTest::sealedBytesHideThePlainText()
{
    const DataProtection dp(keyFolder());
    const QByteArray secret("password=hunter2-hunter2");
    const QByteArray a = dp.protect(secret).data;
    const QByteArray b = dp.protect(secret).data;
    QVERIFY(!a.contains("hunter2"));
    QVERIFY(a != b);  // a fresh nonce every time
    QCOMPARE(a.left(4), QByteArray("TDPB"));
}

void DataProtectionTest::keyFileIsPrivate()
{
    const DataProtection dp(keyFolder());
    QVERIFY(dp.protect("x").ok());
    const mode_t mode = modeOf(dp.keyFilePath());
    QVERIFY(S_ISREG(mode));
    // The mask covers the setuid, setgid and sticky bits too, so a stray one fails the comparison
    // as well.
    QCOMPARE(mode & 07777, mode_t(0600));
    QCOMPARE(QFileInfo(dp.keyFilePath()).size(), qint64(DataProtection::KeySize));
    // Nothing but the key is left in the folder.
    QCOMPARE(QDir(keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { QFileInfo(dp.keyFilePath()).fileName() });
}

void DataProtectionTest::tamperedBlobsAreRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("error");
    QTest::newRow("magic") << MagicAt << int(DataProtectionError::Malformed);
    QTest::newRow("version") << VersionAt << int(DataProtectionError::UnsupportedVersion);
    // Offset 8, inside the id. The blob then looks sealed by another key, which has to be reported
    // as such and not as a broken tag.
    QTest::newRow("key id") << KeyIdAt + 3 << int(DataProtectionError::ForeignKey);
    QTest::newRow("nonce") << NonceAt + 5 << int(DataProtectionError::AuthenticationFailed);
    QTest::newRow("cipher text") << CipherAt + 2 << int(DataProtectionError::AuthenticationFailed);
    // The tag's place depends on the length of the plain text, so this row counts from the end.
    QTest::newRow("tag, last byte") << -1 << int(DataProtectionError::AuthenticationFailed);
}

void DataProtectionTest::tamperedBlobsAreRefused()
{
    QFETCH(int, offset);
    QFETCH(int, error);
    const DataProtection dp(keyFolder());
    QByteArray blob = dp.protect("the session record").data;
    QVERIFY(!blob.isEmpty());
    // The 18-byte text gives a blob of 25 + 18 + 16 = 59 bytes, so offset -1 becomes 58.
    const qsizetype at = offset < 0 ? blob.size() + offset : offset;
    // Flipping one bit changes the byte whatever its value; writing a fixed byte could by chance
    // match a random nonce or tag.
    blob[at] = char(blob.at(at) ^ 0x01);
    const DataProtectionResult r = dp.unprotect(blob);
    QCOMPARE(int(r.error), error);
    QVERIFY(r.data.isEmpty());
}

void DataProtectionTest::truncatedBlobsAreRefused()
{
    const DataProtection dp(keyFolder());
    const QByteArray blob = dp.protect("abcdefghij").data;
    // Ten bytes of text make a 51-byte blob, so n runs from 0 to 50 and cuts through the header,
    // the cipher text and the tag in turn.
    for (qsizetype n = 0; n < blob.size(); ++n) {
        const DataProtectionResult r = dp.unprotect(QByteArrayView(blob).first(n));
        QVERIFY2(!r.ok(), qPrintable(QString::number(n)));
        QVERIFY(r.data.isEmpty());
    }
    // Extra bytes after the tag break the tag as well.
    QVERIFY(!dp.unprotect(blob + "x").ok());
}

void DataProtectionTest::foreignAndMalformedBlobsAreRefused()
{
    const DataProtection dp(keyFolder());
    // With a key in place, the refusals below cannot come from a missing one.
    QVERIFY(dp.protect("make the key").ok());
    QCOMPARE(dp.unprotect(QByteArray()).error, DataProtectionError::Malformed);
    // 200 bytes is well above the 41-byte minimum, so the length is not what is wrong here.
    QCOMPARE(dp.unprotect(QByteArray(200, 'A')).error, DataProtectionError::Malformed);
    // Base64 text of a blob, not the blob: the wrapper decodes first.
    const QByteArray blob = dp.protect("x").data;
    // The magic "TDPB" turns into text starting with "VERQ", so the first four bytes no longer
    // match.
    QCOMPARE(dp.unprotect(blob.toBase64()).error, DataProtectionError::Malformed);
}

void DataProtectionTest::otherKeyIsRefused()
{
    const QByteArray blob = DataProtection(keyFolder()).protect("mine").data;
    const DataProtection other(m_dir->filePath("other-user"));
    // Gives the second folder a key of its own; without one the error would be KeyUnavailable, not
    // ForeignKey.
    QVERIFY(other.protect("theirs").ok());
    const DataProtectionResult r = other.unprotect(blob);
    QCOMPARE(r.error, DataProtectionError::ForeignKey);
    QVERIFY(r.data.isEmpty());
}

void DataProtectionTest::otherEntropyIsRefused()
{
    const QByteArray blob = DataProtection(keyFolder()).protect("sealed").data;
    QByteArray entropy = DataProtection::defaultEntropy();
    entropy[0] = char(entropy.at(0) ^ 0x20);
    // The key file is the same, so the key id still matches and the changed entropy shows up only
    // when the tag is checked.
    const DataProtectionResult r = DataProtection(keyFolder(), entropy).unprotect(blob);
    QCOMPARE(r.error, DataProtectionError::AuthenticationFailed);
    QVERIFY(r.data.isEmpty());
}

void DataProtectionTest::unsealingNeverCreatesAKey()
{
    const QByteArray blob = DataProtection(keyFolder()).protect("x").data;
    const DataProtection fresh(m_dir->filePath("fresh"));
    // A newly made key could not open an existing blob, so unsealing reports the missing key and
    // leaves the folder without one.
    QCOMPARE(fresh.unprotect(blob).error, DataProtectionError::KeyUnavailable);
    QVERIFY(!QFileInfo::exists(fresh.keyFilePath()));
}

void DataProtectionTest::exposedKeyIsReplacedAndOldBlobsAreLost()
{
    const DataProtection dp(keyFolder());
    const QByteArray blob = dp.protect("old").data;
    // A key others could read is no longer a secret.
    QCOMPARE(::chmod(QFile::encodeName(dp.keyFilePath()).constData(), 0644), 0);
    // The key bytes have not changed; the file mode alone causes the refusal.
    QCOMPARE(dp.unprotect(blob).error, DataProtectionError::KeyUnavailable);

    const DataProtectionResult fresh = dp.protect("new");
    QVERIFY(fresh.ok());
    QCOMPARE(modeOf(dp.keyFilePath()) & 07777, mode_t(0600));
    QCOMPARE(dp.unprotect(fresh.data).data, QByteArray("new"));
    // A usable key exists again, but the old blob carries the id of the replaced one, so the error
    // moves from KeyUnavailable to ForeignKey.
    QCOMPARE(dp.unprotect(blob).error, DataProtectionError::ForeignKey);

    // A damaged key (wrong size) is replaced the same way.
    QFile key(dp.keyFilePath());
    // Truncating in place keeps mode 0600, so the size is the only thing wrong with the key.
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    QCOMPARE(dp.unprotect(fresh.data).error, DataProtectionError::KeyUnavailable);
    QVERIFY(dp.protect("again").ok());
    QCOMPARE(QFileInfo(dp.keyFilePath()).size(), qint64(DataProtection::KeySize));
}

void DataProtectionTest::linkedKeyFileIsRefused()
{
    // A planted link could make the launcher seal with a key someone else knows.
    const DataProtection source(m_dir->filePath("source"));
    QVERIFY(source.protect("x").ok());
    QVERIFY(QDir().mkpath(keyFolder()));
    const DataProtection dp(keyFolder());
    // The target is a valid key with the right mode and size, which leaves the link itself as the
    // reason to refuse.
    QVERIFY(QFile::link(source.keyFilePath(), dp.keyFilePath()));
    const DataProtectionResult r = dp.protect("secret");
    QCOMPARE(r.error, DataProtectionError::KeyUnavailable);
    QVERIFY(r.data.isEmpty());
    // Unlike an exposed or damaged key, a link is not replaced: it stays where it is and sealing
    // fails.
    QVERIFY(QFileInfo(dp.keyFilePath()).isSymLink());
}

void DataProtectionTest::sealingFailsClosedWithoutKeyFolder()
{
    // Tests run as root, so an unwritable folder is one that cannot exist.
    const QString blocker = m_dir->filePath("blocker");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The parent is a regular file, so creating a folder below it fails even for root.
    const DataProtection dp(blocker + "/appdata");
    const DataProtectionResult r = dp.protect("password");
    QCOMPARE(r.error, DataProtectionError::KeyUnavailable);
    QVERIFY(r.data.isEmpty());
    QVERIFY(!DataProtection(QString()).protect("password").ok());
    QVERIFY(!DataProtection::errorText(r.error).isEmpty());
}

void DataProtectionTest::sealingFailsClosedWhenTheKeyCannotBeWritten()
{
    const DataProtection dp(keyFolder());
    DataProtectionResult r;
    {
        // The limit applies to the whole process, so it is confined to this block; the last
        // protect() below has to write a full key.
        FileSizeLimit diskFull(8);
        QVERIFY(diskFull.isActive());
        r = dp.protect("password");
    }
    QCOMPARE(r.error, DataProtectionError::KeyUnavailable);
    QVERIFY(r.data.isEmpty());
    // No half-written key is left to be trusted later.
    QVERIFY(QDir(keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The same object works once there is room again, so a failed attempt must not be remembered.
    QVERIFY(dp.protect("password").ok());
}

void DataProtectionTest::concurrentFirstUseAgreesOnOneKey()
{
    const QString folder = keyFolder();
    constexpr int Threads = 8;
    // Sized before the threads start, so each writes its own element without a lock and nothing is
    // reallocated under them.
    std::vector<QByteArray> blobs(Threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < Threads; ++i)
        workers.emplace_back([&, i] { blobs[size_t(i)] = DataProtection(folder).protect(QByteArray::number(i)).data; });
    for (auto &w : workers)
        w.join();
    const DataProtection dp(folder);
    // All eight blobs must open with the key that ended up on disk. A thread that sealed with a
    // key later overwritten would give a foreign blob and empty data here.
    for (int i = 0; i < Threads; ++i)
        QCOMPARE(dp.unprotect(blobs[size_t(i)]).data, QByteArray::number(i));
}

void DataProtectionTest::entropyIsTheBuildSetting()
{
    const QByteArray entropy = DataProtection::defaultEntropy();
    QCOMPARE(entropy.size(), DataProtection::EntropySize);
    // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
    // unsigned they fail the upper one.
    for (const char c : entropy)
        QVERIFY(c >= 0x20 && c < 0x7f);
}

QTEST_GUILESS_MAIN(DataProtectionTest)
#include "tst_dataprotection.moc"
