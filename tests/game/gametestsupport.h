#pragma once

#include "platform/packagedinstall.h"
#include "platform/sha256.h"
#include "tests/account/accounttestsupport.h"
#include "tests/contentupdate/contenttestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/testsupport.h"
#include "tests/support/zipfixturebuilder.h"
#include "tools/contentbuild/contentbuild.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

// The game's road against the fake platform server: a signed-in controller
// whose data root lies in a temporary folder, the catalogue, release, package
// and content-build routes scripted per test, and sample games whose program
// is the fake game.
namespace GameTest {

inline const QString kContentTablePath = QStringLiteral("/wp-json/tarsenn/api/ReadALLContentsTable");
inline const QString kReleasePath = QStringLiteral("/wp-json/calder/v1/launcher/game-release");
inline const QString kPackagePath = QStringLiteral("/files/PowerKestrafen.zip");
inline const QString kWebVersionPath = QStringLiteral("/OSTREL/root/application/PowerKestrafen/index.html");
inline const QString kBuildsPath = QStringLiteral("/wp-json/tarsenn/v2/game-content/builds/");
inline const QString kUsagePath = QStringLiteral("/wp-json/tarsenn/v2/usage/events");

class Environment : public AccountTest::Environment
{
public:
    bool setUp()
    {
        // The data root of a packaged install lies under XDG_DATA_HOME, which
        // the account environment points into its temporary folder.
        PackagedInstall::setOverride(true);
        return AccountTest::Environment::setUp();
    }

    // No settings, routes or game files; the validation always passes.
    void reset()
    {
        AccountTest::Environment::reset();
        const QString root = QDir(path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn"));
        QDir(QDir(root).filePath(QStringLiteral("SamplingPacket"))).removeRecursively();
        QDir(QDir(root).filePath(QStringLiteral("dow"))).removeRecursively();
        server.setResponse("POST", AccountTest::kValidatePath, ScriptedResponse::json(AccountTest::validReply()));
    }

    QString dataRoot() const { return QDir(path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn")); }
    QString gameFolder() const { return QDir(dataRoot()).filePath(QStringLiteral("SamplingPacket/application/PowerKestrafen")); }
    QString partFile() const { return QDir(dataRoot()).filePath(QStringLiteral("dow/PowerKestrafen.zip.part")); }
    QString archiveFile() const { return QDir(dataRoot()).filePath(QStringLiteral("dow/PowerKestrafen.zip")); }
};

// The game folder's files of a sample release; the program is the fake game.
inline ContentTest::Tree sampleTree(const QString &version, int generation = 0)
{
    QFile program(TestSupport::fakeGamePath());
    if (!program.open(QIODevice::ReadOnly))
        return {};
    ContentTest::Tree tree;
    tree.insert(QStringLiteral("PowerKestrafen.exe"), program.readAll());
    tree.insert(QStringLiteral("versions/PowerKestrafen_versions.dll"), version.toUtf8());
    QByteArray assets = ContentTest::pattern(3 * 1024 * 1024 + 77, 5);
    if (generation > 0)
        assets.replace(2 * 1024 * 1024 + 10, 32, ContentTest::pattern(32, 6));
    tree.insert(QStringLiteral("PowerKestrafenData/sharedassets0.assets"), assets);
    tree.insert(QStringLiteral("PowerKestrafenData/level0"), ContentTest::pattern(100 * 1024, 7 + generation));
    return tree;
}

// The full package: the tree under the top folder "PowerKestrafen/".
inline QByteArray packageOf(const ContentTest::Tree &tree)
{
    ZipFixtureBuilder zip;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        zip.addFile("PowerKestrafen/" + it.key().toUtf8(), it.value());
        if (it.key() == QLatin1String("PowerKestrafen.exe"))
            zip.withUnixMode(0755);
    }
    return zip.build();
}

inline QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(Sha256::hashHex(bytes));
}

// The game's catalogue row; extra members replace the defaults.
inline QJsonObject gameRow(const QJsonObject &extra = {})
{
    QJsonObject row{{"应用ID", 1},
                    {"中文名", "Kestrafen"},
                    {"英文名", "PowerKestrafen"},
                    {"软件说明", "  变电站模拟经营游戏（测试）  "},
                    {"更新说明", "目录里的更新说明"},
                    {"数据API", ""},
                    {"根目录", "root"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The pre-launch claim of earned vouchers: nothing is owed, so it completes.
inline const QString kVoucherClaimPath = QStringLiteral("/wp-json/calder/v1/launcher/quiz-income/claim");
inline void scriptNothingToClaim(FakePlatformServer &server)
{
    const QJsonObject claim{{"target", "earned_grid_vouchers"}, {"deferred", false}, {"claimedAmount", 0}};
    const QJsonObject data{{"target", "earned_grid_vouchers"}, {"claim", claim}, {"earnedVoucherPending", "0"}};
    server.setResponse("POST", kVoucherClaimPath,
                       ScriptedResponse::json(QJsonObject{{"code", 0}, {"message", "ok"}, {"data", data}}));
}

inline void scriptCatalogue(FakePlatformServer &server, const QJsonObject &row = gameRow())
{
    server.setResponse("POST", kContentTablePath,
                       ScriptedResponse::json(QJsonObject{{"success", true}, {"data", QJsonArray{row}}}));
}

// One content build of a tree, written below root.
struct Build
{
    QString dir;
    QByteArray sha256;
};

inline Build makeBuild(const QString &root, const ContentTest::Tree &tree, const QString &version)
{
    const QString source = QDir(root).filePath(QStringLiteral("src-") + version);
    const QString out = QDir(root).filePath(QStringLiteral("build-") + version);
    QDir(source).removeRecursively();
    QDir(out).removeRecursively();
    ContentTest::writeTree(source, tree);
    const ContentBuild::Result result = ContentBuild::build(source, out, version);
    return Build{out, result.ok ? result.manifestSha256 : QByteArray()};
}

inline QJsonObject contentSource(const FakePlatformServer &server, const Build &build)
{
    return QJsonObject{{"baseUrl", server.originText() + kBuildsPath + QString::fromLatin1(build.sha256) + "/"},
                       {"sha256", QString::fromLatin1(build.sha256)}};
}

// Serves the builds' manifests and objects; delayObjects drips objects slowly.
inline void serveBuilds(FakePlatformServer &server, const QList<Build> &builds, bool slowObjects = false)
{
    server.setPrefixHandler("GET", kBuildsPath, [builds, slowObjects](const RecordedRequest &request) {
        const QString rest = request.path.mid(kBuildsPath.size());
        const QString hash = rest.section(QLatin1Char('/'), 0, 0);
        const QString file = rest.section(QLatin1Char('/'), 1);
        for (const Build &build : builds) {
            if (QString::fromLatin1(build.sha256) != hash)
                continue;
            QFile data(QDir(build.dir).filePath(file));
            if (!data.open(QIODevice::ReadOnly))
                break;
            ScriptedResponse response = ScriptedResponse::bytes(data.readAll());
            if (slowObjects && file.startsWith(QLatin1String("objects/")))
                response.withDrip(16 * 1024, 50);
            return response;
        }
        return ScriptedResponse::status(404);
    });
}

// A release reply for version with the package's digest and size.
inline QJsonObject releaseData(const FakePlatformServer &server, const QString &version, const QByteArray &package,
                               const QJsonObject &extra = {})
{
    QJsonObject data{{"releaseId", 12},
                     {"channel", "stable"},
                     {"version", version},
                     {"updateNotes", "发布说明"},
                     {"packageUrl", server.originText() + kPackagePath},
                     {"packageSha256", hex(package)},
                     {"packageSize", package.size()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

inline void scriptRelease(FakePlatformServer &server, const QJsonObject &data)
{
    server.setResponse("POST", kReleasePath,
                       ScriptedResponse::json(QJsonObject{{"success", true}, {"code", 0}, {"data", data}}));
}

// The package answers GET and the HEAD probe.
inline void servePackage(FakePlatformServer &server, const QByteArray &package)
{
    server.setResponse("", kPackagePath, ScriptedResponse::bytes(package, "application/zip"));
}

// Signs in and waits until the catalogue and release refresh has settled.
inline bool signInAndSettle(Environment &env, LauncherController &c)
{
    if (!AccountTest::signIn(env, c))
        return false;
    return QTest::qWaitFor([&c] { return !c.busy() && c.gameState() != LauncherController::Syncing; }, TestSupport::kEventWaitMs);
}

inline bool waitIdle(LauncherController &c, int timeoutMs = TestSupport::kEventWaitMs)
{
    return QTest::qWaitFor(
        [&c] {
            return !c.busy() && !c.downloading() && !LauncherControllerProbe::installTaskRunning(c)
                && c.gameState() != LauncherController::Syncing;
        },
        timeoutMs);
}

} // namespace GameTest
