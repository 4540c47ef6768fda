// The settings file of the launcher and the creator tools: the text stays
// exactly what QSettings writes and reads, objects on one file share their
// changes, another program's changes are seen and kept, and whatever stands
// at the file's path or its lock's never holds a read or a write up for good:
// it is taken over when it holds nothing, or named for the player to remove.
// The cases that differ for a user without special rights run as "nobody".
#include "platform/settingsfile.h"

#include "tests/support/eventwait.h"
#include "tests/support/plantedentry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

const QByteArray kNotes = "12345\nsomething of the player's\n";

} // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutIsThatOfQSettings_data();
    void layoutIsThatOfQSettings();
    void objectsOnOneFileShareTheirChanges();
    void anotherProgramsChangesAreSeenAndKept();
    void whatStandsInTheWayIsNamedOrTakenOver_data();
    void whatStandsInTheWayIsNamedOrTakenOver();
    void asAUserWithoutSpecialRights_data();
    void asAUserWithoutSpecialRights();
};

void SettingsFileTest::layoutIsThatOfQSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << "appearance/theme" << QVariant(QStringLiteral("phase"));
    QTest::newRow("text that starts like a type") << "notes/at" << QVariant(QStringLiteral("@Variant(x)"));
    QTest::newRow("Chinese and signs") << "名称/带空格的 键"
                                       << QVariant(QStringLiteral("值 = \"引号\"; 逗号, 反斜杠 \\ 换行\n"));
    QTest::newRow("number") << "lan/port" << QVariant(8899);
    QTest::newRow("flag") << "lan/enabled" << QVariant(true);
    QTest::newRow("bytes") << "session/blob" << QVariant(QByteArray("\x00\x01\xff sealed\n", 12));
    QTest::newRow("list") << "workshop/favoriteIds" << QVariant(QStringList{QStringLiteral("12"), QStringLiteral("3")});
    QTest::newRow("record") << "creator/localTest"
                            << QVariant(QVariantMap{{QStringLiteral("version"), 1},
                                                    {QStringLiteral("sha256"), QStringLiteral("ab")}});
    QTest::newRow("time") << "player/when" << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::UTC));
    QTest::newRow("key outside any group") << "plain" << QVariant(QStringLiteral("general"));
    QTest::newRow("group named General") << "General/x" << QVariant(QStringLiteral("kept apart"));
}

// Older launchers, the creator tools of any version and people's own tools
// read and write this file with QSettings: byte for byte the same text, and
// the same values read back.
void SettingsFileTest::layoutIsThatOfQSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString byQt = dir.filePath(QStringLiteral("qt/KestrafenLauncher.ini"));
    const QString byUs = dir.filePath(QStringLiteral("us/KestrafenLauncher.ini"));
    {
        QSettings settings(byQt, QSettings::IniFormat);
        settings.setValue(QStringLiteral("before/kept"), QStringLiteral("yes"));
        settings.setValue(key, value);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    {
        SettingsFile settings(byUs);
        settings.setValue(QStringLiteral("before/kept"), QStringLiteral("yes"));
        settings.setValue(key, value);
        QVERIFY2(settings.sync(), qPrintable(settings.errorText()));
    }
    QCOMPARE(readAll(byUs), readAll(byQt));
    QCOMPARE(SettingsFile(byQt).value(key), QSettings(byQt, QSettings::IniFormat).value(key));
    QVERIFY(SettingsFile(byQt).contains(QStringLiteral("before/kept")));
}

void SettingsFileTest::objectsOnOneFileShareTheirChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ostrel/KestrafenLauncher.ini"));
    SettingsFile one(path);
    SettingsFile other(path);
    one.setValue(QStringLiteral("appearance/theme"), QStringLiteral("phase"));
    // Seen through every object at once, written on the next turn of the loop.
    QCOMPARE(other.value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("phase"));
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(path, QSettings::IniFormat).value(QStringLiteral("appearance/theme")).toString(),
                              QStringLiteral("phase"), TestSupport::kEventWaitMs);
    // Removing a group removes what lies below it.
    other.remove(QStringLiteral("appearance"));
    QVERIFY(!one.contains(QStringLiteral("appearance/theme")));

    // What is pending when the last object on a file goes is written then.
    const QString second = dir.filePath(QStringLiteral("Ostrel/CalderwickCreatorTools.ini"));
    {
        SettingsFile last(second);
        last.setValue(QStringLiteral("appearance/fontScale"), 125);
    }
    QCOMPARE(QSettings(second, QSettings::IniFormat).value(QStringLiteral("appearance/fontScale")).toInt(), 125);
}

void SettingsFileTest::anotherProgramsChangesAreSeenAndKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ostrel/KestrafenLauncher.ini"));
    SettingsFile ours(path);
    ours.setValue(QStringLiteral("lan/port"), 8899);
    QVERIFY(ours.sync());
    {
        // The creator tools set the player's language meanwhile.
        QSettings theirs(path, QSettings::IniFormat);
        theirs.setValue(QStringLiteral("preferences/language"), QStringLiteral("en-US"));
        theirs.sync();
    }
    QCOMPARE(ours.value(QStringLiteral("preferences/language")).toString(), QStringLiteral("en-US"));
    // A write merges into what the file holds now.
    ours.setValue(QStringLiteral("lan/port"), 9000);
    QVERIFY(ours.sync());
    QSettings check(path, QSettings::IniFormat);
    QCOMPARE(check.value(QStringLiteral("preferences/language")).toString(), QStringLiteral("en-US"));
    QCOMPARE(check.value(QStringLiteral("lan/port")).toInt(), 9000);
}

void SettingsFileTest::whatStandsInTheWayIsNamedOrTakenOver_data()
{
    QTest::addColumn<bool>("atLock");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    // Nothing at the file's own path holds settings the launcher could use:
    // each is named, and never opened, followed or read whole.
    for (const char *kind : {"pipe", "socket", "empty folder", "folder with a file", "link to an outside file",
                             "oversized file"})
        QTest::addRow("%s at the file", kind) << false << QString::fromLatin1(kind) << false;
    // At the lock's path only a folder holding something is kept and named.
    for (const char *kind : {"pipe", "socket", "empty folder", "link to an outside file",
                             "hard link to an outside file", "oversized file"})
        QTest::addRow("%s at the lock", kind) << true << QString::fromLatin1(kind) << true;
    QTest::newRow("folder with a file at the lock") << true << QStringLiteral("folder with a file") << false;
}

void SettingsFileTest::whatStandsInTheWayIsNamedOrTakenOver()
{
    QFETCH(bool, atLock);
    QFETCH(QString, kind);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config/Ostrel/KestrafenLauncher.ini"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(writeAll(outside + QStringLiteral("/notes.txt"), kNotes));
    if (atLock) {
        QSettings before(path, QSettings::IniFormat);
        before.setValue(QStringLiteral("appearance/theme"), QStringLiteral("grid"));
    }
    const QString planted = atLock ? path + QStringLiteral(".lock") : path;
    QVERIFY2(TestSupport::plantEntry(kind, planted, outside + QStringLiteral("/notes.txt")), qPrintable(planted));

    bool synced = false;
    QString theme;
    QString blocked;
    {
        TestSupport::PlantRescue rescue(planted);
        SettingsFile settings(path);
        theme = settings.value(QStringLiteral("appearance/theme"), QStringLiteral("none")).toString();
        if (!atLock) {
            QCOMPARE(settings.status(), QSettings::AccessError);
            QCOMPARE(settings.blockedBy(), path);
        }
        settings.setValue(QStringLiteral("appearance/theme"), QStringLiteral("phase"));
        synced = settings.sync();
        blocked = settings.blockedBy();
        // A failed write is dropped: the settings say what the file holds.
        if (!synced)
            QCOMPARE(settings.value(QStringLiteral("appearance/theme"), QStringLiteral("none")).toString(), theme);
        QVERIFY2(!rescue.hung(), "a read or write waited on what stood there");
    }
    QCOMPARE(theme, atLock ? QStringLiteral("grid") : QStringLiteral("none"));
    QCOMPARE(synced, written);
    QCOMPARE(readAll(outside + QStringLiteral("/notes.txt")), kNotes);
    if (written) {
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("appearance/theme")).toString(),
                 QStringLiteral("phase"));
        // The lock was taken over and is gone once the write is done.
        QVERIFY(!QFileInfo::exists(planted) && !QFileInfo(planted).isSymLink());
        return;
    }
    QCOMPARE(blocked, planted);
    QVERIFY(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink());
    // Once the player removed it, the next write goes through.
    QVERIFY(TestSupport::removeEntryAsThePlayerWould(planted));
    SettingsFile again(path);
    again.setValue(QStringLiteral("appearance/theme"), QStringLiteral("phase"));
    QVERIFY2(again.sync(), qPrintable(again.errorText()));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("appearance/theme")).toString(),
             QStringLiteral("phase"));
}

void SettingsFileTest::asAUserWithoutSpecialRights_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    // A file that a user cannot open is named, whoever owns it; a lock file
    // that it cannot open holds nothing of anyone's and is taken over.
    QTest::newRow("another user's settings file") << "foreign file" << "blocked";
    QTest::newRow("its own settings file without read permission") << "closed file" << "blocked";
    QTest::newRow("another user's lock file") << "foreign lock" << "written";
    QTest::newRow("its own lock file without permissions") << "closed lock" << "written";
}

void SettingsFileTest::asAUserWithoutSpecialRights()
{
    QFETCH(QString, what);
    QFETCH(QString, expected);
    if (::geteuid() != 0)
        QSKIP("becoming another user needs root (CI and ./dev.sh run as root)");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is needed to drop root rights");
    constexpr uid_t nobody = 65534;
    // Everything "nobody" reaches lies in folders every user can enter: the
    // build folder may lie below a private one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString program = dir.filePath(QStringLiteral("tarsenn_settingsfile_probe"));
    QVERIFY(QFile::copy(QStringLiteral(SETTINGS_FILE_PROBE_PATH), program));
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    for (const QString &folder : {config, temporary}) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    const QString path = config + QStringLiteral("/KestrafenLauncher.ini");
    const bool atLock = what.endsWith(QLatin1String("lock"));
    const QString planted = atLock ? path + QStringLiteral(".lock") : path;
    QVERIFY(writeAll(planted, "[appearance]\ntheme=grid\n"));
    const bool foreign = what.startsWith(QLatin1String("foreign"));
    QCOMPARE(::chown(QFile::encodeName(planted).constData(), foreign ? 0 : nobody, foreign ? 0 : nobody), 0);
    QCOMPARE(::chmod(QFile::encodeName(planted).constData(), foreign ? 0600 : 0), 0);

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("HOME"), temporary);
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), program};
    probe.start(setpriv, asNobody + (atLock ? QStringList{QStringLiteral("write"), path, QStringLiteral("lan/port"),
                                                          QStringLiteral("9000")}
                                            : QStringList{QStringLiteral("read"), path, QStringLiteral("appearance/theme")}));
    QVERIFY(probe.waitForStarted(TestSupport::kEventWaitMs));
    if (!probe.waitForFinished(TestSupport::kEventWaitMs)) {
        probe.kill();
        probe.waitForFinished(TestSupport::kEventWaitMs);
        QFAIL("the settings file held the program up");
    }
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    if (expected == QLatin1String("blocked")) {
        QVERIFY2(output.contains(QStringLiteral("blocked ") + path), qPrintable(output));
        return;
    }
    QVERIFY2(output.startsWith(QLatin1String("written")), qPrintable(output));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("lan/port")).toInt(), 9000);
    QVERIFY(!QFileInfo::exists(planted));
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
