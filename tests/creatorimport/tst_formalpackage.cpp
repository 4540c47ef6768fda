// The check of a finished version-1 package before publication: a good
// package passes with its identity and digest; each rule refuses with its
// message, in check order, and keeps the identity read so far.

#include "creator/creatorfiles.h"
#include "creator/modcreatorservice.h"
#include "tests/support/zipfixturebuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds small version-1 packages in memory, writes them to a temporary folder and passes their
// paths to inspectFormalPackage. manifest() and profile() describe the same device, and Package
// joins them with one bundle into a valid archive that a case alters before building. Cases that
// need special archive entries use ZipFixtureBuilder directly. The tests then check the identity
// and digest of a good package, the exact message of a refused one, or that an unusual package
// still passes.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Without devices it lists one breaker that matches profile(). An empty array counts as no
// argument and gets that breaker too, so a case without devices has to overwrite the key
// afterwards.
QJsonObject manifest(const QJsonArray &devices = {})
{
    return QJsonObject{ { "schemaVersion", 1 }, { "modId", "com.abcd.lamp" }, { "displayName", " 路灯断路器 " },
                        { "version", "1.2.0" },
                        { "devices", devices.isEmpty()
                              ? QJsonArray{ QJsonObject{ { "catalogStableId", "breaker-1" }, { "deviceKind", "CircuitBreaker" },
                                                         { "categoryId", "CircuitBreaker" },
                                                         { "deviceProfileFile", "devices/breaker.device.json" } } }
                              : devices } };
}

// Stable id, kind and category must equal those of the device in manifest(). A change on one side
// only makes the two disagree and brings the device message.
QJsonObject profile()
{
    return QJsonObject{ { "schemaVersion", 1 }, { "catalogStableId", "breaker-1" }, { "deviceKind", "CircuitBreaker" },
                        { "backpack", QJsonObject{ { "categoryId", "CircuitBreaker" },
                                                   { "footprint", QJsonObject{ { "width", 2 }, { "depth", 1 } } } } } };
}

// Entries of a valid package; a case edits them before the archive is built.
struct Package
{
    // The members have the same names as the functions that fill them; without the leading :: the
    // name would mean the member itself and the call would not compile.
    QJsonObject manifest = ::manifest();
    QJsonObject profile = ::profile();
    // Added after the manifest and the profile, in list order. The default is the one bundle a
    // valid package needs, so clearing the list gives the case without a bundle.
    QList<QPair<QByteArray, QByteArray>> extra{ { "bundles/breaker.bundle.kstf", "encrypted" } };

    QByteArray build() const
    {
        ZipFixtureBuilder zip;
        zip.addFile("mod.manifest.json", json(manifest));
        zip.addFile("devices/breaker.device.json", json(profile));
        for (const auto &[name, data] : extra)
            zip.addFile(name, data);
        return zip.build();
    }
};

} // namespace

class TestFormalPackage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    // The counter gives each package a path of its own. A write error ends the program through
    // qFatal, because QVERIFY returns without a value and cannot be used in a function that
    // returns a path.
    QString write(const QByteArray &bytes, const QString &suffix = QStringLiteral("kstfmod"))
    {
        const QString path = m_dir.filePath(QStringLiteral("p%1.%2").arg(++m_counter).arg(suffix));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write package");
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void goodPackagePasses()
    {
        const QByteArray bytes = Package().build();
        // The upper-case suffix must be accepted as well, so the suffix check has to ignore case.
        const QString path = write(bytes, QStringLiteral("KSTFMOD"));
        const CreatorPackageInspection result = ModCreatorService::inspectFormalPackage(path);
        QVERIFY2(result.valid, qPrintable(result.error));
        QCOMPARE(result.packagePath, QFileInfo(path).absoluteFilePath());
        QCOMPARE(result.modId, QStringLiteral("com.abcd.lamp"));
        // manifest() puts a space on each side of the name; the inspection reports it trimmed.
        QCOMPARE(result.displayName, QStringLiteral("路灯断路器"));
        QCOMPARE(result.version, QStringLiteral("1.2.0"));
        // The digest covers the archive file as a whole, so it can be computed from the same bytes
        // that were written.
        QCOMPARE(result.sha256, sha256Hex(bytes));
    }

    // A link that leads to the package is fine; a link stored as an entry inside the archive is
    // refused, as the symbolic link row of rules shows.
    void linkToPackagePasses()
    {
        const QString path = write(Package().build());
        const QString link = m_dir.filePath("link.kstfmod");
        QVERIFY(QFile::link(path, link));
        QVERIFY(ModCreatorService::inspectFormalPackage(link).valid);
    }

    // identityRead tells whether the manifest was read before the refusal. From the schema 2 row
    // on it was, so the result carries the mod id even where that id is what gets refused, such as
    // "ab".
    void rules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("identityRead");
        const QString device = "设备 profile Schema、stable ID、类型、分类或脚印范围无效";
        const QString identity = "Manifest 必填字段或 v1 三段版本无效";
        const QString bundle = "正式 v1 包必须包含 1–256 个加密 Bundle，且不能含明文 Bundle";
        QTest::newRow("empty file") << "empty" << "请选择 1 B–128 MiB 的 .kstfmod v1 正式包" << false;
        QTest::newRow("zip suffix") << "zip suffix" << "请选择 1 B–128 MiB 的 .kstfmod v1 正式包" << false;
        QTest::newRow("not a zip") << "garbage" << "Mod 包不是安全可读取的 ZIP/kstfmod" << false;
        QTest::newRow("2049 entries") << "2049" << "Mod 包不是安全可读取的 ZIP/kstfmod" << false;
        QTest::newRow("parent path") << "unsafe" << "Mod 包包含不安全路径或符号链接" << false;
        QTest::newRow("symbolic link") << "symlink" << "Mod 包包含不安全路径或符号链接" << false;
        QTest::newRow("case collision") << "collision" << "Mod 包包含重复或大小写碰撞路径" << false;
        QTest::newRow("expanded over 512 MiB") << "expanded" << "Mod 包展开大小超过安全上限" << false;
        QTest::newRow("dll file") << "dll" << "Mod 包包含 DLL、脚本或可执行文件" << false;
        QTest::newRow("no manifest") << "no manifest" << "Mod 包缺少有效的根目录 mod.manifest.json" << false;
        QTest::newRow("schema 2") << "schema 2" << identity << true;
        QTest::newRow("leading zero version") << "version 1.02.0" << identity << true;
        QTest::newRow("mod id ends in period") << "modid period" << identity << true;
        QTest::newRow("mod id of two characters") << "modid two" << identity << true;
        QTest::newRow("no devices") << "no devices" << "Manifest devices 数量必须在 1–256 范围内" << true;
        QTest::newRow("repeated stable id") << "repeated id" << "设备 stable ID 重复，或 deviceProfileFile 路径无效" << true;
        QTest::newRow("profile path escapes") << "profile path" << "设备 stable ID 重复，或 deviceProfileFile 路径无效" << true;
        QTest::newRow("profile missing") << "no profile" << device << true;
        QTest::newRow("profile schema 2") << "profile schema" << device << true;
        QTest::newRow("profile of another kind") << "profile kind" << device << true;
        QTest::newRow("footprint 65") << "footprint" << device << true;
        QTest::newRow("pair not in the official catalogue") << "catalogue" << device << true;
        QTest::newRow("no bundle") << "no bundle" << bundle << true;
        QTest::newRow("plain bundle") << "plain bundle" << bundle << true;
    }
    // A case either fills bytes itself or edits the package and leaves bytes empty, in which case
    // the archive is built further down. Where several rules could apply, the expected message
    // shows which check comes first.
    void rules()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(bool, identityRead);
        Package package;
        QByteArray bytes;
        QString suffix = QStringLiteral("kstfmod");
        // A copy of the manifest's only device; changes to it reach the package only through
        // setDevices.
        QJsonObject device = package.manifest.value("devices").toArray().at(0).toObject();
        const auto setDevices = [&](const QJsonArray &devices) { package.manifest.insert("devices", devices); };
        if (change == "empty") {
            bytes = QByteArray();
        } else if (change == "zip suffix") {
            suffix = QStringLiteral("zip");
        } else if (change == "garbage") {
            bytes = QByteArray(200, 'z');
        } else if (change == "2049") {
            ZipFixtureBuilder zip;
            zip.addManyFiles(2049);
            bytes = zip.build();
        } else if (change == "unsafe") {
            package.extra.append(qMakePair(QByteArray("../evil.bin"), QByteArray("x")));
        } else if (change == "collision") {
            package.extra.append(qMakePair(QByteArray("Models/a.bin"), QByteArray("x")));
            package.extra.append(qMakePair(QByteArray("models/A.bin"), QByteArray("y")));
        } else if (change == "dll") {
            package.extra.append(qMakePair(QByteArray("bin/helper.dll"), QByteArray("MZ")));
        } else if (change == "no manifest") {
            package.manifest = QJsonObject();
        } else if (change == "schema 2") {
            package.manifest.insert("schemaVersion", 2);
        } else if (change == "version 1.02.0") {
            package.manifest.insert("version", "1.02.0");
        } else if (change == "modid period") {
            package.manifest.insert("modId", "com.abcd.");
        } else if (change == "modid two") {
            package.manifest.insert("modId", "ab");
        } else if (change == "no devices") {
            package.manifest.insert("devices", QJsonObject());
        } else if (change == "repeated id") {
            QJsonObject second = device;
            // Differs from breaker-1 in case alone and must still count as a repeat, so stable ids
            // are compared without regard to case.
            second.insert("catalogStableId", "BREAKER-1");
            setDevices({ device, second });
        } else if (change == "profile path") {
            // Only the manifest names this path. The archive's own entries stay valid, or the
            // earlier check for unsafe paths would answer instead.
            device.insert("deviceProfileFile", "../breaker.device.json");
            setDevices({ device });
        } else if (change == "no profile") {
            // A well-formed path this time, but the archive has no entry by that name.
            device.insert("deviceProfileFile", "devices/other.device.json");
            setDevices({ device });
        } else if (change == "profile schema") {
            package.profile.insert("schemaVersion", 2);
        } else if (change == "profile kind") {
            package.profile.insert("deviceKind", "Arrester");
        } else if (change == "footprint") {
            // value() returns a copy, so the changed backpack has to be inserted into the profile
            // again.
            QJsonObject backpack = package.profile.value("backpack").toObject();
            backpack.insert("footprint", QJsonObject{ { "width", 65 }, { "depth", 1 } });
            package.profile.insert("backpack", backpack);
        } else if (change == "catalogue") {
            // Manifest and profile get the same unknown category. They still agree with each
            // other, so the refusal is about the catalogue and not about a mismatch.
            device.insert("categoryId", "NotACategory");
            setDevices({ device });
            QJsonObject backpack = package.profile.value("backpack").toObject();
            backpack.insert("categoryId", "NotACategory");
            package.profile.insert("backpack", backpack);
        } else if (change == "no bundle") {
            package.extra.clear();
        } else if (change == "plain bundle") {
            package.extra.append(qMakePair(QByteArray("bundles/extra.bundle"), QByteArray("plain")));
        }
        // These three archives cannot come from Package, which writes a regular manifest and
        // profile entry each time and has no way to set an entry's type or declared size.
        if (change == "symlink") {
            ZipFixtureBuilder zip;
            zip.addFile("mod.manifest.json", json(package.manifest));
            // The entry's own path is an ordinary one, so it is being a link that gets it refused.
            zip.addSymlink("devices/breaker.device.json", "/etc/passwd");
            bytes = zip.build();
        } else if (change == "expanded") {
            ZipFixtureBuilder zip;
            // Only the declared sizes are raised; the archive itself stays tiny. Twice 268435456
            // is exactly 512 MiB, and the one byte of c.bin takes the total over. There is no
            // manifest either, so the size must be checked before the manifest is looked for.
            zip.addFile("a.bin", "a").withCorruption(ZipFixtureBuilder::Corruption::DeclaredSize, 268435456u);
            zip.addFile("b.bin", "b").withCorruption(ZipFixtureBuilder::Corruption::DeclaredSize, 268435456u);
            zip.addFile("c.bin", "c");
            bytes = zip.build();
        } else if (change == "no manifest") {
            // Package would still write the manifest entry, holding an empty object; here the
            // entry has to be absent altogether.
            ZipFixtureBuilder zip;
            zip.addFile("devices/breaker.device.json", json(package.profile));
            zip.addFile("bundles/breaker.bundle.kstf", "encrypted");
            bytes = zip.build();
        } else if (bytes.isEmpty() && change != "empty") {
            // The empty case must keep its zero bytes: without the second condition it would get a
            // valid package here. The zip suffix case does get one, so that only its name is
            // wrong.
            bytes = package.build();
        }
        const QString path = write(bytes, suffix);
        const CreatorPackageInspection result = ModCreatorService::inspectFormalPackage(path);
        QVERIFY(!result.valid);
        QCOMPARE(result.error, message);
        QCOMPARE(result.packagePath, QFileInfo(path).absoluteFilePath());
        // A refused package has no digest, even when its identity was read.
        QVERIFY(result.sha256.isEmpty());
        QCOMPARE(result.modId, identityRead ? package.manifest.value("modId").toString() : QString());
    }

    // Near neighbours of refused cases: a mod id of one character passes where two do not, and a
    // folder may end in .dll where a file may not.
    void edgesThatPass_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one-character mod id") << "modid one";
        QTest::newRow("footprint omitted") << "no footprint";
        QTest::newRow("folder named like a dll") << "dll folder";
        QTest::newRow("two entries of 256 MiB declared") << "256 MiB";
    }
    void edgesThatPass()
    {
        QFETCH(QString, change);
        Package package;
        QByteArray bytes;
        if (change == "modid one") {
            package.manifest.insert("modId", "a");
        } else if (change == "no footprint") {
            QJsonObject backpack = package.profile.value("backpack").toObject();
            // Only a footprint that is present has to keep to the range; leaving it out is
            // allowed.
            backpack.remove("footprint");
            package.profile.insert("backpack", backpack);
        } else if (change == "dll folder") {
            ZipFixtureBuilder zip;
            zip.addFile("mod.manifest.json", json(package.manifest));
            zip.addFile("devices/breaker.device.json", json(package.profile));
            zip.addFile("bundles/breaker.bundle.kstf", "encrypted");
            zip.addDirectory("plugins.dll");
            bytes = zip.build();
        } else if (change == "256 MiB") {
            ZipFixtureBuilder zip;
            zip.addFile("mod.manifest.json", json(package.manifest));
            zip.addFile("devices/breaker.device.json", json(package.profile));
            zip.addFile("bundles/a.bundle.kstf", "a").withCorruption(ZipFixtureBuilder::Corruption::DeclaredSize, 268435456u);
            // The two declared sizes add up to 536869456 bytes, 1456 below 512 MiB, which leaves
            // room for the manifest and the profile, as they count towards the total too.
            zip.addFile("bundles/b.bundle.kstf", "b").withCorruption(ZipFixtureBuilder::Corruption::DeclaredSize, 268434000u);
            bytes = zip.build();
        }
        // Reached with empty bytes by the two cases that only edit the package; the other two have
        // built their archives already.
        if (bytes.isEmpty())
            bytes = package.build();
        const CreatorPackageInspection result = ModCreatorService::inspectFormalPackage(write(bytes));
        QVERIFY2(result.valid, qPrintable(result.error));
    }
};

QTEST_GUILESS_MAIN(TestFormalPackage)
#include "tst_formalpackage.moc"
