// The FBX road of the model import: the real converter in the sandbox turns a
// small FBX into the workspace's model; scripted converter outcomes map to
// their codes and messages; the private staging folder never outlives the
// import; a converted model that fails the commit is reported as such.

#include "importfixtures.h"

#include "controller/creatormessages.h"
#include "creator/converterlocation.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/linuxprocesssandbox.h"
#include "services/languageservice.h"
#include "services/translationlookup.h"
#include "tests/support/asplayer.h"

#include <cmath>

using namespace ImportFixtures;

// Lets a whole conversion outcome travel as a column of a Qt Test table. The macro belongs at
// global scope, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(SandboxConversionResult)

namespace {

// Looks in the build's converter folder with the pinned library digest. Returns an empty string
// when nothing usable is found, with the reason in error if the caller passes one.
QString realConverter(QString *error = nullptr)
{
    return locateConverterIn(TestSupport::buildFile(QStringLiteral(CONVERTER_FOLDER)), pinnedAssimpDigest(), error);
}

// A GLB as the converter writes it: the Assimp generator mark, one mesh.
QByteArray converterLikeGlb(float width)
{
    GlbFixtureBuilder glb;
    glb.addNode("Body", glb.addBoxMesh(width, 1, 1));
    // Inserting under an existing key replaces the value, so the builder's own asset entry gives
    // way to one with the Assimp mark.
    glb.document().insert("asset", QJsonObject{ { "version", "2.0" },
                                                { "generator", "Open Asset Import Library (assimp v5.4.0)" } });
    return glb.build();
}

// Takes the place of both converter steps, finding and running, so a test can pick any outcome
// without a sandbox. It also notes which input it was handed, which tells whether the import got
// as far as the conversion at all.
struct ScriptedConverter
{
    explicit ScriptedConverter(const SandboxConversionResult &outcome, const QByteArray &output = {})
        : outcome(outcome)
        , output(output)
    {
    }
    SandboxConversionResult outcome;
    QByteArray output; // written to the output path when not empty
    // Stays empty until convert is called, so an empty value proves that the converter was not
    // run.
    QString stagedInput;
    // The convert function captures this, so the object must outlive the import that uses the
    // tools.
    ModelImportTools tools()
    {
        ModelImportTools tools;
        // An invented path; nothing is started from it, because convert is replaced as well.
        tools.locateConverter = [](QString *) { return QStringLiteral("/converter/Driftane.exe"); };
        tools.convert = [this](const QString &, const QString &input, const QString &output, const std::function<bool()> &) {
            stagedInput = input;
            // The parameter output is the path to write to and hides the member of the same name,
            // hence this->output for the bytes. With no bytes set, no file is made, as when a
            // converter dies before writing.
            if (!this->output.isEmpty())
                writeBytes(output, this->output);
            return outcome;
        };
        return tools;
    }
};

// The error line the converter prints, with a detail when one is given.
QByteArray refusalLine(const char *code, const char *message, const char *detail = nullptr)
{
    QJsonObject line{ { "status", "error" }, { "code", code }, { "message", message } };
    // The detail is read as UTF-8, since part names may hold Chinese characters.
    if (detail)
        line.insert("detail", QString::fromUtf8(detail));
    // Compact JSON has no line breaks, so the refusal stays on one line and the newline ends it.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// Looks for ideographs from U+4E00 to U+9FFF only. Punctuation such as curved quotation marks lies
// outside that range, so a translation may keep it around a part's name.
bool holdsChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Builds the outcome of a converter that started and ended by itself. The flags for cancelling,
// time-out and too large an output keep their defaults, so exit code and log alone decide the
// message.
SandboxConversionResult exited(int code, const QByteArray &log = {})
{
    SandboxConversionResult result;
    result.started = true;
    result.exited = true;
    result.exitCode = code;
    result.log = log;
    return result;
}

} // namespace

// Covers the import of FBX files in two ways. Tests that ask for the sandbox run the real
// converter on generated FBX files; the others use scripted outcomes and pass placeholder bytes as
// the source, because nothing parses them. All of them go through importModel, which picks the
// route by the file's suffix.
class TestModelImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers sources and workspaces alike, so no two folders made from it share a name.
    int m_counter = 0;

    // Writes the bytes into a new folder under the given name. The name matters here, as its
    // suffix decides how the import treats the file.
    QString file(const QByteArray &bytes, const QString &name)
    {
        const QString folder = m_dir.filePath(QStringLiteral("src%1").arg(++m_counter));
        QDir().mkpath(folder);
        writeBytes(folder + QLatin1Char('/') + name, bytes);
        return folder + QLatin1Char('/') + name;
    }
    QString workspace() { return makeWorkspace(m_dir, QStringLiteral("com.abcd.f%1").arg(++m_counter)); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void fbxIsConvertedAndCommitted()
    {
        TARSENN_REQUIRE_SANDBOX();
        // Checked first, so that a missing converter is named as the cause and does not show up as
        // a failed import.
        QVERIFY2(!realConverter().isEmpty(), "the converter is not in the build's bin folder");
        // Only the search is redirected to the build folder; the conversion itself stays the
        // standard one.
        ModelImportTools tools = ModelImportTools::standard();
        tools.locateConverter = [](QString *error) { return realConverter(error); };

        const QString ws = workspace();
        QList<CreatorAssetImportProgress> reports;
        const CreatorAssetImportResult result = ModCreatorService::importModel(
            ws, file(FbxFixture::makeFbx({ 2, 3 }), "Tower.Fbx"),
            [&](const CreatorAssetImportProgress &p) { reports.append(p); }, {}, tools);
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(result.summary.startsWith(QStringLiteral("FBX 已按文件单位换算为米（缺省按厘米）并转换为标准 GLB；")));
        QCOMPARE(result.triangleCount, 6);
        const QByteArray stored = readAll(QDir(ws).filePath("models/device.glb"));
        // The converter's output is not known in advance, so the result and the project record are
        // compared with the file that was stored.
        QCOMPARE(result.sha256, sha256Hex(stored));
        QCOMPARE(readJson(QDir(ws).filePath("creator.project.json")).value("modelIntegrity").toObject(),
                 makeModelIntegrityRecord(sha256Hex(stored), stored.size()));
        // Checks the stored model once more through the service's own verification, against the
        // hash the import returned.
        QVERIFY(ModCreatorService::verifyWorkspaceModel(ws, result.sha256).success);

        // Repeated reports of one stage are folded into a single entry, so the list holds the
        // order of stages and not the number of reports.
        QStringList stages;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            if (i > 0)
                QVERIFY(reports[i].percent >= reports[i - 1].percent);
            if (stages.isEmpty() || stages.last() != reports[i].stage)
                stages.append(reports[i].stage);
        }
        // preflight appears twice: first for the FBX file, then for the converted GLB when the
        // commit starts its own checks.
        QCOMPARE(stages, (QStringList{ "preflight", "converting", "canonicalizing", "preflight", "validating", "validated",
                                       "copying", "configuring", "succeeded" }));
        // The commit's percents are squeezed into the range from 40 to 100. Its first report is at
        // 5, and 40 + 5 * 60 / 100 = 43. Index 3 also requires that each of the three stages
        // before it sends exactly one report.
        QCOMPARE(reports.at(3).percent, 43);
        QVERIFY(reports.at(3).message.startsWith(QStringLiteral("FBX 已转换为标准 GLB；")));
    }

    // The third fixture value adds the texture. The refusal has to come from the real converter's
    // answer, and the import must turn it into the code made for textures.
    void texturedFbxIsRefusedByTheRealConverter()
    {
        TARSENN_REQUIRE_SANDBOX();
        ModelImportTools tools = ModelImportTools::standard();
        tools.locateConverter = [](QString *error) { return realConverter(error); };
        const QString ws = workspace();
        const auto before = workspaceState(ws);
        const CreatorAssetImportResult result =
            ModCreatorService::importModel(ws, file(FbxFixture::makeFbx({ 1, 1, true }), "t.fbx"), {}, {}, tools);
        QCOMPARE(result.errorCode, QStringLiteral("creator_fbx_textures_unsupported"));
        QCOMPARE(workspaceState(ws), before);
    }

    void converterOutcomes_data()
    {
        QTest::addColumn<SandboxConversionResult>("outcome");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Each outcome sets only the flags its row is about, so a row shows which single flag
        // leads to which code.
        SandboxConversionResult cancelled;
        cancelled.started = true;
        cancelled.cancelled = true;
        SandboxConversionResult tooLarge;
        tooLarge.started = true;
        tooLarge.outputTooLarge = true;
        SandboxConversionResult timedOut;
        timedOut.started = true;
        timedOut.timedOut = true;
        // Left at its defaults: not started and without an error text, which brings up the general
        // sentence. The next outcome has a text of its own, and that is shown instead.
        SandboxConversionResult notStarted;
        SandboxConversionResult startError;
        startError.error = QStringLiteral("sandbox set-up failed");
        QTest::newRow("cancelled") << cancelled << "creator_model_import_cancelled"
                                   << "账号、创作者权限或工作区已经变化，已安全取消模型导入";
        QTest::newRow("output too large") << tooLarge << "creator_fbx_output_too_large"
                                          << "FBX 转换结果超过 64 MiB 安全上限，已终止转换进程";
        QTest::newRow("timed out") << timedOut << "creator_fbx_converter_timeout" << "FBX 转换超过 120 秒安全时限，已终止转换进程";
        QTest::newRow("not started") << notStarted << "creator_fbx_converter_start_failed"
                                     << "Creator FBX AppContainer 隔离转换组件无法启动";
        QTest::newRow("start error text") << startError << "creator_fbx_converter_start_failed" << "sandbox set-up failed";
        // The value does not fit a signed int, so it is written as unsigned and cast. The message
        // must show it as 0xc0000005 and not as a negative number. The log holds only blanks and
        // therefore counts as empty, which is why the exit code is shown.
        QTest::newRow("crash with blank log") << exited(int(0xC0000005u), " \n\t ") << "creator_fbx_converter_failed"
                                              << "FBX 无法转换；隔离转换器退出码 0xc0000005";
        // Line breaks, tabs and blank lines each shrink to one space, and the ends are trimmed.
        QTest::newRow("multi-line log") << exited(4, "  first line\r\n\tsecond\n\nthird  ") << "creator_fbx_converter_failed"
                                        << "FBX 无法转换：first line second third";
        // Of 600 characters the first 500 are kept, and an ellipsis marks the cut.
        QTest::newRow("long log") << exited(4, QByteArray(600, 'a')) << "creator_fbx_converter_failed"
                                  << QStringLiteral("FBX 无法转换：") + QString(500, 'a') + QChar(0x2026);
        // The code in the JSON line picks the sentence; the line's own message, here just a filler
        // word, is ignored.
        QTest::newRow("texture marker")
            << exited(7, R"({"ok":false,"code":"fbx_textures_unsupported","message":"anything"})")
            << "creator_fbx_textures_unsupported"
            << "FBX 纹理暂不支持：请在 3ds Max 导出无贴图的静态 FBX（移除材质贴图和内嵌图片）；如需纹理，请直接导入已自包含 PNG/JPEG "
               "的标准 GLB。 (FBX textures are unsupported at this secure import boundary.)";
        // Exit code 0 is not enough: the output is checked too, and the bytes the test writes are
        // not a GLB. The message is left empty, so the test only asks that there is one.
        QTest::newRow("output not a GLB") << exited(0) << "creator_fbx_output_invalid" << QString();
        // An exit code of 128 plus the signal number is the shell's way to report a death by
        // signal, here 139 for 11. The log breaks off in the middle of its JSON, so the sentence
        // has to come from the signal.
        SandboxConversionResult crashed = exited(128 + 11, "{\"status\":\"err");
        crashed.signal = 11;
        QTest::newRow("crash by a signal")
            << crashed << "creator_fbx_converter_failed"
            << "模型转换器意外停止（信号 SIGSEGV），模型文件可能已损坏。请在建模软件中重新导出后重试";
        // A code without a sentence of its own falls back to the message in the line, so a new
        // converter rule still tells the user something.
        QTest::newRow("refusal line without a sentence of the launcher's")
            << exited(7, refusalLine("some_new_rule", "FBX breaks a rule the launcher has no sentence for"))
            << "creator_fbx_converter_failed" << "FBX 无法转换：FBX breaks a rule the launcher has no sentence for";
        // Here the start error is kept and extended by a sentence that GLB import still works,
        // since that road needs no converter.
        SandboxConversionResult noIsolation;
        noIsolation.isolationRefused = true;
        noIsolation.error = QStringLiteral("无法在 AppContainer 中启动 FBX 转换器：namespaces: Operation not permitted (1)");
        QTest::newRow("no isolation on this system")
            << noIsolation << "creator_fbx_converter_start_failed"
            << "无法在 AppContainer 中启动 FBX 转换器：namespaces: Operation not permitted (1)。此系统无法为 FBX 转换器建立隔离环境，"
               "FBX 导入不可用；导入标准 GLB 模型仍然可用";
    }
    // Plays one scripted outcome through the whole import and checks the code, the text, the
    // untouched workspace and the removal of the staged copy.
    void converterOutcomes()
    {
        QFETCH(SandboxConversionResult, outcome);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // Each run that exited leaves bytes that are no GLB, even one with a failing exit code.
        // Those rows must report the exit and not the bad output.
        ScriptedConverter converter(outcome, outcome.exited ? QByteArray("not a glb at all, padded.") : QByteArray());
        const QString ws = workspace();
        const auto before = workspaceState(ws);
        QList<CreatorAssetImportProgress> reports;
        const CreatorAssetImportResult result = ModCreatorService::importModel(
            ws, file("fbx bytes", "m.fbx"), [&](const CreatorAssetImportProgress &p) { reports.append(p); }, {},
            converter.tools());
        QCOMPARE(result.errorCode, code);
        if (!message.isEmpty())
            QCOMPARE(result.message, message);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(reports.last().stage, QStringLiteral("failed"));
        QCOMPARE(workspaceState(ws), before);
        // The staged copy was made, and its private folder is gone.
        QVERIFY(converter.stagedInput.endsWith(QLatin1String("/source.fbx")));
        QVERIFY(!QFileInfo::exists(QFileInfo(converter.stagedInput).absolutePath()));
    }

    // A refusal reads as the launcher's own sentence for its code, with the
    // part's name or the size as its value: the creator page shows it as it
    // is, and every language pack says it without the converter's English.
    void refusalsReadInThePlayersLanguage_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value"); // the detail, found again in every translation
        // The detail Lid fills the gap in the sentence. The next row has the same code without a
        // detail and gets a wording that names no part.
        QTest::newRow("damaged part") << refusalLine("fbx_geometry_damaged", "FBX geometry could not be read completely; "
                                                                             "the file may be damaged: declared mesh 'Lid' "
                                                                             "was not imported",
                                                     "Lid")
                                      << "模型文件已损坏：部件“Lid”的几何数据无法完整读取。请在建模软件中重新导出模型后再导入"
                                      << "Lid";
        QTest::newRow("damaged, no part named")
            << refusalLine("fbx_geometry_damaged", "FBX geometry could not be read completely")
            << "模型文件已损坏：部分几何数据无法完整读取。请在建模软件中重新导出模型后再导入" << "";
        // The parser's text is of no use to a player, so only the general sentence for the code
        // may appear.
        QTest::newRow("parser text stays out")
            << refusalLine("fbx_import_failed", "FBX-Tokenize (offset 0x1b) cannot ReadWord, out of bounds")
            << "无法读取所选模型文件：文件已损坏，或不是受支持的模型文件。请在建模软件中重新导出后再导入" << "";
        QTest::newRow("not-a-number vertex")
            << refusalLine("geometry_not_finite", "FBX mesh contains NaN or Infinity vertex data", "Body")
            << "部件“Body”含有无效的顶点坐标（不是数字或为无穷大）。请在建模软件中修复该部件后重新导出" << "Body";
        // Here the detail is a size in metres and not a part's name; it is placed in the sentence
        // as it was sent.
        QTest::newRow("too large") << refusalLine("model_extent_exceeded", "FBX model is larger than the 256 m limit", "312.5")
                                   << "模型尺寸约 312.5 米，超过 256 米的上限。请在建模软件中缩小模型或检查导出单位后重试"
                                   << "312.5";
        // The detail alphaMode is a glTF term that the sentence leaves out, so there is no value
        // to look for in the translations.
        QTest::newRow("transparent material")
            << refusalLine("material_unsupported", "FBX material sets glTF alphaMode", "alphaMode")
            << "模型使用了透明材质，游戏暂不支持。请改用不透明材质后重新导出" << "";
        // The name has to survive with its blanks and Chinese characters, in every translation as
        // well.
        QTest::newRow("mirrored part, a name with blanks and Chinese")
            << refusalLine("node_mirrored", "FBX node transform mirrors the model", "左 轮 Wheel")
            << "部件“左 轮 Wheel”使用了镜像（负缩放）变换，游戏暂不支持。请在建模软件中应用变换后重新导出"
            << "左 轮 Wheel";
        QTest::newRow("a part name the game cannot bind")
            << refusalLine("node_name_unsupported", "FBX node name cannot name a part", "Door/Left")
            << "部件名“Door/Left”不能用作挂点名称：名称不能含斜杠或控制字符，首尾不能有空格，不能以句点结尾，路径不能过长，"
               "也不能与其他部件重名。请在建模软件中改名后重新导出"
            << "Door/Left";
        QTest::newRow("a part over an index list")
            << refusalLine("mesh_index_budget_exceeded", "FBX mesh has more than 166666 triangles", "Sheet")
            << "部件“Sheet”超过 166666 个三角面。请把它拆分为多个部件后重新导出" << "Sheet";
        QTest::newRow("no area anywhere") << refusalLine("geometry_degenerate", "FBX meshes hold no triangle with an area")
                                          << "模型中没有可导入的几何体：所有三角面的面积都为零。请检查模型后重新导出" << "";
        // This one is the fault of the installation and not of the model, so the advice is to
        // repair the launcher and not to export again.
        QTest::newRow("broken library") << refusalLine("assimp_integrity_failed", "Assimp DLL SHA-256 does not match")
                                        << "模型转换组件已损坏。请修复或重新安装启动器" << "";
    }

    void refusalsReadInThePlayersLanguage()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        QFETCH(QString, value);
        ScriptedConverter converter(exited(7, line));
        const CreatorAssetImportResult result =
            ModCreatorService::importModel(workspace(), file("fbx bytes", "m.fbx"), {}, {}, converter.tools());
        // All these refusals share one code; only the message tells them apart.
        QCOMPARE(result.errorCode, QStringLiteral("creator_fbx_converter_failed"));
        QCOMPARE(result.message, message);
        // Not replaced by the creator page's general sentence.
        QCOMPARE(plainCreatorMessage(result.message, QStringLiteral("备用")), message);

        // Counts the packs really checked, so the loop cannot pass by having found none.
        int packs = 0;
        for (const QString &path : LanguageService::builtInPackPaths()) {
            const LanguagePackReadResult pack = LanguageService::loadLanguagePack(path, true, true);
            QVERIFY2(pack.ok, qPrintable(pack.error));
            // The messages are written in this language already, so there is no translation to
            // look for.
            if (pack.info.code == QLatin1String("zh-CN"))
                continue;
            TranslationLookup lookup;
            lookup.rebuild(pack.translations);
            const QString shown = lookup.text(result.message);
            // An unchanged text means that the lookup found no entry for the sentence.
            QVERIFY2(shown != result.message, qPrintable(pack.info.code));
            // A %1 still in the text would mean that the pattern matched but its value was not
            // filled in.
            QVERIFY2(!shown.contains(QLatin1String("%1")), qPrintable(pack.info.code + ": " + shown));
            if (!value.isEmpty())
                QVERIFY2(shown.contains(value), qPrintable(pack.info.code + ": " + shown));
            // The value is taken out first because a part's name may itself be Chinese, as in 左 轮
            // Wheel. Other Chinese packs are left out, since their translations hold such
            // characters by right.
            if (!pack.info.code.startsWith(QLatin1String("zh")))
                QVERIFY2(!holdsChinese(QString(shown).remove(value)), qPrintable(pack.info.code + ": " + shown));
            ++packs;
        }
        // Without zh-CN. A language added to or removed from the built-in packs changes this
        // number.
        QCOMPARE(packs, 8);
    }

    // The real converter, end to end: a model as a modelling program exports
    // it without materials imports; damaged and oversized models are refused
    // in the launcher's words before anything is written.
    void realConverterOutcomes_data()
    {
        QTest::addColumn<QByteArray>("fbx");
        QTest::addColumn<QString>("message"); // empty: imported
        FbxFixture::Scene grid;
        // A grid of 8 by 8 squares with two triangles each: 8 * 8 * 2 = 128.
        grid.meshes = { FbxFixture::grid("Plane", 8, true) };
        grid.material = false;
        // The mesh says nothing about materials at all, so the converter has to cope without any
        // entry for them.
        grid.materialLayer = FbxFixture::MaterialLayer::Absent;
        QTest::newRow("128-triangle grid without material") << FbxFixture::write(grid, FbxWriter::Encoding::BinaryCompressed)
                                                            << "";
        FbxFixture::Scene nearLimit;
        nearLimit.meshes = { FbxFixture::box("Slab", 25590) }; // centimetres: 255.9 m
        QTest::newRow("255.9 m") << FbxFixture::write(nearLimit) << "";
        FbxFixture::Scene pastLimit;
        // 25610 cm are 256.1 m. Together with the slab of 255.9 m this closes in on the limit from
        // both sides and shows that centimetres are turned into metres before the comparison.
        pastLimit.meshes = { FbxFixture::box("Slab", 25610) };
        QTest::newRow("256.1 m") << FbxFixture::write(pastLimit)
                                 << "模型尺寸约 256.1 米，超过 256 米的上限。请在建模软件中缩小模型或检查导出单位后重试";
        FbxFixture::Scene notANumber;
        notANumber.meshes = { FbxFixture::box("Body") };
        // A single coordinate is spoilt and the rest of the box stays intact, so one bad number
        // has to be enough for a refusal.
        notANumber.meshes[0].points[4] = std::nan("");
        QTest::newRow("a vertex that is not a number")
            << FbxFixture::write(notANumber)
            << "部件“Body”含有无效的顶点坐标（不是数字或为无穷大）。请在建模软件中修复该部件后重新导出";
        FbxFixture::Scene slashed;
        // The slash is in the name inside the FBX, so the converter refuses it before any GLB
        // reaches the commit.
        slashed.meshes = { FbxFixture::box("Door/Left") };
        QTest::newRow("a part named with a slash")
            << FbxFixture::write(slashed)
            << "部件名“Door/Left”不能用作挂点名称：名称不能含斜杠或控制字符，首尾不能有空格，不能以句点结尾，路径不能过长，"
               "也不能与其他部件重名。请在建模软件中改名后重新导出";
        // The length is given because the bytes contain zeros, at the first of which a plain C
        // string would end. The beginning is that of a binary FBX and the rest is rubbish, so the
        // file cannot be dismissed by its first bytes alone.
        QTest::newRow("not a model at all")
            << QByteArray("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0garbage", 34)
            << "无法读取所选模型文件：文件已损坏，或不是受支持的模型文件。请在建模软件中重新导出后再导入";
    }

    void realConverterOutcomes()
    {
        TARSENN_REQUIRE_SANDBOX();
        QFETCH(QByteArray, fbx);
        QFETCH(QString, message);
        ModelImportTools tools = ModelImportTools::standard();
        tools.locateConverter = [](QString *error) { return realConverter(error); };
        const QString ws = workspace();
        const auto before = workspaceState(ws);
        const CreatorAssetImportResult result = ModCreatorService::importModel(ws, file(fbx, "m.fbx"), {}, {}, tools);
        // An empty message marks a model that must import. The test ends here for it, as the
        // workspace is then meant to change.
        if (message.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.errorCode + ": " + result.message));
            return;
        }
        QCOMPARE(result.errorCode, QStringLiteral("creator_fbx_converter_failed"));
        QCOMPARE(result.message, message);
        QCOMPARE(workspaceState(ws), before);
    }

    // Four sources that must be turned away before any conversion: a wrong suffix, an empty file,
    // a folder and a link.
    void sourceRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("obj suffix") << "obj";
        QTest::newRow("empty fbx") << "empty";
        QTest::newRow("folder named .fbx") << "folder";
        QTest::newRow("link to fbx") << "link";
    }
    void sourceRefusals()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == "obj") {
            path = file("v 0 0 0", "m.obj");
        } else if (kind == "empty") {
            path = file(QByteArray(), "m.fbx");
        } else if (kind == "folder") {
            // The folder carries the right suffix, so only its being a folder can lead to the
            // refusal.
            path = m_dir.filePath(QStringLiteral("folder%1.fbx").arg(++m_counter));
            QDir().mkpath(path);
        } else {
            // The link points to an ordinary file with content, which leaves the link itself as
            // the only fault.
            const QString target = file("fbx", "real.fbx");
            path = target + ".link.fbx";
            QVERIFY(QFile::link(target, path));
        }
        // This converter would report success, so the refusal cannot come from it.
        ScriptedConverter converter(exited(0));
        QList<CreatorAssetImportProgress> reports;
        const CreatorAssetImportResult result = ModCreatorService::importModel(
            workspace(), path, [&](const CreatorAssetImportProgress &p) { reports.append(p); }, {}, converter.tools());
        QCOMPARE(result.errorCode, QStringLiteral("creator_model_source_invalid"));
        QCOMPARE(result.message, QStringLiteral("请选择不超过 128 MiB 的普通 .glb 或静态 .fbx 模型文件"));
        // The first and the last report both stand at 3, so the import ended in its opening check.
        QCOMPARE(reports.first().percent, 3);
        QCOMPARE(reports.first().stage, QStringLiteral("preflight"));
        QCOMPARE(reports.last().percent, 3);
        QVERIFY(converter.stagedInput.isEmpty());
    }

    void missingConverterStopsBeforeStaging()
    {
        ModelImportTools tools;
        // Writes through error without checking it, so the import has to pass a valid pointer. The
        // empty path returned is the sign that no converter was found.
        tools.locateConverter = [](QString *error) {
            *error = QStringLiteral("未找到转换器");
            return QString();
        };
        bool ran = false;
        tools.convert = [&](const QString &, const QString &, const QString &, const std::function<bool()> &) {
            ran = true;
            return SandboxConversionResult{};
        };
        const CreatorAssetImportResult result =
            ModCreatorService::importModel(workspace(), file("fbx", "m.FBX"), {}, {}, tools);
        // The locator's own text becomes the message. The source is called m.FBX, so a suffix in
        // capitals takes the converter road too.
        QCOMPARE(result.errorCode, QStringLiteral("creator_fbx_converter_missing"));
        QCOMPARE(result.message, QStringLiteral("未找到转换器"));
        QVERIFY(!ran);
    }

    // The conversion succeeds but its model is 300 m wide, so the commit refuses it. The user then
    // gets a code that speaks of the converted file, and the commit's own sentence follows a short
    // introduction.
    void convertedModelFailingTheCommitIsRejected()
    {
        ScriptedConverter converter(exited(0), converterLikeGlb(300));
        const QString ws = workspace();
        QList<CreatorAssetImportProgress> reports;
        const CreatorAssetImportResult result = ModCreatorService::importModel(
            ws, file("fbx", "m.fbx"), [&](const CreatorAssetImportProgress &p) { reports.append(p); }, {}, converter.tools());
        QCOMPARE(result.errorCode, QStringLiteral("creator_fbx_converted_glb_rejected"));
        QCOMPARE(result.message, QStringLiteral("FBX 已转换，但标准 GLB 安全校验未通过：GLB 默认场景包围盒超过 Box 碰撞体 256 m "
                                                "安全上限，请应用模型变换后重试"));
        // The commit reports at its mapped percent, the import then at no less than 40.
        QCOMPARE(reports.last().stage, QStringLiteral("failed"));
        QCOMPARE(reports.last().message, result.message);
        // The commit fails at 65 of its own scale, which maps to 40 + 65 * 60 / 100 = 79. The
        // import then adds its own failed report, so the commit's is the last but one.
        QCOMPARE(reports.at(reports.size() - 2).percent, 40 + 65 * 60 / 100);
        // The workspace began without a model, so none may be there after the refusal.
        QVERIFY(!QFileInfo::exists(QDir(ws).filePath("models/device.glb")));
    }

    void converterMessageIsOneLine()
    {
        QCOMPARE(normalizeConverterMessage("\n  a\tb\r\n\r\nc \n"), QStringLiteral("a b c"));
        // However long the log is, 500 characters and the ellipsis are all that reach the message.
        QCOMPARE(normalizeConverterMessage(QByteArray(70000, 'b')), QString(500, 'b') + QChar(0x2026));
        // Exactly 500 characters fit, so nothing is cut and no ellipsis is added.
        QCOMPARE(normalizeConverterMessage(QByteArray(500, 'c')), QString(500, 'c'));
        // A log of nothing but blanks becomes empty, which lets the import show the exit code
        // instead.
        QCOMPARE(normalizeConverterMessage(" \r\n "), QString());
    }
};

// The converter is started as a player starts it: as a user who is not
// root, with a group id of its own.
TARSENN_GUILESS_TEST_AS_PLAYER(TestModelImport, QDir(QStringLiteral(CONVERTER_FOLDER)).filePath(converterProgramName()),
                               QDir(QStringLiteral(CONVERTER_FOLDER)).filePath(converterLibraryName()),
                               QStringLiteral("creator-device-templates"))
#include "tst_modelimport.moc"
