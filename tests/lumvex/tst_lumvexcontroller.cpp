// The controller's Lumvex features: the library and its filter, import and
// deletion, the cloud listing and download against the fake platform server,
// the launch in the browser with its heartbeats, and local-network sharing.
#include "controller/lumvexrules.h"
#include "install/installtarget.h"
#include "platform/fakeshell.h"
#include "platform/packagedinstall.h"
#include "tests/account/accounttestsupport.h"
#include "tests/lumvex/lumvextestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/hostileserver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace LumvexTest;

// Lets a ScriptedResponse travel in a QVariant, which the data column and QFETCH of
// hostileServersEndTheDownload need. The macro specialises a Qt template, so it has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kCategoriesPath = QStringLiteral("/wp-json/unity-ab/v1/categories");
const QString kBundlesPath = QStringLiteral("/wp-json/unity-ab/v1/bundles");
// The resource id is appended to this prefix, so record 7 is fetched from ".../download-zip/7".
// Tests script and count downloads by that full path, which keeps the requests of two resources
// apart.
const QString kDownloadPrefix = QStringLiteral("/wp-json/unity-ab/v1/download-zip/");
const QString kUsagePath = QStringLiteral("/wp-json/tarsenn/v2/usage/events");

// Builds one record of the bundle listing. The asset name, not the bundle name, becomes the folder
// of an install: "scene" in category folder "Tools" ends up in "Tools/scene Asset". The category
// id and the category folder are independent here: filters go by the id, installs by the folder,
// so a test may set one without the other.
QJsonObject cloudRecord(int id, const QString &bundle, const QString &version, int categoryId,
                        const QString &categoryFolder = QStringLiteral("Tools"))
{
    // The price takes both JSON forms a server may send: record 2 carries the number 9.9, shown as
    // "¥9.90", and the others the string "0", shown as free.
    return QJsonObject{{"id", id},
                       {"bundle_name", bundle},
                       {"asset_name", bundle + QStringLiteral(" Asset")},
                       {"prefab_name", bundle + QStringLiteral("Prefab")},
                       {"description", QStringLiteral("About ") + bundle},
                       {"version", version},
                       {"category_id", categoryId},
                       {"category_name", "工具"},
                       {"category_path", "tools"},
                       {"category_folder_path", categoryFolder},
                       {"platform", "WebGL"},
                       {"file_size", 2048},
                       {"download_count", 3},
                       {"price", id == 2 ? QJsonValue(9.9) : QJsonValue("0")}};
}

// Reduces a list of maps to one field in list order, so that a single comparison checks content,
// order and count together. An entry without the key yields an empty string and still takes its
// place.
QStringList names(const QVariantList &entries, const QString &key = QStringLiteral("name"))
{
    QStringList out;
    for (const QVariant &entry : entries)
        out.append(entry.toMap().value(key).toString());
    return out;
}

// Returns the first entry whose field equals the name, letter case included. With no match the map
// is empty, so a check that expects an empty string or 0 would pass by accident; such tests first
// make sure that the entry exists.
QVariantMap entryNamed(const QVariantList &entries, const QString &name, const QString &key = QStringLiteral("name"))
{
    for (const QVariant &entry : entries) {
        if (entry.toMap().value(key).toString() == name)
            return entry.toMap();
    }
    return {};
}

} // namespace

// Drives LauncherController from outside: a test puts applications and packages on disk, scripts
// the fake platform server, builds a controller of its own and then compares the controller's
// lists, status and error text with the disk and with the requests the server recorded. The
// environment is shared by the whole run, so init() has to clear folders and replies before each
// test. Operations finish through the event loop, which is why nearly every action is followed by
// waitIdle().
class TestLumvexController : public QObject
{
    Q_OBJECT

private:
    // The Lumvex root holds the runtime shell, the token file and the sharing page, and "abdata"
    // below it holds the applications. init() deletes this folder with everything in it, so the
    // path has to stay below the environment's own data folder.
    QString root() const { return QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/LumvexTarsenn")); }
    QString data() const { return QDir(root()).filePath(QStringLiteral("abdata")); }
    // Joins without cleaning the path. "../../elsewhere" therefore stays as written, and a test
    // can hand the controller a path that leaves the data folder.
    QString app(const QString &relative) const { return QDir(data()).filePath(relative); }

    // Runs the event loop until the controller is idle, or returns false when the time is up. It
    // also returns true at once if nothing was started, so tests that must prove an operation
    // began check lumvexBusy() before calling it.
    static bool waitIdle(const LauncherController &c)
    {
        return QTest::qWaitFor([&c] { return !c.lumvexBusy(); }, TestSupport::kEventWaitMs);
    }

    // Categories 1 (Tools) > 2 (Viewers); records in two pages.
    void scriptCloud(const QJsonArray &page1, const QJsonArray &page2 = {})
    {
        // The reply is deliberately uneven: the child comes before its parent, and ids and depths
        // are partly strings, partly numbers. The controller has to read both forms and build the
        // tree order itself.
        m_env.server.setResponse(
            "GET", kCategoriesPath,
            ScriptedResponse::json(QJsonObject{
                {"success", true},
                {"data", QJsonArray{QJsonObject{{"id", "2"}, {"name", "Viewers"}, {"depth", 1}, {"path", "tools/viewers"}, {"parent_id", 1}},
                                    QJsonObject{{"id", 1}, {"name", "Tools"}, {"depth", 0}, {"path", "tools"}, {"parent_id", 0}},
                                    QJsonObject{{"id", 3}, {"name", "Art"}, {"depth", "0"}, {"path", "art"}, {"parent_id", 0}}}}}));
        // An empty second page means one page in total, so the controller should ask once. With
        // records in both, "total_pages" is 2 and it has to come back for the rest.
        const int pages = page2.isEmpty() ? 1 : 2;
        // The lambda runs for requests that arrive after this method has returned, so it captures
        // the pages by value; references to the parameters would dangle.
        m_env.server.setHandler("GET", kBundlesPath, [page1, page2, pages](const RecordedRequest &request) {
            const int page = request.query.queryItemValue(QStringLiteral("page")).toInt();
            const QJsonArray items = page == 1 ? page1 : page2;
            return ScriptedResponse::json(QJsonObject{
                {"success", true}, {"data", QJsonObject{{"items", items}, {"total_pages", pages}}}});
        });
    }

    // One environment serves the whole class. It is set up once in initTestCase() and only reset
    // between tests, so whatever a test scripts on its server has to be scripted again in the
    // next.
    AccountTest::Environment m_env;

private slots:
    void initTestCase()
    {
        // The override is set once and no test takes it back, so each controller built in this
        // program runs under it.
        PackagedInstall::setOverride(true);
        QVERIFY(m_env.setUp());
    }

    void init()
    {
        // Qt Test calls init() before every test function and before every data row, so rows do
        // not see each other's files. The reset comes before the usage answer is scripted, so it
        // cannot wipe that answer.
        m_env.reset();
        QDir(root()).removeRecursively();
        QVERIFY(QDir().mkpath(data()));
        // Launches report usage events to this path. The default success reply is in place for
        // every test, so one that launches need not script it.
        m_env.server.setResponse("POST", kUsagePath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    }

    void buildsTheLibraryAndFiltersIt()
    {
        // The five applications differ in size, in the letter case of their names and in depth.
        // "ToolsExtra" begins with the text "Tools" but is a category of its own, which a plain
        // prefix comparison would get wrong.
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Viewers/Alpha")), QStringLiteral("alpha.ostrelabc"), 10));
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Viewers/beta")), QStringLiteral("beta.ostrelabc"), 300));
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Gamma")), QStringLiteral("gamma.ostrelabc"), 20));
        QVERIFY(writeApplication(app(QStringLiteral("ToolsExtra/Delta")), QStringLiteral("delta.ostrelabc"), 30));
        // This one lies directly in the data folder and so has no category. Its version.json
        // declares 99 bytes while the bundle has 40, which makes it a damaged install.
        QVERIFY(writeApplication(app(QStringLiteral("Loose")), QStringLiteral("loose.ostrelabc"), 40, "1.0", 99));
        QVERIFY(writeFile(app(QStringLiteral("Tools/Pending.3dlumvex")), validPackage()));

        LauncherController c(nullptr, nullptr, false);
        QCOMPARE(c.lumvexPendingPackageCount(), 1);
        // Names are ordered without regard to case: "beta" stands between "Alpha" and "Delta",
        // where a plain comparison would put it last. The package file waiting in Tools is counted
        // as pending but is no application.
        QCOMPARE(names(c.lumvexLocalApplications()),
                 (QStringList{"Alpha", "beta", "Delta", "Gamma", "Loose"}));
        QCOMPARE(names(c.lumvexLocalCategories()),
                 (QStringList{"全部分类", "Tools", "  Viewers", "ToolsExtra", "未分类"}));
        // A category counts what lies below it as well: Tools has 3, that is Gamma and the two in
        // Viewers. The first entry counts all 5, the one without a category included.
        QCOMPARE(names(c.lumvexLocalCategories(), QStringLiteral("count")), (QStringList{"5", "3", "2", "1", "1"}));

        const QVariantMap loose = entryNamed(c.lumvexLocalApplications(), QStringLiteral("Loose"));
        QCOMPARE(loose.value("category").toString(), QStringLiteral("未分类"));
        QVERIFY(loose.value("needsRepair").toBool());
        QCOMPARE(loose.value("stateText").toString(), QStringLiteral("Bundle 文件大小不完整（应为 99，实际 40）"));
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), QStringLiteral("Gamma")).value("stateText").toString(),
                 QStringLiteral("可以启动"));

        // Sorting by size puts the largest first: 300, 20, then 10 bytes. Delta with its 30 bytes
        // is missing, because ToolsExtra is not below Tools.
        c.filterLumvexLocal(QString(), QStringLiteral("Tools"), QStringLiteral("size"));
        QCOMPARE(names(c.lumvexLocalApplications()), (QStringList{"beta", "Gamma", "Alpha"}));
        // In lower case the filter still finds the two applications in the sub-category Viewers,
        // but not Gamma, which lies directly in Tools. Letter case is ignored just for what lies
        // below the category; an equal name has to match exactly.
        c.filterLumvexLocal(QString(), QStringLiteral("tools"), QString());
        QCOMPARE(names(c.lumvexLocalApplications()), (QStringList{"Alpha", "beta"}));
        // The search text is trimmed and compared without regard to case, so " ALP " finds
        // "Alpha".
        c.filterLumvexLocal(QStringLiteral(" ALP "), QString(), QString());
        QCOMPARE(names(c.lumvexLocalApplications()), (QStringList{"Alpha"}));
    }

    void importsPackagesAndDeletesApplications()
    {
        LauncherController c(nullptr, nullptr, false);
        // The suffix is in upper case and must be accepted all the same. The rest of the file
        // name, with its space, becomes both the application's name and its folder.
        const QString chosen = m_env.path(QStringLiteral("My App.3DLUMVEX"));
        QVERIFY(writeFile(chosen, validPackage()));
        c.importLumvexPackage(QUrl::fromLocalFile(chosen));
        QVERIFY(c.lumvexBusy());
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("My App 已安装，可以启动"));
        QVERIFY(!c.lumvexStatusFailed());
        // An import leaves the chosen file where the player keeps it. A package pending in the
        // data folder is different: after its install it no longer counts as pending.
        QVERIFY(QFile::exists(chosen));
        const QVariantMap installed = entryNamed(c.lumvexLocalApplications(), QStringLiteral("My App"));
        QCOMPARE(installed.value("path").toString(), app(QStringLiteral("My App")));
        QVERIFY(installed.value("thumbnail").toString().startsWith(QLatin1String("file:")));

        // A package that fails its check leaves the installed one alone.
        const QString broken = m_env.path(QStringLiteral("My App.3dlumvex"));
        // The same base name leads to the same target folder, "My App", so this import would
        // replace the installed application. The package has a bundle but no version.json, and the
        // check has to fail before the old folder is touched.
        QVERIFY(writeFile(broken, ZipFixtureBuilder().addFile("scene.ostrelabc", "x").build()));
        c.importLumvexPackage(QUrl::fromLocalFile(broken));
        QVERIFY(waitIdle(c));
        QCOMPARE(c.errorText(), QStringLiteral("Lumvex 应用包完整性校验失败：缺少 version.json"));
        QCOMPARE(c.lumvexStatus(), c.errorText());
        QVERIFY(c.lumvexStatusFailed());
        QVERIFY(QFile::exists(app(QStringLiteral("My App/scene.ostrelabc"))));

        // A missing file is refused before any work starts. The error is therefore there right
        // after the call, and the controller never becomes busy.
        c.importLumvexPackage(QUrl::fromLocalFile(m_env.path(QStringLiteral("missing.3dlumvex"))));
        QCOMPARE(c.errorText(), QStringLiteral("请选择有效的 .3dlumvex 应用包"));
        QCOMPARE(c.lumvexStatus(), c.errorText());
        QVERIFY(!c.lumvexBusy());

        // The data folder itself is the borderline case: it is not outside itself, but deleting it
        // would take the whole library along. The refusal has to treat it like a path outside.
        c.deleteLumvexApplication(data());
        QCOMPARE(c.errorText(), QStringLiteral("拒绝删除 Lumvex 数据目录之外的路径"));
        QCOMPARE(c.lumvexStatus(), c.errorText());
        QVERIFY(c.lumvexStatusFailed());
        // The path comes from the controller's own entry, as a view would pass it. The success
        // also has to clear the failed flag that the refusal before it had set.
        c.deleteLumvexApplication(installed.value("path").toString());
        QCOMPARE(c.lumvexStatus(), QStringLiteral("Lumvex 应用已从本地删除"));
        QVERIFY(!c.lumvexStatusFailed());
        QVERIFY(c.lumvexLocalApplications().isEmpty());
        QVERIFY(!QFileInfo::exists(app(QStringLiteral("My App"))));
    }

    void opensOnlyListedApplicationFolders()
    {
        // "#", "%" and "?" are ordinary characters of a folder name.
        const QString odd = app(QStringLiteral("Tools/Odd #1 %41 ?"));
        QVERIFY(writeApplication(odd, QStringLiteral("odd.ostrelabc"), 10));
        // A folder without version.json: it lies inside the data folder but is no application, so
        // being in the right place is not enough to be opened.
        QVERIFY(QDir().mkpath(app(QStringLiteral("Unlisted"))));
        QVERIFY(writeApplication(m_env.path(QStringLiteral("outside/Foreign")), QStringLiteral("f.ostrelabc"), 10));
        // The link lies inside the data folder and leads to a complete application outside it. A
        // check that compares path text alone would let it through.
        QVERIFY(QFile::link(m_env.path(QStringLiteral("outside/Foreign")), app(QStringLiteral("Linked"))));

        LauncherController c(nullptr, nullptr, false);
        // The path has to come back character for character. Read as a URL, "#1" would become a
        // fragment, "%41" the letter A and "?" the start of a query.
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), QStringLiteral("Odd #1 %41 ?")).value("path").toString(), odd);

        // While this object lives, the requests to open folders are recorded instead of reaching
        // the desktop, and the test decides whether they succeed.
        ScopedFakeShell shell;
        c.openLumvexApplicationFolder(odd);
        QCOMPARE(shell.shell.calls().size(), 1);
        QCOMPARE(shell.shell.calls(FakeShell::Kind::OpenFolder).value(0).path, odd);
        QVERIFY(c.errorText().isEmpty());
        QCOMPARE(c.lumvexStatus(), QStringLiteral("已打开 Lumvex 应用目录"));

        // Nothing the library does not list, nothing outside the data folder.
        const QStringList refused{data(), root(), app(QStringLiteral("Unlisted")), app(QStringLiteral("Linked")),
                                  odd + QStringLiteral("/../.."), m_env.path(QStringLiteral("outside/Foreign")),
                                  QString()};
        for (const QString &path : refused) {
            // The error is cleared in every turn, so each path has to cause a refusal of its own.
            // Otherwise the text left by the first would satisfy the rest. One case begins with a
            // listed path and then climbs: "Tools/<odd>/../.." is the data folder again.
            c.clearError();
            c.openLumvexApplicationFolder(path);
            QVERIFY2(!c.errorText().isEmpty(), qPrintable(path));
        }
        // Still the one call from the successful open above: no refused path got as far as the
        // shell.
        QCOMPARE(shell.shell.calls().size(), 1);

        // The file manager's failure is reported, not swallowed.
        shell.shell.setResult(false);
        c.clearError();
        c.openLumvexApplicationFolder(odd);
        QCOMPARE(c.errorText(), QStringLiteral("无法打开 Lumvex 应用目录"));
        QCOMPARE(c.lumvexStatus(), c.errorText());
        QVERIFY(c.lumvexStatusFailed());

        // The whole data folder, which the page's buttons open, the same way.
        c.clearError();
        // The shell still fails here, and this entry point has to report it in the same words.
        // Once the shell succeeds again, the status and its failed flag have to recover without
        // any other step.
        c.openLumvexDataFolder();
        QCOMPARE(c.errorText(), QStringLiteral("无法打开 Lumvex 应用目录"));
        QVERIFY(c.lumvexStatusFailed());
        shell.shell.setResult(true);
        c.openLumvexDataFolder();
        // The failed attempts were recorded as well, so the successful call is the last one in the
        // list.
        QCOMPARE(shell.shell.calls(FakeShell::Kind::OpenFolder).constLast().path, data());
        QCOMPARE(c.lumvexStatus(), QStringLiteral("已打开 Lumvex 应用目录"));
        QVERIFY(!c.lumvexStatusFailed());
    }

    // What sits in a folder an install would take: the category folder of an
    // installed application (a package named after the category), or a cloud
    // record whose category and name are the folders above one.
    void installsNeverReplaceAFolderOfOtherApplications_data()
    {
        // The one column picks the route: false imports a file, true downloads from the cloud.
        // Both routes share the checks at the end of the test, so the protection has to sit where
        // both pass.
        QTest::addColumn<bool>("cloud");
        QTest::newRow("Tools.3dlumvex over Tools/Viewer") << false;
        QTest::newRow("cloud X and Y over X/Y/Z") << true;
    }
    void installsNeverReplaceAFolderOfOtherApplications()
    {
        QFETCH(bool, cloud);
        // The folder the install would take. The cloud record "Y" has the asset name "Y Asset" and
        // the category folder "X", which gives "X/Y Asset"; the file Tools.3dlumvex gives "Tools".
        // Neither folder is an application, each merely contains one.
        const QString target = app(cloud ? QStringLiteral("X/Y Asset") : QStringLiteral("Tools"));
        const QString inner = cloud ? QStringLiteral("Z") : QStringLiteral("Viewer");
        const QString existing = QDir(target).filePath(inner);
        QVERIFY(writeApplication(existing, QStringLiteral("zeta.ostrelabc"), 10));

        LauncherController c(nullptr, nullptr, false);
        if (cloud) {
            scriptCloud(QJsonArray{cloudRecord(7, "Y", "2.5", 1, "X")});
            m_env.server.setResponse("GET", kDownloadPrefix + "7", ScriptedResponse::bytes(validPackage("1.0")));
            LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
            c.refreshLumvex();
            QVERIFY(waitIdle(c));
            c.lumvexResourcePrimaryAction(7);
        } else {
            const QString chosen = m_env.path(QStringLiteral("Tools.3dlumvex"));
            QVERIFY(writeFile(chosen, validPackage()));
            c.importLumvexPackage(QUrl::fromLocalFile(chosen));
        }
        // Both routes accept the request and start working. The refusal is the result of the
        // running operation, so it can be read only after the wait.
        QVERIFY(c.lumvexBusy());
        QVERIFY(waitIdle(c));

        // The expected text comes from the install code's own function, called with the full
        // target path, so the test checks which folder is named without repeating the wording.
        QCOMPARE(c.lumvexStatus(), foreignInstallTargetMessage(target));
        QCOMPARE(c.errorText(), c.lumvexStatus());
        QVERIFY(c.lumvexStatusFailed());
        // Hidden entries are included, so a leftover that starts with a dot would be noticed too.
        // Nothing but the inner application's folder may be there.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{inner});
        QVERIFY(QFile::exists(QDir(existing).filePath(QStringLiteral("version.json"))));
        QVERIFY(QFile::exists(QDir(existing).filePath(QStringLiteral("zeta.ostrelabc"))));
        // An install could leave working folders named "*.installing-*" or "*.backup-*" next to
        // its target. The search therefore goes through the parent: the data folder for Tools, X
        // for the cloud case.
        QCOMPARE(QDir(QFileInfo(target).absolutePath())
                     .entryList({QStringLiteral("*.installing-*"), QStringLiteral("*.backup-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
        // The library still finds the inner application at its old path, so the refused install
        // did not damage it in the listing either.
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), inner).value("path").toString(), existing);
    }

    // A cloud resource whose category is an installed application's folder is
    // not put inside it; an application that came to lie inside another
    // before stays when the outer one is deleted.
    void applicationsNeverNestAndADeleteTakesOnlyItsOwn()
    {
        // The record's category folder is "Tools/Outer", which is itself an installed application.
        // Together with the asset name the target becomes "Tools/Outer/Inner Asset", a folder
        // inside that application.
        const QString outer = app(QStringLiteral("Tools/Outer"));
        QVERIFY(writeApplication(outer, QStringLiteral("outer.ostrelabc"), 10));
        scriptCloud(QJsonArray{cloudRecord(8, "Inner", "1.0", 1, "Tools/Outer")});
        m_env.server.setResponse("GET", kDownloadPrefix + "8", ScriptedResponse::bytes(validPackage("1.0")));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        c.lumvexResourcePrimaryAction(8);
        QVERIFY(waitIdle(c));

        // The message names two folders, first the target that was refused and then the
        // application around it. Both are in the platform's own notation, so the test has to
        // convert them as well.
        QCOMPARE(c.errorText(),
                 QStringLiteral("目标文件夹 %1 位于已安装的 Lumvex 应用 %2 之内，已拒绝安装，未删除任何文件；"
                                "请先删除或移走该应用后重试")
                     .arg(QDir::toNativeSeparators(outer + QStringLiteral("/Inner Asset")),
                          QDir::toNativeSeparators(outer)));
        QCOMPARE(c.lumvexStatus(), c.errorText());
        // Just the two files of the application, in name order. A half-created "Inner Asset"
        // folder would show up here as a third entry.
        QCOMPARE(QDir(outer).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("outer.ostrelabc"), QStringLiteral("version.json")}));
        // The parent folder is checked too, since working folders of an install would lie beside
        // the target application and not in it.
        QCOMPARE(QDir(app(QStringLiteral("Tools"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Outer")});

        // The nested application is written straight to disk, as an install would refuse to create
        // it. The controller is already running and is not refreshed, so the delete has to look at
        // what is on disk at that moment.
        const QString nested = app(QStringLiteral("Tools/Outer/Old/Nested"));
        QVERIFY(writeApplication(nested, QStringLiteral("nested.ostrelabc"), 10));
        c.deleteLumvexApplication(outer);
        QCOMPARE(c.lumvexStatus(), QStringLiteral("Lumvex 应用已从本地删除"));
        QVERIFY(!c.lumvexStatusFailed());
        // The delete took version.json and the bundle, which belong to Outer, and kept "Old"
        // because Nested lies below it. The outer folder itself therefore has to stay.
        QCOMPARE(QDir(outer).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Old")});
        QVERIFY(QFile::exists(QDir(nested).filePath(QStringLiteral("version.json"))));
        QVERIFY(QFile::exists(QDir(nested).filePath(QStringLiteral("nested.ostrelabc"))));
        // The library is up to date right after the delete: Outer is gone, and Nested is listed
        // with its unchanged path.
        QCOMPARE(names(c.lumvexLocalApplications()), QStringList{QStringLiteral("Nested")});
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), QStringLiteral("Nested")).value("path").toString(), nested);
    }

    // A package may keep its version record below the application folder's
    // top. Such an application takes every later update, and the listing's
    // version goes into its own record: no second record at the top.
    void updatesAnApplicationWhoseRecordIsBelowTheTop()
    {
        // The folder is named after the asset of record 9, "scene Asset", so the download picks it
        // as its target. The application's files lie one level lower, in "Viewer".
        const QString target = app(QStringLiteral("Tools/scene Asset"));
        const QString content = QDir(target).filePath(QStringLiteral("Viewer"));
        QVERIFY(writeApplication(content, QStringLiteral("scene.ostrelabc"), 10, "1.0"));
        const QByteArray bundle = "bundle-bytes";
        // The package has the same layout as the installed folder. Its own version is the text
        // "packaged", so if "2.0" is found later it can only have come from the listing.
        const QByteArray package =
            ZipFixtureBuilder()
                .addFile("Viewer/version.json",
                         versionJson({LumvexTest::bundle(QStringLiteral("scene.ostrelabc"), bundle.size())},
                                     QStringLiteral("packaged")))
                .addFile("Viewer/scene.ostrelabc", bundle)
                .build();
        m_env.server.setResponse("GET", kDownloadPrefix + "9", ScriptedResponse::bytes(package));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));

        // Two rounds, because the second update starts from what the first one left. A stray
        // version.json at the top or a record with the wrong version would upset the second round.
        for (const QString &version : {QStringLiteral("2.0"), QStringLiteral("2.1")}) {
            // The listing has to be scripted and loaded again in each round. Without a newer
            // version in it the controller would take the application as current and open its
            // folder instead of downloading.
            scriptCloud(QJsonArray{cloudRecord(9, "scene", version, 1, "Tools")});
            c.refreshLumvex();
            QVERIFY(waitIdle(c));
            c.lumvexResourcePrimaryAction(9);
            QVERIFY(waitIdle(c));
            QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
            QCOMPARE(c.lumvexStatus(), QStringLiteral("scene Asset 已安装，可以启动"));
            QVERIFY(!QFileInfo::exists(QDir(target).filePath(QStringLiteral("version.json"))));
            // The lambda limits the life of the file object, so the record is closed before the
            // next round replaces the folder. On Windows an open file can block that. If it cannot
            // be opened, the empty data gives an empty version and the comparison fails.
            const QJsonObject record = QJsonDocument::fromJson(
                                           [&] {
                                               QFile file(QDir(content).filePath(QStringLiteral("version.json")));
                                               return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                                           }())
                                           .object();
            QCOMPARE(record.value("version").toString(), version);
            // The library lists the folder that holds the record, "scene Asset/Viewer", and not
            // the folder the install took as its target.
            QCOMPARE(names(c.lumvexLocalApplications(), QStringLiteral("path")), QStringList{content});
            QCOMPARE(QDir(app(QStringLiteral("Tools"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("scene Asset")});
        }
        // One download for each version: both rounds really fetched the package.
        QCOMPARE(m_env.server.requestCount(kDownloadPrefix + "9"), 2);
    }

    void installsPendingPackages()
    {
        // A package lying in the data folder waits to be installed. Its place decides the result:
        // the folder Tools becomes the category and the file's base name the application, so it
        // ends up as "Tools/Viewer".
        QVERIFY(writeFile(app(QStringLiteral("Tools/Viewer.3dlumvex")), validPackage()));
        LauncherController c(nullptr, nullptr, false);
        QCOMPARE(c.lumvexPendingPackageCount(), 1);
        c.installPendingLumvexPackages();
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("待安装 Lumvex 应用包已全部处理"));
        QCOMPARE(c.lumvexPendingPackageCount(), 0);
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), QStringLiteral("Viewer")).value("category").toString(),
                 QStringLiteral("Tools"));
        // With nothing left to do the answer is immediate, so there is no wait between this call
        // and the check.
        c.installPendingLumvexPackages();
        QCOMPARE(c.lumvexStatus(), QStringLiteral("没有待安装的 .3dlumvex 应用包"));
    }

    void loadsTheCloudListing()
    {
        // Installed: bundle "alpha" at 1.0 (an update waits) and "broken" damaged.
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Alpha")), QStringLiteral("ALPHA.ostrelabc"), 10, "1.0"));
        // The bundle has 10 of the 50 bytes declared, so the record "broken" has to offer a
        // repair. Alpha above is matched by its bundle's name without regard to case: the file
        // ALPHA.ostrelabc belongs to the record "alpha".
        QVERIFY(writeApplication(app(QStringLiteral("Broken")), QStringLiteral("broken.ostrelabc"), 10, "1.0", 50));
        QJsonArray page1;
        // Records 1 and 2 are in category 3, Art, and record 3 is in category 2, Viewers, a child
        // of category 1. The filter checks below depend on this spread.
        for (int id = 1; id <= 3; ++id)
            page1.append(cloudRecord(id, id == 1 ? "alpha" : id == 2 ? "broken" : "fresh", "1.2", id == 3 ? 2 : 3));
        // Thumbnails load only over https: a local file named by the reply shows the placeholder.
        QJsonObject first = page1.at(0).toObject();
        first.insert("thumbnail_url", "https://cdn.example/alpha.png");
        page1.replace(0, first);
        QJsonObject second = page1.at(1).toObject();
        second.insert("thumbnail_url", "file:///home/player/.ssh/id_rsa");
        page1.replace(1, second);
        scriptCloud(page1, QJsonArray{cloudRecord(4, "other", "1.0", 1)});

        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(c.lumvexBusy());
        c.refreshLumvex(); // ignored while busy
        QVERIFY(waitIdle(c));
        QCOMPARE(m_env.server.requestCount(kCategoriesPath), 1);
        // One request for each page. The second refresh, made while the first was running, added
        // none.
        QCOMPARE(m_env.server.requestCount(kBundlesPath), 2);
        // The cloud count of 4 covers both pages, three records and one. The damaged application
        // counts among the 2 local ones.
        QCOMPARE(c.lumvexStatus(), QStringLiteral("本地 2 个 · 云资源 4 个 · 待安装包 0 个"));
        // The reply named Viewers, Tools and Art in that order. The list shows the top categories
        // by name and puts the child, indented by two spaces, under its parent.
        QCOMPARE(names(c.lumvexCloudCategories(), QStringLiteral("display")),
                 (QStringList{"全部分类", "Art", "Tools", "  Viewers"}));
        // In record order: alpha is installed at 1.0 and listed at 1.2, so it offers an update.
        // Broken is just as old, but the damage takes precedence. The last two are not installed.
        QCOMPARE(names(c.lumvexCloudResources(), QStringLiteral("actionText")),
                 (QStringList{"更新", "修复下载", "下载", "下载"}));
        const QVariantMap priced = entryNamed(c.lumvexCloudResources(), QStringLiteral("broken"), QStringLiteral("bundleName"));
        QCOMPARE(priced.value("priceText").toString(), QStringLiteral("¥9.90"));
        QCOMPARE(entryNamed(c.lumvexCloudResources(), QStringLiteral("fresh"), QStringLiteral("bundleName"))
                     .value("priceText").toString(), QStringLiteral("免费"));
        // The cloud listing also changes the local list: an application that could be started as
        // it is now says which version waits for it.
        QCOMPARE(entryNamed(c.lumvexLocalApplications(), QStringLiteral("Alpha")).value("stateText").toString(),
                 QStringLiteral("可更新至 v1.2"));
        QCOMPARE(entryNamed(c.lumvexCloudResources(), QStringLiteral("alpha"), QStringLiteral("bundleName"))
                     .value("thumbnail").toString(), QStringLiteral("https://cdn.example/alpha.png"));
        QCOMPARE(priced.value("thumbnail").toString(), QString());

        // Category 1 covers its sub-category 2.
        c.filterLumvexCloud(QString(), 1, QStringLiteral("全部"));
        // Record 3 is in category 2 and record 4 in category 1 itself. The platform text for "all"
        // passed above limits nothing, and neither does an empty platform in the next call.
        QCOMPARE(names(c.lumvexCloudResources(), QStringLiteral("bundleName")), (QStringList{"fresh", "other"}));
        // Category 0 means no limit. The search reads the description as well, "About fresh" here,
        // after trimming the text and ignoring case; neither the bundle name nor the asset name
        // contains "about fr".
        c.filterLumvexCloud(QStringLiteral("  ABOUT FR "), 0, QString());
        QCOMPARE(names(c.lumvexCloudResources(), QStringLiteral("bundleName")), (QStringList{"fresh"}));
        // The records built by cloudRecord are for WebGL, so another platform leaves nothing.
        c.filterLumvexCloud(QString(), 0, QStringLiteral("Windows"));
        QVERIFY(c.lumvexCloudResources().isEmpty());
    }

    // The filters the lists are filtered by are the controller's, for every
    // view to show, and go with the session: the next player sees every
    // application under no filter.
    void filtersAreShownAndGoWithTheSession()
    {
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Alpha")), QStringLiteral("alpha.ostrelabc"), 10, "1.0"));
        QVERIFY(writeApplication(app(QStringLiteral("Art/Beta")), QStringLiteral("beta.ostrelabc"), 10, "1.0"));
        scriptCloud(QJsonArray{cloudRecord(1, "fresh", "1.2", 2), cloudRecord(2, "other", "1.0", 3)}, QJsonArray());
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        // Both lists are full before any filter is set, so the empty lists further down are the
        // work of the filters.
        QCOMPARE(c.lumvexLocalApplications().size(), 2);
        QCOMPARE(c.lumvexCloudResources().size(), 2);

        // The spy is attached after the refresh has finished, so it counts just the signals of the
        // two filter calls, one for each.
        QSignalSpy changed(&c, &LauncherController::lumvexChanged);
        c.filterLumvexLocal(QStringLiteral("nothing like it"), QStringLiteral("Tools"), QStringLiteral("size"));
        c.filterLumvexCloud(QStringLiteral("zzz"), 2, QStringLiteral("WebGL"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(c.lumvexLocalSearch(), QStringLiteral("nothing like it"));
        QCOMPARE(c.lumvexLocalCategory(), QStringLiteral("Tools"));
        QCOMPARE(c.lumvexLocalSort(), QStringLiteral("size"));
        QCOMPARE(c.lumvexCloudSearch(), QStringLiteral("zzz"));
        QCOMPARE(c.lumvexCloudCategoryId(), 2);
        QCOMPARE(c.lumvexCloudPlatform(), QStringLiteral("WebGL"));
        QVERIFY(c.lumvexLocalApplications().isEmpty());
        QVERIFY(c.lumvexCloudResources().isEmpty());

        // Cleared so that the next check sees the logout's signals alone. Their number is left
        // open, since a logout may announce more than one change.
        changed.clear();
        c.logout();
        QVERIFY(changed.count() >= 1);
        QCOMPARE(c.lumvexLocalSearch(), QString());
        QCOMPARE(c.lumvexLocalCategory(), QString());
        // The sort order goes back to its named default, "name", while the texts become empty and
        // the category id 0.
        QCOMPARE(c.lumvexLocalSort(), QStringLiteral("name"));
        QCOMPARE(c.lumvexCloudSearch(), QString());
        QCOMPARE(c.lumvexCloudCategoryId(), 0);
        QCOMPARE(c.lumvexCloudPlatform(), QString());
        QCOMPARE(c.lumvexLocalApplications().size(), 2);
    }

    // Every number of a listing record is read within what its use allows:
    // nothing out of range reaches an integer, and a price keeps its digits.
    void cloudListingNumbersAreBounded_data()
    {
        // "field" is the name in the server's record and "key" the name in the controller's entry,
        // as the two differ: "file_size" is read into "fileSize" and also into the display text
        // "sizeText".
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Converting a double to an integer type that cannot hold it is undefined in C++, so the
        // range has to be checked before the conversion. A value out of range counts as 0.
        QTest::newRow("id 1e300") << "id" << QJsonValue(1e300) << "id" << QVariant(0);
        QTest::newRow("id -2^63") << "id" << QJsonValue(-9223372036854775808.0) << "id" << QVariant(0);
        // 2147483648 is one more than the largest 32-bit int, the first value that no longer fits.
        QTest::newRow("id beyond an int") << "id" << QJsonValue(2147483648.0) << "id" << QVariant(0);
        QTest::newRow("id as digits") << "id" << QJsonValue(" 12 ") << "id" << QVariant(12);
        // An id is not cut off like the sizes and counts below: 7.5 shortened to 7 would name a
        // different resource, so it counts as no id.
        QTest::newRow("id a fraction") << "id" << QJsonValue(7.5) << "id" << QVariant(0);
        QTest::newRow("size 1e300") << "file_size" << QJsonValue(1e300) << "fileSize" << QVariant(qint64(0));
        QTest::newRow("size 1e300 shown") << "file_size" << QJsonValue(1e300) << "sizeText" << QVariant("0 B");
        QTest::newRow("size as digits") << "file_size" << QJsonValue("4096") << "fileSize" << QVariant(qint64(4096));
        QTest::newRow("size negative") << "file_size" << QJsonValue(-5) << "fileSize" << QVariant(qint64(0));
        // Sizes, counts and the category are numbers (a numeric string
        // counts), the fraction cut off.
        QTest::newRow("size with a fraction") << "file_size" << QJsonValue(4096.7) << "fileSize" << QVariant(qint64(4096));
        QTest::newRow("size as text with a fraction") << "file_size" << QJsonValue("4096.5") << "fileSize"
                                                      << QVariant(qint64(4096));
        QTest::newRow("downloads 1e300") << "download_count" << QJsonValue(1e300) << "downloadCount" << QVariant(0);
        // 3e9 would fit a 64-bit size but not an int, and a download count is an int. The limit
        // follows the type of each field, not one bound for all.
        QTest::newRow("downloads 3e9") << "download_count" << QJsonValue(3e9) << "downloadCount" << QVariant(0);
        QTest::newRow("downloads 12.9") << "download_count" << QJsonValue(12.9) << "downloadCount" << QVariant(12);
        QTest::newRow("downloads as text") << "download_count" << QJsonValue("12") << "downloadCount" << QVariant(12);
        QTest::newRow("category 3e9") << "category_id" << QJsonValue(3e9) << "categoryId" << QVariant(0);
        QTest::newRow("category 3.7") << "category_id" << QJsonValue(3.7) << "categoryId" << QVariant(3);
        QTest::newRow("category as text") << "category_id" << QJsonValue("4") << "categoryId" << QVariant(4);
        // The price's display text (two decimals, rounded on its digits, then
        // trimmed) read as a number: free at 0 or less, else two decimals.
        QTest::newRow("price 12.345") << "price" << QJsonValue(12.345) << "priceText" << QVariant(QStringLiteral("¥12.35"));
        // In binary, 0.1 + 0.2 is 0.30000000000000004. Rounding to two decimals keeps that tail
        // out of the display.
        QTest::newRow("price 0.1 + 0.2") << "price" << QJsonValue(0.1 + 0.2) << "priceText"
                                         << QVariant(QStringLiteral("¥0.30"));
        QTest::newRow("price of seven decimals") << "price" << QJsonValue(1.2345678) << "priceText"
                                                 << QVariant(QStringLiteral("¥1.23"));
        // 0.001 rounds to 0.00. The decision between free and paid is made on the rounded text, so
        // the price shown is "free" and not "¥0.00".
        QTest::newRow("price 0.001 shows as 0") << "price" << QJsonValue(0.001) << "priceText"
                                                << QVariant(QStringLiteral("免费"));
        QTest::newRow("price text 0") << "price" << QJsonValue("0") << "priceText" << QVariant(QStringLiteral("免费"));
        QTest::newRow("price as text keeps its digits") << "price" << QJsonValue("12.5") << "priceText"
                                                        << QVariant(QStringLiteral("¥12.50"));
        // Rounding carries into the whole part: 9.999 becomes 10.00. The value arrives as a string
        // here and is treated like a number.
        QTest::newRow("price text 9.999") << "price" << QJsonValue("9.999") << "priceText"
                                          << QVariant(QStringLiteral("¥10.00"));
        // A number too large to be a price is treated as none at all, which shows as free, like
        // the negative one below.
        QTest::newRow("price 1e300") << "price" << QJsonValue(1e300) << "priceText" << QVariant(QStringLiteral("免费"));
        QTest::newRow("price negative") << "price" << QJsonValue(-3) << "priceText" << QVariant(QStringLiteral("免费"));
    }

    void cloudListingNumbersAreBounded()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QJsonObject record = cloudRecord(5, "probe", "1.0", 1);
        // Replaces one field of an otherwise valid record, so whatever differs in the entry comes
        // from that value.
        record.insert(field, value);
        scriptCloud(QJsonArray{record});
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        // Looked up by the bundle name, because in some rows the id is the field under test and
        // comes out as 0.
        const QVariantMap entry = entryNamed(c.lumvexCloudResources(), QStringLiteral("probe"), QStringLiteral("bundleName"));
        // A bad number must not cost the whole record: the entry stays in the list and just that
        // field falls back.
        QVERIFY(!entry.isEmpty());
        QCOMPARE(entry.value(key), expected);
    }

    void categoryAndPageNumbersAreBounded()
    {
        // A depth no list could show indents nothing; a page count past the
        // cap is no count, so only the first page is asked for.
        m_env.server.setResponse(
            "GET", kCategoriesPath,
            ScriptedResponse::json(QJsonObject{
                {"success", true},
                {"data", QJsonArray{QJsonObject{{"id", 1e300}, {"name", "Huge"}, {"depth", 1e300}, {"parent_id", 1e300}},
                                    QJsonObject{{"id", 4}, {"name", "Deep"}, {"depth", 3}, {"parent_id", 0}}}}}));
        // A fixed response answers every page request alike, with the same absurd page count. If
        // the controller believed it, it would go on asking; the request count of 1 below shows
        // that it stops.
        m_env.server.setResponse("GET", kBundlesPath,
                                 ScriptedResponse::json(QJsonObject{
                                     {"success", true},
                                     {"data", QJsonObject{{"items", QJsonArray{cloudRecord(5, "probe", "1.0", 4)}},
                                                          {"total_pages", 1e300}}}}));
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        QCOMPARE(m_env.server.requestCount(kBundlesPath), 1);
        // Two spaces for each level of depth: Deep at depth 3 is indented by six. A depth of 1e300
        // counts as 0, so Huge stands at the margin instead of asking for an enormous string.
        QCOMPARE(names(c.lumvexCloudCategories(), QStringLiteral("display")),
                 (QStringList{"全部分类", "Huge", "      Deep"}));
        QCOMPARE(entryNamed(c.lumvexCloudCategories(), QStringLiteral("Huge")).value("id"), QVariant(0));
    }

    void downloadsAndInstallsCloudResources()
    {
        // The category folder is written with a backslash. It has to be read as a separator on
        // every platform, giving the two folders "Tools/Viewers" and not one folder with a
        // backslash in its name.
        scriptCloud(QJsonArray{cloudRecord(7, "scene", "2.5", 1, "Tools\\Viewers")});
        m_env.server.setResponse("GET", kDownloadPrefix + "7", ScriptedResponse::bytes(validPackage("1.0")));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        c.refreshLumvex();
        QVERIFY(waitIdle(c));

        ScopedFakeShell shell;
        // An id the listing does not contain is refused at once, without a request and without
        // becoming busy.
        c.lumvexResourcePrimaryAction(99);
        QCOMPARE(c.errorText(), QStringLiteral("未找到所选 Lumvex 云资源"));
        c.lumvexResourcePrimaryAction(7);
        QVERIFY(c.lumvexBusy());
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("scene Asset 已安装，可以启动"));
        const RecordedRequest download = m_env.server.requests(kDownloadPrefix + "7").value(0);
        // The download names the signed-in player, here the id given to signIn().
        QCOMPARE(download.query.queryItemValue(QStringLiteral("user_id")), QStringLiteral("42"));

        const QString installed = app(QStringLiteral("Tools/Viewers/scene Asset"));
        QFile version(QDir(installed).filePath(QStringLiteral("version.json")));
        QVERIFY(version.open(QIODevice::ReadOnly));
        // The package says 1.0 and the listing 2.5. The listing's version has to be written into
        // the installed record; with 1.0 left there, the resource would be offered as an update
        // again after each install.
        QCOMPARE(QJsonDocument::fromJson(version.readAll()).object().value("version").toString(), QStringLiteral("2.5"));
        // The package contains no such file, so the install itself wrote it.
        QVERIFY(QFile::exists(QDir(installed).filePath(QStringLiteral(".lumvex-launch.json"))));
        // The downloaded package is removed once it is installed; the download folder must hold no
        // files afterwards.
        QVERIFY(QDir(QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/dow/lumvex")))
                    .entryList(QDir::Files).isEmpty());
        const QVariantMap entry = entryNamed(c.lumvexLocalApplications(), QStringLiteral("scene Asset"));
        // Neither the resource id nor the prefab name is in the package. Both come from the cloud
        // record and have to survive the install, so that the local entry still knows them.
        QCOMPARE(entry.value("resourceId").toInt(), 7);
        QCOMPARE(entry.value("prefabName").toString(), QStringLiteral("scenePrefab"));

        // Installed and current: the button opens the folder, nothing downloads.
        QCOMPARE(names(c.lumvexCloudResources(), QStringLiteral("actionText")), QStringList{"已存在"});
        c.lumvexResourcePrimaryAction(7);
        QCOMPARE(m_env.server.requestCount(kDownloadPrefix + "7"), 1);
        QCOMPARE(shell.shell.calls(FakeShell::Kind::OpenFolder).value(0).path, installed);
        QCOMPARE(c.lumvexStatus(), QStringLiteral("已打开 Lumvex 应用目录"));
    }

    void downloadNamesOnlyAPositiveUserId_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("sent"); // empty: no "user_id" query item
        QTest::newRow("42") << "42" << "42";
        // The id is read as a number and that number is sent, so "0042" goes out as "42".
        QTest::newRow("leading zeros") << "0042" << "42";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("negative") << "-7" << "";
        QTest::newRow("not a number") << "u-42" << "";
        // Pasted into the address as text, this id would add a second query item, "admin". As it
        // is not a number, nothing of it may be sent.
        QTest::newRow("query text") << "42&admin=1" << "";
    }

    void downloadNamesOnlyAPositiveUserId()
    {
        QFETCH(QString, userId);
        QFETCH(QString, sent);
        scriptCloud(QJsonArray{cloudRecord(7, "scene", "2.5", 1)});
        m_env.server.setResponse("GET", kDownloadPrefix + "7", ScriptedResponse::bytes(validPackage("1.0")));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, userId, QStringLiteral("demo"), QStringLiteral("token-42"));
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        c.lumvexResourcePrimaryAction(7);
        QVERIFY(waitIdle(c));
        const RecordedRequest download = m_env.server.requests(kDownloadPrefix + "7").value(0);
        // The path has to be exactly the prefix and the resource id, so no part of the player's id
        // got into it.
        QCOMPARE(download.path, kDownloadPrefix + "7");
        if (sent.isEmpty())
            QVERIFY(!download.query.hasQueryItem(QStringLiteral("user_id")));
        else
            QCOMPARE(download.query.queryItemValue(QStringLiteral("user_id")), sent);
        // Counts the items of the query: the id alone, or none at all. An extra item smuggled in
        // by the id would be caught here, even if "user_id" itself looked right.
        QCOMPARE(download.query.queryItems().size(), sent.isEmpty() ? 0 : 1);
    }

    void reportsFailedAndCancelledDownloads()
    {
        scriptCloud(QJsonArray{cloudRecord(8, "slow", "1.0", 1), cloudRecord(9, "gone", "1.0", 1)});
        // Record 8 is sent in small pieces so that the transfer is still running when the test
        // cancels it. Record 9 fails at once with a server error.
        m_env.server.setResponse("GET", kDownloadPrefix + "8",
                                 ScriptedResponse::bytes(QByteArray(512 * 1024, 'x')).withDrip(1024, 50));
        m_env.server.setResponse("GET", kDownloadPrefix + "9", ScriptedResponse::status(500));
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        const QString folder = QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/dow/lumvex"));

        c.lumvexResourcePrimaryAction(9);
        QVERIFY(waitIdle(c));
        QVERIFY(c.lumvexStatus().startsWith(QStringLiteral("Lumvex 下载失败：")));
        QCOMPARE(c.errorText(), c.lumvexStatus());
        // A failed download leaves no file behind, neither the package nor a partial one.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

        // Clears the error of the failed download. The check after the cancel expects no error
        // text, and the old one would spoil it.
        c.clearError();
        c.lumvexResourcePrimaryAction(8);
        // The text with " / " in it appears once progress has been reported, so the cancel below
        // meets a transfer that is under way and not one that is still connecting.
        QVERIFY(QTest::qWaitFor([&c] { return c.lumvexTransferText().contains(QLatin1String(" / ")); }, TestSupport::kEventWaitMs));
        c.lumvexResourcePrimaryAction(9); // ignored while the download runs
        c.cancelLumvexOperation();
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("Lumvex 下载已取消"));
        // A cancel is the player's own wish: the status says so, but no error is raised.
        QVERIFY(c.errorText().isEmpty());
        // Still the one request from the first attempt: the action made during the download was
        // not queued either.
        QCOMPARE(m_env.server.requestCount(kDownloadPrefix + "9"), 1);
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void hostileServersEndTheDownload_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("status"); // empty: the package is refused at install

        // What arrives never installs; it only has to outlast the guard.
        const QByteArray package(64 * 1024, 'x');
        const QString failed = QStringLiteral("Lumvex 下载失败：");
        // Dripping and stalling both end with the text for a transfer that is too slow. The steady
        // one in the next row moves fast enough to satisfy that check, so the overall deadline has
        // to end it.
        QTest::newRow("drip") << HostileServer::drip(package) << failed + HostileServer::kTooSlowText;
        QTest::newRow("stall") << HostileServer::stall(package) << failed + HostileServer::kTooSlowText;
        QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(package)
                                                  << failed + HostileServer::kDeadlineText;
        // With status 200 the page counts as a finished download. It is refused later, by the
        // package check, so the empty status here means that the text must not speak of a failed
        // download.
        QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage() << QString();
        // 300 is no redirect the network library follows: without a look at
        // the status the page would be taken for the package.
        QTest::newRow("error page with 300") << ScriptedResponse::htmlErrorPage(300)
                                             << failed + QStringLiteral("HTTP 300");
        QTest::newRow("redirect to plain http")
            << ScriptedResponse::redirect("http://127.0.0.1:9/scene.3dlumvex") << failed;
        // No size is announced for a package: only the deadline ends it here.
        QTest::newRow("endless body") << HostileServer::endless(package) << failed + HostileServer::kDeadlineText;
    }

    void hostileServersEndTheDownload()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, status);
        scriptCloud(QJsonArray{cloudRecord(7, "scene", "2.5", 1)});
        m_env.server.setResponse("GET", kDownloadPrefix + "7", response);
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        c.refreshLumvex();
        QVERIFY(waitIdle(c));

        // The guard is created after the listing has loaded and lives to the end of the test, so
        // it covers the package download and not the requests before it. The limit it is given
        // follows from the text the row expects.
        const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(status));
        c.lumvexResourcePrimaryAction(7);
        QVERIFY(c.lumvexBusy());
        QVERIFY(waitIdle(c));
        // Two different endings: either the install refused the file and the download itself
        // counts as done, or the status begins with the expected reason. What follows after that
        // beginning is not compared.
        if (status.isEmpty())
            QVERIFY(!c.lumvexStatus().startsWith(QStringLiteral("Lumvex 下载失败")));
        else
            QVERIFY2(c.lumvexStatus().startsWith(status), qPrintable(c.lumvexStatus()));
        // However the row ended, the outcome is the same: an error is shown, no success is
        // claimed, no application folder exists and no file is left in the download folder.
        QVERIFY(!c.errorText().isEmpty());
        QVERIFY(!c.lumvexStatus().endsWith(QStringLiteral("已安装，可以启动")));
        QVERIFY(!QFileInfo::exists(app(QStringLiteral("Tools/scene Asset"))));
        const QString folder = QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/dow/lumvex"));
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void failedSaveAfterDownloadLeavesNothingBehind()
    {
        scriptCloud(QJsonArray{cloudRecord(10, "blocked", "1.0", 1)});
        const QByteArray package = validPackage("1.0");
        // The delay holds the reply back long enough for the test to occupy the package's name
        // before the download can finish.
        m_env.server.setResponse("GET", kDownloadPrefix + "10", ScriptedResponse::bytes(package).withDelay(300));
        LauncherController c(nullptr, nullptr, false);
        c.refreshLumvex();
        QVERIFY(waitIdle(c));
        const QString folder = QDir(m_env.path(QStringLiteral("data"))).filePath(QStringLiteral("Tarsenn/dow/lumvex"));
        // The package is named after the resource id and grows under the same name with ".part"
        // added; it takes the final name when complete.
        const QString packagePath = QDir(folder).filePath(QStringLiteral("lumvex_resource_10.3dlumvex"));

        c.lumvexResourcePrimaryAction(10);
        QVERIFY(c.lumvexBusy());
        // The partial file exists as soon as the action returns, before the event loop has run.
        // The download thus already owns its working file when the name is taken below.
        QVERIFY(QFileInfo::exists(packagePath + QStringLiteral(".part")));
        // Something takes the package's name while it downloads: the finished
        // download cannot be renamed into place.
        QVERIFY(QDir().mkpath(packagePath));
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("Lumvex 下载完成，但无法保存应用包"));
        QCOMPARE(c.errorText(), c.lumvexStatus());
        // The progress and the transfer text go back to their idle state, so a view does not keep
        // showing a finished bar next to the error.
        QCOMPARE(c.lumvexProgress(), 0);
        QVERIFY(c.lumvexTransferText().isEmpty());
        // The complete data had arrived in the partial file. It is removed all the same, so a
        // later attempt cannot pick up the remains.
        QVERIFY(!QFileInfo::exists(packagePath + QStringLiteral(".part")));
        QVERIFY(!QFileInfo::exists(app(QStringLiteral("Tools/blocked Asset"))));

        // Once the name is free the next try installs, as a fresh one.
        QVERIFY(QDir(packagePath).removeRecursively());
        // The old error is cleared and the reply is scripted again without the delay. The second
        // attempt therefore runs like a first one, in the same controller.
        c.clearError();
        m_env.server.setResponse("GET", kDownloadPrefix + "10", ScriptedResponse::bytes(package));
        c.lumvexResourcePrimaryAction(10);
        QVERIFY(waitIdle(c));
        QCOMPARE(c.lumvexStatus(), QStringLiteral("blocked Asset 已安装，可以启动"));
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void refusesLaunchesItCannotServe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // From "abdata" two steps up lead to the folder above the Lumvex root. The message differs
        // from the one for an application that is not installed, so the place is checked before
        // the library is searched.
        QTest::newRow("outside the data folder") << "../../elsewhere" << "Lumvex 应用路径不在受控目录内";
        QTest::newRow("not installed") << "Nothing" << "未找到所选 Lumvex 应用";
        // No runtime shell is present in this row either, yet the message is about the bundle: the
        // damage is checked before the shell. It states both sizes, 50 declared and 10 found.
        QTest::newRow("damaged bundle") << "Broken"
                                        << "Lumvex Bundle 已损坏：Bundle 文件大小不完整（应为 50，实际 10）。请在云资源页点击“修复下载”。";
        // The application is intact and listed, so it passes the checks before. init() has emptied
        // the root folder and this test writes no shell, which leaves that as the one obstacle.
        QTest::newRow("no runtime shell") << "Good" << "Lumvex WebGL 运行外壳缺失（LumvexTarsenn/index.html）";
    }
    void refusesLaunchesItCannotServe()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // Both applications are written for every row, so the rows differ in nothing but the path
        // they ask for.
        QVERIFY(writeApplication(app(QStringLiteral("Broken")), QStringLiteral("b.ostrelabc"), 10, "1.0", 50));
        QVERIFY(writeApplication(app(QStringLiteral("Good"))));
        LauncherController c(nullptr, nullptr, false);
        ScopedFakeShell shell;
        c.launchLumvexApplication(app(path));
        QCOMPARE(c.errorText(), message);
        // The Lumvex page's status line says it too, as a failure.
        QCOMPARE(c.lumvexStatus(), message);
        QVERIFY(c.lumvexStatusFailed());
        // A refused launch opens no browser and, as the next check shows, writes no token file:
        // the refusals come before either step.
        QVERIFY(shell.shell.calls().isEmpty());
        QVERIFY(!QFile::exists(QDir(root()).filePath(QStringLiteral(".auth_token"))));
    }

    void launchesInTheBrowserAndRecordsHeartbeats()
    {
        QVERIFY(writeRuntimeShell(root()));
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Viewer")), QStringLiteral("viewer.ostrelabc")));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        ScopedFakeShell shell;
        // The path has a "." step and a slash at the end. It has to be cleaned before it is
        // compared with the library, and the clean form has to appear in the bundle address below.
        c.launchLumvexApplication(app(QStringLiteral("Tools/./Viewer/")));
        QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
        const QUrl opened = shell.shell.calls(FakeShell::Kind::OpenUrl).value(0).url;
        QCOMPARE(opened.host(), QStringLiteral("localhost"));
        QCOMPARE(opened.path(), QStringLiteral("/index.html"));
        const QUrlQuery query(opened);
        // The address is relative to index.html, which lies in the root folder, so it starts at
        // "abdata" and needs neither host nor port.
        QCOMPARE(query.queryItemValue("bundle_url"), QStringLiteral("./abdata/Tools/Viewer/viewer.ostrelabc"));
        // This application was never downloaded, so no cloud record supplies the names. The prefab
        // falls back to the bundle's file name without its suffix, "viewer", and the asset to the
        // folder's name, "Viewer".
        QCOMPARE(query.queryItemValue("prefab_name"), QStringLiteral("viewer"));
        QCOMPARE(query.queryItemValue("asset_name"), QStringLiteral("Viewer"));
        const QString token = query.queryItemValue("auth_token");
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.[0-9a-f]{64}$")).match(token).hasMatch());
        const QString sessionId = query.queryItemValue("usage_session_id");
        QVERIFY(c.lumvexStatus().startsWith(QStringLiteral("Viewer 已通过原版 Lumvex 协议启动 · 本地端口 ")));

        // The page proves its token and reports a heartbeat and its end.
        QNetworkAccessManager network;
        // Plays the page in the browser: it calls the local server on the port named in the opened
        // address, with the token and session from there. A timeout returns 0, which is no HTTP
        // status, so the comparison with 200 fails.
        auto call = [&](const QString &path) {
            QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(query.queryItemValue("auth_port"), path));
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("auth_token"), token);
            q.addQueryItem(QStringLiteral("usage_session_id"), sessionId);
            url.setQuery(q);
            QNetworkReply *reply = network.get(QNetworkRequest(url));
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, TestSupport::kEventWaitMs))
                return 0;
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        QCOMPARE(call(QStringLiteral("/api/verify-auth")), 200);
        QCOMPARE(call(QStringLiteral("/api/usage/heartbeat")), 200);
        QCOMPARE(call(QStringLiteral("/api/usage/end")), 200);

        // The events reach the platform server some time after the local calls were answered, so
        // the test waits for the whole list. Comparing it as a list also fixes the order and rules
        // out duplicates; events of another kind are left out.
        QVERIFY(QTest::qWaitFor([this] {
            QStringList types;
            for (const RecordedRequest &request : m_env.server.requests(kUsagePath)) {
                const QJsonObject event = request.jsonBody();
                if (event.value("app_kind").toString() == QLatin1String("lumvex"))
                    types.append(event.value("event_type").toString());
            }
            return types == QStringList{"start", "heartbeat", "end"};
        }, TestSupport::kEventWaitMs));
        const QJsonObject start = m_env.server.requests(kUsagePath).value(0).jsonBody();
        QVERIFY(start.value("app_identifier").toString().startsWith(QLatin1String("local-")));
        // The 6 characters of "local-" and 20 more. An application without a cloud record still
        // needs an identifier of a fixed form.
        QCOMPARE(start.value("app_identifier").toString().size(), 26);
        // The start event and the opened page share one session id, which is what ties later
        // heartbeats to this launch.
        QCOMPARE(start.value("usage_session_id").toString(), sessionId);
    }

    void everyLaunchHasATokenOfItsOwn()
    {
        // The token opens the application's files to whoever holds it: two
        // launches never share one, also within the same second (the part
        // before the dot), and what follows the dot is a whole SHA-256 digest.
        QVERIFY(writeRuntimeShell(root()));
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Viewer")), QStringLiteral("viewer.ostrelabc")));
        LauncherController c(nullptr, nullptr, false);
        LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("token-42"));
        ScopedFakeShell shell;
        // Captures the second and the digest separately, because the two are counted in different
        // ways below.
        static const QRegularExpression form(QStringLiteral("^(\\d+)\\.([0-9a-f]{64})$"));
        QSet<QString> tokens;
        QSet<QString> digests;
        QHash<QString, int> launchesPerSecond;
        bool twoInOneSecond = false;
        // Runs at least 16 launches and goes on until two of them share a second. If the 16 fall
        // into one second it stops there; on a slow machine it continues, up to the limit checked
        // inside.
        for (int launch = 0; launch < 16 || !twoInOneSecond; ++launch) {
            QVERIFY2(launch < 1000, "no two launches fell into the same second");
            c.launchLumvexApplication(app(QStringLiteral("Tools/Viewer")));
            QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
            const QList<FakeShell::Call> opened = shell.shell.calls(FakeShell::Kind::OpenUrl);
            // The calls add up over the loop. One more in each turn shows that the last address
            // belongs to this launch and is not an earlier one read again.
            QCOMPARE(opened.size(), launch + 1);
            const QString token = QUrlQuery(opened.last().url).queryItemValue(QStringLiteral("auth_token"));
            const QRegularExpressionMatch match = form.match(token);
            QVERIFY2(match.hasMatch(), qPrintable(token));
            QVERIFY2(!tokens.contains(token), qPrintable(token));
            // Tokens from different seconds differ already by the part before the dot. Comparing
            // the digests alone makes sure that they do not repeat either.
            QVERIFY2(!digests.contains(match.captured(2)), qPrintable(token));
            tokens.insert(token);
            digests.insert(match.captured(2));
            // The counting has to stand on the left of the "or". On the right it would be skipped
            // once the flag is true, and later launches would go uncounted. A second seen for the
            // first time starts at 0.
            twoInOneSecond = ++launchesPerSecond[match.captured(1)] >= 2 || twoInOneSecond;
        }
    }

    void sharesApplicationsOnTheLocalNetwork()
    {
        QVERIFY(writeRuntimeShell(root()));
        QVERIFY(writeApplication(app(QStringLiteral("Tools/Viewer")), QStringLiteral("viewer.ostrelabc")));
        QVERIFY(writeApplication(app(QStringLiteral("Broken")), QStringLiteral("b.ostrelabc"), 10, "1.0", 50));
        LauncherController c(nullptr, nullptr, false);
        ScopedFakeShell shell;

        // A launch runs the local server first; sharing replaces it.
        c.launchLumvexApplication(app(QStringLiteral("Tools/Viewer")));
        // A launch has started a local server, but that is not sharing: the controller reports
        // sharing as off until it is switched on.
        QVERIFY(!c.lanRunning());
        c.setLanEnabled(true);
        QVERIFY2(c.lanRunning(), qPrintable(c.errorText()));
        QVERIFY(c.lanEnabled());
        const QUrl share(c.lanUrl());
        QCOMPARE(share.path(), QStringLiteral("/lan-index.html"));
        // The address, the controller and, further down, the settings have to agree on one port.
        // The test asks for none, so it takes whichever was chosen.
        QCOMPARE(share.port(), c.lanPort());
        QVERIFY(!QUrlQuery(share).queryItemValue("auth_token").isEmpty());
        QCOMPARE(QSettings().value(QStringLiteral("lan/enabled")).toBool(), true);
        QCOMPARE(QSettings().value(QStringLiteral("lan/port")).toInt(), c.lanPort());

        // The sharing page is a file written to the root folder, which lets the test read it
        // without going through the server and its token.
        QFile page(QDir(root()).filePath(QStringLiteral("lan-index.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains(QLatin1String("<h2>Viewer</h2>")));
        // The damaged application is left out of the page, as another device could not start it
        // either.
        QVERIFY(!html.contains(QLatin1String("<h2>Broken</h2>")));
        // The device name is inserted into HTML, so it has to be escaped; a name with "&" or "<"
        // would otherwise change the page. The expected text is escaped in the same way.
        QVERIFY(html.contains(QStringLiteral("授权设备 ") + deviceDisplayName().toHtmlEscaped()));

        // While shared, this computer's browser needs the token as well: a page
        // without it reads neither the index page (and the token in it) nor files.
        QNetworkAccessManager stranger;
        // Takes the network manager as a parameter because each one has its own cookie jar: with
        // two of them the same helper acts as two separate browsers. A timeout gives 0, which
        // matches no status.
        const auto status = [](QNetworkAccessManager &network, const QUrl &url) {
            QNetworkReply *reply = network.get(QNetworkRequest(url));
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, TestSupport::kEventWaitMs))
                return 0;
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        const QString local = QStringLiteral("http://localhost:%1").arg(c.lanPort());
        // These requests come from this computer and still get 401: being local is not enough
        // while sharing is on.
        QCOMPARE(status(stranger, QUrl(local + QStringLiteral("/lan-index.html"))), 401);
        QCOMPARE(status(stranger, QUrl(local + QStringLiteral("/Build/Lumvex.loader.js"))), 401);

        // What the launcher opens works: the token in its address becomes a
        // cookie that carries the page's own later loads.
        c.launchLumvexApplication(app(QStringLiteral("Tools/Viewer")));
        QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
        // The first launch was recorded too, so the address of this one is the last. Its port has
        // to be the shared server's, which shows that launching did not start another server.
        const QUrl opened = shell.shell.calls(FakeShell::Kind::OpenUrl).constLast().url;
        QCOMPARE(opened.port(), c.lanPort());
        QNetworkAccessManager browser;
        // This request has to come first. It carries the token in its address and brings back the
        // cookie; the next two addresses have no token and rely on that cookie.
        QCOMPARE(status(browser, opened), 200);
        QCOMPARE(status(browser, QUrl(local + QStringLiteral("/Build/Lumvex.loader.js"))), 200);
        QCOMPARE(status(browser, QUrl(local + QStringLiteral("/abdata/Tools/Viewer/viewer.ostrelabc"))), 200);
        // The same file that the browser has just loaded is still refused to the other manager, so
        // the access belongs to the cookie and not to the computer.
        QCOMPARE(status(stranger, QUrl(local + QStringLiteral("/abdata/Tools/Viewer/viewer.ostrelabc"))), 401);

        // 80 lies below the allowed range. The refusal has to come before the running server is
        // touched, so sharing goes on as before.
        c.setLanPort(80);
        QCOMPARE(c.errorText(), QStringLiteral("局域网端口必须在 1024–65535 之间"));
        QVERIFY(c.lanRunning());

        c.setLanEnabled(false);
        QVERIFY(!c.lanRunning());
        QVERIFY(c.lanUrl().isEmpty());
        // Switching off is stored like switching on, so the settings always tell the latest
        // choice.
        QCOMPARE(QSettings().value(QStringLiteral("lan/enabled")).toBool(), false);
        // There is no address to copy after the stop, and the controller says so instead of
        // copying an empty text.
        c.copyLanUrl();
        QCOMPARE(c.errorText(), QStringLiteral("请先启动局域网共享服务"));
    }

    void choosesTheSharedAddress_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("chosen");
        // Loopback and link-local addresses are passed over although they come first. Of the two
        // private ones the earlier wins, so the order of the list matters among equals.
        QTest::newRow("private preferred") << QStringList{"127.0.0.1", "169.254.3.4", "192.168.1.20", "10.0.0.5"}
                                           << "192.168.1.20";
        // A link-local address is the second choice: it is taken when nothing better is in the
        // list.
        QTest::newRow("only link-local") << QStringList{"169.254.3.4"} << "169.254.3.4";
        QTest::newRow("172.32 is public") << QStringList{"172.32.0.1", "172.16.4.4"} << "172.16.4.4";
        // IPv6 addresses are not considered. With none left, the result is the IPv4 loopback
        // address and not an empty text.
        QTest::newRow("IPv6 only") << QStringList{"::1", "fe80::1"} << "127.0.0.1";
    }
    void choosesTheSharedAddress()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, chosen);
        QList<QHostAddress> list;
        for (const QString &address : addresses)
            list.append(QHostAddress(address));
        // The function gets its addresses as a list, so the result does not depend on the network
        // of the computer that runs the test.
        QCOMPARE(chooseLanAddress(list), chosen);
    }
};

// Supplies the application object and event loop that the waits above need. The .moc file included
// below is required because a class with Q_OBJECT is defined in this .cpp file and not in a
// header.
QTEST_MAIN(TestLumvexController)
#include "tst_lumvexcontroller.moc"
