// Actions on installed mods: only a direct sub-folder of the Mods folder is
// ever deleted (never through a link, never a look-alike folder), only a
// scanned mod folder is handed to the file manager, the platform's mod page
// opens in the browser, and the favourites persist as the settings say.
#include "platform/fakeshell.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "workshoptestsupport.h"

#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

namespace {

// The refresh that follows a successful deletion asks for this path, so its request count tells
// whether an action went on to reload the list.
const QString kListPath = QStringLiteral("/wp-json/calder/v1/mods");

} // namespace

// Each test builds its own controller against one shared fake server and reads the outcome from
// the workshop status, the workshopChanged signal, the requests the server recorded and the calls
// the fake shell recorded. The _data functions supply the rows; QTest runs init() before each row,
// so a row that deletes or adds folders does not affect the next one. LauncherControllerProbe
// gives the tests the controller state and steps that they do not reach through its own methods.
class tst_WorkshopModActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void deleteFolder_data();
    void deleteFolder();
    void deleteWhileBusyDoesNothing();
    void openFolder_data();
    void openFolder();
    void webPage();
    void storageFigures();
    void openModsFolder_data();
    void openModsFolder();
    void favoritesLoad_data();
    void favoritesLoad();
    void favoritesToggle();

private:
    // Mods/good (a mod with a file, a sub-folder and a link to outside/victim
    // inside it), Mods/.Install-1 (an old staging folder), Mods/bare (no
    // manifest), Mods/link (a link to a folder outside), Mods/twin (a link to
    // the sibling Mods/bare), Mods/notes.txt, outside/victim, and MODS/good
    // beside Mods.
    void makeLayout(const LauncherController &c);
    // Rows give their paths relative to this folder, while makeLayout() builds below
    // modsDirectory(). The two fit together only as long as modsDirectory() is this folder plus
    // "/Mods".
    QString data(const LauncherController &c) const
    {
        return LauncherControllerProbe::gameDirectory(c) + QStringLiteral("/PowerKestrafenData");
    }

    // Lives as long as the test object, because the CA file named in the environment lies in it.
    // QTemporaryDir removes the folder when it is destroyed.
    QTemporaryDir m_dir;
    FakePlatformServer m_server;
};

// Runs once, before any controller exists. The server has to listen before its origin is
// published, and the controllers reach it over the origin and CA file set here. A failing step
// ends the whole test program's run, since nothing after it could work.
void tst_WorkshopModActions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    WorkshopTest::isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

void tst_WorkshopModActions::init()
{
    // Settings written by one test, such as the favourites, would otherwise be loaded by the
    // controllers of the next.
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // Requests that a test does not script get an empty JSON object; the list path gets an empty
    // catalogue of its own. Tests that need a slow list replace that second answer.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})));
    // A short-lived controller is needed just to learn where the game's data folder is. Removing
    // that folder matters for makeLayout() as well: QFile::link fails when the link's name is
    // already taken. removeRecursively() deletes links themselves and does not descend into their
    // targets.
    LauncherController probe(nullptr, nullptr, true);
    QDir(data(probe)).removeRecursively();
}

void tst_WorkshopModActions::makeLayout(const LauncherController &c)
{
    const QString mods = c.modsDirectory();
    QVERIFY(WorkshopTest::writeInstalledMod(mods, "good", {{"modId", "good"}}));
    QVERIFY(WorkshopTest::writeFile(mods + "/good/file.txt", "x"));
    QVERIFY(WorkshopTest::writeFile(mods + "/good/sub/deeper/file.txt", "x"));
    // This folder has a manifest just like a real mod. When openFolder() refuses it, a missing
    // manifest therefore cannot be the reason.
    QVERIFY(WorkshopTest::writeInstalledMod(mods, ".Install-1", {{"modId", "staged"}}));
    QVERIFY(WorkshopTest::writeFile(mods + "/bare/readme.txt", "x"));
    QVERIFY(WorkshopTest::writeFile(data(c) + "/outside/victim/keep.txt", "keep"));
    // QFile::link takes the target first and the name of the link second. The victim's file is
    // written before, so the link leads to an existing folder and a deletion that followed it
    // would show as a missing keep.txt.
    QVERIFY(QFile::link(data(c) + "/outside/victim", mods + "/link"));
    QVERIFY(QFile::link(mods + "/bare", mods + "/twin"));
    QVERIFY(QFile::link(data(c) + "/outside/victim", mods + "/good/inner-link"));
    // A complete mod whose path differs from Mods/good only in case. The layout needs a
    // case-sensitive file system; elsewhere both paths would name one folder and this manifest
    // would replace the other.
    QVERIFY(WorkshopTest::writeInstalledMod(data(c) + "/MODS", "good", {{"modId", "twin"}}));
    QVERIFY(WorkshopTest::writeFile(mods + "/notes.txt", "x"));
}

void tst_WorkshopModActions::deleteFolder_data()
{
    QTest::addColumn<QString>("path");    // relative to the game's data folder
    QTest::addColumn<bool>("withoutMods"); // the Mods folder is removed first
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("gone");     // relative path that must be gone; empty: nothing goes

    const QString refused = QStringLiteral("拒绝删除 Mod 目录之外的路径");
    QTest::newRow("installed mod") << "Mods/good" << false << "本地 Mod 已删除" << "Mods/good";
    QTest::newRow("mod given with a trailing slash") << "Mods/good/" << false << "本地 Mod 已删除" << "Mods/good";
    // Deleting asks for less than opening: a staging folder and a folder without a manifest can
    // both be deleted, though openFolder() refuses them.
    QTest::newRow("old staging folder") << "Mods/.Install-1" << false << "本地 Mod 已删除" << "Mods/.Install-1";
    QTest::newRow("folder without manifest") << "Mods/bare" << false << "本地 Mod 已删除" << "Mods/bare";
    // The missing Mods folder has its own message, although the given path is the same as in the
    // first row.
    QTest::newRow("no Mods folder") << "Mods/good" << true << "游戏 Mod 目录不存在" << "";
    // The path would be a direct child of Mods, so the answer is that the mod is gone already, not
    // that the path lies outside.
    QTest::newRow("no such mod") << "Mods/missing" << false << "本地 Mod 已不存在" << "";
    // The parent of Mods is the data folder, so Mods is not a direct child of itself. Accepting it
    // would delete all mods at once.
    QTest::newRow("the Mods folder itself") << "Mods" << false << refused << "";
    QTest::newRow("a file inside a mod") << "Mods/good/file.txt" << false << refused << "";
    // A file is no mod folder; reporting it deleted would be wrong.
    QTest::newRow("a file beside the mods") << "Mods/notes.txt" << false << "删除失败，请关闭游戏并检查目录权限" << "";
    QTest::newRow("two levels down") << "Mods/good/sub" << false << refused << "";
    // The text begins with "Mods/", so a plain prefix test would accept it. With the ".." resolved
    // it is outside/victim, whose parent is not Mods.
    QTest::newRow("climbing out") << "Mods/../outside/victim" << false << refused << "";
    QTest::newRow("link to a folder outside") << "Mods/link" << false << refused << "";
    // Resolving the link would pass the test and empty the sibling.
    QTest::newRow("link to a sibling mod") << "Mods/twin" << false << refused << "";
    QTest::newRow("look-alike folder in other case") << "MODS/good" << false << refused << "";
}

void tst_WorkshopModActions::deleteFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, withoutMods);
    QFETCH(QString, status);
    QFETCH(QString, gone);

    LauncherController c(nullptr, nullptr, true);
    LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    makeLayout(c);
    if (withoutMods)
        QVERIFY(QDir(c.modsDirectory()).removeRecursively());
    // One entry for each part of the layout, so a row checks what had to stay as well as what had
    // to go. keep.txt also shows that deleting Mods/good removed the inner link without emptying
    // its target.
    const QStringList everything{"Mods/good/file.txt", "Mods/good/sub/deeper/file.txt", "Mods/.Install-1",
                                 "Mods/bare/readme.txt", "outside/victim/keep.txt", "MODS/good/mod.manifest.json",
                                 "Mods/notes.txt", "Mods/twin", "Mods/link"};

    QStringList statuses;
    // A successful deletion is followed by a list refresh that sets its own status. Recording the
    // text at each signal keeps the deletion's message available after it has been replaced.
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses.append(c.workshopStatus()); });
    c.deleteWorkshopMod(data(c) + QLatin1Char('/') + path);

    // Refusals are complete when the call returns: the status is set, nothing is busy and no
    // request has gone out. That is why this branch does not wait.
    if (gone.isEmpty()) {
        QCOMPARE(c.workshopStatus(), status);
        QVERIFY(!c.workshopBusy());
        QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
        QCOMPARE(m_server.requestCount(kListPath), 0);
    } else {
        // The deletion's text has to be the first one signalled. value(0) gives an empty string if
        // there was no signal, so the comparison fails instead of reading past the end.
        QCOMPARE(statuses.value(0), status);
        // The list is rebuilt from a fresh scan.
        QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kListPath) == 1 && !c.workshopBusy(); }, TestSupport::kEventWaitMs));
    }
    for (const QString &entry : everything) {
        // The prefix comparison is case-sensitive. With gone "Mods/good" it covers
        // Mods/good/file.txt and the deeper file, but not MODS/good/mod.manifest.json.
        const bool expectedGone = !gone.isEmpty() && entry.startsWith(gone);
        const bool expectedThere = !expectedGone && !(withoutMods && entry.startsWith("Mods/"));
        const QFileInfo info(data(c) + QLatin1Char('/') + entry);
        // exists() follows links, so a dangling link counts as missing. After Mods/bare is
        // deleted, Mods/twin points nowhere but must still be there, and isSymLink() is what finds
        // it.
        QVERIFY2((info.exists() || info.isSymLink()) == expectedThere, qPrintable(entry));
    }
}

void tst_WorkshopModActions::deleteWhileBusyDoesNothing()
{
    LauncherController c(nullptr, nullptr, true);
    LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    makeLayout(c);
    // The delay keeps the refresh unfinished while the deletion is tried. With an immediate answer
    // the controller might be idle again too soon.
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply({})).withDelay(200));
    c.refreshWorkshop(QStringLiteral("all"));
    // Created after the refresh has started, so the signals of that start are not counted. A
    // deletion while busy is dropped silently, without even a status text.
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.deleteWorkshopMod(c.modsDirectory() + QStringLiteral("/good"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(QFileInfo::exists(c.modsDirectory() + QStringLiteral("/good")));
    QVERIFY(QTest::qWaitFor([&c] { return !c.workshopBusy(); }, TestSupport::kEventWaitMs));
}

void tst_WorkshopModActions::openFolder_data()
{
    // The marker is needed because an empty path would be joined to the data folder and name that
    // folder, which is a different case from passing an empty string.
    QTest::addColumn<QString>("path"); // relative to the game's data folder; "<empty>" for the empty text
    QTest::addColumn<bool>("opened");

    QTest::newRow("installed mod") << "Mods/good" << true;
    // The path is accepted once resolved: Mods/bare/../good/ is Mods/good. The test then expects
    // the resolved path in the shell call, without the detour or the trailing slash.
    QTest::newRow("installed mod through a detour") << "Mods/bare/../good/" << true;
    QTest::newRow("old staging folder") << "Mods/.Install-1" << false;
    QTest::newRow("folder without manifest") << "Mods/bare" << false;
    QTest::newRow("the Mods folder itself") << "Mods" << false;
    QTest::newRow("look-alike folder in other case") << "MODS/good" << false;
    QTest::newRow("missing") << "Mods/missing" << false;
    QTest::newRow("empty") << "<empty>" << false;
}

void tst_WorkshopModActions::openFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);

    // The shell records the calls and stands before the controller, so it outlives it. No sign-in
    // follows: opening a local folder does not need a session.
    ScopedFakeShell shell;
    LauncherController c(nullptr, nullptr, true);
    makeLayout(c);
    c.openWorkshopModFolder(path == QLatin1String("<empty>") ? QString() : data(c) + QLatin1Char('/') + path);

    const QList<FakeShell::Call> calls = shell.shell.calls();
    if (opened) {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().kind, FakeShell::Kind::OpenFolder);
        QCOMPARE(calls.first().path, c.modsDirectory() + QStringLiteral("/good"));
        // A successful opening leaves the status line alone; only a refusal writes to it.
        QVERIFY(c.workshopStatus().isEmpty());
    } else {
        QVERIFY(calls.isEmpty());
        QCOMPARE(c.workshopStatus(), QStringLiteral("本地 Mod 目录不存在或不在游戏 Mods 目录内"));
        QVERIFY(!c.workshopBusy());
    }
}

void tst_WorkshopModActions::storageFigures()
{
    LauncherController c(nullptr, nullptr, true);
    makeLayout(c);
    const QString mods = c.modsDirectory();
    // Only the files of installed mods count: not the link inside "good", not
    // staging, manifest-less or linked folders, not what links point to.
    QVERIFY(WorkshopTest::writeInstalledMod(mods, "big", {{"modId", "big"}}));
    // The sizes differ widely, so a wrong total hints at its cause: 300000 bytes in a sub-folder,
    // 1000 in a hidden file, and 2000000 behind a link that must not be added.
    QVERIFY(WorkshopTest::writeFile(mods + "/big/data/blob.bin", QByteArray(300000, 'b')));
    QVERIFY(WorkshopTest::writeFile(mods + "/big/.hidden", QByteArray(1000, 'h')));
    QVERIFY(WorkshopTest::writeFile(data(c) + "/outside/victim/large.bin", QByteArray(2000000, 'v')));
    QVERIFY(QFile::link(data(c) + "/outside/victim/large.bin", mods + "/big/data/linked.bin"));
    // "link" now leads to a folder that looks like a mod; it is still not counted.
    QVERIFY(WorkshopTest::writeInstalledMod(data(c) + "/outside", "victim", {{"modId", "victim"}}));
    qint64 expected = 0;
    for (const char *file : {"good/mod.manifest.json", "good/file.txt", "good/sub/deeper/file.txt",
                                "big/mod.manifest.json", "big/data/blob.bin", "big/.hidden"})
        expected += QFileInfo(mods + QLatin1Char('/') + file).size();
    // QFileInfo::size() is 0 for a missing file, so a misspelt name would quietly lower the
    // expected total. The two large files make 301000 bytes, and the manifests and small files
    // must bring it above that.
    QVERIFY(expected > 301000);

    // The free space can be read as soon as this returns, while the size of the mods may arrive
    // later and is therefore awaited below.
    LauncherControllerProbe::refreshWorkshopStorage(c);
    const qint64 free = QStorageInfo(mods).bytesAvailable();
    QVERIFY(free > 0);
    // Other programs write meanwhile; the figure is the volume's, not a guess.
    QVERIFY2(qAbs(c.workshopFreeBytes() - free) < 256 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 vs %2").arg(c.workshopFreeBytes()).arg(free)));
    QTRY_COMPARE_WITH_TIMEOUT(c.workshopModsBytes(), expected, TestSupport::kEventWaitMs);

    // Without the Mods folder nothing is installed; the free space is that of
    // the folder it would be made in.
    QVERIFY(QDir(mods).removeRecursively());
    LauncherControllerProbe::refreshWorkshopStorage(c);
    // Compared without waiting: with no folder to scan, the old total has to be replaced by zero
    // before the call returns.
    QCOMPARE(c.workshopModsBytes(), 0);
    QVERIFY(c.workshopFreeBytes() > 0);
}

void tst_WorkshopModActions::openModsFolder_data()
{
    QTest::addColumn<QString>("layout"); // "mods", "data only", "nothing"
    QTest::addColumn<bool>("shellOk");
    // Tells whether the shell is asked to open the folder, not whether it succeeds. In the last
    // row it is asked and fails, so this is true and there is an error text as well.
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("error");

    QTest::newRow("Mods folder") << "mods" << true << true << "";
    // The missing Mods folder is created first, as long as the game's data folder exists. In the
    // next row that one is missing too, and nothing is opened.
    QTest::newRow("game without mods yet") << "data only" << true << true << "";
    QTest::newRow("no game") << "nothing" << true << false << "游戏 Mods 目录不存在，请先安装游戏";
    QTest::newRow("file manager fails") << "mods" << false << true << "无法打开游戏 Mods 目录";
}

void tst_WorkshopModActions::openModsFolder()
{
    QFETCH(QString, layout);
    QFETCH(bool, shellOk);
    QFETCH(bool, opened);
    QFETCH(QString, error);

    ScopedFakeShell shell;
    shell.shell.setResult(shellOk);
    LauncherController c(nullptr, nullptr, true);
    QDir(data(c)).removeRecursively();
    if (layout == QLatin1String("mods"))
        makeLayout(c);
    else if (layout == QLatin1String("data only"))
        QVERIFY(QDir().mkpath(data(c)));

    // A failure left from before goes with the next success.
    LauncherControllerProbe::setWorkshopModsFolderError(c, QStringLiteral("old"));
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.openWorkshopModsFolder();
    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenFolder);
    QCOMPARE(calls.size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(calls.first().path, c.modsDirectory());
        QVERIFY(QFileInfo(c.modsDirectory()).isDir());
    }
    QCOMPARE(c.workshopModsFolderError(), error);
    QVERIFY(changed.count() > 0);
    // The page's error, never the sign-in screen's.
    QVERIFY(c.errorText().isEmpty());
}

void tst_WorkshopModActions::webPage()
{
    ScopedFakeShell shell;
    LauncherController c(nullptr, nullptr, true);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.openWorkshopWebPage();
    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), 1);
    // The address is built on the origin from the environment, so it points to the fake server
    // here. Opening it needs no sign-in and does not change the workshop state.
    QCOMPARE(calls.first().url, m_server.url(QStringLiteral("/kestrafen-mod-dlc/")));
    QCOMPARE(changed.count(), 0);
}

void tst_WorkshopModActions::favoritesLoad_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no setting
    QTest::addColumn<QVariantList>("ids");

    QTest::newRow("no setting") << QVariant() << QVariantList{};
    // Order is that of the first appearance: 12 is kept, "abc" and "1.5" are not whole numbers, 0
    // and -3 are not positive, the second 12 is a repeat, and 7 is kept, giving 12, 7.
    QTest::newRow("bad, repeated and non-positive dropped")
        << QVariant(QStringList{"12", "abc", "0", "12", "7", "-3", "1.5"}) << QVariantList{12, 7};
    // A list with one entry can come back from an INI settings file as a plain string, so a single
    // text has to load like a list of one.
    QTest::newRow("one value") << QVariant(QStringLiteral("9")) << QVariantList{9};
}

void tst_WorkshopModActions::favoritesLoad()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariantList, ids);
    // The setting has to be in place before the controller is constructed, as nothing afterwards
    // asks it to load the favourites.
    if (stored.isValid())
        ControllerTest::writeSettings({{QStringLiteral("workshop/favoriteIds"), stored}});
    LauncherController c(nullptr, nullptr, false);
    QCOMPARE(c.workshopFavoriteIds(), ids);
}

void tst_WorkshopModActions::favoritesToggle()
{
    {
        LauncherController c(nullptr, nullptr, false);
        QSignalSpy changed(&c, &LauncherController::workshopChanged);
        // Identifiers that are not positive are ignored: no signal, and no settings entry is
        // created, not even an empty one.
        c.toggleWorkshopFavorite(0);
        c.toggleWorkshopFavorite(-5);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QSettings().contains(QStringLiteral("workshop/favoriteIds")));

        // Toggling adds a missing id at the end and removes one that is present: 12, then 12 7,
        // then 12 7 3, and the second 7 leaves 12 3. Each of the four calls signals once.
        c.toggleWorkshopFavorite(12);
        c.toggleWorkshopFavorite(7);
        c.toggleWorkshopFavorite(3);
        c.toggleWorkshopFavorite(7);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(c.workshopFavoriteIds(), (QVariantList{12, 3}));
        // Written through at once, as decimal texts in list order.
        QCOMPARE(QSettings().value(QStringLiteral("workshop/favoriteIds")).toStringList(), (QStringList{"12", "3"}));

        // Signed out or not: the favourites do not belong to the session.
        c.toggleWorkshopFavorite(12);
        c.toggleWorkshopFavorite(12);
        QCOMPARE(c.workshopFavoriteIds(), (QVariantList{3, 12}));
    }
    // The first controller is destroyed by now, so this one can know the list and its order only
    // from the settings.
    LauncherController reloaded(nullptr, nullptr, false);
    QCOMPARE(reloaded.workshopFavoriteIds(), (QVariantList{3, 12}));
}

// QTest finds the test functions through the meta-object of the class. Since the class is defined
// in this source file, its .moc file has to be included after it.
QTEST_MAIN(tst_WorkshopModActions)
#include "tst_workshopmodactions.moc"
