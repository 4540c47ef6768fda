// The converter program as the launcher sees it: its exit codes and its one
// report line, the self-test and the library digest pin.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The defaults describe a run that gave no result. runProgram returns them when the process does
// not finish, and -1 matches none of the exit codes expected here (0, 2, 3 and 5), so such a run
// fails its test.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits at most 60 seconds and reads both streams only after the process has ended. QProcess keeps
// the two channels separate by default, which lets the tests demand that one of them is empty.
Run runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

// Malformed text gives a null document and so an empty object. A caller's value(...).toString() is
// then empty, and its comparison fails without a separate parse check.
QJsonObject line(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A copy of the converter in its own folder, with the given library bytes
// beside it (none when lib is null).
QString installCopy(const QTemporaryDir &dir, const QByteArray *lib)
{
    const QString program = dir.filePath(QStringLiteral("Driftane"));
    // QFile::copy does not replace an existing file, so each copy needs a folder of its own.
    QFile::copy(QStringLiteral(DRIFTANE_PATH), program);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    if (lib) {
        // The file object lives only in this block: its destructor flushes and closes the library
        // before the path is returned and the program can be started.
        QFile file(dir.filePath(QStringLiteral(ASSIMP_LIBRARY_NAME)));
        file.open(QIODevice::WriteOnly);
        file.write(*lib);
    }
    return program;
}

// An unreadable file comes back as an empty array, so a caller that needs real contents has to
// check the size.
QByteArray shippedLibrary()
{
    QFile file(QStringLiteral(ASSIMP_SHIPPED_PATH));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test starts the built program as a separate process and judges it by exit code and stream
// contents alone. The slots share no state; those ending in _data supply the rows for the slot of
// the same name.
class TestDriftaneProgram : public QObject
{
    Q_OBJECT

private slots:
    void argumentFaultsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("code");
        QTest::newRow("none") << QStringList{} << "missing_or_mixed_argument";
        QTest::newRow("a path") << QStringList{ "/home/user/model.fbx" } << "invalid_arguments";
        QTest::newRow("self-test with more") << QStringList{ "--self-test", "--input-handle" } << "invalid_arguments";
        QTest::newRow("duplicate") << QStringList{ "--output-handle", "4", "--output-handle", "5" } << "duplicate_argument";
        QTest::newRow("hexadecimal handle") << QStringList{ "--input-handle", "0x10", "--output-handle", "4" }
                                            << "invalid_handle_argument";
    }

    void argumentFaultsExitWithTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, code);
        const Run run = runProgram(QStringLiteral(DRIFTANE_PATH), arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        // Ending in a line feed and holding exactly one means the report is a single complete
        // line.
        QVERIFY(run.err.endsWith('\n'));
        QCOMPARE(run.err.count('\n'), 1);
        const QJsonObject report = line(run.err);
        QCOMPARE(report.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(report.value("code").toString(), code);
        // The three keys are status, code and message; an argument fault carries no detail.
        QCOMPARE(report.keys().size(), 3);
    }

    void refusesToConvertOutsideTheSandbox()
    {
        // Valid handle numbers, but no isolation around the process.
        const Run run = runProgram(QStringLiteral(DRIFTANE_PATH), { "--input-handle", "3", "--output-handle", "4" });
        // Exit code 3 instead of 2 shows that the arguments were accepted and the sandbox check
        // refused.
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err,
                 QByteArray("{\"status\":\"error\",\"code\":\"sandbox_attestation_failed\",\"message\":\"Inherited-handle "
                            "conversion requires an AppContainer token\"}\n"));
        QVERIFY(run.out.isEmpty());
    }

    void closedErrorStreamKeepsTheExitCode()
    {
        QProcess process;
        // The argument after the script becomes $0, so the path needs no quoting inside it. "2>&-"
        // closes the error stream, and exec replaces the shell, so the exit code is the
        // converter's own: 2, as for the row without arguments.
        process.start(QStringLiteral("/bin/sh"), { "-c", "exec \"$0\" 2>&-", QStringLiteral(DRIFTANE_PATH) });
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAll().isEmpty());
    }

    void selfTestNamesThePinnedLibrary()
    {
        const Run run = runProgram(QStringLiteral(DRIFTANE_PATH), { "--self-test" });
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());
        // Taken from the shipped file at test time, in upper-case hexadecimal, because the whole
        // output line is compared byte for byte.
        const QByteArray digest = QCryptographicHash::hash(shippedLibrary(), QCryptographicHash::Sha256).toHex().toUpper();
        QCOMPARE(run.out, QByteArray("{\"status\":\"ok\",\"name\":\"Driftane\",\"version\":\"1.0\",\"assimp\":\"")
                              + ASSIMP_VERSION_TEXT + "\",\"sha256\":\"" + digest + "\",\"abi\":\"float\"}\n");
    }

    // Started by hand by a relative path, it still finds the library beside
    // it (the sandbox always starts it by an absolute one).
    void selfTestByRelativePath()
    {
        const QByteArray intact = shippedLibrary();
        QTemporaryDir dir;
        installCopy(dir, &intact);
        QProcess process;
        // The folder is passed as $0. If cd fails, && skips the program and the exit code is not
        // 0.
        process.start(QStringLiteral("/bin/sh"), { "-c", "cd \"$0\" && exec ./Driftane --self-test", dir.path() });
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(line(process.readAllStandardOutput()).value("status").toString(), QStringLiteral("ok"));
    }

    void digestPinRefusesAnotherLibrary_data()
    {
        QTest::addColumn<QString>("library"); // how the file beside the copy differs
        QTest::addColumn<QString>("message");
        const QString mismatch = "Assimp DLL SHA-256 does not match the pinned official release";
        QTest::newRow("one byte changed") << "changed" << mismatch;
        QTest::newRow("empty file") << "empty" << mismatch;
        QTest::newRow("missing") << "missing" << "Unable to read the Assimp DLL for integrity verification";
    }

    void digestPinRefusesAnotherLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QByteArray bytes = shippedLibrary();
        // Guards the edit below: an unreadable library would be empty and have no middle byte to
        // change.
        QVERIFY(bytes.size() > 1000);
        if (library == "changed")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        else if (library == "empty")
            bytes.clear();
        // A null pointer writes no file at all, while an emptied array writes one of zero bytes;
        // the two cases expect different messages.
        const QString program = installCopy(dir, library == "missing" ? nullptr : &bytes);

        const Run selfTest = runProgram(program, { "--self-test" });
        QCOMPARE(selfTest.exitCode, 5);
        QCOMPARE(line(selfTest.err).value("code").toString(), QStringLiteral("assimp_integrity_failed"));
        QCOMPARE(line(selfTest.err).value("message").toString(), message);

        // The intact library beside the same copy passes.
        const QByteArray intact = shippedLibrary();
        // A fresh folder for the counter-check: it shows that the refusal above came from the
        // library bytes and not from running a copy.
        QTemporaryDir good;
        QCOMPARE(runProgram(installCopy(good, &intact), { "--self-test" }).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestDriftaneProgram)
#include "tst_driftaneprogram.moc"
