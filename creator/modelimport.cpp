// The model import: a GLB goes straight to the workspace commit; an FBX is
// snapshotted into a private folder, converted in the sandbox, brought into
// canonical form and then committed like a GLB.
#include "creator/convertercanonical.h"
#include "creator/converterlocation.h"
#include "creator/converterrefusals.h"
#include "creator/converterrun.h"
#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/importprogress.h"
#include "creator/modcreatorservice.h"
#include "platform/pathsafety.h"
#include "platform/privatetemp.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// Applied twice: to the size the file system reports before anything is read, and again as the
// limit of the snapshot read, so the bytes taken into memory stay bounded as well.
constexpr qint64 MaxFbxBytes = 128 * 1024 * 1024;
// Limit for reading the converter's output back; the message for an oversized conversion names the
// same 64 MiB, so change both together.
constexpr qint64 MaxGlbBytes = 64 * 1024 * 1024;
constexpr qsizetype MaxLogBytes = 64 * 1024;
// Counted in QString's UTF-16 units, without the ellipsis: a text of 500 units stays whole, one of
// 501 becomes 500 units plus the ellipsis.
constexpr qsizetype MaxMessageLength = 500;

// Removes the folder and its contents when the scope ends, which covers every early return after
// it was made. It must not be copied, since each copy's destructor would remove the same folder.
struct FolderGuard
{
    QString path;
    ~FolderGuard()
    {
        // An empty path means that no folder was created, so there is nothing to remove.
        if (!path.isEmpty())
            removeTreeIfPresent(path);
    }
};

// "SIGSEGV" for 11; the number alone where the name is unknown.
QString converterSignalName(int signal)
{
    // The GNU C library gives the name without its prefix ("SEGV") and null for a number it does
    // not know.
    const char *name = ::sigabbrev_np(signal);
    return name != nullptr ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

// Cuts the folders off before looking for the dot, so "/a.b/Model.FBX" gives "fbx" while
// "/a.b/model" gives an empty suffix and not "b/model". Expects forward slashes, which the
// caller's cleaning provides.
QString lowerSuffix(const QString &cleanedPath)
{
    const QString name = cleanedPath.mid(cleanedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

QString normalizeConverterMessage(const QByteArray &log)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    // The log is cut before it is decoded, so the work stays bounded however much the converter
    // wrote. A JSON line longer than the limit no longer parses and is then shown as plain text.
    QString text = QString::fromUtf8(log.left(MaxLogBytes)).trimmed();
    // A refusal is one JSON line; its message is what the creator reads.
    const QJsonObject line = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is not JSON parses to an empty object, so this test fails and the log itself
    // stands. The same happens when the message is blank.
    if (line.value(QLatin1String("message")).isString()
        && !line.value(QLatin1String("message")).toString().trimmed().isEmpty())
        text = line.value(QLatin1String("message")).toString().trimmed();
    // Must follow the JSON step: an escaped \n inside the message becomes a real line break only
    // once it is parsed. A run such as \r\n folds to a single blank.
    text.replace(breaks, QStringLiteral(" "));
    if (text.size() > MaxMessageLength)
        text = text.left(MaxMessageLength) + QChar(0x2026);
    return text;
}

ModelImportTools ModelImportTools::standard()
{
    ModelImportTools tools;
    // The leading :: is needed, because inside this member function the plain name would find the
    // std::function field and not the free function.
    tools.locateConverter = [](QString *error) { return ::locateConverter(error); };
    tools.convert = [](const QString &converter, const QString &input, const QString &output,
                       const std::function<bool()> &stillValid) {
        return convertFbxInSandbox(converter, input, output, stillValid);
    };
    return tools;
}

CreatorAssetImportResult ModCreatorService::importModel(const QString &workspace, const QString &source,
                                                        const ImportProgressCallback &progress,
                                                        const ImportStillValid &stillValid)
{
    return importModel(workspace, source, progress, stillValid, ModelImportTools::standard());
}

// Runs the stages in a fixed order: checks, snapshot, conversion, canonical form, commit. Until
// importGlb is called only the private folder is written to, so a failure or cancellation before
// that leaves the workspace as it was.
CreatorAssetImportResult ModCreatorService::importModel(const QString &workspace, const QString &source,
                                                        const ImportProgressCallback &progress,
                                                        const ImportStillValid &stillValid,
                                                        const ModelImportTools &tools)
{
    const QString cleanedSource = QDir::cleanPath(QDir::fromNativeSeparators(source));
    const QString suffix = lowerSuffix(cleanedSource);
    // Decided before the tracker exists, so a GLB import reports its progress through importGlb
    // alone and never needs a converter.
    if (suffix == QLatin1String("glb"))
        return importGlb(workspace, source, progress, stillValid);

    ImportTracker tracker(progress, QStringLiteral("模型导入失败，请重试"));
    // An empty callback counts as still valid. It is asked again after the slow steps, because the
    // account or the workspace can change while they run.
    const auto valid = [&stillValid] { return !stillValid || stillValid(); };
    const auto cancel = [&tracker] {
        return tracker.fail(QStringLiteral("creator_model_import_cancelled"),
                            QStringLiteral("账号、创作者权限或工作区已经变化，已安全取消模型导入"));
    };

    tracker.report(3, QStringLiteral("preflight"), QStringLiteral("正在检查 FBX 文件与隔离转换环境…"));
    if (!valid())
        return cancel();

    // Other suffixes such as .obj are refused here too. isFile() follows links, so a link to a
    // regular file passes it and needs the separate isSymLink() test.
    const QFileInfo sourceInfo(cleanedSource);
    if (suffix != QLatin1String("fbx") || !sourceInfo.isFile() || sourceInfo.isSymLink() || sourceInfo.size() < 1
        || sourceInfo.size() > MaxFbxBytes)
        return tracker.fail(QStringLiteral("creator_model_source_invalid"),
                            QStringLiteral("请选择不超过 128 MiB 的普通 .glb 或静态 .fbx 模型文件"));
    // Asked before the costly conversion, so a bad workspace is refused without starting the
    // converter.
    if (!readCreatorProject(workspace))
        return tracker.fail(QStringLiteral("creator_workspace_invalid"), QStringLiteral("Creator v2 工作区无效"));

    QString converterError;
    const QString converter = tools.locateConverter ? tools.locateConverter(&converterError) : QString();
    if (converter.isEmpty())
        return tracker.fail(QStringLiteral("creator_fbx_converter_missing"), converterError);

    QByteArray fbx;
    QString snapshotError;
    if (!readStableSnapshot(sourceInfo.absoluteFilePath(), MaxFbxBytes, &fbx, &snapshotError))
        return tracker.fail(QStringLiteral("creator_fbx_snapshot_failed"),
                            QStringLiteral("无法稳定读取 FBX 安全快照：%1").arg(snapshotError));
    if (!valid())
        return cancel();

    // Lives until the function returns, since importGlb still reads canonical.glb from this
    // folder. The converter is handed the copy in here and never the creator's own path.
    FolderGuard staging{ PrivateTemp::createFolder(QStringLiteral("CalderCreatorFbx-")) };
    if (staging.path.isEmpty())
        return tracker.fail(QStringLiteral("creator_fbx_staging_failed"), QStringLiteral("无法创建 FBX 隔离转换目录"));
    const QDir folder(staging.path);
    const QString sourceCopy = folder.filePath(QStringLiteral("source.fbx"));
    const QString converted = folder.filePath(QStringLiteral("converted.glb"));
    const QString canonical = folder.filePath(QStringLiteral("canonical.glb"));
    if (!writeFileAtomically(sourceCopy, fbx))
        return tracker.fail(QStringLiteral("creator_fbx_staging_failed"), QStringLiteral("无法写入 FBX 隔离安全快照"));
    // Gives back up to 128 MiB before the converter runs; from here on the copy on disk is used.
    fbx = QByteArray();

    tracker.report(12, QStringLiteral("converting"), QStringLiteral("正在隔离解析 FBX，并统一转换为自包含 GLB 2.0…"));
    // Never empty, unlike stillValid, so the converter run can call it without a check of its own.
    const std::function<bool()> runValid = [&stillValid] { return !stillValid || stillValid(); };
    const SandboxConversionResult run =
        tools.convert ? tools.convert(converter, sourceCopy, converted, runValid) : SandboxConversionResult{};
    // The specific causes come before the general start failure and the exit code, so a run
    // stopped for its time or output size is reported with that cause even if other fields are set
    // as well.
    if (run.cancelled)
        return cancel();
    if (run.outputTooLarge)
        return tracker.fail(QStringLiteral("creator_fbx_output_too_large"),
                            QStringLiteral("FBX 转换结果超过 64 MiB 安全上限，已终止转换进程"));
    if (run.timedOut)
        return tracker.fail(QStringLiteral("creator_fbx_converter_timeout"),
                            QStringLiteral("FBX 转换超过 120 秒安全时限，已终止转换进程"));
    if (run.isolationRefused)
        return tracker.fail(QStringLiteral("creator_fbx_converter_start_failed"),
                            QStringLiteral("%1。此系统无法为 FBX 转换器建立隔离环境，FBX 导入不可用；导入标准 GLB 模型仍然可用")
                                .arg(run.error));
    if (!run.started || !run.exited)
        return tracker.fail(QStringLiteral("creator_fbx_converter_start_failed"),
                            run.error.isEmpty() ? QStringLiteral("Creator FBX AppContainer 隔离转换组件无法启动") : run.error);
    if (run.exitCode != 0) {
        // Searches the raw log for the compact JSON form, without a blank after the colon; it has
        // to match the converter's output byte for byte.
        if (run.log.contains(QByteArrayLiteral("\"code\":\"fbx_textures_unsupported\"")))
            return tracker.fail(
                QStringLiteral("creator_fbx_textures_unsupported"),
                QStringLiteral("FBX 纹理暂不支持：请在 3ds Max 导出无贴图的静态 FBX（移除材质贴图和内嵌图片）；如需纹理，请直接导入已自包含 "
                               "PNG/JPEG 的标准 GLB。 (FBX textures are unsupported at this secure import boundary.)"));
        if (run.signal != 0)
            return tracker.fail(QStringLiteral("creator_fbx_converter_failed"),
                                QStringLiteral("模型转换器意外停止（信号 %1），模型文件可能已损坏。请在建模软件中重新导出后重试")
                                    .arg(converterSignalName(run.signal)));
        // The launcher's own sentence for the refusal, in the player's
        // language; the converter's English line only where it has none.
        const QString refusal = converterRefusalMessage(run.log);
        if (!refusal.isEmpty())
            return tracker.fail(QStringLiteral("creator_fbx_converter_failed"), refusal);
        // Last resort, when neither a signal nor a known refusal explains the exit. With an empty
        // log the exit code is shown in hexadecimal: 255 gives 0xff, and the unsigned cast turns
        // -1 into 0xffffffff.
        const QString logText = normalizeConverterMessage(run.log);
        return tracker.fail(QStringLiteral("creator_fbx_converter_failed"),
                            logText.isEmpty() ? QStringLiteral("FBX 无法转换；隔离转换器退出码 0x%1")
                                                    .arg(QString::number(quint32(run.exitCode), 16))
                                              : QStringLiteral("FBX 无法转换：%1").arg(logText));
    }
    if (!valid())
        return cancel();

    tracker.report(35, QStringLiteral("canonicalizing"),
                   QStringLiteral("FBX 已转换，正在移除私有元数据并规范化基础 PBR 与节点 Transform…"));
    bool pbrDowngraded = false;
    {
        // The inner block frees both model buffers before the commit starts; only the file on disk
        // and pbrDowngraded outlive it.
        QByteArray output;
        QString readError;
        if (!readStableSnapshot(converted, MaxGlbBytes, &output, &readError))
            return tracker.fail(QStringLiteral("creator_fbx_output_invalid"),
                                QStringLiteral("无法读取 FBX 转换结果：%1").arg(readError));
        QByteArray canonicalBytes;
        QString message;
        QString code;
        const bool ok = canonicalizeConverterGlb(output, canonicalBytes, &pbrDowngraded, message, &code);
        // One branch for three failures. The canonicalizer's own code and message win where it set
        // them; otherwise the general code and the write failure sentence stand in.
        if (!ok || canonicalBytes.isEmpty() || !writeFileAtomically(canonical, canonicalBytes))
            return tracker.fail(code.isEmpty() ? QStringLiteral("creator_fbx_output_invalid") : code,
                                message.isEmpty() ? QStringLiteral("FBX 转换结果无法写入标准 GLB 安全快照") : message);
    }
    if (!valid())
        return cancel();

    const ImportProgressCallback mapped = [&progress](const CreatorAssetImportProgress &report) {
        if (!progress)
            return;
        // Squeezes the commit's 0 to 100 into the remaining 40 to 100: 0 gives 40, 50 gives 70,
        // and 33 gives 59, as 19.8 is cut to 19.
        const int percent = 40 + (std::clamp(report.percent, 0, 100) * 60) / 100;
        const QString text = report.stage == QLatin1String("failed")
            ? report.message
            : QStringLiteral("FBX 已转换为标准 GLB；%1").arg(report.message);
        progress(CreatorAssetImportProgress{ percent, report.stage, text });
    };
    // Reads the canonical file, not the converter's raw output, so an FBX passes the same checks
    // and commit as a GLB chosen directly.
    CreatorAssetImportResult result = importGlb(workspace, canonical, mapped, stillValid);
    if (result.success) {
        result.summary = (pbrDowngraded
                              ? QStringLiteral("FBX 已按文件单位换算为米（缺省按厘米）并转换为标准 GLB；部分高光/PBR 参数已兼容性降级，请确认材质；%1")
                              : QStringLiteral("FBX 已按文件单位换算为米（缺省按厘米）并转换为标准 GLB；%1"))
                             .arg(result.summary);
        tracker.report(100, QStringLiteral("succeeded"), result.summary);
        return result;
    }
    // Replaces the inner error code, while the inner message is kept behind the new prefix.
    result.errorCode = QStringLiteral("creator_fbx_converted_glb_rejected");
    result.message = QStringLiteral("FBX 已转换，但标准 GLB 安全校验未通过：%1").arg(result.message);
    // The mapped reports went past the tracker, whose last report was 35; the floor of 40 is where
    // the commit's share begins.
    if (progress)
        progress(CreatorAssetImportProgress{ std::max(tracker.percent(), 40), QStringLiteral("failed"), result.message });
    return result;
}
