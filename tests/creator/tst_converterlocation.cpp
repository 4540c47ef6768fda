// Finding the converter beside the launcher, with the pinned library check.
#include "creator/converterlocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray LibraryBytes("pinned library build");

QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestConverterLocation : public QObject
{
    Q_OBJECT

private slots:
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
            changed[3] = 'X';
            writeFile(library, changed);
        } else if (layout != "noLibrary") {
            writeFile(library, LibraryBytes);
        }

        QString reason = QStringLiteral("stale");
        const QString found = locateConverterIn(dir.path(), digestOf(LibraryBytes), &reason);
        if (error.isEmpty()) {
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
        const QString found = locateConverterIn(dir.filePath("app/../app/."), digestOf(LibraryBytes));
        QCOMPARE(found, QFileInfo(dir.filePath("app/" + converterProgramName())).canonicalFilePath());
        QVERIFY(!found.contains(".."));
    }

    void launcherPinsTheShippedLibrary()
    {
        // The build copies the library beside the converter and pins its digest.
        const QString found = locateConverterIn(QStringLiteral(CONVERTER_FOLDER), pinnedAssimpDigest());
        QCOMPARE(found, QFileInfo(QStringLiteral(CONVERTER_FOLDER "/") + converterProgramName()).canonicalFilePath());
        QCOMPARE(pinnedAssimpDigest().size(), 64);
        QCOMPARE(pinnedAssimpDigest(), pinnedAssimpDigest().toLower());
    }
};

QTEST_GUILESS_MAIN(TestConverterLocation)
#include "tst_converterlocation.moc"
