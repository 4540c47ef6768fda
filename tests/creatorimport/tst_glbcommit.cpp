// The GLB road of the model import: a good model is committed with its
// collision fit and integrity record; bad models are refused with their
// messages and leave the workspace as it was; a failure after the model write
// puts the previous model, profile and project back.

#include "importfixtures.h"

#include "creator/importprogress.h"

#include <QJsonDocument>

using namespace ImportFixtures;

namespace {

// Keeps a copy of each progress report in the order the import sends them, so that a test can
// check the whole course afterwards.
struct Recorder
{
    QList<CreatorAssetImportProgress> reports;
    // The lambda captures this, so the Recorder has to stay alive and in place until the import
    // call has returned.
    ImportProgressCallback callback()
    {
        return [this](const CreatorAssetImportProgress &report) { reports.append(report); };
    }
    // Compares each report with the one before it. Equal percents pass, since several reports may
    // share one percent. An empty list or a single report also passes, so a test that cares about
    // the ends checks the first and last report itself.
    bool neverFalls() const
    {
        for (qsizetype i = 1; i < reports.size(); ++i) {
            if (reports[i].percent < reports[i - 1].percent || reports[i].percent > 100)
                return false;
        }
        return true;
    }
};

// Answers true until the given call, then runs the hook and answers its result.
struct Checkpoints
{
    // Counted from 1. The default 0 matches no call, because calls is raised before it is
    // compared.
    int failAt = 0;
    // Runs in the middle of the import, at the chosen call. Returning false cancels; returning
    // true lets a test change files on disk and have the import carry on.
    std::function<bool()> hook;
    int calls = 0;
    // Captures this, so the object must outlive the import that holds the callback.
    ImportStillValid callback()
    {
        return [this] {
            ++calls;
            // The hook fires at this one call only. Later calls answer true again, so a test that
            // cancels relies on the import stopping at the first false.
            if (calls == failAt && hook)
                return hook();
            return true;
        };
    }
};

// Unity's Transform.Find reads a slash as a step from parent to child, so a node whose own name
// holds one cannot be reached by its path.
QByteArray unsafeNameModel()
{
    GlbFixtureBuilder glb;
    glb.addNode("Body/Part", glb.addBoxMesh(1, 1, 1));
    return glb.build();
}

QByteArray overBudgetModel()
{
    // Small enough per mesh; node instancing passes the vertex budget.
    GlbFixtureBuilder glb;
    // All nodes share this one mesh, so the file stays small while the instantiated count is
    // multiplied by 900. At that factor a mesh with more than 555 vertices or triangles passes 500
    // 000: 556 x 900 = 500 400.
    const int mesh = glb.addTriangleStripMesh(200);
    // Part0 to Part899 are distinct names, which leaves the budget as the only thing to refuse.
    for (int i = 0; i < 900; ++i)
        glb.addNode(QStringLiteral("Part%1").arg(i), mesh);
    return glb.build();
}

} // namespace

// Runs the import against real files in a temporary folder. Each test builds its own workspace and
// source, so the tests do not depend on one another's results or order. The usual pattern is to
// take workspaceState before the call and compare it after, which shows any file the import left
// changed.
class TestGlbCommit : public QObject
{
    Q_OBJECT

private:
    // Holds the sources, workspaces and outside folders of all tests, and removes them when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Shared by all helpers and raised before each use, so no two folders made from it get the
    // same number.
    int m_counter = 0;

    // Each source gets a folder of its own, so several sources can carry the same file name, which
    // is model.glb unless a test needs another.
    QString source(const QByteArray &bytes, const QString &name = QStringLiteral("model.glb"))
    {
        const QString folder = m_dir.filePath(QStringLiteral("src%1").arg(++m_counter));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        writeBytes(path, bytes);
        return path;
    }
    QString workspace() { return makeWorkspace(m_dir, QStringLiteral("com.abcd.m%1").arg(++m_counter)); }

    // A workspace that already holds an imported model.
    QString workspaceWithModel(const QByteArray &model)
    {
        const QString ws = workspace();
        // The empty callbacks mean that nobody listens to progress and nothing can cancel this
        // first import.
        const CreatorAssetImportResult first = ModCreatorService::importModel(ws, source(model), {}, {});
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // string. The failure is only logged here, and the checks of the calling test have to
        // expose it.
        if (!first.success)
            qWarning("first import failed: %s", qPrintable(first.message));
        return ws;
    }

private slots:
    // Qt Test runs this first and skips the other tests if it fails, so they can rely on the
    // folder being there.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Follows one good import through everything it leaves behind: the stored file, the result's
    // figures, the project's record and the progress reports.
    void goodGlbIsCommitted()
    {
        const QString ws = workspace();
        QVERIFY(!ws.isEmpty());
        // Three different sizes, so that swapped axes would show up in the bounds below.
        const QByteArray model = breakerModel(2, 4, 1);
        Recorder recorder;
        const CreatorAssetImportResult result =
            ModCreatorService::importModel(ws, source(model, QStringLiteral("Breaker.GLB")), recorder.callback(), {});
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(result.errorCode.isEmpty());
        QCOMPARE(result.assetPath, QDir(ws).filePath("models/device.glb"));
        // The nodes all have names already, so the model is stored byte for byte. The source was
        // called Breaker.GLB, which shows that the suffix may be in capitals and that the stored
        // name does not follow the source's.
        QCOMPARE(readAll(result.assetPath), model);
        QCOMPARE(result.sha256, sha256Hex(model));
        // The counts of a single box: 8 shared corners, and 6 faces of 2 triangles each make 12.
        QCOMPARE(result.vertexCount, 8);
        QCOMPARE(result.triangleCount, 12);
        // A child's path is its parent's path, a slash and its own name; these are the paths by
        // which parts are later found.
        QCOMPARE(result.nodePaths, (QVariantList{ "Breaker", "Breaker/TerminalIn", "Breaker/TerminalOut" }));
        QVERIFY(!result.previewLines.isEmpty());
        QCOMPARE(result.bounds.value("sizeX").toDouble(), 2.0);
        QCOMPARE(result.bounds.value("sizeY").toDouble(), 4.0);
        // The extent is the largest of the three sizes, here 4 out of 2, 4 and 1.
        QCOMPARE(result.bounds.value("extent").toDouble(), 4.0);
        QCOMPARE(result.bounds.value("centerY").toDouble(), 0.0);
        QCOMPARE(result.summary, QStringLiteral("GLB 已通过安全预检：1 个网格，8 顶点，12 三角面，0 材质，0 纹理"));

        const QJsonObject project = readJson(QDir(ws).filePath("creator.project.json"));
        // The expected record is built from the source bytes and not from the result, so a wrong
        // hash or size in the project cannot agree with itself.
        QCOMPARE(project.value("modelIntegrity").toObject(), makeModelIntegrityRecord(sha256Hex(model), model.size()));

        QCOMPARE(recorder.reports.first().stage, QStringLiteral("preflight"));
        QCOMPARE(recorder.reports.first().percent, 5);
        QCOMPARE(recorder.reports.last().stage, QStringLiteral("succeeded"));
        QCOMPARE(recorder.reports.last().percent, 100);
        QVERIFY(recorder.neverFalls());
    }

    void boxCollisionIsFittedOtherShapesKept_data()
    {
        QTest::addColumn<QJsonObject>("collision");
        QTest::addColumn<QJsonObject>("expected");
        // Used as both input and expectation: a selective collision has to come through the import
        // unchanged.
        const QJsonObject selective{ { "shape", "selective" }, { "version", 1 }, { "meshNodes", QJsonArray{ "Breaker" } },
                                     { "portBoxes", QJsonArray() } };
        // The starting centre of 9, 9, 9 and size of 1, 1, 1 do not fit the model, so the expected
        // values can only appear if the import replaced both.
        QTest::newRow("box") << QJsonObject{ { "shape", "box" }, { "center", QJsonArray{ 9, 9, 9 } }, { "size", QJsonArray{ 1, 1, 1 } } }
                             << QJsonObject{ { "shape", "box" }, { "center", QJsonArray{ 0, 0, 0 } },
                                             { "size", QJsonArray{ 2, 4, 0.01 } } };
        QTest::newRow("selective") << selective << selective;
    }
    void boxCollisionIsFittedOtherShapesKept()
    {
        QFETCH(QJsonObject, collision);
        QFETCH(QJsonObject, expected);
        // The collision is written into the profile before the import, because the import decides
        // from the stored shape whether to fit a box or keep what is there.
        const QString ws = workspace();
        const QString profilePath = QDir(ws).filePath("devices/device.device.json");
        QJsonObject profile = readJson(profilePath);
        profile.insert("collision", collision);
        QVERIFY(writeWorkspaceJsonFile(profilePath, profile));

        // A flat model: zero thickness on Z is reported as 0.01.
        const CreatorAssetImportResult result = ModCreatorService::importGlb(ws, source(breakerModel(2, 4, 0)), {}, {});
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(readJson(profilePath).value("collision").toObject(), expected);
        // The result reports the same thickness that the fitted box received, so the preview
        // figures and the collision agree.
        QCOMPARE(result.bounds.value("sizeZ").toDouble(), 0.01);
    }

    // An empty message means that only the code is compared. failedAt is the percent of the last
    // report and tells how far the import got: 15 for a model refused while being checked, 65 for
    // one that is valid but too large.
    void refusedModelsLeaveWorkspaceUnchanged_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failedAt");
        QTest::newRow("not a container") << QByteArray(64, 'x') << "creator_glb_validation_failed" << QString() << 15;
        QTest::newRow("unsafe node name") << unsafeNameModel() << "creator_glb_validation_failed"
                                          << "GLB 节点名 'Body/Part' 无法安全转换为 Unity Transform.Find 挂点路径" << 15;
        QTest::newRow("over vertex budget") << overBudgetModel() << "creator_glb_validation_failed"
                                            << "GLB 节点实例化后超过 50 万顶点或 50 万三角面预算" << 15;
        // Just past the limit. Floats near 256 lie about 0.00003 apart, so 256.001f is still
        // clearly above 256.
        QTest::newRow("256.001 m long") << breakerModel(256.001f, 1, 1) << "creator_glb_bounds_exceeded"
                                        << "GLB 默认场景包围盒超过 Box 碰撞体 256 m 安全上限，请应用模型变换后重试" << 65;
    }
    void refusedModelsLeaveWorkspaceUnchanged()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, failedAt);
        // The workspace starts with a model in place, so an import that deleted or replaced it
        // before refusing would be noticed.
        const QString ws = workspaceWithModel(breakerModel());
        const auto before = workspaceState(ws);
        Recorder recorder;
        const CreatorAssetImportResult result = ModCreatorService::importModel(ws, source(model), recorder.callback(), {});
        QVERIFY(!result.success);
        QCOMPARE(result.errorCode, code);
        QVERIFY(!result.message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(result.message, message);
        QCOMPARE(recorder.reports.last().stage, QStringLiteral("failed"));
        QCOMPARE(recorder.reports.last().percent, failedAt);
        // The last report and the returned result must carry the same text, as a page may show
        // either.
        QCOMPARE(recorder.reports.last().message, result.message);
        QCOMPARE(workspaceState(ws), before);
    }

    // The limit is inclusive: 256 passes here, while 256.001 is refused in the table above.
    void exactly256MetresPasses()
    {
        const CreatorAssetImportResult result = ModCreatorService::importGlb(workspace(), source(breakerModel(256, 1, 1)), {}, {});
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Each setup is a keyword that the test turns into files on disk. Two rows may share a code
    // and message, as with a linked and a missing models folder, where the user gets the same
    // answer.
    void sourceAndWorkspaceRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("source is a folder") << "folder source" << "creator_glb_source_invalid" << "请选择普通文件形式的 .glb 模型";
        QTest::newRow("source is a link") << "linked source" << "creator_glb_source_invalid" << "请选择普通文件形式的 .glb 模型";
        QTest::newRow("not a workspace") << "no project" << "creator_workspace_invalid" << "Creator v2 工作区无效";
        QTest::newRow("models is a link") << "models link" << "creator_glb_destination_invalid"
                                          << "Creator 工作区 models 目录无效或包含符号链接";
        QTest::newRow("models missing") << "models missing" << "creator_glb_destination_invalid"
                                        << "Creator 工作区 models 目录无效或包含符号链接";
        QTest::newRow("target is a folder") << "target folder" << "creator_glb_destination_invalid"
                                            << "Creator 工作区模型目标不是安全的普通文件";
        QTest::newRow("target is a link") << "target link" << "creator_glb_destination_invalid"
                                          << "Creator 工作区模型目标不是安全的普通文件";
        QTest::newRow("profile missing") << "no profile" << "creator_profile_invalid"
                                         << "Creator 设备 Profile 无法读取，已取消模型导入";
    }
    void sourceAndWorkspaceRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QString ws = workspace();
        const QDir root(ws);
        QString src = source(breakerModel());
        // A folder beyond the workspace that the link rows point into. Anything written through
        // such a link would land here and be found at the end.
        const QString outside = m_dir.filePath(QStringLiteral("outside%1").arg(++m_counter));
        QDir().mkpath(outside);
        if (setup == "folder source") {
            src = m_dir.filePath(QStringLiteral("dir%1.glb").arg(m_counter));
            // A folder whose name ends in .glb, so that the suffix alone cannot be the reason for
            // the refusal.
            QDir().mkpath(src);
        } else if (setup == "linked source") {
            const QString link = src + QStringLiteral(".link.glb");
            // The link leads to a good model, which leaves the link itself as the only thing
            // wrong.
            QVERIFY(QFile::link(src, link));
            src = link;
        } else if (setup == "no project") {
            QVERIFY(QFile::remove(root.filePath("creator.project.json")));
        } else if (setup == "models link" || setup == "models missing") {
            QVERIFY(QDir(root.filePath("models")).removeRecursively());
            // The link's target exists, so a plain check that models is a folder would accept it.
            if (setup == "models link")
                QVERIFY(QFile::link(outside, root.filePath("models")));
        } else if (setup == "target folder") {
            QVERIFY(root.mkpath("models/device.glb"));
        } else if (setup == "target link") {
            writeBytes(outside + "/device.glb", "outside");
            QVERIFY(QFile::link(outside + "/device.glb", root.filePath("models/device.glb")));
        } else if (setup == "no profile") {
            QVERIFY(QFile::remove(root.filePath("devices/device.device.json")));
        }
        // Taken after the set-up has damaged the workspace; the import must leave even a broken
        // workspace as it found it.
        const auto before = workspaceState(ws);
        const CreatorAssetImportResult result = ModCreatorService::importGlb(ws, src, {}, {});
        QCOMPARE(result.errorCode, code);
        QCOMPARE(result.message, message);
        QCOMPARE(workspaceState(ws), before);
        // In the target link row the folder holds the one file the set-up put there; in the others
        // it must still be empty.
        QCOMPARE(QDir(outside).entryList(QDir::Files), setup == "target link" ? QStringList{ "device.glb" } : QStringList());
        if (setup == "target link")
            QCOMPARE(readAll(outside + "/device.glb"), QByteArray("outside"));
    }

    // Failures after the model write: each restores the earlier workspace.
    void failureAfterWriteRestoresPreviousModel_data()
    {
        QTest::addColumn<int>("checkpoint");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The checkpoint numbers count the import's calls of the still-valid callback: 4 comes
        // after the model write, 6 after the profile write and 7 after the project write. Adding
        // or removing such a call in the import shifts them, and this table has to follow.
        QTest::newRow("cancelled after model write") << 4 << "cancel" << "creator_glb_import_cancelled"
                                                     << "账号、创作者权限或工作区已经变化，已回滚 GLB 导入";
        // The hook answers true here, so the import carries on and has to notice the changed file
        // by its hash.
        QTest::newRow("model changed before re-read") << 4 << "change model" << "creator_glb_commit_integrity_mismatch"
                                                      << "最终 GLB 与已验证快照的 SHA-256 不一致";
        QTest::newRow("cancelled after profile write") << 6 << "cancel" << "creator_glb_import_cancelled"
                                                       << "账号、创作者权限或工作区已经变化，已回滚 GLB 导入";
        QTest::newRow("cancelled after project write") << 7 << "cancel" << "creator_glb_import_cancelled"
                                                       << "账号、创作者权限或工作区已经变化，已回滚 GLB 导入";
        // Call 5 still comes before the project write, so the obstacle is in place when the import
        // reaches it.
        QTest::newRow("project cannot be written") << 5 << "block project" << "creator_integrity_update_failed"
                                                   << "无法保存模型 SHA-256 完整性记录；已回滚 GLB 导入";
    }
    void failureAfterWriteRestoresPreviousModel()
    {
        QFETCH(int, checkpoint);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QByteArray previous = breakerModel();
        const QString ws = workspaceWithModel(previous);
        const QDir root(ws);
        const auto before = workspaceState(ws);
        // Makes sure the set-up worked; without an earlier model the restore checks below would
        // prove nothing.
        QCOMPARE(before.value("models/device.glb"), previous);

        Checkpoints checkpoints;
        checkpoints.failAt = checkpoint;
        // Captures the test's locals by reference, which works because the import calls it before
        // this function ends.
        checkpoints.hook = [&] {
            if (action == "cancel")
                return false;
            if (action == "change model") {
                // Other sizes than the 2, 2, 2 model being imported, so the hash of the file on
                // disk no longer matches.
                writeBytes(root.filePath("models/device.glb"), breakerModel(3, 3, 3));
            } else if (action == "block project") {
                // A folder in place of the project file: the atomic write refuses it.
                QFile::remove(root.filePath("creator.project.json"));
                root.mkpath("creator.project.json");
            }
            return true;
        };
        Recorder recorder;
        const CreatorAssetImportResult result = ModCreatorService::importGlb(
            ws, source(breakerModel(2, 2, 2)), recorder.callback(), checkpoints.callback());
        QCOMPARE(result.errorCode, code);
        QCOMPARE(result.message, message);
        QVERIFY(!result.success);
        // Holds for the changed model too: the earlier bytes come back even though the file on
        // disk was no longer the one the import had written.
        QCOMPARE(readAll(root.filePath("models/device.glb")), previous);
        QCOMPARE(readAll(root.filePath("devices/device.device.json")), before.value("devices/device.device.json"));
        // In the blocked row a folder stands at the project's path, so there are no earlier bytes
        // to read back.
        if (action != "block project")
            QCOMPARE(readAll(root.filePath("creator.project.json")), before.value("creator.project.json"));
        QCOMPARE(recorder.reports.last().stage, QStringLiteral("failed"));
        QVERIFY(recorder.reports.last().percent >= 90);
    }

    // With no earlier model to put back, undoing the import means deleting the new file.
    void firstImportRollbackDeletesNewModel()
    {
        const QString ws = workspace();
        const auto before = workspaceState(ws);
        QCOMPARE(before.value("models/device.glb"), QByteArray("<absent>"));
        // Call 6 comes after the profile write, so both the new model and the fitted profile have
        // to be undone.
        Checkpoints checkpoints{ 6, [] { return false; } };
        const CreatorAssetImportResult result =
            ModCreatorService::importGlb(ws, source(breakerModel()), {}, checkpoints.callback());
        QCOMPARE(result.errorCode, QStringLiteral("creator_glb_import_cancelled"));
        QCOMPARE(workspaceState(ws), before);
    }

    void cancelBeforeWriteTouchesNothing()
    {
        const QString ws = workspaceWithModel(breakerModel());
        const auto before = workspaceState(ws);
        // Call 3 is the last one before the model write, as call 4 already follows it.
        Checkpoints checkpoints{ 3, [] { return false; } };
        const CreatorAssetImportResult result =
            ModCreatorService::importGlb(ws, source(breakerModel(2, 2, 2)), {}, checkpoints.callback());
        QCOMPARE(result.errorCode, QStringLiteral("creator_glb_import_cancelled"));
        // The text speaks of a cancelled import and not of a rollback, since nothing had been
        // written yet.
        QCOMPARE(result.message, QStringLiteral("账号、创作者权限或工作区已经变化，已安全取消 GLB 导入"));
        QCOMPARE(workspaceState(ws), before);
    }

    // The source is the very file the import writes to, so the bytes have to come from the
    // snapshot taken when the model was checked.
    void samePathImportCommitsSnapshotWithoutBackup()
    {
        const QString ws = workspaceWithModel(breakerModel());
        Recorder recorder;
        const CreatorAssetImportResult result =
            ModCreatorService::importGlb(ws, QDir(ws).filePath("models/device.glb"), recorder.callback(), {});
        QVERIFY2(result.success, qPrintable(result.message));
        // The message is searched for among all reports, because others follow it and its position
        // is not fixed.
        bool sawSamePath = false;
        for (const CreatorAssetImportProgress &report : recorder.reports)
            sawSamePath = sawSamePath
                || (report.stage == "copying" && report.message == "模型已位于 Creator 工作区，正在提交已验证的同路径快照…");
        QVERIFY(sawSamePath);
        QCOMPARE(readAll(QDir(ws).filePath("models/device.glb")), breakerModel());
    }

    // On Linux a name differing in case is another file: it is backed up and
    // restored like any other source, never mistaken for the target.
    void differentCaseIsAnotherFile()
    {
        const QByteArray previous = breakerModel();
        const QString ws = workspaceWithModel(previous);
        const QString other = QDir(ws).filePath("models/Device.glb");
        writeBytes(other, breakerModel(2, 2, 2));
        // Cancels just after the model write, which forces a restore. Had Device.glb been taken
        // for the target itself, the earlier device.glb would not be sure to come back.
        Checkpoints checkpoints{ 4, [] { return false; } };
        const CreatorAssetImportResult result = ModCreatorService::importGlb(ws, other, {}, checkpoints.callback());
        QCOMPARE(result.errorCode, QStringLiteral("creator_glb_import_cancelled"));
        QCOMPARE(readAll(QDir(ws).filePath("models/device.glb")), previous);
    }

    void unnamedNodesAreNamedAndSummarised()
    {
        GlbFixtureBuilder glb;
        const int body = glb.addNode("Body", glb.addBoxMesh(1, 1, 1));
        // The child has an empty name, so no path could point to it until the import gives it one.
        glb.addChild(body, glb.addNode(QString()));
        const QByteArray model = glb.build();
        const QString ws = workspace();
        const CreatorAssetImportResult result = ModCreatorService::importGlb(ws, source(model), {}, {});
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(result.summary.startsWith(QStringLiteral("已为无名节点写入稳定名称，确保部件选择与挂点路径一致；GLB 已通过安全预检")));
        // The stored file is the named form, and the record matches it.
        const QByteArray stored = readAll(QDir(ws).filePath("models/device.glb"));
        // The bytes must differ from the source, or the hash check below could not tell which of
        // the two was hashed.
        QVERIFY(stored != model);
        QCOMPARE(result.sha256, sha256Hex(stored));
    }

    // Drives the tracker directly, without an import. A percent below the last one is raised to it
    // and one above 100 is cut to 100, while stage and message are passed on as given.
    void progressRules()
    {
        QList<CreatorAssetImportProgress> seen;
        ImportTracker tracker([&](const CreatorAssetImportProgress &p) { seen.append(p); }, QStringLiteral("默认"));
        tracker.report(65, "validated", "a");
        tracker.report(10, "copying", "b");
        tracker.report(120, "configuring", "c");
        tracker.report(-5, "x", "d");
        // A message of blanks counts as none, so the tracker falls back to the default text from
        // its constructor. The failure is itself a report, the fifth after the four above.
        const CreatorAssetImportResult failed = tracker.fail("code", "   ");
        QCOMPARE(seen.size(), 5);
        // 10 after 65 is reported as 65, yet under its new stage.
        QCOMPARE(seen[1].percent, 65);
        QCOMPARE(seen[1].stage, QStringLiteral("copying"));
        QCOMPARE(seen[2].percent, 100);
        // -5 after 100 stays at 100.
        QCOMPARE(seen[3].percent, 100);
        QCOMPARE(failed.message, QStringLiteral("默认"));
        QCOMPARE(seen[4].stage, QStringLiteral("failed"));
        // An empty callback is allowed, and a real message loses the blanks at its ends.
        QCOMPARE(ImportTracker({}, "d").fail("c", "  trimmed  ").message, QStringLiteral("trimmed"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include below has to
// stay, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestGlbCommit)
#include "tst_glbcommit.moc"
