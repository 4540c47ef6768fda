// Finding the converter beside the launcher, with the pinned library check.
#include "creator/converterlocation.h"
#include "platform/privatetemp.h"
#include "tests/support/eventwait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Stands for the official library. The tests hand its digest to locateConverterIn as the pinned
// one, so they need no real Assimp build; only launcherPinsTheShippedLibrary uses that.
const QByteArray LibraryBytes("pinned library build");

// Lower-case hex, the form that launcherPinsTheShippedLibrary also requires of the pinned digest.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Opening for writing empties an existing file but keeps its inode, which is what sets the
// rewritten case apart from the replaced one. The file is closed on return, so a stat taken
// afterwards sees the final size and times.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A record of a proven digest for the file at path as it is now.
QJsonObject proofOnRecord(const QString &path, const QString &digest)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    // Has to match the launcher's own record member for member, as provenDigestsArePutOnRecord
    // compares whole objects. Device and inode are text because an unsigned 64-bit number may not
    // fit a JSON integer; times are pairs of seconds and nanoseconds, so that no precision is
    // lost.
    return QJsonObject{ { "device", QString::number(quint64(st.st_dev)) },
                        { "inode", QString::number(quint64(st.st_ino)) },
                        { "size", qint64(st.st_size) },
                        { "modified", QJsonArray{ qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec) } },
                        { "changed", QJsonArray{ qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec) } },
                        { "mode", qint64(st.st_mode) },
                        { "owner", qint64(st.st_uid) },
                        { "links", qint64(st.st_nlink) },
                        { "sha256", digest } };
}

} // namespace

// Qt Test runs initTestCase first, and the other tests rely on the temporary folder it sets. They
// share one record file there, so each test that depends on its content writes or removes it
// beforehand.
class TestConverterLocation : public QObject
{
    Q_OBJECT

private:
    // The private temporary folder of this test alone, so that no other test
    // writes the digest records meanwhile.
    QTemporaryDir m_temp;

    QString recordPath() const { return QDir(PrivateTemp::folder()).filePath("converter-digests.json"); }

    void writeRecords(const QJsonObject &files, mode_t mode = 0600)
    {
        // Removed first, so that neither a link nor the mode left by an earlier row carries over.
        QFile::remove(recordPath());
        writeFile(recordPath(), QJsonDocument(QJsonObject{ { "files", files } }).toJson());
        // Set explicitly, because the umask limits the mode of a new file: with 022, asking for
        // 0666 at creation would give 0644 and the record would not be open to others.
        QVERIFY(::chmod(QFile::encodeName(recordPath()).constData(), mode) == 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        // Makes sure the setting took effect before a test removes or writes records; a failure
        // here skips all tests.
        QVERIFY(PrivateTemp::folder().startsWith(m_temp.path()));
    }

    // A digest proven by an earlier launcher run is not computed again while
    // the library keeps its identity; any change to it means hashing anew.
    void proofsOnRecordServeOnlyTheSameFile_data()
    {
        // The first row is the control. Each of the others spoils one thing about the file or its
        // record, after which the library is hashed anew and its digest is not the pinned one.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("found"); // the record, not the file's bytes, decides
        QTest::newRow("record for the file as it is") << "same" << true;
        QTest::newRow("file rewritten with the same bytes") << "rewritten" << false;
        QTest::newRow("file replaced by a copy") << "replaced" << false;
        QTest::newRow("record for another path") << "otherPath" << false;
        QTest::newRow("record others may write") << "openRecord" << false;
        // The link's target is a sound record with mode 0600, so it is the link itself that is
        // refused.
        QTest::newRow("record file is a link") << "linkedRecord" << false;
        QTest::newRow("record digest malformed") << "badDigest" << false;
    }

    void proofsOnRecordServeOnlyTheSameFile()
    {
        QFETCH(QString, situation);
        QFETCH(bool, found);
        // The library's bytes are not the pinned ones; only a record saying
        // they were can let the location succeed.
        QTemporaryDir dir;
        writeFile(dir.filePath(converterProgramName()), "program");
        const QString library = dir.filePath(converterLibraryName());
        writeFile(library, "another build");
        const QString pinned = digestOf(LibraryBytes);
        // The record claims the pinned digest for bytes that do not have it. The malformed one
        // keeps its length of 64 but begins with zz, which is not hex.
        QJsonObject record = proofOnRecord(library, situation == "badDigest" ? QStringLiteral("zz") + pinned.mid(2) : pinned);
        // Written after the library, since the record describes the file as it was at that moment;
        // the changes below then make it out of date.
        writeRecords({ { situation == "otherPath" ? dir.filePath("other") : library, record } },
                     situation == "openRecord" ? 0666 : 0600);
        if (situation == "linkedRecord") {
            const QString real = recordPath() + ".real";
            QVERIFY(QFile::rename(recordPath(), real));
            QVERIFY(QFile::link(real, recordPath()));
        } else if (situation == "rewritten") {
            // Written again with the same bytes, and a change time other than
            // the one on record (the clock may move only once per tick).
            const QJsonArray recorded = record.value("changed").toArray();
            QVERIFY(QTest::qWaitFor([&] {
                writeFile(library, "another build");
                struct stat st{};
                return ::stat(QFile::encodeName(library).constData(), &st) == 0
                    && (qint64(st.st_ctim.tv_sec) != recorded.at(0).toInteger()
                        || qint64(st.st_ctim.tv_nsec) != recorded.at(1).toInteger());
            }, TestSupport::kEventWaitMs));
        } else if (situation == "replaced") {
            // The copy is made while the original still exists, so the two cannot share an inode
            // number. Removing first and writing again might get the old number back.
            QVERIFY(QFile::copy(library, library + ".new"));
            QVERIFY(QFile::remove(library));
            QVERIFY(QFile::rename(library + ".new", library));
        }
        // The pinned digest is passed in, so a path comes back only if the record is believed.
        const QString result = locateConverterIn(dir.path(), pinned);
        QCOMPARE(!result.isEmpty(), found);
        QFile::remove(recordPath());
        QFile::remove(recordPath() + ".real");
    }

    // A proof made here is put on record for the next run of the launcher.
    void provenDigestsArePutOnRecord()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(converterProgramName()), "program");
        const QString library = dir.filePath(converterLibraryName());
        writeFile(library, LibraryBytes);
        // Without a record the digest has to be computed, and what is read below can only come
        // from this call.
        QFile::remove(recordPath());
        QVERIFY(!locateConverterIn(dir.path(), digestOf(LibraryBytes)).isEmpty());
        QFile file(recordPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject files = QJsonDocument::fromJson(file.readAll()).object().value("files").toObject();
        QCOMPARE(files.value(library).toObject(), proofOnRecord(library, digestOf(LibraryBytes)));
        // A record that others may write is refused on reading (the openRecord row), so the
        // launcher must not create one like that.
        QCOMPARE(QFileInfo(recordPath()).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    }

    // A link counts as missing, for the program as for the library, and so does a folder in the
    // library's place. Only a regular library file with other bytes gets the message about the
    // integrity check.
    void findsTheProgramWithTheIntactLibrary_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("error"); // empty: found
        QTest::newRow("intact") << "intact" << QString();
        QTest::newRow("no program") << "noProgram" << "未安装 Creator FBX 转换组件，请修复或重新安装启动器";
        QTest::newRow("program is a link") << "programLink" << "未安装 Creator FBX 转换组件，请修复或重新安装启动器";
        QTest::newRow("no library") << "noLibrary" << "FBX 转换器缺少官方 Assimp 运行库";
        QTest::newRow("library is a folder") << "libraryFolder" << "FBX 转换器缺少官方 Assimp 运行库";
        QTest::newRow("library is a link") << "libraryLink" << "FBX 转换器缺少官方 Assimp 运行库";
        QTest::newRow("library changed in one byte") << "libraryChanged" << "FBX 转换器的 Assimp 运行库完整性校验失败";
    }

    void findsTheProgramWithTheIntactLibrary()
    {
        QFETCH(QString, layout);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString program = dir.filePath(converterProgramName());
        const QString library = dir.filePath(converterLibraryName());
        if (layout == "programLink") {
            // The target has the right content, here and for the library below, so nothing but the
            // link can be the reason for the refusal.
            writeFile(elsewhere.filePath("real"), "program");
            QVERIFY(QFile::link(elsewhere.filePath("real"), program));
        } else if (layout != "noProgram") {
            writeFile(program, "program");
        }
        if (layout == "libraryFolder") {
            QVERIFY(QDir().mkpath(library));
        } else if (layout == "libraryLink") {
            writeFile(elsewhere.filePath("lib"), LibraryBytes);
            QVERIFY(QFile::link(elsewhere.filePath("lib"), library));
        } else if (layout == "libraryChanged") {
            QByteArray changed = LibraryBytes;
            // Turns pinned into pinXed. The size stays the same, so only the digest can tell.
            changed[3] = 'X';
            writeFile(library, changed);
        } else if (layout != "noLibrary") {
            writeFile(library, LibraryBytes);
        }

        // Filled beforehand, so that a refusal which gives no reason of its own fails the
        // comparison.
        QString reason = QStringLiteral("stale");
        const QString found = locateConverterIn(dir.path(), digestOf(LibraryBytes), &reason);
        if (error.isEmpty()) {
            // Compared in canonical form, because the temporary folder may itself be reached
            // through a link.
            QCOMPARE(found, QFileInfo(program).canonicalFilePath());
        } else {
            QVERIFY(found.isEmpty());
            QCOMPARE(reason, error);
        }
    }

    void returnsTheCanonicalPath()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("app")));
        writeFile(dir.filePath("app/" + converterProgramName()), "program");
        writeFile(dir.filePath("app/" + converterLibraryName()), LibraryBytes);
        // Names the same folder by a detour through its parent; the result has to be free of it.
        const QString found = locateConverterIn(dir.filePath("app/../app/."), digestOf(LibraryBytes));
        QCOMPARE(found, QFileInfo(dir.filePath("app/" + converterProgramName())).canonicalFilePath());
        QVERIFY(!found.contains(".."));
    }

    void launcherPinsTheShippedLibrary()
    {
        // The build copies the library beside the converter and pins its digest.
        const QString found = locateConverterIn(QStringLiteral(CONVERTER_FOLDER), pinnedAssimpDigest());
        // Takes the folder from the build and the digest from the launcher, so it fails when the
        // library is changed without its pin, or the other way round.
        QCOMPARE(found, QFileInfo(QStringLiteral(CONVERTER_FOLDER "/") + converterProgramName()).canonicalFilePath());
        // 32 bytes of SHA-256 written as hex digits.
        QCOMPARE(pinnedAssimpDigest().size(), 64);
        QCOMPARE(pinnedAssimpDigest(), pinnedAssimpDigest().toLower());
    }
};

QTEST_GUILESS_MAIN(TestConverterLocation)
#include "tst_converterlocation.moc"
