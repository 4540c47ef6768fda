/*
 * Runs the development server as a process of its own, first directly through DevServer, then
 * through the shell script that starts it together with a launcher. DevServer collects the
 * key=value lines the program prints up to "ready", so tests learn the port and CA path from the
 * output. get() then makes requests that trust a chosen CA. For the script, makeStubBuild()
 * prepares a build folder whose launcher writes what it received to a record file, and
 * readRecord() parses that. Each test has its own temporary folder, which keeps server state
 * apart.
 */
#include "tests/support/eventwait.h"
#include "tests/support/replywait.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The server program, started as a developer or a script would start it.
class DevServer
{
public:
    // QVERIFY and QCOMPARE leave a test by returning, so stopping here ends the server after a
    // failed check too.
    ~DevServer() { stop(); }

    // Starts and waits for the "ready" line; false when the program ended first.
    bool start(const QStringList &arguments, int timeoutMs = TestSupport::kEventWaitMs)
    {
        m_process.setProgram(TestSupport::devPlatformPath());
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        // One deadline covers all the lines together. waitForStarted has its own allowance before
        // it, so start() may take up to about twice timeoutMs.
        QDeadlineTimer deadline(timeoutMs);
        while (!m_values.contains(QStringLiteral("ready"))) {
            // Buffered lines are used up before the process state is looked at, so what a program
            // printed just before ending is still stored.
            if (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                m_values.insert(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
                continue;
            }
            if (m_process.state() != QProcess::Running || deadline.hasExpired())
                return false;
            // Waits in short slices so that the deadline and the process state are looked at again
            // even when nothing is printed.
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    // An unknown key gives an empty string, the same as a key printed without a value.
    QString value(const QString &key) const { return m_values.value(key); }

    // Exit code once the program ended by itself; -1 when it keeps running.
    int exitCode(int timeoutMs = TestSupport::kEventWaitMs)
    {
        // The state is tested first because waitForFinished returns false for a process that has
        // already ended, which would be taken for one still running. A crash gives -1 as well.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QProcess &process() { return m_process; }

    void stop()
    {
        // Asks politely first and kills only after five seconds. Does nothing when the process
        // isn't running, so the destructor may follow an explicit stop.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(TestSupport::kEventWaitMs);
            }
        }
    }

private:
    QProcess m_process;
    // Filled by start() and never cleared, so one DevServer stands for one run: a second start
    // would find the old "ready" and not wait.
    QHash<QString, QString> m_values;
};

// Error and status are kept apart because they fail separately: a 404 has a status and a JSON
// body, while a failed TLS handshake leaves the status at 0.
struct Got
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QJsonObject json;
};

// An empty caFile keeps Qt's default trust, which the first test uses to show that the server is
// refused without its CA.
Got get(const QUrl &url, const QString &caFile)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    if (!caFile.isEmpty()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Replaces the list of trusted CAs instead of adding to it, so a successful request proves
        // that the server's certificate comes from this file.
        config.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
        request.setSslConfiguration(config);
    }
    QNetworkReply *reply = nam.get(request);
    TestSupport::waitForReply(reply);
    Got got;
    got.error = reply->error();
    got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    got.json = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return got;
}

// A file that can't be opened reads as empty, so a caller for whom that matters has to check the
// content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDevPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void servesTheIndexOverHttpsTrustingOnlyItsCa();
    void restartReusesTheCertificates();
    void takenPortAndBadSeedAreClearErrors();
    void launcherScriptWiresTheLauncherToTheServer();
    void launcherScriptFailsClearlyWhenTheServerCannotStart();
    void interruptingTheScriptEndsLauncherAndServer();
};

void TestDevPlatform::servesTheIndexOverHttpsTrustingOnlyItsCa()
{
    QTemporaryDir temp;
    // Declared after the temporary folder, so the server is stopped before its state folder is
    // removed.
    DevServer server;
    QVERIFY2(server.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                           temp.filePath(QStringLiteral("state")), QStringLiteral("--quiet")}),
             server.process().readAllStandardError().constData());

    const QString origin = server.value(QStringLiteral("origin"));
    // The tests ask for port 0, letting the system pick a free one. The pattern wants the port
    // really chosen, so a literal 0 fails, and so does a trailing slash, since paths are appended
    // directly.
    QVERIFY2(QRegularExpression(QStringLiteral("^https://127\\.0\\.0\\.1:[1-9][0-9]*$")).match(origin).hasMatch(),
             qPrintable(origin));
    const QString ca = server.value(QStringLiteral("ca"));
    QCOMPARE(ca, temp.filePath(QStringLiteral("state/ca.pem")));
    QVERIFY(QFile::exists(ca));
    QCOMPARE(server.value(QStringLiteral("demo-user")), QStringLiteral("demo"));
    QCOMPARE(server.value(QStringLiteral("demo-password")), QStringLiteral("demo1234"));

    const Got index = get(QUrl(origin + QStringLiteral("/wp-json/")), ca);
    QCOMPARE(index.error, QNetworkReply::NoError);
    QCOMPARE(index.status, 200);
    // The index must name the address with the port chosen at run time, not a configured one.
    QCOMPARE(index.json.value(QStringLiteral("url")).toString(), origin);
    QVERIFY(index.json.value(QStringLiteral("namespaces")).toArray().contains(QStringLiteral("tarsenn/api")));
    QVERIFY(!index.json.value(QStringLiteral("name")).toString().isEmpty());

    const Got missing = get(QUrl(origin + QStringLiteral("/wp-json/tarsenn/api/nothing-here")), ca);
    QCOMPARE(missing.status, 404);
    // The code WordPress itself gives for an unknown REST route, so clients see the same error
    // here.
    QCOMPARE(missing.json.value(QStringLiteral("code")).toString(), QStringLiteral("rest_no_route"));

    // Same address as the first request but without the CA file: only the trust differs, so that
    // must be what fails.
    const Got untrusted = get(QUrl(origin + QStringLiteral("/wp-json/")), QString());
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
}

void TestDevPlatform::restartReusesTheCertificates()
{
    QTemporaryDir temp;
    const QString state = temp.filePath(QStringLiteral("state"));
    QByteArray firstCa;
    {
        // The inner scope ends the first server before the second starts on the same state folder;
        // the CA bytes are kept outside it.
        DevServer first;
        QVERIFY(first.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state,
                             QStringLiteral("--quiet")}));
        firstCa = readFile(first.value(QStringLiteral("ca")));
        // Also rules out an empty read, without which two missing files would compare as equal
        // below.
        QVERIFY(firstCa.startsWith("-----BEGIN CERTIFICATE-----"));
    }
    DevServer second;
    QVERIFY(second.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state,
                          QStringLiteral("--quiet")}));
    // A CA file handed to the launcher earlier stays good across restarts.
    QCOMPARE(readFile(second.value(QStringLiteral("ca"))), firstCa);
    // Equal CA files aren't enough: this request shows that the restarted server's own certificate
    // still chains to that CA.
    QCOMPARE(get(QUrl(second.value(QStringLiteral("origin")) + QStringLiteral("/wp-json/")),
                 temp.filePath(QStringLiteral("state/ca.pem")))
                 .status,
             200);
}

void TestDevPlatform::takenPortAndBadSeedAreClearErrors()
{
    QTemporaryDir temp;
    const QString state = temp.filePath(QStringLiteral("state"));
    DevServer first;
    QVERIFY(first.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state,
                         QStringLiteral("--quiet")}));
    const QString port = QUrl(first.value(QStringLiteral("origin"))).toString().section(QLatin1Char(':'), -1);

    DevServer clash;
    QVERIFY(!clash.start({QStringLiteral("--port"), port, QStringLiteral("--state"), state}));
    QCOMPARE(clash.exitCode(), 1);
    QVERIFY(clash.process().readAllStandardError().contains("cannot listen on 127.0.0.1:" + port.toUtf8()));
    // No origin may be printed on failure, or a script reading the output could use an address
    // that belongs to another server.
    QVERIFY(clash.value(QStringLiteral("origin")).isEmpty());

    const QString seed = temp.filePath(QStringLiteral("seed.json"));
    QFile file(seed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An account with a username and nothing else, which the server must reject by name of the
    // seed account.
    file.write(R"({"accounts":[{"username":"x"}]})");
    file.close();
    DevServer badSeed;
    // Port 0 rules out a port clash, leaving the seed as the reason for the failure.
    QVERIFY(!badSeed.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state,
                            QStringLiteral("--seed"), seed}));
    QCOMPARE(badSeed.exitCode(), 1);
    QVERIFY(badSeed.process().readAllStandardError().contains("seed account"));
}

namespace {

// A stand-in build folder: the real server and a launcher stub that records
// what it was given and exits with 7.
QString makeStubBuild(const QTemporaryDir &temp)
{
    // Returns the build folder to pass to the script, or an empty string when the stub can't be
    // written.
    const QString bin = temp.filePath(QStringLiteral("build/bin"));
    QDir().mkpath(bin);
    // A link is enough, since the script only needs the real server under this name in bin.
    QFile::link(TestSupport::devPlatformPath(), bin + QStringLiteral("/tarsenn-devplatform"));
    QFile stub(bin + QStringLiteral("/Tarsenn"));
    if (!stub.open(QIODevice::WriteOnly))
        return {};
    // The stub writes one arg= line for each argument, so spaces inside an argument survive. It
    // takes the port from after the last colon of the origin and notes reachable=yes only if a
    // connection succeeds. The record is written under a temporary name and then renamed, so
    // whoever sees the final name finds it complete. With the STAY variable set it turns into
    // sleep through exec, which keeps the recorded pid valid; otherwise it exits with 7.
    stub.write(R"(#!/usr/bin/env bash
{
  echo "origin=$TARSENN_PLATFORM_ORIGIN"
  echo "ca=$TARSENN_PLATFORM_CA"
  printf 'arg=%s\n' "$@"
  port=${TARSENN_PLATFORM_ORIGIN##*:}
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "reachable=yes"; fi
  echo "pid=$$"
} > "$TARSENN_TEST_STUB_RECORD.tmp"
mv "$TARSENN_TEST_STUB_RECORD.tmp" "$TARSENN_TEST_STUB_RECORD"
if [ -n "$TARSENN_TEST_STUB_STAY" ]; then exec sleep 600; fi
exit 7
)");
    stub.close();
    QFile::setPermissions(stub.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return temp.filePath(QStringLiteral("build"));
}

// Keeps a list for each key because keys may repeat: arg=--platform-tools and arg=two words end up
// as two entries under arg, in file order.
QHash<QString, QStringList> readRecord(const QString &path)
{
    QHash<QString, QStringList> values;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        // Skips lines without a key, among them the empty piece that split() leaves after the last
        // newline.
        if (eq > 0)
            values[QString::fromUtf8(line.left(eq))].append(QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

} // namespace

void TestDevPlatform::launcherScriptWiresTheLauncherToTheServer()
{
    QTemporaryDir temp;
    const QString build = makeStubBuild(temp);
    QVERIFY(!build.isEmpty());
    const QString record = temp.filePath(QStringLiteral("stub.txt"));

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_STATE"), temp.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("TARSENN_TEST_STUB_RECORD"), record);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Values inherited from the developer's shell are removed, so what the stub records can only
    // have been set by the script.
    env.remove(QStringLiteral("TARSENN_PLATFORM_ORIGIN"));
    env.remove(QStringLiteral("TARSENN_PLATFORM_CA"));
    script.setProcessEnvironment(env);
    // The argument with a space shows whether the script passes arguments on unsplit; bad quoting
    // would give the stub three instead of two.
    script.start(QStringLiteral("bash"), {QStringLiteral(TARSENN_RUN_WITH_LAUNCHER_SCRIPT), build,
                                          QStringLiteral("--platform-tools"), QStringLiteral("two words")});
    QVERIFY(script.waitForFinished(60000));
    const QByteArray messages = script.readAllStandardError();
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QVERIFY2(script.exitCode() == 7, messages.constData()); // the launcher's own exit code

    const auto values = readRecord(record);
    // value(0) gives an empty string when the key is absent, so an incomplete record fails the
    // next check instead of reading out of range.
    const QString origin = values.value(QStringLiteral("origin")).value(0);
    QVERIFY2(origin.startsWith(QStringLiteral("https://127.0.0.1:")), qPrintable(origin));
    QCOMPARE(values.value(QStringLiteral("ca")).value(0), temp.filePath(QStringLiteral("state/ca.pem")));
    QCOMPARE(values.value(QStringLiteral("arg")), (QStringList{QStringLiteral("--platform-tools"),
                                                               QStringLiteral("two words")}));
    // Shows the order of the start: the server was already accepting connections when the launcher
    // ran.
    QCOMPARE(values.value(QStringLiteral("reachable")), QStringList{QStringLiteral("yes")});
    QVERIFY(messages.contains("demo account: user \"demo\""));

    // The server went down with the launcher.
    QTcpSocket probe;
    // A refused connection ends the wait early; the three seconds are only the upper limit.
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(origin).port()));
    QVERIFY(!probe.waitForConnected(3000));
}

void TestDevPlatform::launcherScriptFailsClearlyWhenTheServerCannotStart()
{
    QTemporaryDir temp;
    const QString build = makeStubBuild(temp);
    const QString shared = temp.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    // A state folder others can write to is refused by the server.
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::WriteOther | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString record = temp.filePath(QStringLiteral("stub.txt"));

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_STATE"), shared);
    // Set although no record is expected: if the launcher did run, its file would appear here and
    // fail the check below.
    env.insert(QStringLiteral("TARSENN_TEST_STUB_RECORD"), record);
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(TARSENN_RUN_WITH_LAUNCHER_SCRIPT), build});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 1);
    const QByteArray messages = script.readAllStandardError();
    QVERIFY2(messages.contains("did not start"), messages.constData());
    QVERIFY(messages.contains("writable by other users"));
    QVERIFY(!QFile::exists(record)); // the launcher was never started

    // The second failure comes before any server is involved: the build folder doesn't exist, and
    // the message must tell the developer what to do.
    QProcess missing;
    missing.start(QStringLiteral("bash"), {QStringLiteral(TARSENN_RUN_WITH_LAUNCHER_SCRIPT),
                                           temp.filePath(QStringLiteral("no-build"))});
    QVERIFY(missing.waitForFinished(TestSupport::kEventWaitMs));
    QCOMPARE(missing.exitCode(), 1);
    QVERIFY(missing.readAllStandardError().contains("build first"));
}

void TestDevPlatform::interruptingTheScriptEndsLauncherAndServer()
{
    QTemporaryDir temp;
    const QString build = makeStubBuild(temp);
    const QString record = temp.filePath(QStringLiteral("stub.txt"));

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("TARSENN_DEVPLATFORM_STATE"), temp.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("TARSENN_TEST_STUB_RECORD"), record);
    // Keeps the stub alive. Without it the launcher would exit with 7 and the script would finish
    // before it could be interrupted.
    env.insert(QStringLiteral("TARSENN_TEST_STUB_STAY"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(TARSENN_RUN_WITH_LAUNCHER_SCRIPT), build});
    // The record appears once the launcher is up, and the rename in the stub means it can be read
    // in full straight away.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), TestSupport::kEventWaitMs);
    const auto values = readRecord(record);
    const QString origin = values.value(QStringLiteral("origin")).value(0);
    const QString launcherPid = values.value(QStringLiteral("pid")).value(0);
    // Both checks at the end depend on these: an empty pid would test /proc/ itself, and an empty
    // origin has no port to probe.
    QVERIFY(!origin.isEmpty() && !launcherPid.isEmpty());
    QCOMPARE(script.state(), QProcess::Running);

    script.terminate(); // SIGTERM, as a service manager or an impatient shell would send
    QVERIFY(script.waitForFinished(TestSupport::kEventWaitMs));
    // The shell convention for ending on a signal: 128 plus 15 for SIGTERM.
    QCOMPARE(script.exitCode(), 143);
    QVERIFY(script.readAllStandardError().contains("interrupted"));

    // Neither the launcher nor the server outlive the script.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/") + launcherPid));
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(origin).port()));
    QVERIFY(!probe.waitForConnected(3000));
}

// Needs only a core application: the tests use processes and sockets and show no window.
QTEST_GUILESS_MAIN(TestDevPlatform)
#include "tst_devplatform.moc"
