// The creator workspace from the controller: creating, reopening and closing
// a device project, the refusals with their codes and texts, the suggested
// free Mod ID, and showing the folder.
#include "../controller/controllertestsupport.h"
#include "creator/creatorprojectcreation.h"
#include "creatorcontroltestsupport.h"
#include "platform/fakeshell.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// The creator that grantCreator gives each test's controller, together with the namespace "abcd".
// Mod IDs therefore have to start with "com.abcd." to be accepted.
const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");

// Maps each path below the folder to the SHA-256 of its content. Two equal maps mean that nothing
// was added, removed, renamed or rewritten in between. Time stamps and permissions are not
// compared.
QMap<QString, QByteArray> treeDigest(const QString &folder)
{
    QMap<QString, QByteArray> digests;
    // Hidden entries count, so a leftover dot file would show up as a difference. Links to folders
    // are listed but not entered, because FollowSymlinks is not set.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A folder cannot be opened as a file, so it gets the three-byte marker "dir". A hash is
        // 32 bytes long and can never equal it.
        digests.insert(path, file.open(QIODevice::ReadOnly)
                                 ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                 : QByteArray("dir"));
    }
    return digests;
}

} // namespace

class tst_CreatorWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void createsThenReopens();
    void refusals_data();
    void refusals();
    void sameIdWithAnotherCategoryIsAConflict();
    void legacyProjectGetsASuggestion();
    void localTestBlocksCreateAndClose();
    void closeAndOpen();
    void identityChangeClosesTheWorkspace();

private:
    // Fills in a fixed name, description and version, so a test states just the Mod ID and, where
    // it matters, the device kind and category. False carries no reason; the tests read that from
    // the controller's error properties.
    bool create(LauncherController &controller, const QString &modId, const QString &deviceKind = "CircuitBreaker",
                const QString &categoryId = "CircuitBreaker")
    {
        return controller.createCreatorWorkspace(modId, QStringLiteral("路灯断路器"), QStringLiteral("说明"),
                                                 QStringLiteral("1.0.0"), deviceKind, categoryId);
    }

    QTemporaryDir m_folder;
    // Registered by address as the shell in initTestCase(), so it has to live as long as the test
    // object. init() clears its recorded calls, which lets closeAndOpen() count from zero.
    FakeShell m_shell;
};

void tst_CreatorWorkspace::initTestCase()
{
    QVERIFY(m_folder.isValid());
    ControllerTest::isolateSettings(m_folder);
    Shell::setInstance(&m_shell);
}

// Qt Test runs this before each test function and before each data row, so every row of refusals()
// also starts with an empty place for its projects.
void tst_CreatorWorkspace::init()
{
    // A fresh projects root for every test.
    static int round = 0;
    // The counter is static and goes up before use, giving data-1, data-2 and so on. The folder
    // itself is not created here, which is why refusals() makes the parent of the root first. The
    // variable has to be set before a test asks for the projects root.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data-%1").arg(++round))));
    m_shell.clear();
}

// Issues the same create twice with a close in between. The first call makes the project and the
// second restores it from disk without touching a file.
void tst_CreatorWorkspace::createsThenReopens()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);

    // Blanks and capitals are given on purpose: " COM.ABCD.Lamp " has to end up as
    // "com.abcd.lamp", both as the workspace's Mod ID and as the folder name.
    QVERIFY(create(controller, " COM.ABCD.Lamp "));
    QVERIFY(controller.creatorWorkspaceError().isEmpty());
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("创作者项目已创建；下一步导入 3D 模型"));
    QCOMPARE(CreatorControlProbe::workspaceModId(controller), QStringLiteral("com.abcd.lamp"));
    const QString path = controller.creatorWorkspacePath();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("com.abcd.lamp"));
    // Both sides are resolved to canonical paths, so a linked temporary folder makes no
    // difference. This works only after the create, since canonicalFilePath() is empty for a root
    // that does not exist yet.
    QCOMPARE(QFileInfo(path).dir().canonicalPath(), QFileInfo(creatorProjectsRoot()).canonicalFilePath());
    QCOMPARE(controller.creatorDeviceConfiguration().value("deviceKind").toString(), QStringLiteral("CircuitBreaker"));
    QVERIFY(!controller.creatorDeviceTemplate().isEmpty());
    QVERIFY(changed.count() >= 1);

    controller.closeCreatorWorkspace();
    // Taken after the close and before the second create, so the comparison at the end covers the
    // reopening alone. The path was kept in a local because closing empties the property.
    const auto before = treeDigest(path);
    QVERIFY(create(controller, "com.abcd.lamp"));
    // Creating and restoring both return true; the status text is what tells them apart.
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("已安全恢复当前创作者的本地项目"));
    QCOMPARE(controller.creatorWorkspacePath(), path);
    QCOMPARE(treeDigest(path), before);
}

// "setup" names the condition that refusals() prepares before the call. An empty one leaves the
// granted controller as it is, so the fault lies in the Mod ID itself. The message is expected
// both as the error and as the studio status.
void tst_CreatorWorkspace::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("modId");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("check running") << "checking" << "com.abcd.lamp" << "creator_access_pending"
                                   << "正在验证创作者权限，请稍候再创建项目";
    QTest::newRow("no creator access") << "denied" << "com.abcd.lamp" << "creator_access_denied"
                                       << "当前账号没有创作者中心权限";
    QTest::newRow("foreign namespace") << "" << "com.other.lamp" << "creator_mod_id_invalid"
                                       << "Mod ID 必须使用平台分配的命名空间：com.abcd.";
    // Without a prefix even the otherwise valid com.abcd.lamp is refused. The code is the same as
    // for a foreign namespace, but the text shows a placeholder where the prefix would stand.
    QTest::newRow("no prefix from the platform") << "noprefix" << "com.abcd.lamp" << "creator_mod_id_invalid"
                                                 << "Mod ID 必须使用平台分配的命名空间：<平台尚未下发>";
    QTest::newRow("folder without a project") << "plainfolder" << "com.abcd.lamp" << "creator_workspace_directory_conflict"
                                              << "同名目录不是可安全恢复的创作者项目，原文件未修改。请更换 Mod ID 后创建空项目。";
    QTest::newRow("file in its place") << "file" << "com.abcd.lamp" << "creator_workspace_directory_conflict"
                                       << "同名目录不是可安全恢复的创作者项目，原文件未修改。请更换 Mod ID 后创建空项目。";
    QTest::newRow("linked project folder") << "link" << "com.abcd.lamp" << "creator_workspace_directory_conflict"
                                           << "同名目录不是可安全恢复的创作者项目，原文件未修改。请更换 Mod ID 后创建空项目。";
    QTest::newRow("root is a file") << "rootfile" << "com.abcd.lamp" << "creator_workspace_root_invalid"
                                    << "创作者项目目录无效，已拒绝写入";
    // "1.0" has two parts where three are required. This refusal comes under the general creation
    // code, with the version rule as its text.
    QTest::newRow("bad version") << "badversion" << "com.abcd.lamp" << "creator_workspace_create_failed"
                                 << "Mod 版本与最低游戏版本必须为 major.minor.patch 三段非负整数";
}

void tst_CreatorWorkspace::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, modId);
    QFETCH(QString, code);
    QFETCH(QString, message);

    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    const QString root = creatorProjectsRoot();
    QString version = QStringLiteral("1.0.0");
    // Access is granted in full first and then one thing is taken back, so the refusal can be put
    // down to that single change.
    if (setup == "checking")
        CreatorControlProbe::setAccessChecking(controller, true);
    else if (setup == "denied")
        CreatorControlProbe::endSession(controller);
    else if (setup == "noprefix")
        CreatorControlProbe::setModIdPrefix(controller, QString());
    // Just the parent is made. The root stays absent unless a setup needs it, so "rootfile" can
    // put a file there and the digest can show that a refusal does not create it.
    QVERIFY(QDir().mkpath(QFileInfo(root).path()));
    if (setup == "plainfolder") {
        QVERIFY(QDir().mkpath(root + "/com.abcd.lamp"));
        QFile note(root + "/com.abcd.lamp/note.txt");
        QVERIFY(note.open(QIODevice::WriteOnly));
        // The text reaches the disk when the QFile goes out of scope at the end of this branch,
        // before the first digest is taken.
        note.write("mine");
    } else if (setup == "file") {
        QVERIFY(QDir().mkpath(root));
        QFile file(root + "/com.abcd.lamp");
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == "link") {
        QVERIFY(QDir().mkpath(root));
        // The link leads to the temporary folder, which contains this very root. treeDigest() must
        // therefore not follow links.
        QVERIFY(QFile::link(m_folder.path(), root + "/com.abcd.lamp"));
    } else if (setup == "rootfile") {
        QFile file(root);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == "badversion") {
        version = QStringLiteral("1.0");
    }

    // Covers the parent and not just the root, so a root created or replaced by the refused call
    // would be noticed as well.
    const auto before = treeDigest(QFileInfo(root).path());
    // Calls the controller directly because create() has a fixed version and the "badversion" row
    // needs "1.0".
    QVERIFY(!controller.createCreatorWorkspace(modId, "名称", "说明", version, "CircuitBreaker", "CircuitBreaker"));
    QCOMPARE(controller.creatorWorkspaceErrorCode(), code);
    QCOMPARE(controller.creatorWorkspaceError(), message);
    QCOMPARE(controller.creatorStudioStatus(), message);
    QVERIFY(controller.creatorWorkspacePath().isEmpty());
    QCOMPARE(treeDigest(QFileInfo(root).path()), before);
}

void tst_CreatorWorkspace::sameIdWithAnotherCategoryIsAConflict()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QVERIFY(create(controller, "com.abcd.lamp"));
    const QString path = controller.creatorWorkspacePath();
    // Takes the first free name before the refusal happens, so the expected suggestion moves on
    // from "-new" to "-new-2".
    QVERIFY(QDir().mkpath(creatorProjectsRoot() + "/com.abcd.lamp-new"));

    // Another kind listed in the granted catalogue.
    QString otherKind;
    QString otherCategory;
    // Kind and category come from the same catalogue entry, so they belong together and the clash
    // with the existing project is the one thing wrong with the request.
    for (const QVariant &entry : controller.creatorCategoryCatalog()) {
        if (entry.toMap().value("deviceKind").toString() != QLatin1String("CircuitBreaker")) {
            otherKind = entry.toMap().value("deviceKind").toString();
            otherCategory = entry.toMap().value("categoryId").toString();
            break;
        }
    }
    QVERIFY(!otherKind.isEmpty());
    const auto before = treeDigest(path);
    QVERIFY(!create(controller, "com.abcd.lamp", otherKind, otherCategory));
    QCOMPARE(controller.creatorWorkspaceErrorCode(), QStringLiteral("creator_workspace_category_conflict"));
    QVERIFY(controller.creatorWorkspaceError().startsWith(QStringLiteral("同一 Mod ID 已有“")));
    QCOMPARE(controller.creatorWorkspaceSuggestedModId(), QStringLiteral("com.abcd.lamp-new-2"));
    // The refusal leaves the open workspace alone and the files unchanged.
    QCOMPARE(controller.creatorWorkspacePath(), path);
    QCOMPARE(treeDigest(path), before);

    // A successful create clears the error properties.
    QVERIFY(create(controller, controller.creatorWorkspaceSuggestedModId(), otherKind, otherCategory));
    // The create just above used the suggested ID as it was given, while com.abcd.lamp was still
    // the open workspace.
    QVERIFY(controller.creatorWorkspaceErrorCode().isEmpty());
    QVERIFY(controller.creatorWorkspaceSuggestedModId().isEmpty());
}

void tst_CreatorWorkspace::legacyProjectGetsASuggestion()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QVERIFY(create(controller, "com.abcd.lamp"));
    const QString profilePath = controller.creatorWorkspacePath() + "/devices/device.device.json";
    // Closing first means that the create below has to read the edited profile from disk. The
    // profile path is worked out before this, since closing clears the workspace path.
    controller.closeCreatorWorkspace();

    QFile file(profilePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject profile = QJsonDocument::fromJson(file.readAll()).object();
    // The same QFile is opened again for writing below, and open() fails on a device that is still
    // open.
    file.close();
    profile.remove("templateId");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(profile).toJson());
    file.close();

    // A profile without "templateId" is refused instead of being completed. No other folder is in
    // the way, so the suggestion is the plain "-new".
    QVERIFY(!create(controller, "com.abcd.lamp"));
    QCOMPARE(controller.creatorWorkspaceErrorCode(), QStringLiteral("creator_workspace_legacy_template"));
    QVERIFY(controller.creatorWorkspaceError().startsWith(QStringLiteral("项目 com.abcd.lamp：")));
    QCOMPARE(controller.creatorWorkspaceSuggestedModId(), QStringLiteral("com.abcd.lamp-new"));
}

void tst_CreatorWorkspace::localTestBlocksCreateAndClose()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QVERIFY(create(controller, "com.abcd.lamp"));
    const QString path = controller.creatorWorkspacePath();
    // Set after the first create, which it would otherwise block. The spy is attached later still,
    // so it counts no signal from the preparation.
    CreatorControlProbe::setLocalTestBusy(controller, true);
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);
    // The ID is free and in the right namespace, so the running local test is the sole obstacle.
    // This refusal emits nothing and leaves the error code empty, unlike the rows of refusals().
    QVERIFY(!create(controller, "com.abcd.pole"));
    controller.closeCreatorWorkspace();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(controller.creatorWorkspacePath(), path);
    QVERIFY(controller.creatorWorkspaceErrorCode().isEmpty());
}

void tst_CreatorWorkspace::closeAndOpen()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);

    // Closing with nothing open still sets a status and emits workshopChanged once.
    controller.closeCreatorWorkspace();
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("当前没有已打开的 Creator 项目"));
    QCOMPARE(changed.count(), 1);
    controller.openCreatorWorkspace();
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("请先创建 Creator 项目"));
    QVERIFY(m_shell.calls().isEmpty());

    QVERIFY(create(controller, "com.abcd.lamp"));
    const QString path = controller.creatorWorkspacePath();
    controller.openCreatorWorkspace();
    QCOMPARE(m_shell.calls(FakeShell::Kind::OpenUrl).size(), 1);
    QCOMPARE(m_shell.calls().first().url, QUrl::fromLocalFile(path));

    // Attached after the create, so the single signal expected belongs to the close.
    QSignalSpy importChanged(&controller, &LauncherController::creatorImportChanged);
    controller.closeCreatorWorkspace();
    QCOMPARE(importChanged.count(), 1);
    QVERIFY(controller.creatorWorkspacePath().isEmpty());
    QVERIFY(controller.creatorDeviceConfiguration().isEmpty());
    QCOMPARE(controller.creatorStudioStatus(),
             QStringLiteral("已关闭当前本地项目（磁盘文件未删除），可以创建或恢复其他 Mod"));
    QVERIFY(QFileInfo(path + "/creator.project.json").isFile());
}

void tst_CreatorWorkspace::identityChangeClosesTheWorkspace()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, "42", "tok");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QVERIFY(create(controller, "com.abcd.lamp"));
    const QString path = controller.creatorWorkspacePath();
    // Ending the session closes the workspace without a call to closeCreatorWorkspace() and hides
    // the studio. The files stay on disk.
    CreatorControlProbe::endSession(controller);
    QVERIFY(controller.creatorWorkspacePath().isEmpty());
    QVERIFY(!controller.creatorStudioVisible());
    QVERIFY(QFileInfo(path + "/mod.manifest.json").isFile());
}

QTEST_MAIN(tst_CreatorWorkspace)
#include "tst_creatorworkspace.moc"
