/*
 * Chooses the wording shown for a creator failure. Ordinary text passes through trimmed, while
 * text that matches a pattern of technical terms is swapped for a fixed sentence about the package
 * or the project, or for the caller's fallback when neither topic is found.
 */
#include "controller/creatormessages.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &technicalWords()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:\\bGLB\\b|\\bFBX\\b|glTF|\\bJSON\\b|Manifest|Schema|SHA-?256|Ed25519|\\bDEK\\b|RuntimeLoader|"
                       "\\bmatrix\\b|\\bTRS\\b|\\bPBR\\b|\\bZIP\\b|chunk|bufferView|accessor|primitive|sceneNodeOverrides|"
                       "Transform\\.Find|\\.kstfmod)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QString::fromUtf16(word)))
            return true;
    }
    return false;
}

} // namespace

QString plainCreatorMessage(const QString &message, const QString &fallback)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return fallback;
    if (!technicalWords().match(text).hasMatch())
        return text;
    const QString lower = text.toLower();
    // Package words are tested before project words, so a technical message that names both a
    // manifest and the workspace gets the package sentence. The words are lower case because lower
    // is.
    if (containsAny(lower, { u"manifest", u"source", u"源内容", u"打包", u"发布", u".kstfmod" }))
        return QStringLiteral("发布内容检查失败，请重新生成后重试");
    if (containsAny(lower, { u"workspace", u"工作区", u"项目" }))
        return QStringLiteral("项目资料检查失败，请重新打开项目后重试");
    return fallback.isEmpty() ? QStringLiteral("模型文件未通过检查，请确认模型结构、材质和尺寸后重新导入") : fallback;
}
