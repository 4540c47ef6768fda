// Stand-ins for members of another area that the creator access, workspace
// and publishing features call: the creator model import with its preview
// gate and message wording. Replaced when that area lands.
#include "controller/launchercontroller.h"
#include "controller/standins_creatorcontrol.h"

#include <QRegularExpression>

QString plainCreatorMessage(const QString &message, const QString &fallback)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return fallback;
    static const QRegularExpression technical(
        QStringLiteral("(?:\\bGLB\\b|\\bFBX\\b|glTF|\\bJSON\\b|Manifest|Schema|SHA-?256|Ed25519|\\bDEK\\b|RuntimeLoader|"
                       "\\bmatrix\\b|\\bTRS\\b|\\bPBR\\b|\\bZIP\\b|chunk|bufferView|accessor|primitive|"
                       "sceneNodeOverrides|Transform\\.Find|\\.kstfmod)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!technical.match(text).hasMatch())
        return text;
    const QString lower = text.toLower();
    for (const char *word : {"manifest", "source", "源内容", "打包", "发布", ".kstfmod"}) {
        if (lower.contains(QString::fromUtf8(word)))
            return QStringLiteral("发布内容检查失败，请重新生成后重试");
    }
    for (const char *word : {"workspace", "工作区", "项目"}) {
        if (lower.contains(QString::fromUtf8(word)))
            return QStringLiteral("项目资料检查失败，请重新打开项目后重试");
    }
    return fallback.isEmpty() ? QStringLiteral("模型文件未通过检查，请确认模型结构、材质和尺寸后重新导入") : fallback;
}

bool LauncherController::requireCreatorModelPreviewed(const QString &actionName)
{
    // Without the model import no model can have been previewed; a ready
    // model only exists where a test put one.
    if (m_creatorModelReady)
        return true;
    clearCreatorPackage();
    m_creatorStudioStatus = QStringLiteral("%1前必须等待当前模型完成 3D 加载").arg(actionName);
    return false;
}

void LauncherController::startCreatorModelLoad(const QUrl &modelUrl, bool restore)
{
    Q_UNUSED(modelUrl);
    Q_UNUSED(restore);
}
