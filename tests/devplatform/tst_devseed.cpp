/*
 * Checks how a DevSeed is built from JSON, how its accounts are looked up and how their passwords
 * are verified. Each test gets a seed from builtIn() or fromJson() with an error string beside it,
 * and asks isValid() before it looks at the accounts. The values expected of the built-in seed are
 * written out here, so a change to that seed has to be made in both places.
 */
#include "tools/devplatform/devseed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestDevSeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInSeedHasTheDemoAccount();
    void passwordsAreKeptOnlyAsHashes();
    void badSeedsAreRefused_data();
    void badSeedsAreRefused();
};

void TestDevSeed::builtInSeedHasTheDemoAccount()
{
    QString error;
    const DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    QCOMPARE(seed.demoUsername(), QStringLiteral("demo"));
    QCOMPARE(seed.demoPassword(), QStringLiteral("demo1234"));
    QVERIFY(!seed.siteName().isEmpty());

    // Capitals on purpose: lookup ignores case in the user name. The address used below must lead
    // to the same object, since QCOMPARE on pointers compares addresses.
    const DevAccount *demo = seed.findAccount(QStringLiteral("DEMO"));
    QVERIFY(demo);
    QCOMPARE(demo->userId, QStringLiteral("1001"));
    QVERIFY(demo->enabled);
    QCOMPARE(seed.findAccount(QStringLiteral("demo@example.invalid")), demo);
    QVERIFY(!seed.findAccount(QStringLiteral("nobody")));

    QVERIFY(demo->verifyPassword(QStringLiteral("demo1234")));
    QVERIFY(!demo->verifyPassword(QStringLiteral("demo12345")));
    QVERIFY(!demo->verifyPassword(QStringLiteral("Demo1234")));
    QVERIFY(!demo->verifyPassword(QString()));
}

void TestDevSeed::passwordsAreKeptOnlyAsHashes()
{
    const QByteArray json = R"({"accounts":[
        {"userId":"1","username":"a","password":"secret-a","demo":true},
        {"userId":"2","username":"b","password":"secret-b","note":"kept"}]})";
    QString error;
    const DevSeed seed = DevSeed::fromJson(json, &error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    QCOMPARE(seed.accounts().size(), 2);
    QVERIFY(!seed.raw().isEmpty());
    // raw() keeps the seed document, so the clear passwords must be gone from there too. Both
    // contain "secret", so one search covers the two accounts.
    QVERIFY(!QJsonDocument(seed.raw()).toJson().contains("secret"));
    const DevAccount &b = seed.accounts().at(1);
    QCOMPARE(b.extra.value(QStringLiteral("note")).toString(), QStringLiteral("kept"));
    QVERIFY(!b.passwordHash.contains("secret-b"));
    QVERIFY(b.verifyPassword(QStringLiteral("secret-b")));
    QVERIFY(!b.verifyPassword(QStringLiteral("secret-a")));
    // Same password, different salt: the hashes differ.
    DevAccount x, y;
    x.setPassword(QStringLiteral("same"));
    y.setPassword(QStringLiteral("same"));
    QVERIFY(x.passwordHash != y.passwordHash);
    QVERIFY(x.verifyPassword(QStringLiteral("same")) && y.verifyPassword(QStringLiteral("same")));
    // An account without a hash never signs in.
    QVERIFY(!DevAccount().verifyPassword(QString()));
}

void TestDevSeed::badSeedsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("no password") << QByteArray(R"({"accounts":[{"userId":"1","username":"a"}]})");
    QTest::newRow("no user id") << QByteArray(R"({"accounts":[{"username":"a","password":"p"}]})");
    // "a" and "A" count as one user because lookup folds case; the different ids 1 and 2 don't
    // keep them apart.
    QTest::newRow("duplicate user") << QByteArray(
        R"({"accounts":[{"userId":"1","username":"a","password":"p"},{"userId":"2","username":"A","password":"q"}]})");
    // Six bytes before and two after the 4194304 filler bytes make 4194312, eight over 4 MiB, in
    // text that is still well-formed JSON.
    QTest::newRow("too large") << QByteArray(R"({"x":")") + QByteArray(4 * 1024 * 1024, 'x') + QByteArray(R"("})");
}

void TestDevSeed::badSeedsAreRefused()
{
    QFETCH(QByteArray, json);
    QString error;
    const DevSeed seed = DevSeed::fromJson(json, &error);
    QVERIFY(!seed.isValid());
    QVERIFY(!error.isEmpty());
    QVERIFY(seed.accounts().isEmpty());
}

QTEST_GUILESS_MAIN(TestDevSeed)
#include "tst_devseed.moc"
