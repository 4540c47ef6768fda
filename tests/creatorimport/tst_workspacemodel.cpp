// The check of a workspace's model against its import record: an unchanged
// model gives the import's preview data; a changed, missing or unsafe model
// and a damaged record are refused with their codes.

#include "importfixtures.h"

using namespace ImportFixtures;

// Each test takes a workspace from importedWorkspace(), changes at most one thing in it and then
// asks verifyWorkspaceModel() for its verdict. The result is compared with what the breaker
// fixture is known to contain, so the tests rely on breakerModel() giving the same bytes on every
// call.
class TestWorkspaceModel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the workspaces and their source models. refusals() also reads it after the import to
    // name the folder outside the workspace, so the value there is that of the current row.
    int m_counter = 0;

    // A workspace with an imported breaker model.
    QString importedWorkspace(const QByteArray &model = breakerModel())
    {
        const QString ws = makeWorkspace(m_dir, QStringLiteral("com.abcd.w%1").arg(++m_counter));
        const QString source = m_dir.filePath(QStringLiteral("model%1.glb").arg(m_counter));
        writeBytes(source, model);
        const CreatorAssetImportResult imported = ModCreatorService::importGlb(ws, source, {}, {});
        // QVERIFY can't stand here, because it returns without a value from a function that has to
        // return a string. A failed import is logged, and the path is still returned.
        if (!imported.success)
            qWarning("import failed: %s", qPrintable(imported.message));
        return ws;
    }

    // Takes a QJsonValue, not an object, so that a row can store an explicit null, which differs
    // in the file from a member that was removed. The rest of the project file is read and written
    // back with it.
    void setIntegrity(const QString &ws, const QJsonValue &record)
    {
        const QString path = QDir(ws).filePath("creator.project.json");
        QJsonObject project = readJson(path);
        project.insert("modelIntegrity", record);
        QVERIFY(writeWorkspaceJsonFile(path, project));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void unchangedModelPasses_data()
    {
        QTest::addColumn<QString>("required");
        const QString digest = sha256Hex(breakerModel());
        QTest::newRow("no required digest") << QString();
        QTest::newRow("required digest") << digest;
        // A caller's digest may have blanks around it and capital letters. The stored record is
        // held to a stricter form: the same digest in upper case is refused there, see the "record
        // upper case" row.
        QTest::newRow("upper case with blanks") << QStringLiteral("  ") + digest.toUpper() + QStringLiteral("\n");
    }
    void unchangedModelPasses()
    {
        QFETCH(QString, required);
        const QString ws = importedWorkspace();
        const CreatorAssetImportResult result = ModCreatorService::verifyWorkspaceModel(ws, required);
        QVERIFY2(result.success, qPrintable(result.message));
        // Computed from the fixture and not from the workspace file, so a match also shows that
        // the import stored the model byte for byte.
        const QString digest = sha256Hex(breakerModel());
        QCOMPARE(result.sha256, digest);
        // Canonical on both sides, as the temporary folder itself may be reached through a
        // symbolic link.
        QCOMPARE(result.assetPath, QFileInfo(QDir(ws).filePath("models/device.glb")).canonicalFilePath());
        // The summary shows the first 16 of the 64 hex digits; the whole digest is in sha256.
        QCOMPARE(result.summary, QStringLiteral("工作区 GLB 已通过完整复检 · SHA-256 %1…").arg(digest.left(16)));
        // Paths run from the scene's root down, joined with slashes, and a parent comes before its
        // children.
        QCOMPARE(result.nodePaths, (QVariantList{ "Breaker", "Breaker/TerminalIn", "Breaker/TerminalOut" }));
        QCOMPARE(result.bounds.value("sizeY").toDouble(), 2.0);
        QCOMPARE(result.vertexCount, 8);
    }

    // An empty change leaves the workspace intact, so that the required digest alone causes the
    // refusal. An empty message means that the text is not compared, which the garbage row uses.
    void refusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("project missing") << "no project" << "" << "creator_workspace_invalid" << "Creator v2 工作区无效";
        QTest::newRow("other package format") << "format" << "" << "creator_workspace_invalid" << "Creator v2 工作区无效";
        QTest::newRow("model is a link") << "model link" << "" << "creator_glb_destination_invalid"
                                         << "Creator 工作区没有安全的 models/device.glb 普通文件";
        QTest::newRow("models is a link") << "models link" << "" << "creator_glb_destination_invalid"
                                          << "Creator 工作区没有安全的 models/device.glb 普通文件";
        QTest::newRow("model over 64 MiB") << "huge" << "" << "creator_glb_snapshot_failed"
                                           << "无法稳定读取工作区 GLB 快照：文件为空或超过安全大小上限";
        QTest::newRow("model not a GLB") << "garbage" << "" << "creator_glb_validation_failed" << "";
        // The rewritten model no longer matches its record either, yet the bounds code is
        // expected. So the size of the scene is judged before the digest is compared; the garbage
        // row shows the same for the GLB validation.
        QTest::newRow("300 m wide") << "wide" << "" << "creator_glb_bounds_exceeded" << "工作区 GLB 默认场景包围盒超过 256 m 安全上限";
        QTest::newRow("record missing") << "no record" << "" << "creator_glb_integrity_record_missing"
                                        << "工作区 GLB 缺少导入 SHA-256 记录，请重新导入模型";
        QTest::newRow("record null") << "null record" << "" << "creator_glb_integrity_record_missing"
                                     << "工作区 GLB 缺少导入 SHA-256 记录，请重新导入模型";
        QTest::newRow("record upper case") << "upper record" << "" << "creator_glb_integrity_record_invalid"
                                           << "Creator 项目的模型 SHA-256 完整性记录无效";
        // 63 digits, one short of a SHA-256 in hex. The next row has the full 64 and is well
        // formed, so it gets as far as the comparison and fails there.
        QTest::newRow("required digest malformed") << "" << QString(63, 'a') << "creator_glb_required_hash_invalid"
                                                   << "调用方提供的 GLB SHA-256 格式无效";
        QTest::newRow("required digest differs") << "" << QString(64, 'a') << "creator_glb_integrity_mismatch"
                                                 << "工作区 GLB 已在导入后发生变化，请重新导入并预览模型";
        QTest::newRow("changed, same size") << "same size" << "" << "creator_glb_integrity_mismatch"
                                            << "工作区 GLB 已在导入后发生变化，请重新导入并预览模型";
    }
    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, required);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QString ws = importedWorkspace();
        const QDir root(ws);
        const QString model = root.filePath("models/device.glb");
        const QString outside = m_dir.filePath(QStringLiteral("outside%1").arg(m_counter));
        QDir().mkpath(outside);
        if (change == "no project") {
            QFile::remove(root.filePath("creator.project.json"));
        } else if (change == "format") {
            QJsonObject project = readJson(root.filePath("creator.project.json"));
            project.insert("packageFormat", "KSTFMOD-v2-glb-json-source");
            QVERIFY(writeWorkspaceJsonFile(root.filePath("creator.project.json"), project));
        } else if (change == "model link") {
            // The file is moved out and linked back under its old name. Its bytes and digest are
            // still right, so nothing but the link can be the reason for the refusal.
            QVERIFY(QFile::rename(model, outside + "/device.glb"));
            QVERIFY(QFile::link(outside + "/device.glb", model));
        } else if (change == "models link") {
            // Here device.glb itself is an ordinary file and the folder above it is the link, so a
            // check of the last path component alone would not notice.
            QVERIFY(QFile::rename(root.filePath("models"), outside + "/models"));
            QVERIFY(QFile::link(outside + "/models", root.filePath("models")));
        } else if (change == "huge") {
            QFile file(model);
            // 64 * 1024 * 1024 is 67108864, so this is one byte over the limit.
            QVERIFY(file.resize(67108865));
        } else if (change == "garbage") {
            writeBytes(model, QByteArray(100, 'g'));
        } else if (change == "wide") {
            writeBytes(model, breakerModel(300, 1, 1));
        } else if (change == "no record") {
            QJsonObject project = readJson(root.filePath("creator.project.json"));
            project.remove("modelIntegrity");
            QVERIFY(writeWorkspaceJsonFile(root.filePath("creator.project.json"), project));
        } else if (change == "null record") {
            setIntegrity(ws, QJsonValue::Null);
        } else if (change == "upper record") {
            // The size and the digest's value are correct; just the letter case differs from what
            // the import writes.
            setIntegrity(ws, makeModelIntegrityRecord(sha256Hex(breakerModel()).toUpper(), breakerModel().size()));
        } else if (change == "same size") {
            QByteArray other = readAll(model);
            // Swaps one letter for its capital, so the length stays and the file remains a
            // readable GLB with a renamed node. The two checks below make sure that the
            // replacement found its text and kept the size, as otherwise the row would test
            // nothing.
            other.replace("TerminalOut", "TerminalOuT");
            QCOMPARE(other.size(), breakerModel().size());
            QVERIFY(other != breakerModel());
            writeBytes(model, other);
        }
        const CreatorAssetImportResult result = ModCreatorService::verifyWorkspaceModel(ws, required);
        QVERIFY(!result.success);
        QCOMPARE(result.errorCode, code);
        if (!message.isEmpty())
            QCOMPARE(result.message, message);
        // A refusal hands out no digest and no node paths, so a caller that overlooks success gets
        // no usable preview data.
        QVERIFY(result.sha256.isEmpty());
        QVERIFY(result.nodePaths.isEmpty());
    }

    // A model without any height passes both the import and the check, and its sizeY of 0 is
    // reported as 0.01, so the box never has zero height.
    void flatModelPassesWithMinimumHeight()
    {
        const QString ws = importedWorkspace(breakerModel(1, 0, 1));
        const CreatorAssetImportResult result = ModCreatorService::verifyWorkspaceModel(ws, QString());
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.bounds.value("sizeY").toDouble(), 0.01);
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceModel)
#include "tst_workspacemodel.moc"
