// The controller side of the creator model import: the task and its result,
// its refusals, the 3D preview handshake and gate, and the device
// configuration save and icon import that depend on them.

#include "importfixtures.h"

#include "controller/creatorimportpreview.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/creatorcontrol/creatorcontroltestsupport.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

using namespace ImportFixtures;

// Reaches the state that the creator import reads but that has no public face.
struct CreatorImportProbe
{
    // Writes the three fields directly, so nothing is built and no signal is sent. Tests start
    // from a ready package this way and then check whether an action withdraws it.
    static void setPackageReady(LauncherController &c)
    {
        c.m_creatorPackageReady = true;
        c.m_creatorPackagePath = QStringLiteral("/tmp/p.kstfmodsrc");
        c.m_creatorPackageSummary = QStringLiteral("built");
    }
    // Enters the load with its second argument true, the restoring path, so a stored model can be
    // rechecked without closing and reopening the project.
    static void restoreModel(LauncherController &c, const QUrl &url) { c.startCreatorModelLoad(url, true); }
    static void setLocalTestBusy(LauncherController &c, bool busy) { c.m_creatorLocalTestBusy = busy; }
    static void setStudioVisible(LauncherController &c, bool visible) { c.m_creatorStudioVisible = visible; }
    static bool importRunning(const LauncherController &c) { return c.m_creatorImportWatcher.isRunning(); }
    static QString modelSha(const LauncherController &c) { return c.m_creatorModelSha256; }
    // Hands the report over together with the job the controller currently holds, so a test calls
    // markBusy first to give it one. The text "m" is fixed, which lets a test recognise it when a
    // failed stage turns it into the import error.
    static void report(LauncherController &c, int percent, const QString &stage)
    {
        c.applyCreatorImportProgress(CreatorAssetImportProgress{ percent, stage, QStringLiteral("m") }, c.m_creatorImportJob);
    }
    // Puts the controller into a running import without starting a worker, so a test can feed
    // reports in by hand and in a known order. The job is stamped with the current generations,
    // workspace and identities, so the workspace has to be open before this is called.
    static void markBusy(LauncherController &c)
    {
        c.m_creatorImportBusy = true;
        c.m_creatorImportJob = LauncherController::CreatorImportJob{ c.m_creatorImportGeneration, c.m_sessionGeneration,
                                                                      c.m_creatorWorkspacePath, c.m_userId, c.m_creatorId };
    }
};

namespace {

// A 32×32 single-colour PNG encoded in memory, a small valid source for the icon tests.
QByteArray pngIcon()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(20, 80, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Tests that need a controller build their own and open a project under a fresh mod id, while the
// two temporary directories and the counter are shared by the whole run. The class is declared in
// a source file, so its Q_OBJECT code comes in through the moc include at the end.
class TestCreatorImportController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
    // Raised before each use for source folders, mod ids and loose model files alike, so the
    // numbers have gaps but no name is used twice in a run.
    int m_counter = 0;

    // Puts the bytes in a new numbered folder and returns the full path. The folder keeps sources
    // apart, so several of them can carry the same plain name, which the tests compare with the
    // file name the controller reports.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("model.glb"))
    {
        const QString folder = m_dir.filePath(QStringLiteral("src%1").arg(++m_counter));
        QDir().mkpath(folder);
        writeBytes(folder + QLatin1Char('/') + name, bytes);
        return folder + QLatin1Char('/') + name;
    }

    // Signs in an approved creator and creates (or reopens) the project
    // through the controller, inside the projects root of the test's home.
    static QString openWorkspace(LauncherController &c, const QString &modId)
    {
        CreatorControlProbe::signIn(c, QStringLiteral("42"), QStringLiteral("token"));
        CreatorControlProbe::grantCreator(c, CreatorId, QStringLiteral("abcd"));
        // A refusal is only printed, because QVERIFY leaves a function with a bare return and
        // cannot be used where a value is returned. The caller notices a failure through the path
        // it gets back or through its later checks.
        if (!c.createCreatorWorkspace(modId, QStringLiteral("路灯断路器"), QStringLiteral("说明"), QStringLiteral("1.0.0"),
                                      QStringLiteral("CircuitBreaker"), QStringLiteral("CircuitBreaker")))
            qWarning("workspace refused: %s", qPrintable(c.creatorWorkspaceError()));
        return c.creatorWorkspacePath();
    }

    // Opens a new project, for example com.abcd.c3 when the counter stood at 2. The middle part
    // matches the namespace granted in the other overload. Tests that reopen a project call that
    // overload with the last section of the workspace path as the mod id.
    QString openWorkspace(LauncherController &c)
    {
        return openWorkspace(c, QStringLiteral("com.abcd.c%1").arg(++m_counter));
    }

    // Waits for the worker to stop and also for the controller to leave its busy state, since the
    // result is handled in the event loop after the worker has ended. Looking at the watcher alone
    // could let a test read the state before the result is applied. A timeout only leaves this
    // helper, so callers still check the outcome.
    static void waitForImport(LauncherController &c)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!CreatorImportProbe::importRunning(c) && !c.creatorImportBusy(), 60000);
    }

    // Imports a model and confirms its 3D preview, as the editor does.
    void importAndPreview(LauncherController &c, const QByteArray &model)
    {
        c.importCreatorModel(QUrl::fromLocalFile(file(model)));
        waitForImport(c);
        QVERIFY2(c.creatorModelReady(), qPrintable(c.creatorImportError()));
        // The preview has to be begun before it can be confirmed, both times with the revision and
        // address the controller publishes at that moment.
        QVERIFY(c.beginCreatorRuntimePreviewLoad(c.creatorModelRevision(), c.creatorModelUrl()));
        QVERIFY(c.confirmCreatorRuntimePreviewLoaded(c.creatorModelRevision(), c.creatorModelUrl()));
        QVERIFY(c.creatorRuntimePreviewReady());
    }

private slots:
    void initTestCase()
    {
        // When a check here fails, Qt Test runs none of the test functions, so none of them works
        // without its directories.
        QVERIFY(m_settings.isValid());
        QVERIFY(m_dir.isValid());
        ControllerTest::isolateSettings(m_settings);
        // The projects root lives in the test's own data home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }

    void importedModelIsPublished()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        CreatorImportProbe::setPackageReady(c);
        QSignalSpy importChanged(&c, &LauncherController::creatorImportChanged);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        // These checks run before control returns to the event loop, so the result cannot have
        // been applied yet. They fix what the editor sees at once: the queued stage, the file
        // name, the package withdrawn and no model address.
        QVERIFY(c.creatorImportBusy());
        QCOMPARE(c.creatorImportStage(), QStringLiteral("queued"));
        QCOMPARE(c.creatorImportFileName(), QStringLiteral("model.glb"));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("已选择 model.glb，正在启动后台安全预检…"));
        QVERIFY(!c.creatorPackageReady());
        QVERIFY(c.creatorModelUrl().isEmpty());
        waitForImport(c);

        QVERIFY(c.creatorModelReady());
        QCOMPARE(c.creatorModelRevision(), qulonglong(1));
        QCOMPARE(c.creatorImportStage(), QStringLiteral("succeeded"));
        QCOMPARE(c.creatorImportProgress(), 100);
        // The box has 8 shared corners, and its 6 sides of 2 triangles each make the 12 faces. The
        // terminal nodes carry no mesh and add nothing to either number.
        QCOMPARE(c.creatorModelSummary(), QStringLiteral("模型已通过检查：8 个顶点，12 个三角面"));
        QCOMPARE(c.creatorStudioStatus(), c.creatorModelSummary());
        QCOMPARE(c.creatorNodePaths(), (QVariantList{ "Breaker", "Breaker/TerminalIn", "Breaker/TerminalOut" }));
        // The default height of breakerModel is 2. The terminals sit at y 1 without geometry, so
        // they do not change the bounds.
        QCOMPARE(c.creatorPreviewBounds().value("sizeY").toDouble(), 2.0);
        // The expected address goes through the canonical path, because the temporary directory
        // may itself be reached through a symbolic link and a plain path would then differ.
        QCOMPARE(c.creatorModelUrl(),
                 QUrl::fromLocalFile(QFileInfo(QDir(ws).filePath("models/device.glb")).canonicalFilePath()));
        // The digest equals that of the source bytes. breakerModel can be called again for the
        // comparison because equal arguments have to give equal bytes.
        QCOMPARE(CreatorImportProbe::modelSha(c), sha256Hex(breakerModel()));
        // Only a lower bound, since the test does not fix how many progress reports arrive between
        // the start and the result.
        QVERIFY(importChanged.count() >= 2);
    }

    // Each row breaks one condition and leaves the others met. A closed studio and a missing
    // workspace share one code and message, while an empty address has its own.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no creator studio") << "no studio" << "creator_workspace_required" << "请先使用已认证账号创建项目";
        QTest::newRow("no workspace") << "no workspace" << "creator_workspace_required" << "请先使用已认证账号创建项目";
        QTest::newRow("no local path") << "empty url" << "creator_model_path_missing"
                                       << "没有收到可读取的 3D 模型文件，请重新选择文件";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, message);
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        QUrl url = QUrl::fromLocalFile(file(breakerModel()));
        if (setup == "no studio")
            CreatorImportProbe::setStudioVisible(c, false);
        else if (setup == "no workspace")
            c.closeCreatorWorkspace();
        else
            url = QUrl();
        c.importCreatorModel(url);
        // There is no wait here: a refusal is decided inside the call, starts no task, and still
        // sets the failed stage and repeats its message as the studio status.
        QVERIFY(!c.creatorImportBusy());
        QCOMPARE(c.creatorImportStage(), QStringLiteral("failed"));
        QCOMPARE(c.creatorImportErrorCode(), code);
        QCOMPARE(c.creatorImportError(), message);
        QCOMPARE(c.creatorStudioStatus(), message);
    }

    void restoringRechecksTheStoredModel()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        // The import goes through the service, so the project holds a model this controller has
        // not loaded. What the controller knows afterwards comes from the restore.
        QVERIFY(ModCreatorService::importGlb(ws, file(breakerModel()), {}, {}).success);
        // Records the progress and stage at every change signal, because the 15 percent step is
        // passed during the wait and could not be read afterwards.
        QList<QPair<int, QString>> seen;
        connect(&c, &LauncherController::creatorImportChanged, &c,
                [&] { seen.append({ c.creatorImportProgress(), c.creatorImportStage() }); });
        const QUrl model = QUrl::fromLocalFile(QDir(ws).filePath("models/device.glb"));
        CreatorImportProbe::restoreModel(c, model);
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("正在恢复项目模型并校验完整性，已保存参数保持不变…"));
        waitForImport(c);
        QVERIFY(c.creatorModelReady());
        QCOMPARE(CreatorImportProbe::modelSha(c), sha256Hex(breakerModel()));
        QVERIFY(seen.contains(qMakePair(15, QStringLiteral("validating"))));
        QCOMPARE(seen.last(), qMakePair(100, QStringLiteral("succeeded")));

        // A model changed since its import is refused, at 15 percent, when
        // the project is reopened.
        writeBytes(QDir(ws).filePath("models/device.glb"), breakerModel(1, 3, 1));
        // A second controller opens the same project and starts the recheck by itself. The
        // replaced file is a proper model, only 3 high instead of 2, so it is refused for
        // differing from the import and not for being malformed. The progress stays at 15, where
        // the check stopped.
        LauncherController d(nullptr, nullptr, false);
        QCOMPARE(openWorkspace(d, c.creatorWorkspacePath().section(QLatin1Char('/'), -1)), ws);
        waitForImport(d);
        QVERIFY(!d.creatorModelReady());
        QCOMPARE(d.creatorImportErrorCode(), QStringLiteral("creator_glb_integrity_mismatch"));
        QCOMPARE(d.creatorImportProgress(), 15);
        QCOMPARE(d.creatorImportStage(), QStringLiteral("failed"));
    }

    void secondImportWhileRunningIsRefused()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        // No events are processed between the two calls, so the first import is still busy. The
        // second source has another size and therefore another digest, which is how the last check
        // proves that the first model was the one stored.
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel(2, 2, 2))));
        QCOMPARE(c.creatorImportErrorCode(), QStringLiteral("creator_model_import_busy"));
        QCOMPARE(c.creatorImportError(), QStringLiteral("模型正在后台转换或安全校验，请稍候重试"));
        QCOMPARE(c.creatorImportFileName(), QStringLiteral("model.glb"));
        waitForImport(c);
        QVERIFY(c.creatorModelReady());
        QCOMPARE(CreatorImportProbe::modelSha(c), sha256Hex(breakerModel()));
    }

    // While a local test runs, the import, the icon and the save are turned down silently: the
    // stage stays idle and workshopChanged is not sent. Two of the calls return nothing, so the
    // untouched state is the only evidence of their refusal.
    void localTestBlocksEveryAction()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        CreatorImportProbe::setLocalTestBusy(c, true);
        QSignalSpy workshop(&c, &LauncherController::workshopChanged);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        c.importCreatorIcon(QUrl::fromLocalFile(file(pngIcon(), "icon.png")));
        QVERIFY(!c.saveCreatorDeviceConfiguration(1, 1, 1, 0, 0, 0, 1, 1, 1, {}, {}, {}));
        QVERIFY(!c.creatorImportBusy());
        QCOMPARE(c.creatorImportStage(), QStringLiteral("idle"));
        QCOMPARE(workshop.count(), 0);
    }

    void progressNeverFalls()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        CreatorImportProbe::markBusy(c);
        // A report above the range is capped, 150 becoming 100. The next case needs a new
        // controller, because progress that already stands at 100 could not show 60 being kept.
        CreatorImportProbe::report(c, 150, "validating");
        QCOMPARE(c.creatorImportProgress(), 100);
        LauncherController d(nullptr, nullptr, false);
        openWorkspace(d);
        CreatorImportProbe::markBusy(d);
        CreatorImportProbe::report(d, 60, "validated");
        // The lower number is ignored and 60 stays, but the stage and the message of the same
        // report are still taken over, so a failure that reports less progress is not lost.
        CreatorImportProbe::report(d, 40, "failed");
        QCOMPARE(d.creatorImportProgress(), 60);
        QCOMPARE(d.creatorImportStage(), QStringLiteral("failed"));
        QCOMPARE(d.creatorImportError(), QStringLiteral("m"));
    }

    // Closes the project while the worker still runs, then lets the result arrive. It must not
    // bring back a model, a stage or progress for a workspace that is no longer open.
    void closingWorkspaceDropsLateResult()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        c.closeCreatorWorkspace();
        // Waits for the watcher alone, because closing may already have cleared the busy state.
        // The extra round of events afterwards delivers a finish notice that may still be queued,
        // which is the very moment the late result could do harm.
        QTRY_VERIFY_WITH_TIMEOUT(!CreatorImportProbe::importRunning(c), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(c.creatorImportStage(), QStringLiteral("idle"));
        QCOMPARE(c.creatorImportProgress(), 0);
        QVERIFY(!c.creatorModelReady());
    }

    void failedImportKeepsIntactEarlierModel()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        importAndPreview(c, breakerModel());
        const QString summary = c.creatorModelSummary();
        // Eighty letters x do not begin with the glTF marker of a GLB file, so validation fails
        // and the stored model is not replaced.
        c.importCreatorModel(QUrl::fromLocalFile(file(QByteArray(80, 'x'))));
        waitForImport(c);
        QVERIFY(c.creatorModelReady());
        // The first import gave revision 1 and the failed one gives 2, although the model, its
        // summary and its digest are the same. A confirmation belongs to one revision, so the
        // earlier one no longer counts.
        QCOMPARE(c.creatorModelRevision(), qulonglong(2));
        QCOMPARE(c.creatorImportErrorCode(), QStringLiteral("creator_glb_validation_failed"));
        QCOMPARE(c.creatorImportStage(), QStringLiteral("failed"));
        QCOMPARE(c.creatorModelSummary(), summary);
        QCOMPARE(CreatorImportProbe::modelSha(c), sha256Hex(breakerModel()));
        // The preview must be confirmed again for the new revision.
        QVERIFY(!c.creatorRuntimePreviewReady());
    }

    // After a failed import the earlier model is kept only if its file still matches. Here it was
    // replaced on disk first, so the controller gives up both: the code names the earlier model,
    // the reason is added to the end of the import error, and the summary and node list no longer
    // describe a model.
    void failedImportWithChangedEarlierModel()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        importAndPreview(c, breakerModel());
        writeBytes(QDir(ws).filePath("models/device.glb"), breakerModel(1, 3, 1));
        c.importCreatorModel(QUrl::fromLocalFile(file(QByteArray(80, 'x'))));
        waitForImport(c);
        QVERIFY(!c.creatorModelReady());
        QCOMPARE(c.creatorImportErrorCode(), QStringLiteral("creator_glb_previous_model_integrity_mismatch"));
        QVERIFY(c.creatorImportError().endsWith(QStringLiteral("；旧模型完整性无法确认，请重新导入")));
        QCOMPARE(c.creatorModelSummary(), c.creatorImportError());
        QVERIFY(c.creatorNodePaths().isEmpty());
    }

    void previewHandshakeAndGate()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        waitForImport(c);
        const qulonglong revision = c.creatorModelRevision();
        const QUrl url = c.creatorModelUrl();
        // Three ways to get the handshake wrong: confirming before beginning, using an older
        // revision, and using another address. Each returns false and leaves the model ready, so a
        // late or stray call from the view does not cost the user the import.
        QVERIFY(!c.confirmCreatorRuntimePreviewLoaded(revision, url));
        QVERIFY(!c.beginCreatorRuntimePreviewLoad(revision - 1, url));
        QVERIFY(!c.beginCreatorRuntimePreviewLoad(revision, QUrl::fromLocalFile(ws + "/other.glb")));
        QVERIFY(c.creatorModelReady());

        // The gate before the preview only withdraws the package.
        CreatorImportProbe::setPackageReady(c);
        // The argument names the blocked action and becomes the start of the status text, so each
        // caller gets a message about its own step.
        QVERIFY(!c.requireCreatorModelPreviewed(QStringLiteral("生成发布内容")));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("生成发布内容前必须等待当前模型完成 3D 加载"));
        QVERIFY(!c.creatorPackageReady());
        QVERIFY(c.creatorModelReady());

        QVERIFY(c.beginCreatorRuntimePreviewLoad(revision, url));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("正在加载当前模型的 3D 预览…"));
        QVERIFY(c.confirmCreatorRuntimePreviewLoaded(revision, url));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("当前模型已完成 3D 加载，可以保存参数并进入发布步骤"));
        QVERIFY(c.creatorRuntimePreviewReady());
        QVERIFY(c.requireCreatorModelPreviewed(QStringLiteral("本地测试")));

        // The file changes on disk after confirmation: the next gate drops it.
        writeBytes(QDir(ws).filePath("models/device.glb"), breakerModel(1, 3, 1));
        // The ready state does not notice the change on disk, so it is not enough before an action
        // that depends on the file. The gate compares the file again, drops the model and moves to
        // the next revision, which also outdates calls still carrying the old one.
        QVERIFY(c.creatorRuntimePreviewReady());
        QVERIFY(!c.requireCreatorModelPreviewed(QStringLiteral("本地测试")));
        QVERIFY(!c.creatorModelReady());
        QCOMPARE(c.creatorModelRevision(), revision + 1);
        QCOMPARE(c.creatorImportErrorCode(), QStringLiteral("creator_model_changed_after_preview"));
        QCOMPARE(c.creatorImportError(), QStringLiteral("模型文件已在 3D 预览后发生变化，请重新导入并等待预览成功"));
        QVERIFY(c.creatorModelUrl().isEmpty());
    }

    void modelChangedBeforePreviewIsRejected()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        waitForImport(c);
        writeBytes(QDir(ws).filePath("models/device.glb"), breakerModel(1, 3, 1));
        // Beginning the preview checks the file against the import. Unlike a wrong revision or
        // address, a changed file drops the model, so a new import is needed.
        QVERIFY(!c.beginCreatorRuntimePreviewLoad(c.creatorModelRevision(), c.creatorModelUrl()));
        QCOMPARE(c.creatorImportError(), QStringLiteral("项目模型在导入后发生变化，请重新导入"));
        QVERIFY(!c.creatorModelReady());
    }

    // The model is moved out of the workspace and a link to it is left in its place. The bytes are
    // the same, so the address turns empty only because of where the link leads. It is worked out
    // on each call, as no import or event comes in between.
    void modelUrlStaysInsideWorkspace()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        waitForImport(c);
        QVERIFY(!c.creatorModelUrl().isEmpty());
        const QString model = QDir(ws).filePath("models/device.glb");
        const QString outside = m_dir.filePath(QStringLiteral("outside%1.glb").arg(++m_counter));
        QVERIFY(QFile::rename(model, outside));
        QVERIFY(QFile::link(outside, model));
        QVERIFY(c.creatorModelUrl().isEmpty());
    }

    // The limit is inclusive: 128 × 1024 × 1024 is 134217728 bytes, which is still hashed, and one
    // byte more is refused. An empty file is refused with the same message as one that is too
    // large.
    void previewDigestLimits_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("hashed");
        QTest::newRow("empty") << qint64(0) << false;
        QTest::newRow("128 MiB") << qint64(134217728) << true;
        QTest::newRow("one byte more") << qint64(134217729) << false;
    }
    void previewDigestLimits()
    {
        QFETCH(qint64, size);
        QFETCH(bool, hashed);
        const QString path = m_dir.filePath(QStringLiteral("sized%1.glb").arg(++m_counter));
        QFile sized(path);
        QVERIFY(sized.open(QIODevice::WriteOnly));
        // Resizing sets the length without the test having to build 128 MiB of data in memory.
        QVERIFY(sized.resize(size));
        sized.close();
        QString error;
        const QByteArray digest = readCreatorPreviewModelDigest(QUrl::fromLocalFile(path), &error);
        // A raw SHA-256 digest is 32 bytes long. The two comparisons together require either a
        // digest without an error or an error without a digest.
        QCOMPARE(digest.size() == 32, hashed);
        QCOMPARE(error.isEmpty(), hashed);
        if (!hashed)
            QCOMPARE(error, QStringLiteral("3D 预览模型不存在、不是普通文件或超过 128 MiB 上限，请重新导入"));
        // Removed at once so that the large files do not pile up until the shared directory is
        // deleted.
        QFile::remove(path);
    }

    void saveDeviceConfiguration()
    {
        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        // Before the preview is confirmed the save waits for it.
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        waitForImport(c);
        QVERIFY(!c.saveCreatorDeviceConfiguration(2, 2, 1, 0, 0.5, 0, 1, 1, 1, {}, {}, {}));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("保存编辑器参数前必须等待当前模型完成 3D 加载"));

        QVERIFY(c.beginCreatorRuntimePreviewLoad(c.creatorModelRevision(), c.creatorModelUrl()));
        QVERIFY(c.confirmCreatorRuntimePreviewLoaded(c.creatorModelRevision(), c.creatorModelUrl()));
        CreatorImportProbe::setPackageReady(c);
        QSignalSpy workshop(&c, &LauncherController::workshopChanged);
        // The width 0 lies outside 1 to 64. Even this refused save withdraws the ready package and
        // announces it with a single workshopChanged, unlike the silent refusal during a local
        // test.
        QVERIFY(!c.saveCreatorDeviceConfiguration(0, 2, 1, 0, 0.5, 0, 1, 1, 1, {}, {}, {}));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("背包脚印宽深必须在 1..64 范围内"));
        QVERIFY(!c.creatorPackageReady());
        QCOMPARE(workshop.count(), 1);

        // The anchors are full node paths in the imported model, from the root node down, in the
        // form the controller lists them.
        const QVariantList ports{ portEntry("in", "Breaker/TerminalIn").toVariantMap(),
                                 portEntry("out", "Breaker/TerminalOut").toVariantMap() };
        QVERIFY2(c.saveCreatorDeviceConfiguration(3, 2, 1.5, 0, 0.5, 0, 1, 1, 1, ports, {}, {}),
                 qPrintable(c.creatorStudioStatus()));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("背包脚印、模型缩放、碰撞体、场景节点和连接挂点已保存"));
        // Reads the stored file instead of asking the controller, which proves that the values
        // reached the disk: 3 and 2 as the footprint, 1.5 as the scale.
        const QJsonObject profile = readJson(QDir(ws).filePath("devices/device.device.json"));
        QCOMPARE(profile.value("backpack").toObject().value("footprint").toObject(),
                 (QJsonObject{ { "width", 3 }, { "depth", 2 } }));
        QCOMPARE(profile.value("model").toObject().value("scale").toDouble(), 1.5);
    }

    // Node names may hold characters that file names may not; a configuration
    // saved with them must open again.
    void nodeNamesWithFileNameCharactersSurviveReopening()
    {
        GlbFixtureBuilder glb;
        const int body = glb.addNode("Breaker", glb.addBoxMesh(1, 2, 1));
        // The quotes, colon, angle brackets, bar, question mark and asterisk in these two names
        // are all reserved in Windows file names, while a GLB node name is free text.
        const int in = glb.addNode("In:\"A\"");
        const int out = glb.addNode("Out<B>|?*");
        glb.addChild(body, in);
        glb.addChild(body, out);
        glb.setNodeMember(in, "translation", QJsonArray{ -0.5, 1, 0 });
        glb.setNodeMember(out, "translation", QJsonArray{ 0.5, 1, 0 });

        LauncherController c(nullptr, nullptr, false);
        const QString ws = openWorkspace(c);
        importAndPreview(c, glb.build());
        const QVariantList ports{ portEntry("in", "Breaker/In:\"A\"").toVariantMap(),
                                  portEntry("out", "Breaker/Out<B>|?*").toVariantMap() };
        QVERIFY2(c.saveCreatorDeviceConfiguration(1, 1, 1, 0, 0.5, 0, 1, 1, 1, ports, {}, {}),
                 qPrintable(c.creatorStudioStatus()));

        LauncherController d(nullptr, nullptr, false);
        QCOMPARE(openWorkspace(d, ws.section(QLatin1Char('/'), -1)), ws);
        QCOMPARE(d.creatorWorkspaceErrorCode(), QString());
        QStringList anchors;
        for (const QVariant &port : d.creatorDeviceConfiguration().value("ports").toList())
            anchors.append(port.toMap().value("anchorPath").toString());
        // Both the spelling and the order of the ports must survive, so nothing may be escaped,
        // replaced or sorted on the way to the file and back.
        QCOMPARE(anchors, (QStringList{ "Breaker/In:\"A\"", "Breaker/Out<B>|?*" }));
        waitForImport(d);
        QVERIFY2(d.creatorModelReady(), qPrintable(d.creatorImportError()));
    }

    void saveDuringImportIsRefused()
    {
        LauncherController c(nullptr, nullptr, false);
        openWorkspace(c);
        CreatorImportProbe::setPackageReady(c);
        c.importCreatorModel(QUrl::fromLocalFile(file(breakerModel())));
        // The preview is not confirmed either at this point, yet the message speaks of the import,
        // so the running import is checked first.
        QVERIFY(!c.saveCreatorDeviceConfiguration(1, 1, 1, 0, 0, 0, 1, 1, 1, {}, {}, {}));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("请等待模型导入完成后再保存编辑器参数"));
        c.importCreatorIcon(QUrl::fromLocalFile(file(pngIcon(), "icon.png")));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("请等待模型导入完成后再修改项目资源"));
        // Lets the import end before the controller goes out of scope.
        waitForImport(c);
    }

    void iconImport()
    {
        LauncherController c(nullptr, nullptr, false);
        CreatorImportProbe::setPackageReady(c);
        c.importCreatorIcon(QUrl::fromLocalFile(file(pngIcon(), "icon.png")));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("请先使用已认证账号创建项目"));
        // A refusal for lack of a project leaves the ready package alone, since nothing in a
        // project was touched.
        QVERIFY(c.creatorPackageReady());

        openWorkspace(c);
        c.importCreatorIcon(QUrl::fromLocalFile(file(pngIcon(), "icon.png")));
        QCOMPARE(c.creatorIconSummary(), QStringLiteral("图标已导入并绑定到设备卡片"));
        QCOMPARE(c.creatorStudioStatus(), QStringLiteral("图标已导入并绑定到设备卡片"));
        QVERIFY(!c.creatorPackageReady());

        // The name ends in .png but the content is plain text, so the bytes decide and not the
        // suffix. One message covers both the format and the size limits, and it replaces the
        // earlier success summary.
        c.importCreatorIcon(QUrl::fromLocalFile(file("not an image at all, but long enough", "bad.png")));
        QCOMPARE(c.creatorIconSummary(), QStringLiteral("图标只允许 PNG/JPEG，最大 4096×4096、1600 万像素"));
    }
};

QTEST_MAIN(TestCreatorImportController)
#include "tst_creatorimportcontroller.moc"
