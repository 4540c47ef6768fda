/*
 * Checks the two layers that keep a sign-in on disk: sealing bytes into base64 text and back, and
 * turning credentials or a session into a JSON record and back. The layers are tested apart, so
 * the record tests work on plain JSON and need no key. Failure has one sign per layer: an empty
 * byte array from sealing or unsealing, and an empty optional from the record readers. The default
 * key folder is shared by the whole process, so init points it into a fresh temporary folder
 * before each test and cleanup resets it afterwards.
 */
#include "controller/sessionprotection.h"
#include "controller/sessionrecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class SessionStorageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyInputGivesEmptyOutput();
    void sealRoundTrip();
    void sealedTextIsBase64AndHidesThePlainText();
    void damagedTextIsRefused_data();
    void damagedTextIsRefused();
    void otherEntropyIsRefused();
    void otherUsersKeyIsRefused();
    void sealingFailsClosed();
    void credentialsRecordRoundTrip();
    void credentialsRecordReadsLeniently_data();
    void credentialsRecordReadsLeniently();
    void sessionRecordRoundTrip();
    void sessionRecordWithoutExpiry();
    void sessionRecordDefaults_data();
    void sessionRecordDefaults();
    void notAnObjectIsNoRecord_data();
    void notAnObjectIsNoRecord();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs this before each test and each data row. Replacing the pointer deletes the folder
// of the test before, so no key made there can open text sealed here.
void SessionStorageTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    DataProtection::setDefaultKeyFolder(m_dir->filePath(QStringLiteral("appdata")));
}

// Runs after a failed test too, so the process-wide key folder does not keep pointing into this
// test's temporary folder.
void SessionStorageTest::cleanup()
{
    DataProtection::setDefaultKeyFolder(QString());
}

void SessionStorageTest::emptyInputGivesEmptyOutput()
{
    QVERIFY(protectSessionData(QByteArray()).isEmpty());
    QVERIFY(unprotectSessionData(QByteArray()).isEmpty());
    // Nothing was sealed, so no key was made either.
    QVERIFY(!QFileInfo::exists(DataProtection().keyFilePath()));
}

void SessionStorageTest::sealRoundTrip()
{
    // The doubled backslash keeps the escape as six ASCII characters in the JSON. The round trip
    // compares bytes, so the sealing must not rewrite it as a letter.
    const QByteArray plain = QByteArrayLiteral("{\"username\":\"demo\",\"password\":\"p\\u00e4ss 1\"}");
    const QByteArray sealed = protectSessionData(plain);
    QVERIFY(!sealed.isEmpty());
    QCOMPARE(unprotectSessionData(sealed), plain);
    // A fresh nonce each time: equal secrets never give equal text.
    QVERIFY(protectSessionData(plain) != sealed);
}

void SessionStorageTest::sealedTextIsBase64AndHidesThePlainText()
{
    const QByteArray secret = QByteArrayLiteral("hunter2-very-secret");
    const QByteArray sealed = protectSessionData(secret);
    // The strict option matters: by default Qt skips characters outside the alphabet, and stray
    // ones would go unnoticed. Encoding the result again then also catches missing padding.
    const auto decoded = QByteArray::fromBase64Encoding(sealed, QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QCOMPARE(decoded.decoded.toBase64(), sealed);
    QVERIFY(!sealed.contains(secret));
    QVERIFY(!decoded.decoded.contains(secret));
}

void SessionStorageTest::damagedTextIsRefused_data()
{
    // The number picks the branch in the test's switch, so a new row needs a case of its own;
    // without one the text stays empty and the row passes without testing anything.
    QTest::addColumn<int>("kind");
    QTest::newRow("flipped byte") << 0;
    QTest::newRow("truncated") << 1;
    QTest::newRow("not base64") << 2;
    QTest::newRow("random base64") << 3;
    QTest::newRow("decodes to nothing") << 4;
}

void SessionStorageTest::damagedTextIsRefused()
{
    QFETCH(int, kind);
    const QByteArray sealed = protectSessionData(QByteArrayLiteral("secret session"));
    QByteArray blob = QByteArray::fromBase64(sealed);
    QByteArray text;
    switch (kind) {
    case 0:
        // Flips the lowest bit of one byte, counted from the end. The length stays the same and
        // the text stays valid base64, so neither of those checks can be what refuses it. The
        // index needs a blob of at least 20 bytes.
        blob[blob.size() - 20] = char(blob.at(blob.size() - 20) ^ 0x01);
        text = blob.toBase64();
        break;
    case 1:
        // The byte is cut before encoding, so the text is still valid base64 and the refusal has
        // to come from the blob itself.
        text = blob.left(blob.size() - 1).toBase64();
        break;
    case 2:
        text = sealed;
        // Neither character belongs to the base64 alphabet. A lenient decoder would skip both and
        // get the intact blob back, so this row passes only with strict decoding.
        text.insert(8, "!*");
        break;
    case 3:
        text = QByteArrayLiteral("bm90IGEgc2VhbGVkIGJsb2IgYXQgYWxs");
        break;
    case 4:
        // Not empty as text, so a check for empty input alone does not cover it.
        text = QByteArrayLiteral("====");
        break;
    }
    QVERIFY(unprotectSessionData(text).isEmpty());
}

void SessionStorageTest::otherEntropyIsRefused()
{
    const QString folder = m_dir->filePath(QStringLiteral("appdata"));
    const DataProtection current(folder, DataProtection::defaultEntropy());
    // Same folder, hence the same key, and an entropy of the regular size: only its content
    // differs. Opening the text with the same object first shows that the later refusal comes from
    // the entropy and not from a failed seal.
    const DataProtection other(folder, QByteArray(DataProtection::EntropySize, 'x'));
    const QByteArray sealed = protectSessionData(QByteArrayLiteral("remembered"), other);
    QVERIFY(!sealed.isEmpty());
    QCOMPARE(unprotectSessionData(sealed, other), QByteArrayLiteral("remembered"));
    QVERIFY(unprotectSessionData(sealed, current).isEmpty());
}

void SessionStorageTest::otherUsersKeyIsRefused()
{
    const DataProtection mine(m_dir->filePath(QStringLiteral("mine")));
    const DataProtection theirs(m_dir->filePath(QStringLiteral("theirs")));
    const QByteArray sealed = protectSessionData(QByteArrayLiteral("remembered"), theirs);
    QVERIFY(!sealed.isEmpty());
    // Each folder has its own key. Nothing has been sealed with this one so far, and opening a
    // foreign text must still end in an empty result.
    QVERIFY(unprotectSessionData(sealed, mine).isEmpty());
}

void SessionStorageTest::sealingFailsClosed()
{
    // The key folder cannot be made below a plain file: nothing is sealed.
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const DataProtection broken(m_dir->filePath(QStringLiteral("file/appdata")));
    // Empty output for input that was not empty means sealing failed. Callers must check for it,
    // as the plain text is not handed back instead.
    QVERIFY(protectSessionData(QByteArrayLiteral("secret"), broken).isEmpty());
}

void SessionStorageTest::credentialsRecordRoundTrip()
{
    // The spaces around the password must survive, so nothing may trim it. One flag goes in, yet
    // both rememberPassword and automaticLogin read back as true.
    const QByteArray json = credentialsRecordJson(QStringLiteral("demo"), QStringLiteral(" pass 1 "), true);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QCOMPARE(object.size(), 4);
    QCOMPARE(object.value(QStringLiteral("rememberPassword")), QJsonValue(true));
    QVERIFY(!json.contains('\n'));

    const auto credentials = readCredentialsRecord(json);
    QVERIFY(credentials);
    QCOMPARE(credentials->username, QStringLiteral("demo"));
    QCOMPARE(credentials->password, QStringLiteral(" pass 1 "));
    QVERIFY(credentials->rememberPassword);
    QVERIFY(credentials->automaticLogin);
}

void SessionStorageTest::credentialsRecordReadsLeniently_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("password");
    // Flags may be text: "true" counts as true and "0" as false.
    QTest::newRow("flags as text") << QByteArray(R"({"rememberPassword":"true","automaticLogin":"0","password":"x"})")
                                   << true << false << QStringLiteral("x");
    QTest::newRow("missing flags") << QByteArray(R"({"password":"x"})") << false << false << QStringLiteral("x");
    // The number 1 counts as true for a flag, but a password must be text: 5 reads as empty, not
    // as "5", and the record is still accepted.
    QTest::newRow("password a number") << QByteArray(R"({"rememberPassword":1,"password":5})") << true << false
                                       << QString();
}

void SessionStorageTest::credentialsRecordReadsLeniently()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, remember);
    QFETCH(bool, automatic);
    QFETCH(QString, password);
    const auto credentials = readCredentialsRecord(json);
    QVERIFY(credentials);
    QCOMPARE(credentials->rememberPassword, remember);
    QCOMPARE(credentials->automaticLogin, automatic);
    QCOMPARE(credentials->password, password);
}

void SessionStorageTest::sessionRecordRoundTrip()
{
    StoredSession s;
    s.username = QStringLiteral("demo");
    s.userId = QStringLiteral("42");
    s.displayName = QStringLiteral("Grid Keeper");
    s.nickname = QStringLiteral("Grid Keeper");
    s.playerNameFirstChangeAvailable = true;
    s.playerNamePromptRequired = true;
    s.playerNameRequestStatus = QStringLiteral("pending");
    s.playerNameRequested = QStringLiteral("Keeper");
    s.playerNameRequestSubmittedAt = QStringLiteral("2025-01-02 03:04:05");
    s.playerNameAdminNote = QStringLiteral("note");
    s.email = QStringLiteral("demo@example.test");
    s.balance = QStringLiteral("12.5");
    s.avatarUrl = QStringLiteral("https://example.test/a.png");
    // Differs from a record without a logo, which reads back as the default name.
    s.logo = QString();
    // False and the limit of 5 below differ from what a missing field reads as (true and 3), so a
    // field lost on the way shows up.
    s.userApplicationEnabled = false;
    s.userDeviceId = QStringLiteral("dev-1");
    s.userDeviceLimit = 5;
    s.userBoundDeviceCount = 2;
    s.userBoundDevices = {QVariantMap{{QStringLiteral("name"), QStringLiteral("PC")},
                                      {QStringLiteral("displayId"), QStringLiteral("A1")},
                                      {QStringLiteral("firstSeen"), QStringLiteral("t1")},
                                      {QStringLiteral("lastSeen"), QStringLiteral("t2")},
                                      {QStringLiteral("current"), true}}};
    s.userUsageCount = 7;
    s.userFirstUsed = QStringLiteral("f");
    s.userLastUsed = QStringLiteral("l");
    s.menuClassification = QStringLiteral("menu");
    s.sessionToken = QStringLiteral("token-abc");
    // Whole seconds in UTC, to match the expected text, which ends in seconds and Z.
    s.expiresAt = QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9), QTimeZone::UTC);

    const QByteArray json = sessionRecordJson(s);
    QCOMPARE(QJsonDocument::fromJson(json).object().value(QStringLiteral("expiresAt")).toString(),
             QStringLiteral("2030-05-06T07:08:09Z"));

    const auto r = readSessionRecord(json);
    QVERIFY(r);
    QCOMPARE(r->username, s.username);
    QCOMPARE(r->userId, s.userId);
    QCOMPARE(r->nickname, s.nickname);
    QVERIFY(r->playerNameFirstChangeAvailable);
    QVERIFY(r->playerNamePromptRequired);
    QCOMPARE(r->playerNameRequestStatus, s.playerNameRequestStatus);
    QCOMPARE(r->playerNameRequested, s.playerNameRequested);
    QCOMPARE(r->playerNameRequestSubmittedAt, s.playerNameRequestSubmittedAt);
    QCOMPARE(r->playerNameAdminNote, s.playerNameAdminNote);
    QCOMPARE(r->email, s.email);
    QCOMPARE(r->balance, s.balance);
    QCOMPARE(r->avatarUrl, s.avatarUrl);
    QCOMPARE(r->logo, QString()); // an empty logo stays empty
    QVERIFY(!r->userApplicationEnabled);
    QCOMPARE(r->userDeviceId, s.userDeviceId);
    QCOMPARE(r->userDeviceLimit, 5);
    QCOMPARE(r->userBoundDeviceCount, 2);
    QCOMPARE(r->userBoundDevices, s.userBoundDevices);
    QCOMPARE(r->userUsageCount, 7);
    QCOMPARE(r->userFirstUsed, s.userFirstUsed);
    QCOMPARE(r->userLastUsed, s.userLastUsed);
    QCOMPARE(r->menuClassification, s.menuClassification);
    QCOMPARE(r->sessionToken, s.sessionToken);
    QCOMPARE(r->expiresAt, s.expiresAt);
}

void SessionStorageTest::sessionRecordWithoutExpiry()
{
    StoredSession s;
    s.userId = QStringLiteral("1");
    const QByteArray json = sessionRecordJson(s);
    // The key is written with an empty text. A missing key would give an undefined value, which
    // does not equal an empty string.
    QCOMPARE(QJsonDocument::fromJson(json).object().value(QStringLiteral("expiresAt")), QJsonValue(QString()));
    const auto r = readSessionRecord(json);
    QVERIFY(r);
    QVERIFY(!r->expiresAt.isValid());
}

void SessionStorageTest::sessionRecordDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("uses");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("missing") << QByteArray("{}") << 3 << 0 << 0 << QStringLiteral("OstrelTarsenn") << true;
    // A limit of 0 is raised to 1 and does not fall back to the 3 of a missing field; the negative
    // counts -4 and -1 become 0.
    QTest::newRow("limit zero, negatives")
        << QByteArray(R"({"userDeviceLimit":0,"userBoundDeviceCount":-4,"userUsageCount":-1})") << 1 << 0 << 0
        << QStringLiteral("OstrelTarsenn") << true;
    // A value of the wrong kind counts as missing: 2.5 is not rounded but gives 3, the text "3"
    // gives 0 and the logo 7 gives the default name. The text "false" leaves the flag true, unlike
    // the credentials flags, which do read text.
    QTest::newRow("fractions and texts")
        << QByteArray(R"({"userDeviceLimit":2.5,"userBoundDeviceCount":"3","userUsageCount":9,"logo":7,"userApplicationEnabled":"false"})")
        << 3 << 0 << 9 << QStringLiteral("OstrelTarsenn") << true;
}

void SessionStorageTest::sessionRecordDefaults()
{
    QFETCH(QByteArray, json);
    const auto r = readSessionRecord(json);
    QVERIFY(r);
    QTEST(r->userDeviceLimit, "limit");
    QTEST(r->userBoundDeviceCount, "bound");
    QTEST(r->userUsageCount, "uses");
    QTEST(r->logo, "logo");
    QTEST(r->userApplicationEnabled, "enabled");
    QVERIFY(r->userBoundDevices.isEmpty());
}

void SessionStorageTest::notAnObjectIsNoRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("garbage") << QByteArray("\x01\x02not json");
    // Only the closing brace is missing; what could be read up to there must not become a record.
    QTest::newRow("cut off") << QByteArray(R"({"userId":"1")");
}

void SessionStorageTest::notAnObjectIsNoRecord()
{
    QFETCH(QByteArray, json);
    // Both readers must refuse these, whereas an empty object is a valid session record full of
    // defaults.
    QVERIFY(!readSessionRecord(json));
    QVERIFY(!readCredentialsRecord(json));
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(SessionStorageTest)
#include "tst_sessionstorage.moc"
